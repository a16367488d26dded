// Puts the platform clock in manual mode for the lifetime of the object:
// tick counts, system time, waits and timers then move only when the test
// calls Advance.
#pragma once

#include <cstdint>

namespace vltest {

class FakeClock {
public:
    // Starts at the real readings of the moment, so tick counts stay monotonic.
    FakeClock();
    // Starts with the system time at `unixMilliseconds` (UTC).
    explicit FakeClock(std::int64_t unixMilliseconds);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves time forward and wakes every wait whose deadline has passed.
    void Advance(std::uint64_t milliseconds);
    std::uint64_t NowMs() const;
};

}  // namespace vltest
