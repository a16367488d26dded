#include <Bedrock/OMTime.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_SvrTime.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "LedgerbankTestSupport.h"

namespace {

constexpr unsigned kSecond = 3038, kHKDay = 3039, kUSDay = 3040;

// Seconds since 1970 of a wall-clock time in UTC+8 (month and day from 1).
std::int64_t Stamp(int year, int month, int day, int hour, int minute, int second) {
    OM::OMTime t{year, month - 1, day - 1, hour, minute, second, 0, 0};
    return OM::OMTimeToTimeStamp(t, 8);
}

std::string Fields(const OM::OMTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month + 1,
                  t.day + 1, t.hour, t.minute, t.second);
    return text;
}

class ServerClockTest : public lbtest::StoresTest {
protected:
    // Syncs the clock at the given server time (forced).
    void StartAt(std::int64_t stamp) {
        IData_ServerInfo::SetServerTime(static_cast<std::uint64_t>(stamp));
        IData_SvrTime::SyncSvrTime(true);
    }
    // Moves time one second and waits until the clock has handled the tick.
    void Tick() {
        const std::uint64_t before = IData_SvrTime::HandledTicksForTesting();
        m_clock.Advance(1000);
        ASSERT_TRUE(vltest::WaitUntil(
            [&] { return IData_SvrTime::HandledTicksForTesting() == before + 1; }));
    }
    std::string Now() {
        OM::OMTime t{};
        EXPECT_TRUE(IData_SvrTime::GetClockForTesting(&t, nullptr));
        return Fields(t);
    }
    bool NeedSync() {
        OM::OMTime t{};
        bool need = false;
        EXPECT_TRUE(IData_SvrTime::GetClockForTesting(&t, &need));
        return need;
    }

    vltest::FakeClock m_clock{1700000000000LL};
    lbtest::EventRecorder m_events;
};

TEST_F(ServerClockTest, DayTurnsAtMidnightAndTheHKEventFollowsTheSecondTick) {
    StartAt(Stamp(2026, 6, 15, 23, 59, 59));
    EXPECT_EQ(m_events.Take(), (std::vector<unsigned>{kSecond}));  // the sync notifies at once
    Tick();
    EXPECT_EQ(Now(), "2026-06-16 00:00:00");
    EXPECT_EQ(m_events.Take(), (std::vector<unsigned>{kSecond}));
    Tick();
    EXPECT_EQ(Now(), "2026-06-16 00:00:01");
    EXPECT_EQ(m_events.Take(), (std::vector<unsigned>{kSecond, kHKDay}));
    // Each tick is written to the server information and to Bedrock.
    EXPECT_EQ(IData_ServerInfo::GetServerTime(),
              static_cast<std::uint64_t>(Stamp(2026, 6, 16, 0, 0, 1)));
    EXPECT_EQ(OM::GetSvrTimeStamp(), Stamp(2026, 6, 16, 0, 0, 1));
}

