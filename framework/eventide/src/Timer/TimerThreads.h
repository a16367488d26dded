// The module's own threads, for code that must count time in their passes or
// wait for them (tests).
#pragma once

#include <Eventide/EventideExport.h>

#include <cstdint>

class OMTimer;

namespace eventide {
// The two polling threads; null while the owning manager does not exist.
EVENTIDE_EXPORT OMTimer* TimerThreadOfTimers();
EVENTIDE_EXPORT OMTimer* TimerThreadOfTriggers();
// The timer-task thread's 64-bit id; 0 while it does not run.
EVENTIDE_EXPORT std::uint64_t TimerTaskThreadId();
}  // namespace eventide
