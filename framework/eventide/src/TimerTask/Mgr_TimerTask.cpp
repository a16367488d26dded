#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMMsgThread.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>

#include <list>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"
#include "Timer/TimerThreads.h"

// Lock order: the manager's lock, then the timer lock.
class Mgr_TimerTask : public EventideReceiver {
public:
    struct Task {
        std::uint64_t handle;
        std::uint64_t taskId;
        OMTimerTaskFunc func;
        bool runOnce;
        std::uint32_t timerId;
    };

    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override;
    // Kills the task (handle, task id, func) and its timer; false when none.
    bool KillLocked(std::uint64_t handle, std::uint64_t taskId, OMTimerTaskFunc func);
    void KillLocked(std::list<Task>::iterator it);

    OMCriticalSection m_lock;
    std::uint32_t m_counter = 0;
    std::list<Task> m_tasks;
    bool m_bStop = false;
};

// The thread whose hidden window receives the tasks' timer expiries.
class Thread_Mgr_TimerTask : public OMMsgThread {
public:
    Thread_Mgr_TimerTask() {
        if (!OMMsgThread::CreateThread(this)) OM_WARN();
    }
    ~Thread_Mgr_TimerTask() override { OMMsgThread::DeleteThread(this); }

    static std::uint64_t RunningId() {
        const auto thread = IMgr_TimerTask::ms_pImpl.Get();
        return thread ? thread->GetThreadID() : 0;
    }

    // Made and deleted on the thread; read by callers holding the slot.
    Mgr_TimerTask* m_pMgr = nullptr;

protected:
    void OnCreateThread() override { m_pMgr = new Mgr_TimerTask; }
    void OnDeleteThread() override {
        delete m_pMgr;
        m_pMgr = nullptr;
    }
};

plat::FacadeSlot<Thread_Mgr_TimerTask> IMgr_TimerTask::ms_pImpl;

std::uint64_t eventide::TimerTaskThreadIdForTesting() {
    return Thread_Mgr_TimerTask::RunningId();
}

bool Mgr_TimerTask::KillLocked(std::uint64_t handle, std::uint64_t taskId, OMTimerTaskFunc func) {
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->handle == handle && it->taskId == taskId && it->func == func) {
            KillLocked(it);
            return true;
        }
    }
    return false;
}

void Mgr_TimerTask::KillLocked(std::list<Task>::iterator it) {
    if (IMgr_Timer::IsInited()) IMgr_Timer::KillTimer(this, it->timerId);
    m_tasks.erase(it);
}

void Mgr_TimerTask::EventideProc(unsigned eventId, unsigned value, const OMLParam* param) {
    if (eventide::g_stopped) return;
    if (eventId != EventDelivery::kTimerEventId || !param) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    if (m_bStop) return;
    for (const Task& due : m_tasks) {
        if (due.timerId != value) continue;
        const Task task = due;
        if (IMgr_Event::IsInited())
            IMgr_Event::NotifyTimerTask(task.func, task.handle, task.taskId, *param);
        else
            OM_WARN();
        // A pre-receiver that runs the task right here may have killed or set
        // tasks meanwhile, so the list is searched again. A run-once timer
        // has already left the timer list.
        if (task.runOnce)
            std::erase_if(m_tasks, [&](const Task& t) { return t.timerId == task.timerId; });
        return;
    }
}

void IMgr_TimerTask::Init() {
    ms_pImpl.Create();
}

void IMgr_TimerTask::UnInit() {
    ms_pImpl.Destroy();
}

bool IMgr_TimerTask::IsInited() {
    const auto thread = ms_pImpl.Get();
    return thread && thread->m_pMgr != nullptr;
}

bool IMgr_TimerTask::Stop() {
    const auto thread = ms_pImpl.Get();
    Mgr_TimerTask* m = thread ? thread->m_pMgr : nullptr;
    if (!m) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m->m_lock);
    m->m_bStop = true;
    return true;
}

bool IMgr_TimerTask::SetTask(std::uint64_t handle, std::uint64_t taskId, unsigned interval,
                             OMTimerTaskFunc func, bool runOnce, const OMLParam* param) {
    const auto thread = ms_pImpl.Get();
    Mgr_TimerTask* m = thread ? thread->m_pMgr : nullptr;
    if (!m || !func) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m->m_lock);
    m->KillLocked(handle, taskId, func);
    const std::uint32_t timerId = ++m->m_counter;
    if (!IMgr_Timer::IsInited() || !IMgr_Timer::SetTimer(m, timerId, interval, runOnce, param)) {
        OM_WARN();
        return false;
    }
    m->m_tasks.push_back({handle, taskId, func, runOnce, timerId});
    return true;
}

bool IMgr_TimerTask::KillTask(std::uint64_t handle, std::uint64_t taskId, OMTimerTaskFunc func) {
    const auto thread = ms_pImpl.Get();
    Mgr_TimerTask* m = thread ? thread->m_pMgr : nullptr;
    if (!m || !func) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m->m_lock);
    return m->KillLocked(handle, taskId, func);
}

void IMgr_TimerTask::KillHandleAllTask(std::uint64_t handle) {
    const auto thread = ms_pImpl.Get();
    Mgr_TimerTask* m = thread ? thread->m_pMgr : nullptr;
    if (!m) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&m->m_lock);
    for (auto it = m->m_tasks.begin(); it != m->m_tasks.end();) {
        auto next = std::next(it);
        if (it->handle == handle) m->KillLocked(it);
        it = next;
    }
}
