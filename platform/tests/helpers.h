// Shared pieces of the platform tests: a window that forwards its messages
// to a test's handler, and a thread running a message loop around one.
#pragma once

#include <platform/windows.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <functional>

namespace plattest {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CALLBACK ForwardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!handler && msg == WM_NCCREATE) {
        handler = static_cast<Handler*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    }
    if (handler && *handler) return (*handler)(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline constexpr const char16_t* kClass = u"PlatformTestWindow";

inline void EnsureClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ForwardProc;
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
}

// A message-only window on the calling thread, or a child of `parent`;
// `handler` must outlive it.
inline HWND MakeWindow(Handler* handler, HWND parent = HWND_MESSAGE) {
    EnsureClass();
    const DWORD style = parent != HWND_MESSAGE ? WS_CHILD : 0;
    return CreateWindowExW(0, kClass, u"", style, 0, 0, 0, 0, parent, nullptr, nullptr, handler);
}

inline bool Ended(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// A platform thread that owns one window and runs GetMessage until WM_QUIT.
class LoopThread {
public:
    explicit LoopThread(Handler handler = {}) : m_handler(std::move(handler)) {
        m_thread = CreateThread(nullptr, 0, &LoopThread::Main, this, 0, &m_tid);
        EXPECT_TRUE(vltest::WaitUntil([this] { return m_hwnd.load() != nullptr; }));
    }
    ~LoopThread() {
        PostThreadMessageW(m_tid, WM_QUIT, 0, 0);
        EXPECT_TRUE(vltest::WaitUntil([this] { return Ended(m_thread); }));
        CloseHandle(m_thread);
    }
    HWND hwnd() const { return m_hwnd; }
    DWORD tid() const { return m_tid; }
    HANDLE thread() const { return m_thread; }

private:
    static DWORD WINAPI Main(LPVOID self) {
        auto* me = static_cast<LoopThread*>(self);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        me->m_hwnd = MakeWindow(&me->m_handler);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(me->m_hwnd);
        return 7;
    }

    Handler m_handler;
    HANDLE m_thread = nullptr;
    DWORD m_tid = 0;
    std::atomic<HWND> m_hwnd{nullptr};
};

}  // namespace plattest
