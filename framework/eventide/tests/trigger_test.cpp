#include <Eventide/IMgr_Trigger.h>

#include <memory>

#include "EventideTestSupport.h"

namespace {

using namespace evtest;

class TriggerTest : public EventideFixture {
protected:
    void Passes(int n) {
        RunPasses(eventide::PollingThread::Triggers, n);
        Drain();
    }
};

TEST_F(TriggerTest, FiresOnceOnTheReceiversThreadWithItsValueAndParameter) {
    Recorder rec;
    LoopThread t;
    OMLParam p(21, 0, 0, 0, 0);
    p.SetExData("blk", 3);
    RemoteReceiver r(t, rec, [&](RecordingReceiver& r) {
        EXPECT_TRUE(IMgr_Trigger::AddTrigger(&r, 5000, 200, 7, &p));
    });
    RunPasses(eventide::PollingThread::Triggers, 13);  // 195 ms
    t.Run([] {});                                      // the thread has read its queue
    EXPECT_EQ(rec.Count(), 0u);
    RunPasses(eventide::PollingThread::Triggers, 10);
    ASSERT_TRUE(vltest::WaitUntil([&] { return rec.Count() >= 1; }));
    t.Run([] {});
    const auto hits = rec.Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].eventId, 5000u);
    EXPECT_EQ(hits[0].value, 7u);
    EXPECT_EQ(hits[0].p1, 21);
    EXPECT_EQ(hits[0].exData, "blk");
    EXPECT_EQ(hits[0].thread, t.Id());
}

TEST_F(TriggerTest, RefusesIdsOutsideTheEventRange) {
    Recorder rec;
    RecordingReceiver r(rec);
    for (unsigned id : {275u, 1036u, 1088u, 131072u})
        EXPECT_FALSE(IMgr_Trigger::AddTrigger(&r, id, 30, 0, nullptr)) << id;
    EXPECT_FALSE(IMgr_Trigger::AddTrigger(nullptr, 5000, 30, 0, nullptr));
}

TEST_F(TriggerTest, TwoTriggersOfOneEventBothFire) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(&r, 5001, 30, 1, nullptr));
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(&r, 5001, 10, 2, nullptr));  // 10 counts as 30
    Passes(2);
    EXPECT_EQ(rec.Count(), 2u);
    Passes(4);
    EXPECT_EQ(rec.Count(), 2u);
}

TEST_F(TriggerTest, DestroyedReceiverGetsNothing) {
    Recorder rec;
    auto r = std::make_unique<RecordingReceiver>(rec);
    RecordingReceiver keepsWindow(rec);
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(r.get(), 5002, 30, 0, nullptr));
    TakeFailedChecks();
    r.reset();
    Passes(3);
    EXPECT_EQ(rec.Count(), 0u);
    // Its timer item left with its table entry: no expiry looked for either.
    EXPECT_EQ(CountIn(TakeFailedChecks(), "Mgr_Trigger.cpp"), 0);
}

TEST_F(TriggerTest, StoppedModuleDeliversNothing) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(&r, 5003, 30, 0, nullptr));
    IEventide::Stop();
    Passes(3);
    EXPECT_EQ(rec.Count(), 0u);
}

// Arming from several threads while triggers expire: expiries read the table
// under the timer lock, arming takes the timer lock first as well, so the two
// can never wait for each other.
TEST_F(TriggerTest, ArmingWhileTriggersExpireDoesNotDeadlock) {
    Recorder rec;
    LoopThread t;
    RemoteReceiver r(t, rec);
    constexpr int kPerThread = 200;
    std::atomic<int> armed{0};
    std::vector<std::thread> armers;
    for (int i = 0; i < 3; ++i) {
        armers.emplace_back([&] {
            for (int n = 0; n < kPerThread; ++n)
                if (IMgr_Trigger::AddTrigger(r.get(), 5004, 30, 0, nullptr)) ++armed;
        });
    }
    for (int pass = 0; armed.load() < 3 * kPerThread; ++pass) {
        ASSERT_LT(pass, 5000) << "arming stalled";
        RunPasses(eventide::PollingThread::Triggers, 1);
    }
    for (auto& a : armers) a.join();
    RunPasses(eventide::PollingThread::Triggers, 2);
    ASSERT_TRUE(vltest::WaitUntil([&] { return rec.Count() == 3u * kPerThread; }));
}

}  // namespace
