#include <Bedrock/OMMsgThread.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>

#include "EventideTestSupport.h"

namespace {

using namespace evtest;

struct Handed {
    OMTimerTaskFunc func;
    std::uint64_t handle;
    std::uint64_t taskId;
    std::int64_t p1;
    DWORD thread;
};

class RecordingPreReceiver : public IEventidePreReceiver {
public:
    bool IsEnabled() override { return true; }
    unsigned OnEvent(unsigned, unsigned, const OMLParam&, bool) override { return 0; }
    void OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                     const OMLParam& param) override {
        std::lock_guard<std::mutex> g(lock);
        handed.push_back({func, handle, taskId, param.P1, GetCurrentThreadId()});
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return handed.size();
    }
    std::vector<Handed> All() {
        std::lock_guard<std::mutex> g(lock);
        return handed;
    }

private:
    std::mutex lock;
    std::vector<Handed> handed;
};

// Marks read by the timer-task thread: everything queued there before a mark
// has been handled once the mark is seen.
constexpr std::uint32_t kMark = WM_APP + 9;
std::atomic<int> g_marksSeen{0};

void SeeMark(std::uint64_t, std::uint32_t message, std::uint32_t, void*) {
    if (message == kMark) ++g_marksSeen;
}

void TaskA(std::uint64_t, std::uint64_t, const OMLParam&) {}
void TaskB(std::uint64_t, std::uint64_t, const OMLParam&) {}

class TimerTaskTest : public EventideFixture {
protected:
    void SetUp() override {
        EventideFixture::SetUp();
        IMgr_Event::SetPreReceiver(&pre);
    }
    void TearDown() override {
        IMgr_Event::SetPreReceiver(nullptr);
        EventideFixture::TearDown();
    }
    // Lets the timer thread run and waits until the timer-task thread has
    // handed over `count` tasks in all.
    ::testing::AssertionResult PassesThenHanded(int passes, std::size_t count) {
        RunPasses(eventide::PollingThread::Timers, passes);
        return vltest::WaitUntil([&] { return pre.Count() >= count; });
    }

    // Lets the timer thread run, then waits until the timer-task thread has
    // handled every expiry those passes queued.
    void PassesThenSettled(int passes) {
        RunPasses(eventide::PollingThread::Timers, passes);
        const std::uint64_t thread = eventide::TimerTaskThreadIdForTesting();
        ASSERT_NE(thread, 0u);
        ASSERT_TRUE(OMMsgThread::SetThreadCallBack(thread, &SeeMark));
        const int before = g_marksSeen.load();
        ASSERT_TRUE(OMMsgThread::PostThreadMsg(thread, kMark, 0, nullptr));
        ASSERT_TRUE(vltest::WaitUntil([&] { return g_marksSeen.load() > before; }));
        OMMsgThread::SetThreadCallBack(thread, nullptr);
    }

    RecordingPreReceiver pre;
};

TEST_F(TimerTaskTest, RunOnceTaskIsHandedOverOnceOnTheTaskThread) {
    OMLParam p(5, 0, 0, 0, 0);
    ASSERT_TRUE(IMgr_TimerTask::SetTask(0xABC, 9, 30, &TaskA, true, &p));
    PassesThenSettled(6);
    const auto handed = pre.All();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].func, &TaskA);
    EXPECT_EQ(handed[0].handle, 0xABCu);
    EXPECT_EQ(handed[0].taskId, 9u);
    EXPECT_EQ(handed[0].p1, 5);
    EXPECT_EQ(OMThread_GetID(handed[0].thread), eventide::TimerTaskThreadIdForTesting());
    EXPECT_FALSE(IMgr_TimerTask::KillTask(0xABC, 9, &TaskA));
}

