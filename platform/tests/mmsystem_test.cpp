#include <gtest/gtest.h>
#include <platform/kernel.h>
#include <platform/mmsystem.h>
#include <platform/sysinfo.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>

namespace {

struct TickLog {
    std::atomic<int> ticks{0};
    std::atomic<UINT> lastId{0};
    std::atomic<bool> killFromInside{false};
    std::atomic<MMRESULT> insideKillResult{99};
};

void OnTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* log = reinterpret_cast<TickLog*>(user);
    log->lastId = id;
    if (log->killFromInside) log->insideKillResult = timeKillEvent(id);
    ++log->ticks;
}

TEST(MultimediaTimer, PeriodicTicksFollowTheManualClock) {
    vltest::FakeClock clock;
    TickLog log;
    const MMRESULT id =
        timeSetEvent(1000, 1, OnTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    clock.Advance(999);
    clock.Advance(1);
    ASSERT_TRUE(vltest::WaitUntil([&] { return log.ticks.load() == 1; }));
    EXPECT_EQ(log.lastId.load(), id);
    // Periods that came due while time jumped each give one tick.
    clock.Advance(2000);
    ASSERT_TRUE(vltest::WaitUntil([&] { return log.ticks.load() == 3; }));
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    clock.Advance(5000);
    EXPECT_EQ(log.ticks.load(), 3);  // killed: nothing starts after the kill returned
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

TEST(MultimediaTimer, OneShotFiresOnceAndIdsAreNotReused) {
    vltest::FakeClock clock;
    TickLog log;
    const MMRESULT first =
        timeSetEvent(10, 1, OnTick, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
    ASSERT_NE(first, 0u);
    clock.Advance(10);
    ASSERT_TRUE(vltest::WaitUntil([&] { return log.ticks.load() == 1; }));
    clock.Advance(100);
    const MMRESULT second =
        timeSetEvent(10, 1, OnTick, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
    EXPECT_NE(second, first);
    EXPECT_EQ(timeKillEvent(first), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeKillEvent(second), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(log.ticks.load(), 1);
}

TEST(MultimediaTimer, KillFromItsOwnCallbackEndsTheTimer) {
    vltest::FakeClock clock;
    TickLog log;
    log.killFromInside = true;
    const MMRESULT id =
        timeSetEvent(50, 1, OnTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    clock.Advance(50);
    ASSERT_TRUE(vltest::WaitUntil([&] { return log.ticks.load() == 1; }));
    EXPECT_EQ(log.insideKillResult.load(), static_cast<MMRESULT>(TIMERR_NOERROR));
    clock.Advance(500);
    EXPECT_EQ(log.ticks.load(), 1);
}

TEST(MultimediaTimer, RefusesBadArguments) {
    TickLog log;
    const auto user = reinterpret_cast<DWORD_PTR>(&log);
    EXPECT_EQ(timeSetEvent(1000, 1, nullptr, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(0, 1, OnTick, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(VL_TIME_MAX_DELAY + 1, 1, OnTick, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000, 1, OnTick, user, 0x0010),
              0u);  // event-callback kinds are not offered
    EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

TEST(MemoryStatus, ReportsConsistentFiguresAndChecksTheLength) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GT(status.ullTotalVirtual, 0u);

    MEMORYSTATUSEX shortStatus{};
    shortStatus.dwLength = sizeof shortStatus - 8;
    EXPECT_FALSE(GlobalMemoryStatusEx(&shortStatus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

}  // namespace