TEST_F(ServerClockTest, RollsOverMinutesHoursMonthsAndYears) {
    struct Case {
        std::int64_t start;
        const char* after;
    } cases[] = {
        {Stamp(2026, 6, 15, 10, 20, 59), "2026-06-15 10:21:00"},
        {Stamp(2026, 6, 15, 10, 59, 59), "2026-06-15 11:00:00"},
        {Stamp(2026, 1, 31, 23, 59, 59), "2026-02-01 00:00:00"},
        {Stamp(2026, 2, 28, 23, 59, 59), "2026-03-01 00:00:00"},
        {Stamp(2024, 2, 28, 23, 59, 59), "2024-02-29 00:00:00"},
        {Stamp(2026, 4, 30, 23, 59, 59), "2026-05-01 00:00:00"},
        {Stamp(2026, 12, 31, 23, 59, 59), "2027-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        StartAt(c.start);
        Tick();
        EXPECT_EQ(Now(), c.after);
    }
}

TEST_F(ServerClockTest, USDayEventComesAtNoonAndOnePmOnly) {
    struct Case {
        int hour;
        bool usEvent;
    } cases[] = {{12, true}, {13, true}, {14, false}, {11, false}};
    for (const auto& c : cases) {
        StartAt(Stamp(2026, 6, 15, c.hour, 0, 0));
        m_events.Take();
        Tick();
        const auto ids = m_events.Take();
        const std::vector<unsigned> expected =
            c.usEvent ? std::vector<unsigned>{kSecond, kUSDay} : std::vector<unsigned>{kSecond};
        EXPECT_EQ(ids, expected) << c.hour;
    }
}

TEST_F(ServerClockTest, AsksForAFreshServerTimeOnceAMinute) {
    StartAt(Stamp(2026, 6, 15, 9, 0, 0));
    for (int i = 0; i < 59; ++i) Tick();
    EXPECT_FALSE(NeedSync());
    // Not due yet: an unforced sync does not reload.
    IData_ServerInfo::SetServerTime(static_cast<std::uint64_t>(Stamp(2026, 6, 15, 9, 30, 0)));
    IData_SvrTime::SyncSvrTime(false);
    EXPECT_EQ(Now(), "2026-06-15 09:00:59");
    Tick();
    EXPECT_TRUE(NeedSync());
    EXPECT_EQ(Now(), "2026-06-15 09:01:00");
    IData_ServerInfo::SetServerTime(static_cast<std::uint64_t>(Stamp(2026, 6, 15, 9, 30, 0)));
    IData_SvrTime::SyncSvrTime(false);
    EXPECT_EQ(Now(), "2026-06-15 09:30:00");
    EXPECT_FALSE(NeedSync());
    // The re-armed timer ticks a second after the re-sync.
    Tick();
    EXPECT_EQ(Now(), "2026-06-15 09:30:01");
}

TEST_F(ServerClockTest, StopNotifyTimeSilencesTicksUntilTheNextSync) {
    StartAt(Stamp(2026, 6, 15, 9, 0, 0));
    IData_SvrTime::StopNotifyTime();
    m_events.Take();
    Tick();
    Tick();
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_EQ(Now(), "2026-06-15 09:00:02");  // the clock keeps running
    IData_SvrTime::SyncSvrTime(false);
    m_events.Take();
    Tick();
    EXPECT_EQ(m_events.Take(), (std::vector<unsigned>{kSecond}));
}

TEST_F(ServerClockTest, NoTickRunsAfterUnInit) {
    StartAt(Stamp(2026, 6, 15, 9, 0, 0));
    Tick();
    ILedgerbank::UnInit();
    m_events.Take();
    IData_ServerInfo::SetServerTime(1234);
    m_clock.Advance(3000);
    EXPECT_EQ(IData_ServerInfo::GetServerTime(), 1234u);
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_EQ(IData_SvrTime::HandledTicksForTesting(), 0u);
}

TEST_F(ServerClockTest, UnInitRacingATickForTheLockDoesNotDeadlock) {
    // A tick and UnInit both wait for the clock's lock; whichever gets it
    // first, the timer is killed only once the lock is free again, so the
    // kill never waits for a tick that waits for the lock.
    for (int round = 0; round < 10; ++round) {
        StartAt(Stamp(2026, 6, 15, 9, 0, 0));
        std::atomic<bool> done{false};
        std::thread closer;
        IData_SvrTime::RunLockedForTesting([&] {
            m_clock.Advance(1000);
            closer = std::thread([&] {
                ILedgerbank::UnInit();
                done = true;
            });
            // Real time for the tick and the closer to queue up on the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        if (!vltest::WaitUntil([&] { return done.load(); })) {
            ADD_FAILURE() << "UnInit is stuck behind a tick (round " << round << ")";
            std::abort();  // the closer cannot be joined
        }
        closer.join();
        EXPECT_EQ(IData_SvrTime::HandledTicksForTesting(), 0u);
        // The waiting tick did not make the server information again.
        EXPECT_FALSE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_ServerInfo")->present)
            << round;
    }
}

}  // namespace
