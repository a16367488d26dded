#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Timer.h>
#include <platform/windows.h>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Timer/OMTimer.h"
#include "Timer/TimerThreads.h"

class Mgr_Timer {
public:
    static OMTimer* Thread() {
        return IMgr_Timer::ms_pImpl ? &IMgr_Timer::ms_pImpl->m_timer : nullptr;
    }

    OMTimer m_timer;
};

OMTimer* eventide::TimerThreadOfTimers() {
    return Mgr_Timer::Thread();
}

Mgr_Timer* IMgr_Timer::ms_pImpl = nullptr;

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
    EventDelivery::Queue(receiver->GetWindow(), EventDelivery::kTimerMessage, timerId, *param,
                         {&receiver, 1}, true);
}

}  // namespace

void IMgr_Timer::Init() {
    CreatePollingManager(ms_pImpl);
}

void IMgr_Timer::UnInit() {
    DeletePollingManager(ms_pImpl);
}

bool IMgr_Timer::IsInited() {
    return ms_pImpl != nullptr;
}

bool IMgr_Timer::SetTimer(EventideReceiver* receiver, unsigned timerId, unsigned interval,
                          bool runOnce, const OMLParam* param) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_timer.Lock());
    ms_pImpl->m_timer.Remove(eventide::OwnerOf(receiver), timerId, &TimerExpiry);
    return ms_pImpl->m_timer.Add(eventide::OwnerOf(receiver), timerId, interval, &TimerExpiry,
                                 runOnce, 0, param);
}

bool IMgr_Timer::KillTimer(EventideReceiver* receiver, unsigned timerId) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->m_timer.Remove(eventide::OwnerOf(receiver), timerId, &TimerExpiry);
}

void IMgr_Timer::KillReceiverAllTimer(EventideReceiver* receiver) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->m_timer.RemoveAll(eventide::OwnerOf(receiver));
}

void IMgr_Timer::Stop() {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->m_timer.Stop();
}
