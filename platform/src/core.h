// The layer's shared state. One lock guards every queue, kernel object and
// window record; each thread sleeps on its own condition variable under that
// lock, so a post, a signal or a clock step wakes exactly who must look.
// Window procedures, timer procedures and thread routines always run with
// the lock released.
#pragma once

#include <platform/windows.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::clock {
std::uint64_t CoarseMonotonicMicros();
}

namespace plat::core {

// The layer's one lock. It is taken by every thread that posts or reads and
// held only for short steps, so it spins a little before it sleeps in the
// kernel (an adaptive mutex): a busy reader and poster do not pay a system
// call for each collision. Made so from the start, never by re-initialising
// a constructed std::mutex.
class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&m_mutex); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    pthread_mutex_t* native_handle() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

using Lock = std::unique_lock<AdaptiveMutex>;

// A condition variable over the layer's lock; time-outs run on the
// monotonic clock. Wakes may be spurious: callers look again.
class CondVar {
public:
    CondVar() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&m_cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~CondVar() { pthread_cond_destroy(&m_cond); }
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    void wait(Lock& lock) { pthread_cond_wait(&m_cond, lock.mutex()->native_handle()); }
    template <typename Rep, typename Period>
    void wait_for(Lock& lock, std::chrono::duration<Rep, Period> timeout) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // A day at most per wait: a longer one just wakes and looks again.
        constexpr long long kMaxMs = 24LL * 3600 * 1000;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        const long long ns = std::max(0LL, std::min(ms, kMaxMs)) * 1000000;
        const long long total = static_cast<long long>(deadline.tv_nsec) + ns % 1000000000;
        deadline.tv_sec += static_cast<time_t>(ns / 1000000000 + total / 1000000000);
        deadline.tv_nsec = static_cast<long>(total % 1000000000);
        pthread_cond_timedwait(&m_cond, lock.mutex()->native_handle(), &deadline);
    }
    void notify_one() { pthread_cond_signal(&m_cond); }
    void notify_all() { pthread_cond_broadcast(&m_cond); }

private:
    pthread_cond_t m_cond;
};

constexpr ULONGLONG kNoDeadline = ~0ull;

struct ThreadState;
struct KThread;

// A message handed to another thread's window procedure by SendMessage.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    bool handled = false;  // a window procedure ran (false: window or thread gone)
    std::shared_ptr<ThreadState> sender;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    ULONGLONG due;  // clock milliseconds
    TIMERPROC proc;
};

struct ThreadState {
    DWORD tid = 0;
    CondVar cv;
    bool sleeping = false;  // in a cv wait, and nobody has woken it yet
    void Wake() {
        if (!sleeping) return;
        sleeping = false;
        cv.notify_one();
    }
    bool hasQueue = false;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> inbox;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 1;
    // For SMTO_ABORTIFHUNG: when the thread last looked at its queue, and
    // whether it is waiting for messages right now.
    ULONGLONG lastQueueCheck = 0;
    bool waitingForInput = false;
    // The handle object of a thread started by CreateThread, signalled with
    // `exitCode` once the thread's own thread-local cleanup has run.
    std::shared_ptr<KThread> handle;
    DWORD exitCode = 0;
};

struct KObject {
    virtual ~KObject() = default;
    bool signaled = false;
    bool manualReset = true;
    std::vector<ThreadState*> waiters;
    // Takes the signal for a satisfied wait (auto-reset objects drop it).
    void Consume() {
        if (!manualReset) signaled = false;
    }
    void Signal();  // under the lock
    // Whether a wait of `self` is satisfied now (mutexes: free or owned by it).
    virtual bool SignaledFor(const ThreadState&) const { return signaled; }
    // Takes the object for a satisfied wait; true when it was abandoned.
    virtual bool Acquire(ThreadState&) {
        Consume();
        return false;
    }
};

struct KEvent : KObject {};

struct KThread : KObject {
    DWORD tid = 0;
    DWORD exitCode = STILL_ACTIVE;
    DWORD suspendCount = 0;  // the routine waits for 0 before it starts
    int priority = THREAD_PRIORITY_NORMAL;
};

struct WndClass {
    std::u16string name;
    ATOM atom = 0;
    WNDCLASSEXW info{};
    int windows = 0;
};

struct Window {
    DWORD handle = 0;
    std::shared_ptr<WndClass> cls;
    std::shared_ptr<ThreadState> owner;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // HWND_MESSAGE for message-only windows
    HINSTANCE instance = nullptr;
    std::u16string title;
    std::vector<unsigned char> extra;
    bool destroying = false;
};

