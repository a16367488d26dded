// How the user store talks to the other processes of its group (the main
// process and its tabs): tab messages 12, 29 and 55 and the forwarded
// trade-unlock event. The library installs its transport; a process without
// one is a main process alone, and tests install their own.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ledgerbank {

struct TabMessage {
    unsigned id = 0;
    std::uint32_t wParam = 0;
    std::uint64_t p1 = 0;
    std::uint64_t p2 = 0;
    std::uint64_t p3 = 0;
    std::string exData;
};

using TabMessageHandler = std::function<bool(const TabMessage&)>;

class LEDGERBANK_EXPORT TabLink {
public:
    virtual ~TabLink();
    virtual bool IsMain() = 0;
    virtual void Bind(unsigned id, TabMessageHandler handler, void* owner) = 0;
    virtual void UnBind(void* owner) = 0;
    // To every other process of the group; `wait` waits for their handlers.
    virtual bool Send(const TabMessage& message, bool wait) = 0;
    virtual bool SendToMain(const TabMessage& message, bool wait) = 0;
    // Raises the event here and in every other process of the group.
    virtual void NotifyEventAll(unsigned eventId, bool async) = 0;
};

// The link in use; null restores the library's own.
LEDGERBANK_TEST_EXPORT void SetTabLinkForTesting(TabLink* link);
TabLink& CurrentTabLink();

}  // namespace ledgerbank
