#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <new>
#include <thread>

#include "core.h"

namespace plat::core {
namespace {

// Thread ids: multiples of 4, never reused, never 0.
std::atomic<DWORD> g_nextTid{0};

struct SelfHolder {
    std::shared_ptr<ThreadState> state;
    ~SelfHolder() {
        if (state) EndThread(state);
    }
};
thread_local SelfHolder t_self;
thread_local DWORD t_lastError = 0;

}  // namespace

State& G() {
    static State* state = new State;
    return *state;
}

std::shared_ptr<ThreadState> NewThreadState() {
    auto state = std::make_shared<ThreadState>();
    state->tid = (g_nextTid += 4);
    std::lock_guard lock(G().mutex);
    G().threads.emplace(state->tid, state);
    return state;
}

void BindSelf(std::shared_ptr<ThreadState> state) { t_self.state = std::move(state); }

namespace {
const std::shared_ptr<ThreadState>& EnsureSelf() {
    if (!t_self.state) t_self.state = NewThreadState();
    return t_self.state;
}
}  // namespace

std::shared_ptr<ThreadState> SelfShared() { return EnsureSelf(); }
ThreadState& Self() { return *EnsureSelf(); }

ULONGLONG NowMs() { return plat::clock::MonotonicMicros() / 1000u; }
ULONGLONG CoarseNowMs() { return plat::clock::CoarseMonotonicMicros() / 1000u; }

void WaitStep(Lock& lock, ThreadState& self, ULONGLONG deadline) {
    self.sleeping = true;
    if (deadline == kNoDeadline || plat::clock::IsManual()) {
        self.cv.wait(lock);
    } else if (const ULONGLONG now = NowMs(); now < deadline) {
        self.cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
    self.sleeping = false;
}

void WakeAll() {
    std::lock_guard lock(G().mutex);
    for (auto& [tid, state] : G().threads) state->Wake();
}

void KObject::Signal() {
    signaled = true;
    for (ThreadState* waiter : waiters) waiter->Wake();
}

void EndThread(const std::shared_ptr<ThreadState>& state) {
    std::lock_guard lock(G().mutex);
    State& g = G();
    state->hasQueue = false;
    g.threads.erase(state->tid);
    // The system takes the windows of an ended thread away without messages.
    for (auto it = g.windows.begin(); it != g.windows.end();) {
        if (it->second->owner == state) {
            it->second->cls->windows--;
            it = g.windows.erase(it);
        } else {
            ++it;
        }
    }
    // Senders still waiting get their answer (0) at once.
    for (auto& sent : state->inbox) {
        sent->done = true;
        sent->sender->Wake();
    }
    state->inbox.clear();
    state->posted.clear();
    // A thread that ends with the clipboard open cannot close it any more.
    ReleaseClipboard(state->tid);
    AbandonMutexesOf(state->tid);
    state->timers.clear();
    if (state->handle) {
        state->handle->exitCode = state->exitCode;
        state->handle->Signal();
        state->handle.reset();
    }
}

DWORD WaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                  DWORD wakeMask, bool withQueue) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    ThreadState& self = Self();
    Lock lock(G().mutex);
    std::vector<std::shared_ptr<KObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupHandle(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    if (withQueue) EnsureQueue(self);
    const ULONGLONG deadline =
        milliseconds == INFINITE ? kNoDeadline : NowMs() + static_cast<ULONGLONG>(milliseconds);
    for (auto& object : objects) object->waiters.push_back(&self);
    DWORD result = WAIT_TIMEOUT;
    // With wait-all, MsgWaitForMultipleObjects wants every object and input.
    const bool allPlusInput = withQueue && waitAll && count > 0;
    for (;;) {
        bool satisfied = false;
        const ULONGLONG now = NowMs();
        if (waitAll && count > 0) {
            bool all = true;
            for (auto& object : objects) all = all && object->SignaledFor(self);
            if (all && (!allPlusInput || HasInput(self, wakeMask, now))) {
                bool abandoned = false;
                for (auto& object : objects) abandoned = object->Acquire(self) || abandoned;
                satisfied = true;
                result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count && !satisfied; ++i) {
                if (objects[i]->SignaledFor(self)) {
                    const bool abandoned = objects[i]->Acquire(self);
                    satisfied = true;
                    result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
        }
        if (satisfied) break;
        if (withQueue && !allPlusInput && HasInput(self, wakeMask, now)) {
            result = WAIT_OBJECT_0 + count;
            break;
        }
        if (deadline != kNoDeadline && now >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        ULONGLONG wake = deadline;
        if (withQueue && (wakeMask & QS_TIMER)) wake = std::min(wake, NextTimerDue(self));
        if (withQueue) self.waitingForInput = true;
        WaitStep(lock, self, wake);
        if (withQueue) {
            self.waitingForInput = false;
            self.lastQueueCheck = CoarseNowMs();
        }
    }
    for (auto& object : objects) std::erase(object->waiters, &self);
    lock.unlock();
    return FinishAcquire(objects, waitAll, result, deadline);
}

std::shared_ptr<KObject> LookupHandle(HANDLE handle) {
    auto it = G().handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == G().handles.end() ? nullptr : it->second;
}

HANDLE AddHandle(std::shared_ptr<KObject> object) {
    State& g = G();
    const std::uintptr_t value = g.nextHandle;
    g.nextHandle += 4;
    g.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace plat::core

using namespace plat::core;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace {

struct ThreadStart {
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    std::shared_ptr<ThreadState> state;
};

// The thread stays bound to its record until its thread-local objects are
// destroyed (the record's holder was the first of them, so it goes last):
// their destructors may still use the layer as this thread, and whoever waits
// on the handle finds them gone, as Windows signals a thread after its
// detach notifications.
void* ThreadMain(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    BindSelf(start->state);
    {
        Lock lock(G().mutex);
        while (start->state->handle->suspendCount > 0) {
            WaitStep(lock, *start->state, kNoDeadline);
        }
    }
    const DWORD code = start->routine(start->parameter);
    std::lock_guard lock(G().mutex);
    start->state->exitCode = code;
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr || (creationFlags & ~DWORD{CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION}) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = NewThreadState();
    auto thread = std::make_shared<KThread>();
    thread->tid = state->tid;
    thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    state->handle = thread;
    auto* record = new ThreadStart{start, parameter, state};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    }
    pthread_t handle;
    const int rc = pthread_create(&handle, &attr, ThreadMain, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        EndThread(state);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = thread->tid;
    std::lock_guard lock(G().mutex);
    return AddHandle(thread);
}

DWORD GetCurrentThreadId() { return Self().tid; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The calling thread's record when `handle` is its pseudo-handle; taken before
// the lock, since a first use enters the record under it.
std::shared_ptr<ThreadState> SelfIfPseudo(HANDLE handle) {
    return handle == kCurrentThread ? SelfShared() : nullptr;
}

// A thread handle's object (under the lock). The pseudo-handle names the
// caller's own object, made on first use for threads that did not start
// through CreateThread, so what is set through it is seen through a real
// handle too.
std::shared_ptr<KThread> LookupThread(HANDLE handle, ThreadState* self) {
    if (!self) return LookupAs<KThread>(handle);
    if (!self->handle) {
        self->handle = std::make_shared<KThread>();
        self->handle->tid = self->tid;
    }
    return self->handle;
}
}  // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }
HANDLE GetCurrentProcess() { return kCurrentProcess; }

DWORD GetThreadId(HANDLE handle) {
    const auto self = SelfIfPseudo(handle);
    std::lock_guard lock(G().mutex);
    auto thread = LookupThread(handle, self.get());
    return thread ? thread->tid : 0;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    const auto self = SelfIfPseudo(handle);
    std::lock_guard lock(G().mutex);
    auto thread = LookupThread(handle, self.get());
    if (!thread || !exitCode) return FALSE;
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD ResumeThread(HANDLE handle) {
    std::lock_guard lock(G().mutex);
    auto thread = LookupAs<KThread>(handle);
    if (!thread) return static_cast<DWORD>(-1);
    const DWORD previous = thread->suspendCount;
    if (previous > 0 && --thread->suspendCount == 0) {
        if (auto it = G().threads.find(thread->tid); it != G().threads.end()) it->second->Wake();
    }
    return previous;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    const auto self = SelfIfPseudo(handle);
    std::lock_guard lock(G().mutex);
    auto thread = LookupThread(handle, self.get());
    if (!thread) return FALSE;
    thread->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    const auto self = SelfIfPseudo(handle);
    std::lock_guard lock(G().mutex);
    auto thread = LookupThread(handle, self.get());
    return thread ? thread->priority : THREAD_PRIORITY_ERROR_RETURN;
}

namespace {
bool IsPriorityClass(DWORD priorityClass) {
    switch (priorityClass) {
        case IDLE_PRIORITY_CLASS:
        case BELOW_NORMAL_PRIORITY_CLASS:
        case NORMAL_PRIORITY_CLASS:
        case ABOVE_NORMAL_PRIORITY_CLASS:
        case HIGH_PRIORITY_CLASS:
        case REALTIME_PRIORITY_CLASS: return true;
        default: return false;
    }
}
}  // namespace

DWORD GetPriorityClass(HANDLE process) {
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard lock(G().mutex);
    return G().priorityClass;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!IsPriorityClass(priorityClass)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(G().mutex);
    G().priorityClass = priorityClass;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard lock(G().mutex);
    if (G().handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Critical sections hold a recursive mutex in their opaque storage.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::Opaque));

namespace {
std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->Opaque));
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    section->SpinCount = spinCount;
    new (section->Opaque) std::recursive_mutex;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return MutexOf(section).try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).unlock(); }
void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    MutexOf(section).~recursive_mutex();
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name != nullptr && name[0] != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto event = std::make_shared<KEvent>();
    event->manualReset = manualReset != FALSE;
    event->signaled = initialState != FALSE;
    std::lock_guard lock(G().mutex);
    return AddHandle(event);
}

BOOL SetEvent(HANDLE handle) {
    std::lock_guard lock(G().mutex);
    auto event = LookupAs<KEvent>(handle);
    if (!event) return FALSE;
    event->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    std::lock_guard lock(G().mutex);
    auto event = LookupAs<KEvent>(handle);
    if (!event) return FALSE;
    event->signaled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitObjects(1, &object, FALSE, milliseconds, 0, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                             DWORD milliseconds) {
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitObjects(count, objects, waitAll, milliseconds, 0, false);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    WaitObjects(0, nullptr, FALSE, milliseconds, 0, false);
}

ULONGLONG GetTickCount64() { return NowMs(); }
DWORD GetTickCount() { return static_cast<DWORD>(NowMs()); }

namespace {
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000LL;

void Breakdown(bool local, SYSTEMTIME* out) {
    if (!out) return;
    const std::int64_t micros = plat::clock::UnixMicros();
    const time_t seconds = static_cast<time_t>(micros / 1000000);
    tm parts{};
    if (local) {
        localtime_r(&seconds, &parts);
    } else {
        gmtime_r(&seconds, &parts);
    }
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>((micros / 1000) % 1000);
}
}  // namespace

void GetSystemTimeAsFileTime(FILETIME* time) {
    if (!time) return;
    const auto value =
        static_cast<std::uint64_t>(plat::clock::UnixMicros() * 10 + kFileTimeOf1970);
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

void GetSystemTime(SYSTEMTIME* time) { Breakdown(false, time); }
void GetLocalTime(SYSTEMTIME* time) { Breakdown(true, time); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = static_cast<LONGLONG>(plat::clock::MonotonicMicros() * 10u);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 10000000;
    return TRUE;
}
