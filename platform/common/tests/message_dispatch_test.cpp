#include <Common/IMessageDispatch.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "vlqv_msg.pb.h"

namespace {

using qv_common::IMessageDispatch;
using qv_common::MsgBodyPtr;

struct Seen {
    unsigned channel;
    unsigned code;
    std::uint64_t p1;
    DWORD thread;
    int order;
};

class Log {
public:
    void Add(unsigned channel, unsigned code, const MsgBodyPtr& body, int order) {
        std::lock_guard<std::mutex> g(m_lock);
        m_seen.push_back({channel, code, body ? body->p1() : 0, GetCurrentThreadId(), order});
    }
    std::vector<Seen> All() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen.size();
    }

private:
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

MsgBodyPtr Body(std::uint64_t p1, unsigned wParam = 0) {
    auto b = std::make_shared<vlqv_msg::msg_body>();
    b->set_p1(p1);
    if (wParam) b->set_wparam(wParam);
    return b;
}

class MessageDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(IMessageDispatch::Init()); }
    void TearDown() override { IMessageDispatch::UnInit(); }

    void BindLogger(unsigned channel, const void* owner, int order) {
        ASSERT_TRUE(IMessageDispatch::Bind(
            channel,
            [this, order](unsigned ch, unsigned code, MsgBodyPtr body) {
                log.Add(ch, code, body, order);
            },
            owner));
    }

    vltest::FakeClock clock;
    Log log;
    int ownerA = 0;
    int ownerB = 0;
};

TEST_F(MessageDispatchTest, SynchronousSendReachesEveryBinderInBindOrderBeforeReturning) {
    BindLogger(2, &ownerA, 1);
    BindLogger(2, &ownerB, 2);
    BindLogger(3, &ownerA, 3);
    EXPECT_EQ(IMessageDispatch::Send(2, 4, Body(1000), true), 2u);
    const auto seen = log.All();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].order, 1);
    EXPECT_EQ(seen[1].order, 2);
    EXPECT_EQ(seen[0].code, 4u);
    EXPECT_EQ(seen[0].p1, 1000u);
}

TEST_F(MessageDispatchTest, FormWithoutCodeTakesItFromWParamAndEmptyBodiesTravel) {
    BindLogger(33330, &ownerA, 1);
    IMessageDispatch::Send(33330, Body(7, 12), true);
    IMessageDispatch::Send(33330, Body(8), true);
    IMessageDispatch::Send(33330, nullptr, true);
    const auto seen = log.All();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].code, 12u);
    EXPECT_EQ(seen[1].code, 0u);
    EXPECT_EQ(seen[2].p1, 0u);
}

TEST_F(MessageDispatchTest, SendsFromOtherThreadsRunOnTheUiThread) {
    BindLogger(1, &ownerA, 1);
    std::atomic<unsigned> syncResult{99};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(IMessageDispatch::Send(1, 1, Body(1), false), 1u);
        syncResult = IMessageDispatch::Send(1, 2, Body(2), true);
        done = true;
    });
    ASSERT_TRUE(vltest::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(syncResult.load(), 1u);  // the handler had run when Send returned
    ASSERT_TRUE(vltest::PumpUntil([&] { return log.Count() == 2; }));
    for (const Seen& s : log.All()) EXPECT_EQ(s.thread, GetCurrentThreadId());
}

TEST_F(MessageDispatchTest, AsynchronousSendWaitsForTheQueue) {
    BindLogger(5, &ownerA, 1);
    EXPECT_EQ(IMessageDispatch::Send(5, 0, Body(1), false), 1u);
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return log.Count() == 1; }));
}

TEST_F(MessageDispatchTest, UnBindRemovesBindingsAndPendingWorkOfTheOwner) {
    BindLogger(7, &ownerA, 1);
    BindLogger(8, &ownerA, 2);
    BindLogger(7, &ownerB, 3);
    std::atomic<int> tasks{0};
    ASSERT_TRUE(IMessageDispatch::Asyn([&](MsgBodyPtr) { ++tasks; }, &ownerA));
    ASSERT_NE(IMessageDispatch::Delay(
                  50, [&](MsgBodyPtr) { ++tasks; }, &ownerA, nullptr),
              0u);
    ASSERT_TRUE(IMessageDispatch::Asyn([&](MsgBodyPtr) { tasks += 10; }, &ownerB));

    IMessageDispatch::UnBind(8, &ownerA);
    EXPECT_EQ(IMessageDispatch::Send(8, 0, nullptr, true), 0u);
    IMessageDispatch::UnBind(&ownerA);
    EXPECT_EQ(IMessageDispatch::Send(7, 0, nullptr, true), 1u);

    clock.Advance(100);
    ASSERT_TRUE(vltest::PumpUntil([&] { return tasks.load() == 10; }));
    const auto seen = log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].order, 3);
}

