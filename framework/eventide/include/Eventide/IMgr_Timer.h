// Timers of receivers: expiries arrive as event 275 with the timer id as value.
#pragma once

#include <Eventide/EventideExport.h>
#include <platform/facade.h>

class EventideReceiver;
class Mgr_Timer;
class OMLParam;

class EVENTIDE_EXPORT IMgr_Timer {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();

    // Restarts an existing timer of the same id. Intervals 1..29 count as 30;
    // 0 expires on every 15 ms pass of the timer thread.
    static bool SetTimer(EventideReceiver* receiver, unsigned timerId, unsigned interval,
                         bool runOnce, const OMLParam* param);
    static bool KillTimer(EventideReceiver* receiver, unsigned timerId);
    static void KillReceiverAllTimer(EventideReceiver* receiver);
    static void Stop();

private:
    friend class Mgr_Timer;
    static plat::FacadeSlot<Mgr_Timer> ms_pImpl;
};
