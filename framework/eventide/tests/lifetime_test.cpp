// Receivers, queued events and managers that go away while others still
// reach for them.
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>

#include <chrono>
#include <cstdio>
#include <new>

#include "Event/EventDelivery.h"
#include "Event/Handles.h"
#include "EventideTestSupport.h"

namespace {

using namespace evtest;

using LifetimeTest = EventideFixture;

// Delivery used to check only that some receiver at the queued address was
// bound to the window, so a receiver built where a dead one lived got the
// dead one's events.
TEST_F(LifetimeTest, ReceiverBuiltAtADeadReceiversAddressGetsNoneOfItsEvents) {
    Recorder rec;
    RecordingReceiver keeper(rec);  // keeps the thread's window open
    alignas(RecordingReceiver) unsigned char storage[sizeof(RecordingReceiver)];
    auto* first = new (storage) RecordingReceiver(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(7100, first));
    IMgr_Event::NotifyEvent(7100, 1, OMLParam(), true);  // queued for `first`
    first->~RecordingReceiver();
    auto* newcomer = new (storage) RecordingReceiver(rec);
    ASSERT_EQ(newcomer->GetWindow(), keeper.GetWindow());
    Drain();
    EXPECT_EQ(rec.Count(), 0u) << "the newcomer got an event it never registered for";

    // Its own events still reach it.
    ASSERT_TRUE(IMgr_Event::AddHandler(7100, newcomer));
    IMgr_Event::NotifyEvent(7100, 2, OMLParam(), true);
    Drain();
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Hits()[0].receiver, newcomer);
    newcomer->~RecordingReceiver();
}

// A queued event used to travel as a pointer in lParam, trusted on the tag
// alone: a forged post made the window free (or call through) any address.
TEST_F(LifetimeTest, ForgedOrStalePostsToAReceiverWindowDoNothing) {
    Recorder rec;
    RecordingReceiver r(rec);
    ASSERT_TRUE(IMgr_Event::AddHandler(7101, &r));
    HWND window = eventide::ToHwnd(r.GetWindow());

    IMgr_Event::NotifyEvent(7101, 5, OMLParam(), true);
    MSG queued{};
    ASSERT_TRUE(PeekMessageW(&queued, window, 0, 0, PM_NOREMOVE));
    Drain();
    ASSERT_EQ(rec.Count(), 1u);

    auto* bait = new OMLParam(1, 2, 3, 4, 5);  // what a forger would point at
    const LPARAM forged[] = {
        reinterpret_cast<LPARAM>(bait),   queued.lParam, 1, -1, queued.lParam + 1,
        queued.lParam + (LPARAM{1} << 32)};
    for (const LPARAM lParam : forged) {
        ASSERT_TRUE(PostMessageW(window, 7101, EventDelivery::kTag, lParam));
        ASSERT_TRUE(
            PostMessageW(window, EventDelivery::kTimerMessage, EventDelivery::kTag, lParam));
    }
    Drain();
    EXPECT_EQ(rec.Count(), 1u) << "a forged or replayed post was delivered";
    EXPECT_EQ(bait->P5, 5);
    delete bait;  // still ours: the window did not free it

    // Genuine events still arrive.
    IMgr_Event::NotifyEvent(7101, 6, OMLParam(), true);
    Drain();
    EXPECT_EQ(rec.Count(), 2u);
}

// Runs `body` on two threads until the deadline while the calling thread
// runs `cycle`, so teardown meets callers in every state.
template <class Body, class Cycle>
int Race(Body body, Cycle cycle, std::chrono::milliseconds length) {
    std::atomic<bool> stop{false};
    std::thread callers[] = {std::thread([&] {
                                 while (!stop) body();
                             }),
                             std::thread([&] {
                                 while (!stop) body();
                             })};
    const auto deadline = std::chrono::steady_clock::now() + length;
    int cycles = 0;
    for (; std::chrono::steady_clock::now() < deadline; ++cycles) cycle();
    stop = true;
    for (std::thread& t : callers) t.join();
    return cycles;
}

// The event manager used to be deleted by UnInit while other threads were
// inside NotifyEvent or SetPreReceiver (a use after free under the address
// checker); now they are refused or finish first.
TEST_F(LifetimeTest, EventManagerTeardownWhileOtherThreadsRaise) {
    vltest::WarnProbe probe;  // calls that find no manager are reported
    const OMLParam p(1, 0, 0, 0, 0);
    const int cycles = Race(
        [&] {
            IMgr_Event::NotifyEvent(7102, 0, p, true);
            IMgr_Event::SetPreReceiver(nullptr);
        },
        [] {
            IMgr_Event::UnInit();
            std::this_thread::yield();
            IMgr_Event::Init();
        },
        std::chrono::milliseconds(800));
    EXPECT_GT(cycles, 10);
    EXPECT_TRUE(IMgr_Event::IsInited());
}

// The same for the timer-task manager, whose pointer callers read while
// UnInit deleted it.
TEST_F(LifetimeTest, TimerTaskManagerTeardownWhileOtherThreadsSetTasks) {
    vltest::WarnProbe probe;
    const OMTimerTaskFunc task = [](std::uint64_t, std::uint64_t, const OMLParam&) {};
    const int cycles = Race(
        [&] {
            IMgr_TimerTask::SetTask(1, 2, 1000, task, true, nullptr);
            IMgr_TimerTask::KillHandleAllTask(1);
        },
        [] {
            IMgr_TimerTask::UnInit();
            IMgr_TimerTask::Init();
        },
        std::chrono::milliseconds(800));
    EXPECT_GT(cycles, 3);
    EXPECT_TRUE(IMgr_TimerTask::IsInited());
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Freed event blocks are kept for reuse in every configuration; under the
// address checker the held block is poisoned, so a receiver that keeps the
// parameter past its delivery is still caught.
TEST_F(LifetimeTest, ParameterReadAfterItsDeliveryIsCaughtByTheAddressChecker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Recorder rec;
            RecordingReceiver r(rec);
            IMgr_Event::AddHandler(7103, &r);
            IMgr_Event::NotifyEvent(7103, 0, OMLParam(7, 0, 0, 0, 0), true);
            Drain();
            const OMLParam* kept = rec.Hits().at(0).copy;
            std::fprintf(stderr, "%lld\n", static_cast<long long>(kept->P1));
        },
        "use-after-poison");
}

}  // namespace
#endif
