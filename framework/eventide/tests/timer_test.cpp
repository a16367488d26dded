#include <Eventide/IMgr_Timer.h>

#include <memory>

#include "EventideTestSupport.h"

namespace {

using namespace evtest;

class TimerTest : public EventideFixture {
protected:
    // Passes of the timer thread, then whatever they queued here.
    void Passes(int n) {
        RunPasses(eventide::PollingThread::Timers, n);
        Drain();
    }
};

TEST_F(TimerTest, IntervalsCountInFifteenMillisecondPassesWithAMinimumOf30) {
    struct Case {
        unsigned interval;
        int passes;
        std::size_t expiries;
    };
    for (const Case c : {Case{0, 3, 3}, Case{10, 1, 0}, Case{10, 4, 2}, Case{30, 4, 2},
                         Case{45, 6, 2}, Case{1000, 66, 0}, Case{1000, 67, 1}}) {
        Recorder rec;
        RecordingReceiver r(rec);
        ASSERT_TRUE(IMgr_Timer::SetTimer(&r, 5, c.interval, false, nullptr));
        Passes(c.passes);
        EXPECT_EQ(rec.Count(), c.expiries) << "interval " << c.interval;
        for (const Hit& h : rec.Hits()) {
            EXPECT_EQ(h.eventId, 275u);
            EXPECT_EQ(h.value, 5u);
            EXPECT_EQ(h.thread, GetCurrentThreadId());
        }
    }
}

TEST_F(TimerTest, RunOnceExpiresOnceAndIsGone) {
    Recorder rec;
    RecordingReceiver r(rec);
    OMLParam p(11, 0, 0, 0, 0);
    ASSERT_TRUE(IMgr_Timer::SetTimer(&r, 1, 30, true, &p));
    Passes(6);
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Hits()[0].p1, 11);
    EXPECT_FALSE(IMgr_Timer::KillTimer(&r, 1));
}

TEST_F(TimerTest, SettingAnIdAgainRestartsIt) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Timer::SetTimer(&r, 1, 60, false, nullptr));
    Passes(3);
    ASSERT_TRUE(IMgr_Timer::SetTimer(&r, 1, 60, false, nullptr));  // back to zero
    Passes(3);
    EXPECT_EQ(rec.Count(), 0u);
    Passes(1);
    EXPECT_EQ(rec.Count(), 1u);
    EXPECT_TRUE(IMgr_Timer::KillTimer(&r, 1));
    EXPECT_FALSE(IMgr_Timer::KillTimer(&r, 1));  // only one was left
}

TEST_F(TimerTest, ReceiversShareTimerIdsIndependently) {
    Recorder rec;
    RecordingReceiver a(rec), b(rec);
    ASSERT_TRUE(IMgr_Timer::SetTimer(&a, 1, 30, false, nullptr));
    ASSERT_TRUE(IMgr_Timer::SetTimer(&b, 1, 30, false, nullptr));
    ASSERT_TRUE(IMgr_Timer::KillTimer(&a, 1));
    Passes(2);
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Hits()[0].receiver, &b);
}

TEST_F(TimerTest, TimerOfAnotherThreadExpiresThere) {
    Recorder rec;
    LoopThread t;
    RemoteReceiver r(t, rec,
                     [](RecordingReceiver& r) { IMgr_Timer::SetTimer(&r, 3, 30, true, nullptr); });
    RunPasses(eventide::PollingThread::Timers, 2);
    ASSERT_TRUE(vltest::WaitUntil([&] { return rec.Count() == 1; }));
    EXPECT_EQ(rec.Hits()[0].thread, t.Id());
}

TEST_F(TimerTest, DestroyedReceiverAndStoppedModuleGetNothing) {
    Recorder rec;
    auto gone = std::make_unique<RecordingReceiver>(rec);
    RecordingReceiver stays(rec);
    ASSERT_TRUE(IMgr_Timer::SetTimer(gone.get(), 1, 0, false, nullptr));
    gone.reset();
    Passes(2);
    EXPECT_EQ(rec.Count(), 0u);

    IEventide::Stop();
    EXPECT_TRUE(IMgr_Timer::SetTimer(&stays, 1, 0, false, nullptr));
    Passes(2);
    EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(TimerTest, CallsBeforeInitAreRefused) {
    IEventide::UnInit();
    Recorder rec;
    RecordingReceiver r(rec);
    EXPECT_FALSE(IMgr_Timer::SetTimer(&r, 1, 30, false, nullptr));
    EXPECT_FALSE(IMgr_Timer::KillTimer(&r, 1));
    IEventide::Init();
}

}  // namespace
