// Test hooks of the module's own threads, for tests that count time in their
// passes or wait for them, and of the delivery path. Nothing else calls them.
#pragma once

#include <Eventide/EventideExport.h>

#include <cstdint>

class OMLParam;

namespace eventide {
enum class PollingThread { Timers, Triggers };
// Completed 15 ms passes of a polling thread; -1 while its manager does not
// exist.
EVENTIDE_TEST_EXPORT std::int64_t PassCountForTesting(PollingThread which);
// The timer-task thread's 64-bit id; 0 while it does not run.
EVENTIDE_TEST_EXPORT std::uint64_t TimerTaskThreadIdForTesting();
// Posts `param` as event `eventId` to `window` for no receiver; false when the
// post failed (the copy is freed then).
EVENTIDE_TEST_EXPORT bool PostEventForTesting(std::uint64_t window, unsigned eventId,
                                         const OMLParam& param);
// The module never clears its stopped flag; tests start afresh with this.
EVENTIDE_TEST_EXPORT void ClearStoppedForTesting();
}  // namespace eventide
