// A polling thread that keeps timer items and runs their expiry actions. Time
// is counted in passes of 15 ms, not read from a clock: an item of interval
// 30 expires on every second pass, whatever the passes cost.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMMsgThread.h>
#include <Eventide/OMLParam.h>

#include <atomic>
#include <cstdint>
#include <list>

using OMTimerAction = void (*)(std::uint64_t owner, std::uint32_t timerId, std::uint32_t extra,
                               OMLParam* param);

class OMTimer : public OMMsgThread {
public:
    static constexpr std::uint32_t kPassMs = 15;
    static constexpr std::uint32_t kMinInterval = 30;

    OMTimer();
    ~OMTimer() override;

    // Starts the thread; a failure is reported.
    bool Start();
    // Ends the thread promptly, without waiting for the current sleep.
    void Finish();

    bool Add(std::uint64_t owner, std::uint32_t timerId, std::uint32_t interval,
             OMTimerAction action, bool runOnce, std::uint32_t extra, const OMLParam* param);
    bool Remove(std::uint64_t owner, std::uint32_t timerId, OMTimerAction action);
    void RemoveAll(std::uint64_t owner);
    void Stop();

    // The lock that guards the items; expiry actions run while it is held.
    OMCriticalSection& Lock() { return m_lock; }

    // Completed passes; lets tests count time in the timer's own unit.
    std::uint64_t PassCount() const { return m_passes.load(); }

protected:
    void OnCreateThread() override {}
    void OnDeleteThread() override {}
    bool CustomLoop() override;

private:
    struct Item {
        std::uint64_t owner;
        std::uint32_t timerId;
        std::uint32_t interval;
        OMTimerAction action;
        bool runOnce;
        std::uint32_t extra;
        OMLParam param;
        std::uint32_t elapsed;
    };

    void Pass();

    OMCriticalSection m_lock;
    std::list<Item> m_items;
    bool m_bStop = false;
    std::atomic<std::uint64_t> m_passes{0};
    HANDLE m_hWake = nullptr;
};

namespace eventide {
// The trigger thread's passes, -1 without a trigger manager.
std::int64_t TriggerPassCount();
}  // namespace eventide
