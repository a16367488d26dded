// Module-wide flags of the event module.
#pragma once

#include <Eventide/EventideExport.h>

#include <atomic>

namespace eventide {

extern std::atomic<bool> g_inited;
// Set by IEventide::Stop and never cleared by the module: nothing is
// delivered any more.
extern std::atomic<bool> g_stopped;

// Event ids that may be raised, registered and delayed.
inline bool IsValidEventId(unsigned id) {
    return id >= 1089 && id <= 0x1FFFF;
}

}  // namespace eventide
