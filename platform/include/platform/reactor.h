// The process's one epoll thread: every socket of the layer's pipes and of
// the messaging library is watched here, and running endpoints are ticked
// every 100 ms. It never runs user code that may block: clients read, write,
// reassemble and queue; other threads take it from there.
#pragma once

#include <vlplatform/vlplatformExport.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class Pollable {
public:
    virtual ~Pollable() = default;
    // On the reactor thread, with the object kept alive for the call.
    virtual void OnEvents(std::uint32_t events) = 0;
};

class Tickable {
public:
    virtual ~Tickable() = default;
    virtual void OnTick() = 0;
};

namespace reactor {
// Watches `fd` for input (and output when asked), level-triggered; the token
// names it later. 0 when epoll refuses the descriptor.
VLPLATFORM_EXPORT std::uint64_t Add(int fd, std::weak_ptr<Pollable> client, bool wantOut);
// Watches `fd` for input, output and hang-up, edge-triggered: the client
// drains what it is told about and tries I/O itself before it waits.
VLPLATFORM_EXPORT std::uint64_t AddEdge(int fd, std::weak_ptr<Pollable> client);
VLPLATFORM_EXPORT void Modify(int fd, std::uint64_t token, bool wantOut);
// Stops watching; a call in progress on the reactor thread may still finish.
VLPLATFORM_EXPORT void Remove(int fd, std::uint64_t token);
VLPLATFORM_EXPORT void AddTicker(Tickable* ticker, std::weak_ptr<Tickable> holder);
VLPLATFORM_EXPORT void RemoveTicker(Tickable* ticker);
// Runs `work` on the reactor thread soon (for steps that must not run under
// a caller's locks).
VLPLATFORM_EXPORT void Post(std::function<void()> work);
VLPLATFORM_EXPORT bool OnReactorThread();
}  // namespace reactor

}  // namespace plat