TEST_F(MessageDispatchTest, DelayRunsOnceWithItsBodyAfterTheDelay) {
    std::vector<std::uint64_t> got;
    ASSERT_NE(IMessageDispatch::Delay(
                  200, [&](MsgBodyPtr b) { got.push_back(b->p1()); }, &ownerA, Body(77)),
              0u);
    const unsigned cancelled = IMessageDispatch::Delay(
        200, [&](MsgBodyPtr) { got.push_back(0); }, &ownerA, Body(1));
    EXPECT_TRUE(IMessageDispatch::Cancle(cancelled));
    EXPECT_FALSE(IMessageDispatch::Cancle(cancelled));

    clock.Advance(150);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_TRUE(got.empty());
    clock.Advance(60);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !got.empty(); }));
    clock.Advance(1000);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{77}));
}

TEST_F(MessageDispatchTest, TimerRepeatsUntilKilled) {
    std::vector<unsigned> ticks;
    ASSERT_TRUE(IMessageDispatch::SetTimer(
        3, 100, [&](unsigned id) { ticks.push_back(id); }, &ownerA));
    for (std::size_t n = 1; n <= 3; ++n) {
        clock.Advance(100);
        ASSERT_TRUE(vltest::PumpUntil([&] { return ticks.size() == n; }));
    }
    EXPECT_TRUE(IMessageDispatch::KillTimer(3, &ownerA));
    EXPECT_FALSE(IMessageDispatch::KillTimer(3, &ownerA));
    clock.Advance(500);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(ticks, (std::vector<unsigned>{3, 3, 3}));
}

TEST(MessageDispatchBeforeInit, CallsAreRefused) {
    EXPECT_FALSE(IMessageDispatch::Bind(
        1, [](unsigned, unsigned, MsgBodyPtr) {}, nullptr));
    EXPECT_EQ(IMessageDispatch::Send(1, 0, nullptr, true), 0u);
    EXPECT_FALSE(IMessageDispatch::Asyn([](MsgBodyPtr) {}, nullptr));
}

}  // namespace

namespace {

// Work queued from another thread after the UI thread has ended can never
// run: it is refused, not reported as scheduled.
TEST(MessageDispatchWithoutUiThread, QueuedWorkIsRefused) {
    std::thread ui([] { ASSERT_TRUE(IMessageDispatch::Init()); });
    ui.join();
    int owner = 0;
    EXPECT_EQ(IMessageDispatch::Send(1, 0, nullptr, false), 0u);
    EXPECT_FALSE(IMessageDispatch::Asyn([](MsgBodyPtr) {}, &owner));
    EXPECT_EQ(IMessageDispatch::Delay(
                  10, [](MsgBodyPtr) {}, &owner, nullptr),
              0u);
    EXPECT_FALSE(IMessageDispatch::SetTimer(
        1, 10, [](unsigned) {}, &owner));
    IMessageDispatch::UnInit();
}

}  // namespace

namespace {

// A synchronous send used to travel as a pointer in lParam that the bus
// window wrote through; a forged post made it deliver a made-up message and
// write anywhere. Sends now carry an id the window looks up.
TEST_F(MessageDispatchTest, ForgedSynchronousSendPostsDoNothing) {
    BindLogger(9, &ownerA, 1);
    HWND bus = FindWindowExW(HWND_MESSAGE, nullptr, u"QvCommonMessageDispatch", nullptr);
    ASSERT_NE(bus, nullptr);
    // The shape the window once read: channel, code, body, handled.
    struct {
        unsigned channel = 9;
        unsigned code = 1;
        MsgBodyPtr body;
        unsigned handled = 77;
    } bait;
    for (const WPARAM id : {WPARAM{0}, WPARAM{1}, WPARAM{2}, WPARAM{0xFFFFFFFF}})
        ASSERT_TRUE(PostMessageW(bus, WM_USER + 2, id, reinterpret_cast<LPARAM>(&bait)));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(log.Count(), 0u) << "a forged post delivered a message";
    EXPECT_EQ(bait.handled, 77u) << "a forged post wrote through its lParam";

    // Genuine synchronous sends from another thread still work.
    std::atomic<unsigned> result{0};
    std::thread worker([&] { result = IMessageDispatch::Send(9, 2, Body(3), true); });
    ASSERT_TRUE(vltest::PumpUntil([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(result.load(), 1u);
}

// UnInit used to delete the bus while workers were inside Send (a use after
// free under the address checker), and a synchronous sender could wait for
// a window that was gone. Now callers are refused or finish first.
TEST(MessageDispatchTeardown, UnInitWhileWorkersSend) {
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    int owner = 0;
    auto work = [&] {
        while (!stop) {
            IMessageDispatch::Send(4, 0, nullptr, false);
            IMessageDispatch::Send(4, 0, nullptr, true);
            IMessageDispatch::Asyn([](MsgBodyPtr) {}, &owner);
        }
    };
    std::thread workers[] = {std::thread(work), std::thread(work)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    int cycles = 0;
    for (; std::chrono::steady_clock::now() < deadline; ++cycles) {
        ASSERT_TRUE(IMessageDispatch::Init());
        IMessageDispatch::Bind(
            4, [&](unsigned, unsigned, MsgBodyPtr) { ++delivered; }, &owner);
        MSG m;
        for (int i = 0; i < 50 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessageW(&m);
        IMessageDispatch::UnInit();
    }
    stop = true;
    for (std::thread& t : workers) t.join();
    EXPECT_GT(cycles, 10);
    EXPECT_GT(delivered.load(), 0);
    EXPECT_FALSE(IMessageDispatch::IsInited());
}

}  // namespace
