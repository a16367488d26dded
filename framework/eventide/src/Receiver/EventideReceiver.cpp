#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/IMgr_Trigger.h>
#include <platform/windows.h>

#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"

EventideReceiver::EventideReceiver() {
    m_hWnd = ReceiverRegistry::Bind(this);
}

EventideReceiver::~EventideReceiver() {
    const bool bound = m_hWnd != 0;
    const bool lastOfWindow = bound && ReceiverRegistry::Leave(this, m_hWnd);
    // Each manager that still exists forgets the receiver, whatever the
    // module flag says: during teardown a timer thread may outlive the flag,
    // and an item left behind would read a dead receiver. Timers and triggers
    // may be set for a receiver that never got a window, so they go in any case.
    if (IMgr_Trigger::IsInited()) IMgr_Trigger::DelReceiverAllTrigger(this);
    if (IMgr_Timer::IsInited()) IMgr_Timer::KillReceiverAllTimer(this);
    if (!bound) return;
    if (IMgr_Event::IsInited()) IMgr_Event::RemoveReceiver(this);
    if (ReceiverRegistry::CurrentThreadWindow() != m_hWnd) OM_WARN();  // foreign thread
    if (lastOfWindow) ReceiverRegistry::CloseWindow(m_hWnd);
    m_hWnd = 0;
}

bool EventideReceiver::IsOK() const {
    return m_hWnd != 0 && IsWindow(eventide::ToHwnd(m_hWnd));
}

IEventidePreReceiver::~IEventidePreReceiver() = default;

void IEventidePreReceiver::OnTimerTask(OMTimerTaskFunc, std::uint64_t, std::uint64_t,
                                       const OMLParam&) {}
