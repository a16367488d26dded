// Handler registration and raising of numbered events (ids 1089..0x1FFFF).
#pragma once

#include <Eventide/EventideExport.h>
#include <Eventide/EventideReceiver.h>
#include <platform/facade.h>

#include <cstdint>

class Mgr_Event;
class OMLParam;

class EVENTIDE_EXPORT IMgr_Event {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();

    static bool AddHandler(unsigned eventId, EventideReceiver* receiver);
    static bool RemoveHandler(unsigned eventId, EventideReceiver* receiver);
    static void RemoveReceiver(EventideReceiver* receiver);

    // Delivers to every receiver of the event on its own thread: posted when
    // async, otherwise the call returns after every receiving thread has run
    // its receivers.
    static void NotifyEvent(unsigned eventId, unsigned value, const OMLParam& param, bool async);

    // Null removes the pre-receiver; a second one replaces the first.
    static void SetPreReceiver(IEventidePreReceiver* receiver);
    static void NotifyTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                                const OMLParam& param);

private:
    static plat::FacadeSlot<Mgr_Event> ms_pImpl;
};
