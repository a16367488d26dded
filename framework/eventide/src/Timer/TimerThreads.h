// The two polling threads of the module, for code that must count time in
// their passes (tests); null while the owning manager does not exist.
#pragma once

#include <Eventide/EventideExport.h>

class OMTimer;

namespace eventide {
EVENTIDE_EXPORT OMTimer* TimerThreadOfTimers();
EVENTIDE_EXPORT OMTimer* TimerThreadOfTriggers();
}  // namespace eventide
