// Entry points for test drivers only; nothing the client runs calls them.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

namespace plat {
// Waits until the calling thread's queue holds something to read, the clock
// moved, or `realMilliseconds` of real time passed, whatever clock is
// installed. Returns whether the queue holds something.
VLPLATFORM_TEST_EXPORT bool WaitForQueueInputForTesting(DWORD realMilliseconds);
}  // namespace plat
