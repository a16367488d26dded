#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Timer.h>
#include <platform/windows.h>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"
#include "Timer/OMTimer.h"
#include "Timer/TimerThreads.h"

class Mgr_Timer {
public:
    Mgr_Timer() { m_timer.Start(); }
    ~Mgr_Timer() { m_timer.Finish(); }

    static std::int64_t Passes() {
        const auto impl = IMgr_Timer::ms_pImpl.Get();
        return impl ? static_cast<std::int64_t>(impl->m_timer.PassCount()) : -1;
    }

    OMTimer m_timer;
};

std::int64_t eventide::PassCountForTesting(PollingThread which) {
    return which == PollingThread::Triggers ? TriggerPassCount() : Mgr_Timer::Passes();
}

plat::FacadeSlot<Mgr_Timer> IMgr_Timer::ms_pImpl;

namespace {

// Runs on the timer thread under the timer lock. Receivers kill their timers
// under that lock when destroyed, so the owner is alive here.
void TimerExpiry(std::uint64_t owner, std::uint32_t timerId, std::uint32_t, OMLParam* param) {
    if (owner == 0) {
        OM_WARN();
        return;
    }
    EventideReceiver* receiver = eventide::ReceiverOf(owner);
    if (eventide::g_stopped || !receiver->IsOK()) return;
    const std::uint64_t window = receiver->GetWindow();
    const QueuedReceiver target{receiver, ReceiverRegistry::SerialOf(receiver, window)};
    if (target.serial == 0) return;
    EventDelivery::Queue(window, EventDelivery::kTimerMessage, timerId, *param, {&target, 1}, true);
}

}  // namespace

void IMgr_Timer::Init() {
    ms_pImpl.Create();
}

void IMgr_Timer::UnInit() {
    ms_pImpl.Destroy();
}

bool IMgr_Timer::IsInited() {
    return ms_pImpl.Exists();
}

bool IMgr_Timer::SetTimer(EventideReceiver* receiver, unsigned timerId, unsigned interval,
                          bool runOnce, const OMLParam* param) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&impl->m_timer.Lock());
    impl->m_timer.Remove(eventide::OwnerOf(receiver), timerId, &TimerExpiry);
    return impl->m_timer.Add(eventide::OwnerOf(receiver), timerId, interval, &TimerExpiry, runOnce,
                             0, param);
}

bool IMgr_Timer::KillTimer(EventideReceiver* receiver, unsigned timerId) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return false;
    }
    return impl->m_timer.Remove(eventide::OwnerOf(receiver), timerId, &TimerExpiry);
}

void IMgr_Timer::KillReceiverAllTimer(EventideReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return;
    }
    impl->m_timer.RemoveAll(eventide::OwnerOf(receiver));
}

void IMgr_Timer::Stop() {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return;
    }
    impl->m_timer.Stop();
}