TEST_F(TimerTaskTest, SameTripleRestartsAndAnotherFunctionIsASecondTask) {
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 1, 30, &TaskA, false, nullptr));
    OMLParam p(8, 0, 0, 0, 0);
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 1, 60, &TaskA, false, &p));  // replaces
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 1, 60, &TaskB, false, nullptr));
    PassesThenSettled(4);
    const auto handed = pre.All();
    ASSERT_EQ(handed.size(), 2u);
    for (const Handed& h : handed) {
        if (h.func == &TaskA) {
            EXPECT_EQ(h.p1, 8);
        }
    }
    EXPECT_TRUE(IMgr_TimerTask::KillTask(1, 1, &TaskA));
    EXPECT_TRUE(IMgr_TimerTask::KillTask(1, 1, &TaskB));
    EXPECT_FALSE(IMgr_TimerTask::KillTask(1, 1, &TaskB));
    EXPECT_FALSE(IMgr_TimerTask::SetTask(1, 1, 30, nullptr, false, nullptr));
}

TEST_F(TimerTaskTest, KillHandleAllTaskLeavesOtherHandlesRunning) {
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 1, 30, &TaskA, false, nullptr));
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 2, 30, &TaskA, false, nullptr));
    ASSERT_TRUE(IMgr_TimerTask::SetTask(2, 1, 30, &TaskA, false, nullptr));
    IMgr_TimerTask::KillHandleAllTask(1);
    ASSERT_TRUE(PassesThenHanded(2, 1));
    ASSERT_TRUE(PassesThenHanded(2, 2));
    for (const Handed& h : pre.All()) EXPECT_EQ(h.handle, 2u);
}

TEST_F(TimerTaskTest, WithoutAPreReceiverRunOnceTasksExpireUnrun) {
    IMgr_Event::SetPreReceiver(nullptr);
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 1, 30, &TaskA, true, nullptr));
    ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 2, 60, &TaskA, true, nullptr));
    PassesThenSettled(2);
    IMgr_Event::SetPreReceiver(&pre);
    // The first expired without a taker and is gone; the second is still due.
    EXPECT_FALSE(IMgr_TimerTask::KillTask(1, 1, &TaskA));
    ASSERT_TRUE(PassesThenHanded(2, 1));
    EXPECT_EQ(pre.All()[0].taskId, 2u);
}

TEST_F(TimerTaskTest, NothingIsHandedOverAfterAStop) {
    const std::function<void()> stops[] = {[] { IMgr_TimerTask::Stop(); },
                                           [] { IEventide::Stop(); }};
    for (const auto& stop : stops) {
        ASSERT_TRUE(IMgr_TimerTask::SetTask(1, 2, 30, &TaskA, false, nullptr));
        stop();
        PassesThenSettled(4);
        EXPECT_EQ(pre.Count(), 0u);
        // A fresh module for the next way of stopping.
        TearDown();
        SetUp();
    }
}

// A pre-receiver may run a task where it gets it; a run-once task that sets
// itself again from there stays set.
class InlinePreReceiver : public RecordingPreReceiver {
public:
    void OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                     const OMLParam& param) override {
        func(handle, taskId, param);
    }
};

std::atomic<int> g_rearmed{0};

void RearmOnce(std::uint64_t handle, std::uint64_t taskId, const OMLParam&) {
    if (g_rearmed.fetch_add(1) == 0)
        IMgr_TimerTask::SetTask(handle, taskId, 30, &RearmOnce, true, nullptr);
}

TEST_F(TimerTaskTest, RunOnceTaskRunInlineMaySetItselfAgain) {
    InlinePreReceiver inlineRunner;
    IMgr_Event::SetPreReceiver(&inlineRunner);
    g_rearmed = 0;
    ASSERT_TRUE(IMgr_TimerTask::SetTask(4, 4, 30, &RearmOnce, true, nullptr));
    PassesThenSettled(2);
    EXPECT_EQ(g_rearmed.load(), 1);
    PassesThenSettled(2);
    EXPECT_EQ(g_rearmed.load(), 2);  // the task set from inside its own run
    EXPECT_FALSE(IMgr_TimerTask::KillTask(4, 4, &RearmOnce));
}

TEST_F(TimerTaskTest, CallsBeforeInitAreRefused) {
    IEventide::UnInit();
    EXPECT_FALSE(IMgr_TimerTask::IsInited());
    EXPECT_FALSE(IMgr_TimerTask::SetTask(1, 1, 30, &TaskA, false, nullptr));
    EXPECT_FALSE(IMgr_TimerTask::KillTask(1, 1, &TaskA));
    EXPECT_FALSE(IMgr_TimerTask::Stop());
    IEventide::Init();
}

}  // namespace
