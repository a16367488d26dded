// Multimedia timers: one thread per timer, sleeping under the layer's lock to
// deadlines of the platform clock like every other wait, so a manual clock
// step wakes it and no step is missed between reading the clock and sleeping.
#include <platform/mmsystem.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core.h"

namespace {

using namespace plat::core;

struct MmTimer {
    UINT id = 0;
    UINT periodMs = 0;
    bool periodic = false;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    ULONGLONG due = 0;                     // clock milliseconds
    bool killed = false;                   // under G().mutex
    std::shared_ptr<ThreadState> sleeper;  // under G().mutex; set once running
    std::thread thread;
};

struct Registry {
    std::mutex lock;
    std::map<UINT, std::shared_ptr<MmTimer>> timers;
    UINT nextId = 1;
};

Registry& Timers() {
    // Never destroyed: a timer killed during exit still finds its registry.
    static auto* registry = new Registry;
    return *registry;
}

void RunTimer(const std::shared_ptr<MmTimer>& timer) {
    std::shared_ptr<ThreadState> self = SelfShared();
    Lock lock(G().mutex);
    timer->sleeper = self;
    while (!timer->killed) {
        if (NowMs() < timer->due) {
            WaitStep(lock, *self, timer->due);
            continue;
        }
        lock.unlock();
        timer->callback(timer->id, 0, timer->user, 0, 0);
        lock.lock();
        if (!timer->periodic) break;
        timer->due += timer->periodMs;
    }
    timer->sleeper.reset();
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags) {
    const UINT known = TIME_PERIODIC | TIME_KILL_SYNCHRONOUS;
    if (!callback || delay == 0 || delay > VL_TIME_MAX_DELAY || (flags & ~known) != 0) return 0;
    auto timer = std::make_shared<MmTimer>();
    timer->periodMs = delay;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->callback = callback;
    timer->user = user;
    // The first deadline counts from the call, not from the thread's start.
    timer->due = NowMs() + delay;
    Registry& registry = Timers();
    std::lock_guard<std::mutex> guard(registry.lock);
    timer->id = registry.nextId++;
    if (registry.nextId == 0) registry.nextId = 1;
    try {
        timer->thread = std::thread(RunTimer, timer);
    } catch (...) {
        return 0;
    }
    registry.timers.emplace(timer->id, timer);
    return timer->id;
}

MMRESULT timeKillEvent(UINT timerId) {
    std::shared_ptr<MmTimer> timer;
    {
        Registry& registry = Timers();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto it = registry.timers.find(timerId);
        if (it == registry.timers.end()) return MMSYSERR_INVALPARAM;
        timer = it->second;
        registry.timers.erase(it);
    }
    {
        Lock guard(G().mutex);
        timer->killed = true;
        if (timer->sleeper) timer->sleeper->Wake();
    }
    if (timer->thread.get_id() == std::this_thread::get_id()) {
        // From its own callback: the loop sees the flag when the callback
        // returns.
        timer->thread.detach();
        return TIMERR_NOERROR;
    }
    timer->thread.join();
    return TIMERR_NOERROR;
}
