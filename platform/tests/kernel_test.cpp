#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <set>

#include "helpers.h"

using plattest::Ended;
using namespace std::chrono_literals;

namespace {

DWORD WINAPI WaitOnEvent(LPVOID event) { return WaitForSingleObject(event, INFINITE) + 100; }

TEST(KernelEvents, AutoResetReleasesOneWaitManualResetStays) {
    struct Case {
        BOOL manual;
        DWORD secondWait;
    };
    for (Case c : {Case{FALSE, WAIT_TIMEOUT}, Case{TRUE, WAIT_OBJECT_0}}) {
        HANDLE event = CreateEventW(nullptr, c.manual, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << "manual=" << c.manual;
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST(KernelThreads, ThreadHandleSignalsWithExitCodeAfterWakingFromEvent) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitOnEvent, event, 0, &tid);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(tid % 4, 0u);
    EXPECT_EQ(GetThreadId(thread), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    SetEvent(event);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, WAIT_OBJECT_0 + 100);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(KernelThreads, IdsAreDistinctAndLastErrorIsPerThread) {
    std::set<DWORD> ids{GetCurrentThreadId()};
    SetLastError(1234);
    for (int i = 0; i < 8; ++i) {
        DWORD tid = 0;
        HANDLE thread = CreateThread(
            nullptr, 64 * 1024,
            [](LPVOID) -> DWORD {
                const DWORD inherited = GetLastError();
                SetLastError(ERROR_TIMEOUT);
                return inherited;
            },
            nullptr, 0, &tid);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(ids.insert(tid).second) << "id " << tid << " handed out twice";
        ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
        DWORD code = 1;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    EXPECT_EQ(GetLastError(), 1234u);
}

// A thread created suspended runs only once resumed, so its routine can rely
// on what the creator stores after CreateThread returns (its handle, here).
TEST(KernelThreads, SuspendedThreadStartsWhenResumed) {
    struct Shared {
        HANDLE thread = nullptr;
        std::atomic<HANDLE> seen{nullptr};
    } shared;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            s->seen = s->thread;
            return 0;
        },
        &shared, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    shared.thread = thread;
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    EXPECT_EQ(shared.seen.load(), thread);
    EXPECT_EQ(ResumeThread(thread), 0u) << "a running or ended thread has no suspensions";
    CloseHandle(thread);
    SetLastError(0);
    EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// What a thread-local object of a platform thread sees while it is destroyed.
struct ThreadEndProbe {
    HANDLE thread = nullptr;  // the thread's own handle
    std::atomic<DWORD> waitInDestructor{0xDEAD};
    std::atomic<DWORD> tidInDestructor{0};
    std::atomic<BOOL> postInDestructor{-1};
};
std::atomic<ThreadEndProbe*> g_probe{nullptr};
struct ThreadLocalUser {
    ThreadEndProbe* probe = nullptr;
    ~ThreadLocalUser() {
        if (!probe) return;
        probe->tidInDestructor = GetCurrentThreadId();
        probe->postInDestructor = PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        probe->waitInDestructor = WaitForSingleObject(probe->thread, 0);
    }
};
thread_local ThreadLocalUser t_user;

// Thread-local objects still act as their thread, and the thread's handle is
// signalled only once they are gone.
TEST(KernelThreads, HandleSignalsAfterTheThreadsOwnThreadLocalCleanup) {
    ThreadEndProbe probe;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_probe = &probe;
    DWORD tid = 0;
    probe.thread = CreateThread(
        nullptr, 0,
        [](LPVOID event) -> DWORD {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            WaitForSingleObject(event, INFINITE);
            t_user.probe = g_probe;
            return 0;
        },
        go, 0, &tid);
    ASSERT_NE(probe.thread, nullptr);
    SetEvent(go);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(probe.thread); }));
    EXPECT_EQ(probe.waitInDestructor.load(), WAIT_TIMEOUT);
    EXPECT_EQ(probe.tidInDestructor.load(), tid);
    EXPECT_EQ(probe.postInDestructor.load(), TRUE) << "the thread lost its queue too early";
    CloseHandle(probe.thread);
    CloseHandle(go);
}

TEST(KernelWaits, TimeOutFollowsTheClockOnly) {
    vltest::FakeClock clock;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0xDEAD};
    std::pair<HANDLE, std::atomic<DWORD>*> args{event, &result};
    // The waiter sets its result to 0 just before it starts waiting.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* pair = static_cast<std::pair<HANDLE, std::atomic<DWORD>*>*>(p);
            pair->second->store(0);
            pair->second->store(WaitForSingleObject(pair->first, 1000));
            return 0;
        },
        &args, 0, nullptr);
    ASSERT_TRUE(vltest::WaitUntil([&] { return result == 0; }));
    // 999 ms after the wait began it still waits...
    clock.Advance(999);
    EXPECT_FALSE(vltest::WaitUntil([&] { return result != 0; }, 50ms));
    // ...and once enough time has passed it times out.
    EXPECT_TRUE(vltest::WaitUntil([&] {
        clock.Advance(1);
        return result != 0;
    }));
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(KernelWaits, MultipleObjectsAnyAndAll) {
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {a, b};
    SetEvent(b);
    // Wait-all takes nothing while one object is still clear.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "wait-all consumed a signal";
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(KernelWaits, BadHandlesFailWithInvalidHandle) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(KernelCriticalSection, ReentrantAndExclusive) {
    CRITICAL_SECTION section;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 1024));
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    auto tryFromOtherThread = [&] {
        std::atomic<int> got{-1};
        std::pair<CRITICAL_SECTION*, std::atomic<int>*> args{&section, &got};
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* a = static_cast<std::pair<CRITICAL_SECTION*, std::atomic<int>*>*>(p);
                const BOOL entered = TryEnterCriticalSection(a->first);
                if (entered) LeaveCriticalSection(a->first);
                a->second->store(entered);
                return 0;
            },
            &args, 0, nullptr);
        EXPECT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
        CloseHandle(thread);
        return got.load();
    };
    EXPECT_EQ(tryFromOtherThread(), FALSE);
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryFromOtherThread(), FALSE) << "one leave released a twice-entered lock";
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryFromOtherThread(), TRUE);
    DeleteCriticalSection(&section);
}

