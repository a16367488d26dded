// Delayed events: one event, after a delay, to one receiver.
#pragma once

#include <Eventide/EventideExport.h>
#include <platform/facade.h>

class EventideReceiver;
class Mgr_Trigger;
class OMLParam;

class EVENTIDE_EXPORT IMgr_Trigger {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static void Stop();

    // The delay is in milliseconds (1..29 counts as 30).
    static bool AddTrigger(EventideReceiver* receiver, unsigned eventId, unsigned delay,
                           unsigned value, const OMLParam* param);
    static void DelReceiverAllTrigger(EventideReceiver* receiver);

private:
    friend class Mgr_Trigger;
    static plat::FacadeSlot<Mgr_Trigger> ms_pImpl;
};
