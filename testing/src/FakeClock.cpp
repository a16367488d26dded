#include <platform/clock.h>
#include <testing/FakeClock.h>

namespace vltest {

FakeClock::FakeClock() {
    plat::clock::UseManual(plat::clock::MonotonicMicros(), plat::clock::UnixMicros());
}

FakeClock::FakeClock(std::int64_t unixMilliseconds) {
    plat::clock::UseManual(plat::clock::MonotonicMicros(), unixMilliseconds * 1000);
}

FakeClock::~FakeClock() { plat::clock::UseReal(); }

void FakeClock::Advance(std::uint64_t milliseconds) { plat::clock::Advance(milliseconds * 1000); }

std::uint64_t FakeClock::NowMs() const { return plat::clock::MonotonicMicros() / 1000; }

}  // namespace vltest
