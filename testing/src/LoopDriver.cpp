#include <platform/testing_hooks.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>

#include <thread>

namespace vltest {
namespace {

// Conditions may change on other threads without a message to us, so the
// queue wait is cut into short slices between checks.
constexpr DWORD kSliceMs = 2;

::testing::AssertionResult Run(const std::function<bool()>& done,
                               std::chrono::milliseconds limit, bool pump) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pump) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
                if (done()) return ::testing::AssertionSuccess();
            }
        }
        if (done()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "condition still false after " << limit.count() << " ms of real time";
        }
        if (pump) {
            plat::WaitForQueueInputForTesting(kSliceMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        }
    }
}

}  // namespace

::testing::AssertionResult PumpUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds limit) {
    return Run(done, limit, true);
}

::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds limit) {
    return Run(done, limit, false);
}

}  // namespace vltest
