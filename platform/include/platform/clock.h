// The one clock behind every tick count, system time and time-out of the
// platform layer. It reads the real clocks unless a test switched it to
// manual mode, where it stands still until the test advances it; advancing
// wakes every wait, timer and SendMessageTimeout whose deadline has passed.
#pragma once

#include <vlplatform/vlplatformExport.h>

#include <cstdint>

namespace plat::clock {

// Monotonic microseconds (the real clock counts from boot).
VLPLATFORM_EXPORT std::uint64_t MonotonicMicros();
// Microseconds since 1970-01-01 UTC.
VLPLATFORM_EXPORT std::int64_t UnixMicros();

VLPLATFORM_EXPORT bool IsManual();
// Freezes the clock at the given readings.
VLPLATFORM_EXPORT void UseManual(std::uint64_t monotonicMicros, std::int64_t unixMicros);
// Back to the real clocks; wakes every waiter so it re-reads its deadline.
VLPLATFORM_EXPORT void UseReal();
// Moves a manual clock forward (both readings) and wakes every waiter.
// Ignored, with false, while the clock is real.
VLPLATFORM_EXPORT bool Advance(std::uint64_t micros);

}  // namespace plat::clock
