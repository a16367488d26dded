#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_PreTranslateMsg.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/IMgr_Trigger.h>

#include "Event/EventideState.h"
#include "Timer/TimerThreads.h"

std::atomic<bool> eventide::g_inited{false};
std::atomic<bool> eventide::g_stopped{false};

void eventide::ClearStoppedForTesting() {
    g_stopped = false;
}

void IEventide::Init() {
    IMgr_PreTranslateMsg::Init();
    IMgr_Event::Init();
    IMgr_Timer::Init();
    IMgr_Trigger::Init();
    IMgr_TimerTask::Init();
    eventide::g_inited = true;
}

void IEventide::UnInit() {
    eventide::g_inited = false;
    IMgr_TimerTask::UnInit();
    IMgr_Trigger::UnInit();
    IMgr_Timer::UnInit();
    IMgr_Event::UnInit();
    IMgr_PreTranslateMsg::UnInit();
}

void IEventide::Stop() {
    eventide::g_stopped = true;
    if (IMgr_TimerTask::IsInited()) IMgr_TimerTask::Stop();
    if (IMgr_Trigger::IsInited()) IMgr_Trigger::Stop();
    if (IMgr_Timer::IsInited()) IMgr_Timer::Stop();
}

bool IEventide::IsInited() {
    return eventide::g_inited;
}

bool IEventide::IsStoped() {
    return eventide::g_stopped;
}
