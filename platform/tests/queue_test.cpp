#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <thread>
#include <vector>

#include "helpers.h"

using namespace plattest;
using namespace std::chrono_literals;

namespace {

constexpr UINT kHighest = 0x1FFFF;

// A platform thread that creates its queue only when told to, then reads
// one message.
struct LateQueue {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MSG got{};
    std::atomic<bool> received{false};

    static DWORD WINAPI Main(LPVOID p) {
        auto* me = static_cast<LateQueue*>(p);
        WaitForSingleObject(me->go, INFINITE);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(me->ready);
        GetMessageW(&me->got, nullptr, 0, 0);
        me->received = true;
        return 0;
    }
};

TEST(MessageQueue, PostToThreadWithoutQueueFailsThenFullIdsArriveIntact) {
    LateQueue late;
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, LateQueue::Main, &late, 0, &tid);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    SetEvent(late.go);
    ASSERT_EQ(WaitForSingleObject(late.ready, 10000), WAIT_OBJECT_0);
    const LPARAM pointerSized = static_cast<LPARAM>(0x123456789ABCLL);
    EXPECT_TRUE(PostThreadMessageW(tid, kHighest, 0xFFFFFFFFu, pointerSized));
    ASSERT_TRUE(vltest::WaitUntil([&] { return late.received.load(); }));
    EXPECT_EQ(late.got.message, kHighest);
    EXPECT_EQ(late.got.hwnd, nullptr);
    EXPECT_EQ(late.got.wParam, 0xFFFFFFFFu);
    EXPECT_EQ(late.got.lParam, pointerSized);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    // The ended thread's queue is gone too.
    EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    CloseHandle(thread);
    CloseHandle(late.go);
    CloseHandle(late.ready);
}

TEST(MessageQueue, PeekFiltersByRangeAndWindowAndKeepsWithNoRemove) {
    std::vector<UINT> seen;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    ASSERT_NE(hwnd, nullptr);
    PostMessageW(hwnd, 0x100, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), 0x400, 0, 0);
    PostMessageW(hwnd, kHighest, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0x400, 0x400, PM_NOREMOVE));
    EXPECT_EQ(msg.message, 0x400u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0x400, 0x400, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x400u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0x400, 0x400, PM_REMOVE));
    // Thread messages only: none left.
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, 0x10000, kHighest, PM_REMOVE));
    EXPECT_EQ(msg.message, kHighest);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x100u);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
    SetLastError(0);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A posted WM_QUIT passes every range filter, but a window filter only when
// it names the quit's own (null) window: a loop draining one window's
// messages must leave the quit to the thread's main loop.
TEST(MessageQueue, PostedQuitPassesRangeFiltersButNotOtherWindowFilters) {
    Handler handler;
    HWND hwnd = MakeWindow(&handler);
    const HWND threadOnly = reinterpret_cast<HWND>(-1);
    struct Case {
        HWND filter;
        UINT min, max;
        bool taken;
    };
    for (const Case& c : {Case{hwnd, 0, 0, false}, Case{hwnd, WM_QUIT, WM_QUIT, false},
                          Case{nullptr, WM_USER, WM_USER, true},
                          Case{threadOnly, WM_APP, WM_APP, true}}) {
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 5, 0));
        MSG msg{};
        EXPECT_EQ(PeekMessageW(&msg, c.filter, c.min, c.max, PM_REMOVE) != FALSE, c.taken)
            << "filter " << c.filter << " range " << c.min << "-" << c.max;
        if (!c.taken) {
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(msg.wParam, 5u);
    }
    DestroyWindow(hwnd);
}

