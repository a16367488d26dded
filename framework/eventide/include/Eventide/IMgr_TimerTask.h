// Timer tasks: functions run after an interval, handed to the pre-receiver.
#pragma once

#include <Eventide/EventideExport.h>
#include <Eventide/EventideReceiver.h>
#include <platform/facade.h>

#include <cstdint>

class OMLParam;
class Thread_Mgr_TimerTask;

class EVENTIDE_EXPORT IMgr_TimerTask {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    static bool Stop();

    // A task is (handle, task id, function); setting it again restarts it.
    static bool SetTask(std::uint64_t handle, std::uint64_t taskId, unsigned interval,
                        OMTimerTaskFunc func, bool runOnce, const OMLParam* param);
    static bool KillTask(std::uint64_t handle, std::uint64_t taskId, OMTimerTaskFunc func);
    static void KillHandleAllTask(std::uint64_t handle);

private:
    friend class Thread_Mgr_TimerTask;
    static plat::FacadeSlot<Thread_Mgr_TimerTask> ms_pImpl;
};
