// One epoll thread per process for every socket of every endpoint, and the
// 100 ms tick of the running endpoints. It never runs a handler: it reads,
// reassembles and queues; workers take it from there.
#pragma once

#include <cstdint>
#include <memory>

namespace switchyard {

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
// Watches `fd` for input (and output when asked); the token names it later.
std::uint64_t Add(int fd, std::weak_ptr<Pollable> client, bool wantOut);
void Modify(int fd, std::uint64_t token, bool wantOut);
// Stops watching; a call in progress on the reactor thread may still finish.
void Remove(int fd, std::uint64_t token);
void AddTicker(Tickable* ticker, std::weak_ptr<Tickable> holder);
void RemoveTicker(Tickable* ticker);
bool OnReactorThread();
}  // namespace reactor

}  // namespace switchyard