// A fake clock may run far ahead of real time; handing back to the real clock
// must not make the monotonic readings (ticks, counter, hang checks) go back.
TEST(KernelTime, MonotonicReadingsNeverGoBackWhenTheRealClockReturns) {
    ULONGLONG tick = 0;
    LARGE_INTEGER counter{};
    {
        vltest::FakeClock clock;
        clock.Advance(3600 * 1000);
        tick = GetTickCount64();
        QueryPerformanceCounter(&counter);
    }
    EXPECT_GE(GetTickCount64(), tick);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    EXPECT_GE(now.QuadPart, counter.QuadPart);
    // The wall clock is the real one again.
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
}

TEST(KernelTime, FakeClockDrivesEveryTimeFunction) {
    // 2024-03-05 06:07:08.009 UTC, a Tuesday.
    vltest::FakeClock clock(1709618828009LL);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wDayOfWeek, 2);
    EXPECT_EQ(st.wHour, 6);
    EXPECT_EQ(st.wMinute, 7);
    EXPECT_EQ(st.wSecond, 8);
    EXPECT_EQ(st.wMilliseconds, 9);
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const ULONGLONG fileTime = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(fileTime, 1709618828009ULL * 10000 + 116444736000000000ULL);

    const ULONGLONG tick = GetTickCount64();
    LARGE_INTEGER before{}, after{}, frequency{};
    QueryPerformanceCounter(&before);
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(GetTickCount64(), tick) << "a manual clock moved by itself";
    clock.Advance(1500);
    QueryPerformanceCounter(&after);
    EXPECT_EQ(GetTickCount64(), tick + 1500);
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(tick + 1500));
    EXPECT_EQ((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 1500);
    GetSystemTime(&st);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 509);
}

// The pseudo-handle names whichever thread uses it, platform-started or not,
// and what is set through it is what the thread's real handle reports.
TEST(KernelThreads, CurrentThreadPseudoHandleReachesTheCallersOwnRecord) {
    HANDLE self = GetCurrentThread();
    EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
    const int before = GetThreadPriority(self);
    ASSERT_NE(before, THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    EXPECT_TRUE(SetThreadPriority(self, before));

    struct Flags {
        std::atomic<bool> set{false}, release{false};
    } flags;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* f = static_cast<Flags*>(p);
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            f->set = true;
            return vltest::WaitUntil([f] { return f->release.load(); }) ? 0 : 1;
        },
        &flags, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(vltest::WaitUntil([&] { return flags.set.load(); }));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before) << "the caller's own stays";
    flags.release = true;
    ASSERT_TRUE(vltest::WaitUntil([&] { return Ended(thread); }));
    CloseHandle(thread);
}

TEST(KernelProcess, PriorityClassIsRecordedForTheCurrentProcessOnly) {
    HANDLE process = GetCurrentProcess();
    ASSERT_EQ(GetPriorityClass(process), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    for (DWORD cls : {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
                      HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS}) {
        EXPECT_TRUE(SetPriorityClass(process, cls));
        EXPECT_EQ(GetPriorityClass(process), cls);
    }
    SetLastError(0);
    EXPECT_FALSE(SetPriorityClass(process, 0x1234));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE other : {event, GetCurrentThread()}) {
        SetLastError(0);
        EXPECT_FALSE(SetPriorityClass(other, HIGH_PRIORITY_CLASS));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetPriorityClass(other), 0u);
    }
    CloseHandle(event);
    EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

}  // namespace