// PM_QS_ kinds limit what a peek reads; sent messages are handled anyway.
TEST(MessageQueue, PeekByKindLeavesTheOtherKindsQueued) {
    vltest::FakeClock clock;
    std::vector<UINT> handled;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m >= WM_APP) handled.push_back(m);
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    SetTimer(hwnd, 4, 10, nullptr);
    clock.Advance(10);
    PostMessageW(hwnd, WM_APP, 0, 0);
    std::thread sender([hwnd] { SendMessageW(hwnd, WM_APP + 1, 0, 0); });
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE),
              WAIT_OBJECT_0);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE));
    sender.join();
    EXPECT_EQ(handled, std::vector<UINT>{WM_APP + 1});
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_INPUT));
    std::vector<UINT> read;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
        read.push_back(msg.message);
    }
    EXPECT_EQ(read, (std::vector<UINT>{WM_APP, WM_TIMER}));
    DestroyWindow(hwnd);
}

TEST(MessageQueue, SentMessagesAreHandledBeforePostedOnes) {
    std::vector<UINT> order;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m >= WM_APP) order.push_back(m);
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    PostMessageW(hwnd, WM_APP + 1, 0, 0);
    std::thread sender([hwnd] { SendMessageW(hwnd, WM_APP + 2, 0, 0); });
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE),
              WAIT_OBJECT_0);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 2, WM_APP + 1}));
    DestroyWindow(hwnd);
}

TEST(MessageQueue, QuitEndsTheNestedLoopAfterPostedMessages) {
    std::vector<UINT> order;
    int nestedExit = -1;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_APP) {
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
            nestedExit = static_cast<int>(msg.wParam);
        } else if (m == WM_APP + 1) {
            PostQuitMessage(3);
            PostMessageW(h, WM_APP + 2, 0, 0);  // still comes before the quit
        }
        if (m >= WM_APP) order.push_back(m);
        return DefWindowProcW(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    PostMessageW(hwnd, WM_APP, 0, 0);
    PostMessageW(hwnd, WM_APP + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&msg);
    EXPECT_EQ(nestedExit, 3);
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_APP}));
    // The quit was read once, by the nested loop.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
}

// Threads A and B send to each other, each from inside the handler of the
// other's message, ten levels deep.
TEST(MessageQueue, CrossThreadSendPingPongDoesNotDeadlock) {
    std::atomic<HWND> peerOfB{nullptr};
    std::atomic<int> wrongThread{0};
    DWORD bTid = 0;
    LoopThread b([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_APP) return DefWindowProcW(h, m, w, l);
        if (GetCurrentThreadId() != GetWindowThreadProcessId(h, nullptr)) ++wrongThread;
        return w >= 10 ? LRESULT(w) : SendMessageW(peerOfB, WM_APP, w + 1, 0);
    });
    bTid = b.tid();

    struct A {
        HWND peer;
        std::atomic<int>* wrongThread;
        std::atomic<HWND>* self;
        std::atomic<LRESULT> result{-1};
    } a{b.hwnd(), &wrongThread, &peerOfB};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<A*>(p);
            Handler handler = [a](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m != WM_APP) return DefWindowProcW(h, m, w, l);
                if (GetCurrentThreadId() != GetWindowThreadProcessId(h, nullptr)) {
                    ++*a->wrongThread;
                }
                return w >= 10 ? LRESULT(w) : SendMessageW(a->peer, WM_APP, w + 1, 0);
            };
            HWND hwnd = MakeWindow(&handler);
            a->self->store(hwnd);
            a->result = SendMessageW(a->peer, WM_APP, 1, 0);
            DestroyWindow(hwnd);
            return 0;
        },
        &a, 0, nullptr);
    ASSERT_TRUE(vltest::WaitUntil([&] { return a.result != -1; }));
    EXPECT_EQ(a.result.load(), 10);
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_NE(bTid, 0u);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    CloseHandle(thread);
}

TEST(MessageQueue, DestroyedWindowRefusesPostsAndSendsAtOnce) {
    LoopThread owner;
    HWND hwnd = owner.hwnd();
    EXPECT_TRUE(IsWindow(hwnd));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(hwnd)) << "destroyed from a foreign thread";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);  // the owner destroys it
    EXPECT_FALSE(IsWindow(hwnd));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hwnd, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The window's thread ends while a send to it waits in its queue, and later
