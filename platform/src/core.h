// The layer's shared state. One lock guards every queue, kernel object and
// window record; each thread sleeps on its own condition variable under that
// lock, so a post, a signal or a clock step wakes exactly who must look.
// Window procedures, timer procedures and thread routines always run with
// the lock released.
#pragma once

#include <pixman.h>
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

// A set of pixels (pixman region) with value semantics.
class Region {
public:
    Region() { pixman_region32_init(&m_r); }
    explicit Region(const RECT& r) {
        if (r.right > r.left && r.bottom > r.top) {
            pixman_region32_init_rect(&m_r, r.left, r.top, unsigned(r.right - r.left),
                                      unsigned(r.bottom - r.top));
        } else {
            pixman_region32_init(&m_r);
        }
    }
    Region(const Region& o) {
        pixman_region32_init(&m_r);
        pixman_region32_copy(&m_r, const_cast<pixman_region32_t*>(&o.m_r));
    }
    Region& operator=(const Region& o) {
        if (this != &o) pixman_region32_copy(&m_r, const_cast<pixman_region32_t*>(&o.m_r));
        return *this;
    }
    ~Region() { pixman_region32_fini(&m_r); }
    pixman_region32_t* get() { return &m_r; }
    const pixman_region32_t* get() const { return &m_r; }
    bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&m_r)); }
    void Clear() { pixman_region32_clear(&m_r); }
    void Union(const Region& o) { pixman_region32_union(&m_r, &m_r, const_cast<pixman_region32_t*>(&o.m_r)); }
    void Intersect(const Region& o) {
        pixman_region32_intersect(&m_r, &m_r, const_cast<pixman_region32_t*>(&o.m_r));
    }
    void Subtract(const Region& o) {
        pixman_region32_subtract(&m_r, &m_r, const_cast<pixman_region32_t*>(&o.m_r));
    }
    void Xor(const Region& o) {
        Region both(*this);
        both.Intersect(o);
        Union(o);
        Subtract(both);
    }
    void Offset(int dx, int dy) { pixman_region32_translate(&m_r, dx, dy); }
    bool Contains(int x, int y) const {
        return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&m_r), x, y, nullptr);
    }
    RECT Bounds() const {
        if (Empty()) return RECT{0, 0, 0, 0};
        auto* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&m_r));
        return RECT{b->x1, b->y1, b->x2, b->y2};
    }
    std::vector<RECT> Rects() const {
        int n = 0;
        auto* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&m_r), &n);
        std::vector<RECT> out;
        out.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) out.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
        return out;
    }
    bool operator==(const Region& o) const {
        return pixman_region32_equal(const_cast<pixman_region32_t*>(&m_r),
                                     const_cast<pixman_region32_t*>(&o.m_r));
    }

private:
    pixman_region32_t m_r;
};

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
    // Geometry: `rect` in the parent's client coordinates (screen for
    // top-level windows), `client` in window coordinates.
    RECT rect{};
    RECT client{};
    HWND ownerWnd = nullptr;         // owner of a top-level window
    std::vector<HWND> children;      // z-order, top first
    Region update;                   // client coordinates
    bool erase = false;              // WM_ERASEBKGND due at the next BeginPaint
    bool internalPaint = false;
    std::vector<std::pair<std::u16string, HANDLE>> props;
    std::unique_ptr<Region> shape;   // SetWindowRgn, window coordinates
    // Layered windows: constant alpha and colour key (LWA_ flags), or the
    // per-pixel alpha of UpdateLayeredWindow.
    DWORD layeredFlags = 0;
    BYTE layeredAlpha = 255;
    COLORREF colorKey = 0;
    bool perPixelAlpha = false;
    HCURSOR cursor = nullptr;        // the last cursor set over this window
    bool IsChild() const { return (style & WS_CHILD) && parent && parent != HWND_MESSAGE; }
    bool MessageOnly() const { return parent == HWND_MESSAGE; }
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// Process-wide input state of the window system.
struct InputState {
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND foreground = nullptr;
    HWND tracking = nullptr;     // TME_LEAVE requested
    HWND lastUnder = nullptr;    // window under the mouse at the last move
    POINT cursorPos{0, 0};
    HCURSOR cursor = nullptr;
    BYTE keys[256] = {};         // 0x80 down, 0x01 toggled
    // The last button press, for double clicks.
    HWND clickWnd = nullptr;
    UINT clickMsg = 0;
    ULONGLONG clickTime = 0;
    POINT clickPos{0, 0};
    int screenWidth = 1920;
    int screenHeight = 1080;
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
    DWORD sequence = 1;  // GetClipboardSequenceNumber: one step per change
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
    std::vector<HWND> topLevels;  // z-order, top first (topmost windows lead)
    InputState input;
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
// Takes a window out of the z-order lists and the input state.
void DetachFromTree(Window& window);
// The first window of `self` (parents before children, by z-order) with
// something to paint and passing the filter.
HWND FindPaintWindow(ThreadState& self, HWND filter);
// Screen position of the client area's origin.
POINT ClientOrigin(const Window& window);
// Paints every visible top-level window, bottom to top, into a DC of the
// screen's size (takes the locks itself).
void ComposeScreenInto(HDC dc);
// The top-level window under a screen point, then its deepest child (under the lock).
HWND WindowAt(POINT screen, HWND skip = nullptr);
// Whether the window and every ancestor are visible.
bool ReallyVisible(const Window& window);
// Makes WM_TIMER for the first due timer matching the filter.
bool TakeTimer(ThreadState& self, HWND filter, UINT min, UINT max, bool remove, MSG* out);

}  // namespace plat::core
