// Thread message queues: posting, sending, reading and timers.
#include <platform/testing_hooks.h>

#include <algorithm>

#include "core.h"

namespace plat::core {
namespace {

// A thread that has not looked at its queue for this long, and is not
// waiting for messages, counts as hung (SMTO_ABORTIFHUNG).
constexpr ULONGLONG kHungAfterMs = 5000;

const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool HwndMatches(HWND hwnd, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == kThreadOnly) return hwnd == nullptr;
    return hwnd == filter;
}

bool RangeMatches(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// A posted WM_QUIT passes every range filter but, like any posted message,
// only the window filters that match it: a loop draining one window's
// messages must not swallow the quit meant for the thread's main loop.
bool Matches(const MSG& msg, HWND filter, UINT min, UINT max) {
    return HwndMatches(msg.hwnd, filter) &&
           (msg.message == WM_QUIT || RangeMatches(msg.message, min, max));
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(CoarseNowMs()), {0, 0}};
}

// Queues a posted message. A sleeping reader is woken only once the lock is
// released, so that it does not wake straight into a held lock; as Wake, it
// takes `sleeping` down, so a burst of posts wakes the reader once.
void PostTo(Lock& lock, const std::shared_ptr<ThreadState>& target, HWND hwnd, UINT message,
            WPARAM wParam, LPARAM lParam) {
    target->posted.push_back(MakeMsg(hwnd, message, wParam, lParam));
    if (!target->sleeping) return;
    target->sleeping = false;
    const std::shared_ptr<ThreadState> keep = target;
    lock.unlock();
    keep->cv.notify_one();
}

// Sent messages first, then posted ones, then a pending quit, then timers;
// `kinds` (QS_ bits) limits what is read after the sent messages.
bool TakeNext(Lock& lock, ThreadState& self, HWND filter, UINT min, UINT max, bool remove,
              MSG* out, UINT kinds = QS_ALLINPUT) {
    EnsureQueue(self);
    ServeSent(lock, self);
    if (kinds & QS_POSTMESSAGE) {
        for (auto it = self.posted.begin(); it != self.posted.end(); ++it) {
            if (!Matches(*it, filter, min, max)) continue;
            *out = *it;
            if (remove && it == self.posted.begin()) {
                self.posted.pop_front();
            } else if (remove) {
                self.posted.erase(it);
            }
            return true;
        }
        if (self.quitPending) {
            *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(self.quitCode), 0);
            if (remove) self.quitPending = false;
            return true;
        }
    }
    // Painting comes after every posted message and before timers; the
    // message stays until the window's update region is validated.
    if ((kinds & QS_PAINT) && RangeMatches(WM_PAINT, min, max)) {
        if (HWND paint = FindPaintWindow(self, filter == kThreadOnly ? nullptr : filter);
            paint && filter != kThreadOnly) {
            *out = MakeMsg(paint, WM_PAINT, 0, 0);
            return true;
        }
    }
    return (kinds & QS_TIMER) && TakeTimer(self, filter, min, max, remove, out);
}

bool IsHung(const ThreadState& target) {
    const ULONGLONG now = CoarseNowMs();
    return !target.waitingForInput && now > target.lastQueueCheck &&
           now - target.lastQueueCheck > kHungAfterMs;
}

bool BadFilter(HWND filter) {
    return filter != nullptr && filter != kThreadOnly && !WindowOrError(filter);
}

// Delivers a message to a window, waiting for the answer when the window
// belongs to another thread. False (with the last error set) when the window
// is gone, its thread ended, the wait timed out or the target hangs.
bool SendImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
              DWORD timeout, LRESULT* result) {
    *result = 0;
    auto selfShared = SelfShared();
    ThreadState& self = *selfShared;
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return false;
    if (window->owner == selfShared) {
        WNDPROC proc = window->proc;
        lock.unlock();
        if (proc) *result = proc(hwnd, message, wParam, lParam);
        return true;
    }
    EnsureQueue(self);
    // Kept alive by reference: the window may go while we wait.
    const std::shared_ptr<ThreadState> target = window->owner;
    if ((flags & SMTO_ABORTIFHUNG) && IsHung(*target)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = selfShared;
    target->inbox.push_back(sent);
    target->Wake();
    const ULONGLONG deadline = timeout == INFINITE ? kNoDeadline : NowMs() + timeout;
    // While waiting, answer what others send us: two threads sending to each
    // other must not deadlock.
    for (;;) {
        if (!(flags & SMTO_BLOCK)) ServeSent(lock, self);
        if (sent->done) break;
        if (deadline != kNoDeadline && NowMs() >= deadline) {
            std::erase(target->inbox, sent);
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        WaitStep(lock, self, deadline);
    }
    if (!sent->handled) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *result = sent->result;
    return true;
}

}  // namespace

void EnsureQueue(ThreadState& self) {
    self.hasQueue = true;
    self.lastQueueCheck = CoarseNowMs();
}

ULONGLONG NextTimerDue(const ThreadState& self, HWND filter, UINT min, UINT max) {
    ULONGLONG due = kNoDeadline;
    if (!RangeMatches(WM_TIMER, min, max)) return due;
    for (const Timer& timer : self.timers) {
        if (HwndMatches(timer.hwnd, filter)) due = std::min(due, timer.due);
    }
    return due;
}

bool HasInput(ThreadState& self, DWORD wakeMask, ULONGLONG now) {
    if ((wakeMask & QS_SENDMESSAGE) && !self.inbox.empty()) return true;
    if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) &&
        (!self.posted.empty() || self.quitPending)) {
        return true;
    }
    if ((wakeMask & QS_PAINT) && FindPaintWindow(self, nullptr)) return true;
    return (wakeMask & QS_TIMER) && NextTimerDue(self) <= now;
}

