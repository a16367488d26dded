// Receivers of numbered events and the process's single pre-receiver.
#pragma once

#include <Eventide/EventideExport.h>

#include <cstdint>

class OMLParam;

// A timer task: (handle, task id, parameter). A plain function so that its
// address can travel through a message body to the thread that runs it.
using OMTimerTaskFunc = void (*)(std::uint64_t handle, std::uint64_t taskId, const OMLParam& param);

// Base class of every event receiver. A receiver belongs to the thread that
// constructs it: it must be destroyed there, and every event, timer expiry and
// delayed event reaches EventideProc on that thread, through the one hidden
// window that all receivers of the thread share.
class EVENTIDE_EXPORT EventideReceiver {
public:
    EventideReceiver();
    virtual ~EventideReceiver();
    EventideReceiver(const EventideReceiver&) = delete;
    EventideReceiver& operator=(const EventideReceiver&) = delete;

    // Timer expiries arrive as event id 275 with the timer id as value.
    virtual void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) = 0;

    // True while the receiver is bound to a window that exists.
    bool IsOK() const;

    // The thread's hidden window as a 64-bit value; 0 while unbound.
    std::uint64_t GetWindow() const { return m_hWnd; }

private:
    std::uint64_t m_hWnd = 0;
};

// Sees every raised event first, on the raising thread, and decides where due
// timer tasks run. The main program installs one (IMgr_Event::SetPreReceiver).
class EVENTIDE_EXPORT IEventidePreReceiver {
public:
    virtual ~IEventidePreReceiver();
    virtual bool IsEnabled() = 0;
    // Called under the event manager's lock; the result is not examined.
    virtual unsigned OnEvent(unsigned eventId, unsigned value, const OMLParam& param,
                             bool async) = 0;
    // Called on the timer-task thread; must hand the task to the thread that
    // should run it. The base drops the task.
    virtual void OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                             const OMLParam& param);
};
