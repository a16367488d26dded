#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <vector>

#include "helpers.h"

using namespace plattest;

namespace {

struct TimerFixture : ::testing::Test {
    vltest::FakeClock clock;
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); };
    HWND hwnd = MakeWindow(&handler);

    // Every message the queue gives now, without waiting.
    std::vector<MSG> Drain() {
        std::vector<MSG> got;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg);
        return got;
    }
    ~TimerFixture() override { DestroyWindow(hwnd); }
};

TEST_F(TimerFixture, MissedPeriodsGiveOneTimerMessage) {
    EXPECT_EQ(SetTimer(hwnd, 5, 100, nullptr), 5u);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(350);
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(got[0].hwnd, hwnd);
    EXPECT_EQ(got[0].wParam, 5u);
    // The next period counts from when the message was read.
    clock.Advance(99);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(1);
    EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(TimerFixture, TimerComesAfterPendingMessagesAndRespectsTheMinimum) {
    SetTimer(hwnd, 1, 1, nullptr);  // raised to USER_TIMER_MINIMUM
    clock.Advance(USER_TIMER_MINIMUM - 1);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(1);
    PostMessageW(hwnd, WM_APP, 0, 0);
    auto got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_APP));
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_TIMER));
}

TEST_F(TimerFixture, SettingAnExistingTimerRestartsItWithTheNewInterval) {
    SetTimer(hwnd, 3, 100, nullptr);
    clock.Advance(60);
    SetTimer(hwnd, 3, 200, nullptr);
    clock.Advance(199);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(1);
    EXPECT_EQ(Drain().size(), 1u);
    EXPECT_TRUE(KillTimer(hwnd, 3));
}

TEST(Timers, OnlyTheOwnerThreadSetsTimersOnAWindow) {
    LoopThread owner;
    SetLastError(0);
    EXPECT_EQ(SetTimer(owner.hwnd(), 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(TimerFixture, KilledTimersAndTimersOfDestroyedWindowsStop) {
    SetTimer(hwnd, 1, 10, nullptr);
    HWND other = MakeWindow(&handler);
    SetTimer(other, 2, 10, nullptr);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    DestroyWindow(other);
    clock.Advance(100);
    EXPECT_TRUE(Drain().empty());
}

std::atomic<int> g_procCalls{0};
std::atomic<UINT_PTR> g_procId{0};
void CALLBACK CountingProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    if (hwnd == nullptr && msg == WM_TIMER) {
        ++g_procCalls;
        g_procId = id;
    }
}

TEST_F(TimerFixture, ThreadTimerCallsItsProcedureThroughDispatch) {
    g_procCalls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 20, CountingProc);
    EXPECT_NE(id, 0u);
    const UINT_PTR second = SetTimer(nullptr, 0, 20, CountingProc);
    EXPECT_NE(second, id) << "thread timers need distinct ids";
    EXPECT_TRUE(KillTimer(nullptr, id));
    clock.Advance(20);
    // A posted WM_TIMER naming a procedure nobody registered calls nothing.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 77,
                       reinterpret_cast<LPARAM>(&CountingProc));
    for (const MSG& msg : Drain()) DispatchMessageW(&msg);
    EXPECT_EQ(g_procCalls.load(), 1);
    EXPECT_EQ(g_procId.load(), second);
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST(Timers, AdvancingTheClockWakesAThreadWaitingInGetMessage) {
    vltest::FakeClock clock;
    std::atomic<int> ticks{0};
    LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) SetTimer(h, 9, 50, nullptr);
        if (m == WM_TIMER && w == 9) ++ticks;
        return DefWindowProcW(h, m, w, l);
    });
    SendMessageW(owner.hwnd(), WM_APP, 0, 0);
    EXPECT_FALSE(vltest::WaitUntil([&] { return ticks > 0; }, std::chrono::milliseconds(30)));
    clock.Advance(50);
    EXPECT_TRUE(vltest::WaitUntil([&] { return ticks == 1; }));
    clock.Advance(50);
    EXPECT_TRUE(vltest::WaitUntil([&] { return ticks == 2; }));
}

}  // namespace
