#include "Timer/OMTimer.h"

#include <Bedrock/OMWarn.h>
#include <platform/windows.h>

OMTimer::OMTimer() {
    m_hWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

OMTimer::~OMTimer() {
    if (m_hWake) CloseHandle(m_hWake);
}

bool OMTimer::Start() {
    if (OMMsgThread::CreateThread(this)) return true;
    OM_WARN();
    return false;
}

void OMTimer::Finish() {
    // Quit before waking, so the loop makes no hurried extra passes.
    m_bQuit = true;
    if (m_hWake) SetEvent(m_hWake);
    OMMsgThread::DeleteThread(this);
}

bool OMTimer::Add(std::uint64_t owner, std::uint32_t timerId, std::uint32_t interval,
                  OMTimerAction action, bool runOnce, std::uint32_t extra, const OMLParam* param) {
    if (owner == 0 || !action) {
        OM_WARN();
        return false;
    }
    if (interval > 0 && interval < kMinInterval) {
        OM_WARN();
        interval = kMinInterval;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    for (const Item& it : m_items) {
        if (it.owner == owner && it.timerId == timerId && it.action == action) {
            OM_WARN();
            return false;
        }
    }
    m_items.push_back(
        Item{owner, timerId, interval, action, runOnce, extra, param ? *param : OMLParam(), 0});
    return true;
}

bool OMTimer::Remove(std::uint64_t owner, std::uint32_t timerId, OMTimerAction action) {
    if (owner == 0) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->owner == owner && it->timerId == timerId && it->action == action) {
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

void OMTimer::RemoveAll(std::uint64_t owner) {
    if (owner == 0) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    m_items.remove_if([owner](const Item& it) { return it.owner == owner; });
}

void OMTimer::Stop() {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_bStop = true;
}

void OMTimer::Pass() {
    OMCriticalSectionAutoEL guard(&m_lock);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (m_bStop) break;
        it->elapsed += kPassMs;
        if (it->elapsed < it->interval) {
            ++it;
            continue;
        }
        it->action(it->owner, it->timerId, it->extra, &it->param);
        it->elapsed = 0;
        it = it->runOnce ? m_items.erase(it) : std::next(it);
    }
}

bool OMTimer::CustomLoop() {
    while (!IsQuit()) {
        Pass();
        ++m_passes;
        // Sleeps one pass on the platform clock; Finish cuts the sleep short.
        WaitForSingleObject(m_hWake, kPassMs);
    }
    return true;
}