void ServeSent(Lock& lock, ThreadState& self) {
    while (!self.inbox.empty()) {
        auto sent = self.inbox.front();
        self.inbox.pop_front();
        auto window = LookupWindow(sent->hwnd);
        WNDPROC proc = window && window->owner.get() == &self ? window->proc : nullptr;
        if (proc) {
            lock.unlock();
            const LRESULT result = proc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
            lock.lock();
            sent->result = result;
            sent->handled = true;
        }
        sent->done = true;
        sent->sender->Wake();
    }
}

bool TakeTimer(ThreadState& self, HWND filter, UINT min, UINT max, bool remove, MSG* out) {
    if (!RangeMatches(WM_TIMER, min, max)) return false;
    const ULONGLONG now = NowMs();
    Timer* best = nullptr;
    for (Timer& timer : self.timers) {
        if (timer.due <= now && HwndMatches(timer.hwnd, filter) &&
            (best == nullptr || timer.due < best->due)) {
            best = &timer;
        }
    }
    if (!best) return false;
    *out = MakeMsg(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
    // Periods missed meanwhile collapse into this one message.
    if (remove) best->due = now + best->interval;
    return true;
}

void DropWindowTimers(ThreadState& owner, HWND hwnd) {
    std::erase_if(owner.timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
}

}  // namespace plat::core

using namespace plat::core;

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) return FALSE;
    ThreadState& self = Self();
    Lock lock(G().mutex);
    if (BadFilter(hwnd)) return FALSE;
    const UINT kinds = removeMsg >> 16;
    return TakeNext(lock, self, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0, msg,
                    kinds != 0 ? kinds : QS_ALLINPUT)
               ? TRUE
               : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    ThreadState& self = Self();
    Lock lock(G().mutex);
    if (BadFilter(hwnd)) return -1;
    while (!TakeNext(lock, self, hwnd, filterMin, filterMax, true, msg)) {
        self.waitingForInput = true;
        WaitStep(lock, self, NextTimerDue(self, hwnd, filterMin, filterMax));
        self.waitingForInput = false;
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    ThreadState& self = Self();
    Lock lock(G().mutex);
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure this thread gave to SetTimer is called: a posted
        // WM_TIMER cannot make us jump to an arbitrary address.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        const bool known = std::any_of(self.timers.begin(), self.timers.end(), [&](auto& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        lock.unlock();
        if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(NowMs()));
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto window = LookupWindow(msg->hwnd);
    if (!window || window->owner.get() != &self) {
        SetLastError(window ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = window->proc;
    lock.unlock();
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == nullptr) {
        ThreadState& self = Self();
        Lock lock(G().mutex);
        EnsureQueue(self);
        self.posted.push_back(MakeMsg(nullptr, message, wParam, lParam));
        return TRUE;
    }
    Lock lock(G().mutex);
    auto window = WindowOrError(hwnd);
    if (!window) return FALSE;
    PostTo(lock, window->owner, hwnd, message, wParam, lParam);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lock(G().mutex);
    auto it = G().threads.find(threadId);
    if (it == G().threads.end() || !it->second->hasQueue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    PostTo(lock, it->second, nullptr, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    ThreadState& self = Self();
    Lock lock(G().mutex);
    EnsureQueue(self);
    self.quitPending = true;
    self.quitCode = exitCode;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    SendImpl(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result) {
    LRESULT answer = 0;
    const bool ok = SendImpl(hwnd, message, wParam, lParam, flags, timeout, &answer);
    if (result) *result = static_cast<DWORD_PTR>(answer);
    return ok ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
    return WaitObjects(count, handles, waitAll, milliseconds, wakeMask, true);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    ThreadState& self = Self();
    Lock lock(G().mutex);
    if (hwnd) {
        auto window = WindowOrError(hwnd);
        if (!window) return 0;
        if (window->owner.get() != &self) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    EnsureQueue(self);
    auto existing = std::find_if(self.timers.begin(), self.timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (hwnd == nullptr && existing == self.timers.end()) {
        // A thread timer with an unknown id gets a fresh one.
        do {
            id = self.nextThreadTimerId++;
        } while (id == 0 || std::any_of(self.timers.begin(), self.timers.end(), [&](auto& t) {
                     return t.hwnd == nullptr && t.id == id;
                 }));
    }
    const Timer timer{hwnd, id, elapse, NowMs() + elapse, proc};
    if (existing != self.timers.end()) {
        *existing = timer;
    } else {
        self.timers.push_back(timer);
    }
    return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadState& self = Self();
    Lock lock(G().mutex);
    const auto removed = std::erase_if(
        self.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed > 0 ? TRUE : FALSE;
}

bool plat::WaitForQueueInputForTesting(DWORD realMilliseconds) {
    ThreadState& self = Self();
    Lock lock(G().mutex);
    EnsureQueue(self);
    if (!HasInput(self, QS_ALLINPUT, NowMs())) {
        self.waitingForInput = true;
        self.sleeping = true;
        self.cv.wait_for(lock, std::chrono::milliseconds(realMilliseconds));
        self.sleeping = false;
        self.waitingForInput = false;
    }
    return HasInput(self, QS_ALLINPUT, NowMs());
}
