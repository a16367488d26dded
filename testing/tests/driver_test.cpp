#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_calls{0};
LRESULT CALLBACK Count(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) g_calls += static_cast<int>(wParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(LoopDriver, PumpDispatchesMessagesFromOtherThreadsUntilTheConditionHolds) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Count;
    wc.lpszClassName = u"DriverTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, u"DriverTest", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    g_calls = 0;
    std::thread poster([hwnd] {
        for (int i = 0; i < 3; ++i) PostMessageW(hwnd, WM_APP, 2, 0);
    });
    EXPECT_TRUE(vltest::PumpUntil([] { return g_calls == 6; }));
    poster.join();
    DestroyWindow(hwnd);
    UnregisterClassW(u"DriverTest", nullptr);
}

TEST(LoopDriver, AConditionThatNeverHoldsFailsWithinTheLimit) {
    // A manual clock must not stretch the real-time limit.
    vltest::FakeClock clock;
    const auto started = std::chrono::steady_clock::now();
    const auto pumped = vltest::PumpUntil([] { return false; }, 30ms);
    const auto waited = vltest::WaitUntil([] { return false; }, 30ms);
    EXPECT_FALSE(pumped);
    EXPECT_FALSE(waited);
    EXPECT_NE(std::string(pumped.message()).find("condition still false"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, vltest::kWaitLimit);
}

TEST(FakeClock, StandsStillUntilAdvancedAndRestoresTheRealClock) {
    {
        vltest::FakeClock clock(86400000);  // 1970-01-02
        const ULONGLONG tick = GetTickCount64();
        EXPECT_EQ(clock.NowMs(), tick);
        clock.Advance(250);
        EXPECT_EQ(GetTickCount64(), tick + 250);
        SYSTEMTIME st{};
        GetSystemTime(&st);
        EXPECT_EQ(st.wYear, 1970);
        EXPECT_EQ(st.wDay, 2);
        EXPECT_EQ(st.wMilliseconds, 250);
    }
    EXPECT_FALSE(plat::clock::IsManual());
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
}

}  // namespace
