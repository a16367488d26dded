// Multimedia timers: one thread per timer, sleeping on a platform event with
// time-outs of the platform clock, so a manual clock wakes it when advanced.
#include <platform/clock.h>
#include <platform/kernel.h>
#include <platform/mmsystem.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct MmTimer {
    UINT id = 0;
    UINT periodMs = 0;
    bool periodic = false;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    HANDLE wake = nullptr;
    std::atomic<bool> killed{false};
    std::thread thread;

    ~MmTimer() {
        if (wake) CloseHandle(wake);
    }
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

void RunTimer(const std::shared_ptr<MmTimer>& timer, std::uint64_t deadline) {
    while (!timer->killed.load()) {
        const std::uint64_t now = plat::clock::MonotonicMicros();
        if (now < deadline) {
            const std::uint64_t waitMs = (deadline - now + 999) / 1000;
            WaitForSingleObject(timer->wake, static_cast<DWORD>(waitMs));
            continue;
        }
        timer->callback(timer->id, 0, timer->user, 0, 0);
        if (!timer->periodic) break;
        deadline += std::uint64_t{timer->periodMs} * 1000;
    }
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
    timer->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The first deadline counts from the call, not from the thread's start.
    const std::uint64_t first = plat::clock::MonotonicMicros() + std::uint64_t{delay} * 1000;
    if (!timer->wake) return 0;
    Registry& registry = Timers();
    std::lock_guard<std::mutex> guard(registry.lock);
    timer->id = registry.nextId++;
    if (registry.nextId == 0) registry.nextId = 1;
    try {
        timer->thread = std::thread(RunTimer, timer, first);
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
    timer->killed.store(true);
    SetEvent(timer->wake);
    if (timer->thread.get_id() == std::this_thread::get_id()) {
        // From its own callback: the loop sees the flag when the callback
        // returns, and its last reference closes the event.
        timer->thread.detach();
        return TIMERR_NOERROR;
    }
    timer->thread.join();
    return TIMERR_NOERROR;
}