// sends find the window gone.
TEST(MessageQueue, SendToEndedThreadReturnsAtOnce) {
    struct Shared {
        std::atomic<HWND> hwnd{nullptr};
    } shared;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            static Handler handler;
            s->hwnd = MakeWindow(&handler);
            // Return, without reading it, once a sent message is waiting.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
            return 0;
        },
        &shared, 0, nullptr);
    ASSERT_TRUE(vltest::WaitUntil([&] { return shared.hwnd.load() != nullptr; }));
    std::atomic<int> sendResult{-1};
    std::thread sender([&] {
        DWORD_PTR answer = 99;
        sendResult = static_cast<int>(
            SendMessageTimeoutW(shared.hwnd, WM_APP, 0, 0, SMTO_NORMAL, INFINITE, &answer));
    });
    ASSERT_TRUE(vltest::WaitUntil([&] { return sendResult != -1; }));
    sender.join();
    EXPECT_EQ(sendResult.load(), FALSE);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    EXPECT_FALSE(IsWindow(shared.hwnd));
    EXPECT_EQ(SendMessageW(shared.hwnd, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    CloseHandle(thread);
}

// A window whose thread sits in a handler without reading its queue.
struct BusyOwner {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> busy{false};
    LoopThread thread{[this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            busy = true;
            WaitForSingleObject(release, INFINITE);
            busy = false;
        }
        return m == WM_APP + 1 ? 42 : DefWindowProcW(h, m, w, l);
    }};
    void Block() {
        PostMessageW(thread.hwnd(), WM_APP, 0, 0);
        EXPECT_TRUE(vltest::WaitUntil([this] { return busy.load(); }));
    }
    ~BusyOwner() {
        SetEvent(release);
        EXPECT_TRUE(vltest::WaitUntil([this] { return !busy; }));
        CloseHandle(release);
    }
};

TEST(MessageQueue, SendMessageTimeoutGivesUpOnTheClock) {
    vltest::FakeClock clock;
    BusyOwner owner;
    owner.Block();
    std::atomic<int> result{-1};
    std::atomic<DWORD> error{0};
    std::thread sender([&] {
        DWORD_PTR answer = 0;
        const LRESULT ok = SendMessageTimeoutW(owner.thread.hwnd(), WM_APP + 1, 0, 0,
                                               SMTO_NORMAL, 500, &answer);
        error = GetLastError();
        result = static_cast<int>(ok);
    });
    EXPECT_TRUE(vltest::WaitUntil([&] {
        clock.Advance(50);
        return result != -1;
    }));
    sender.join();
    EXPECT_EQ(result.load(), FALSE);
    EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST(MessageQueue, AbortIfHungReturnsAtOnceOnlyForAHungThread) {
    vltest::FakeClock clock;
    {
        // Idle in GetMessage for a long time is not hung.
        LoopThread idle([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return m == WM_APP + 1 ? 42 : DefWindowProcW(h, m, w, l);
        });
        clock.Advance(60000);
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutW(idle.hwnd(), WM_APP + 1, 0, 0, SMTO_ABORTIFHUNG, 1000,
                                        &answer));
        EXPECT_EQ(answer, 42u);
    }
    BusyOwner owner;
    owner.Block();
    clock.Advance(6000);
    SetLastError(0);
    DWORD_PTR answer = 7;
    // With a manual clock a real wait would never end: only the hung check
    // can make this call return.
    EXPECT_FALSE(SendMessageTimeoutW(owner.thread.hwnd(), WM_APP + 1, 0, 0, SMTO_ABORTIFHUNG,
                                     1000, &answer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST(MessageQueue, MsgWaitWakesForObjectsAndForInput) {
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    const DWORD me = GetCurrentThreadId();
    std::thread poster([me] { PostThreadMessageW(me, WM_APP, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE),
              WAIT_OBJECT_0 + 1);
    poster.join();
    // Wait-all wants the objects and input together.
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, TRUE, 0, QS_TIMER), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, TRUE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the auto-reset event was kept";
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
    CloseHandle(event);
}

}  // namespace