// A global memory block (GlobalAlloc). A fixed block's handle is its data's
// address; a movable one's is the record's address + 4, which no data
// address (16-aligned) can equal. Handles are only ever looked up, never
// dereferenced.
struct GlobalBlock {
    std::unique_ptr<unsigned char[]> data;
    SIZE_T size = 0;
    UINT locks = 0;
    bool moveable = false;
    bool onClipboard = false;  // owned by the clipboard: the caller may not free it
};

struct ClipEntry {
    UINT format;
    HANDLE memory;
    bool converted;  // made from the other text format on request
};

struct Clipboard {
    DWORD openBy = 0;  // thread that has it open; 0: closed
    std::vector<ClipEntry> entries;  // in the order they were set
};

struct State {
    AdaptiveMutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KObject>> handles;
    std::uintptr_t nextHandle = 0x100;
    std::unordered_map<DWORD, std::shared_ptr<Window>> windows;
    DWORD nextWindow = 0;
    std::vector<std::shared_ptr<WndClass>> classes;
    ATOM nextAtom = 0xC000;
    std::unordered_map<std::uintptr_t, std::unique_ptr<GlobalBlock>> globals;
    Clipboard clipboard;
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
};

// Process-wide state; never destroyed, so threads that end during static
// destruction still find it.
State& G();

// The calling thread's record, created on first use.
ThreadState& Self();
std::shared_ptr<ThreadState> SelfShared();
// Allocates a thread record with a fresh id and enters it in the table.
std::shared_ptr<ThreadState> NewThreadState();
// Binds a record made by NewThreadState to the calling thread.
void BindSelf(std::shared_ptr<ThreadState> state);
// Tears down a thread's queue and windows when it ends and signals its
// handle.
void EndThread(const std::shared_ptr<ThreadState>& state);

ULONGLONG NowMs();
// Cheaper and a few milliseconds behind: for message times and hang checks.
ULONGLONG CoarseNowMs();
// One sleep of `self` under the lock until notified or the deadline (clock
// milliseconds) passes. A manual clock wakes sleepers itself when it moves.
void WaitStep(Lock& lock, ThreadState& self, ULONGLONG deadline);
// Wakes every thread (clock changes).
void WakeAll();

// Kernel objects (under the lock).
std::shared_ptr<KObject> LookupHandle(HANDLE handle);
HANDLE AddHandle(std::shared_ptr<KObject> object);
// The one wait behind WaitFor*, Sleep and MsgWaitForMultipleObjects (takes the lock).
DWORD WaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                  DWORD wakeMask, bool withQueue);

// Mutexes: a thread's mutexes pass to the next waiter, abandoned, when it
// ends (under the lock). After a wait, takes what named mutexes the wait
// acquired across processes too (takes the lock); gives the final result.
void AbandonMutexesOf(DWORD tid);
DWORD FinishAcquire(const std::vector<std::shared_ptr<KObject>>& objects, BOOL waitAll,
                    DWORD result, ULONGLONG deadline);

// Queue helpers (under the lock).
void EnsureQueue(ThreadState& self);
bool HasInput(ThreadState& self, DWORD wakeMask, ULONGLONG now);
// When the next timer that passes the filter falls due.
ULONGLONG NextTimerDue(const ThreadState& self, HWND filter = nullptr, UINT min = 0,
                       UINT max = 0);
// Runs every message sent to `self` by other threads; drops and retakes the lock.
void ServeSent(Lock& lock, ThreadState& self);

// Global memory (under the lock).
GlobalBlock* LookupGlobal(HANDLE memory);
// The same, setting ERROR_INVALID_HANDLE when there is no such block.
GlobalBlock* GlobalOrError(HANDLE memory);
void FreeGlobal(HANDLE memory);
// A clipboard-owned copy of `bytes`; null when memory runs out.
HANDLE NewClipboardBlock(const void* bytes, SIZE_T size);
// Closes the clipboard if thread `tid` has it open; whether it had.
bool ReleaseClipboard(DWORD tid);

// Windows (under the lock).
// Valid while the lock is held.
Window* LookupWindow(HWND hwnd);
// The same, setting ERROR_INVALID_WINDOW_HANDLE when there is no such window.
Window* WindowOrError(HWND hwnd);
inline HWND ToHwnd(DWORD handle) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}
void DropWindowTimers(ThreadState& owner, HWND hwnd);
// Makes WM_TIMER for the first due timer matching the filter.
bool TakeTimer(ThreadState& self, HWND filter, UINT min, UINT max, bool remove, MSG* out);

}  // namespace plat::core
