#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>

#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"

class Mgr_Event {
public:
    OMCriticalSection m_lock;
    std::atomic<IEventidePreReceiver*> m_pPreReceiver{nullptr};
    // event id -> window -> receivers (ascending addresses)
    std::map<unsigned, std::map<std::uint64_t, std::set<EventideReceiver*>>> m_table;
};

Mgr_Event* IMgr_Event::ms_pImpl = nullptr;

void IMgr_Event::Init() {
    if (!ms_pImpl) ms_pImpl = new Mgr_Event;
}

void IMgr_Event::UnInit() {
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

bool IMgr_Event::IsInited() {
    return ms_pImpl != nullptr;
}

namespace {

// Refuses what AddHandler and RemoveHandler cannot take, with a failed check.
bool Accepts(const Mgr_Event* impl, unsigned eventId, const EventideReceiver* receiver) {
    if (!impl || !eventide::IsValidEventId(eventId) || !receiver || receiver->GetWindow() == 0) {
        OM_WARN();
        return false;
    }
    return true;
}

}  // namespace

bool IMgr_Event::AddHandler(unsigned eventId, EventideReceiver* receiver) {
    if (!Accepts(ms_pImpl, eventId, receiver)) return false;
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    if (!ms_pImpl->m_table[eventId][receiver->GetWindow()].insert(receiver).second) {
        OM_WARN();
        return false;
    }
    return true;
}

bool IMgr_Event::RemoveHandler(unsigned eventId, EventideReceiver* receiver) {
    if (!Accepts(ms_pImpl, eventId, receiver)) return false;
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto& table = ms_pImpl->m_table;
    auto ev = table.find(eventId);
    if (ev == table.end()) {
        OM_WARN();
        return false;
    }
    auto win = ev->second.find(receiver->GetWindow());
    if (win == ev->second.end() || win->second.erase(receiver) == 0) {
        OM_WARN();
        return false;
    }
    if (win->second.empty()) ev->second.erase(win);
    if (ev->second.empty()) table.erase(ev);
    return true;
}

void IMgr_Event::RemoveReceiver(EventideReceiver* receiver) {
    if (!ms_pImpl || !receiver || receiver->GetWindow() == 0) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto& table = ms_pImpl->m_table;
    for (auto ev = table.begin(); ev != table.end();) {
        auto win = ev->second.find(receiver->GetWindow());
        if (win != ev->second.end()) {
            win->second.erase(receiver);
            if (win->second.empty()) ev->second.erase(win);
        }
        ev = ev->second.empty() ? table.erase(ev) : std::next(ev);
    }
}

void IMgr_Event::NotifyEvent(unsigned eventId, unsigned value, const OMLParam& param, bool async) {
    if (!ms_pImpl || !eventide::IsValidEventId(eventId)) {
        OM_WARN();
        return;
    }
    // Posts are queued under the lock: a receiver leaves the table before its
    // thread closes the window, so no copy can reach a closing window after
    // the window's queue was cleared. A synchronous send waits for another
    // thread, whose receivers may raise or register in turn, so the receivers
    // are read under the lock and served after it is released.
    std::vector<std::pair<std::uint64_t, std::vector<EventideReceiver*>>> targets;
    {
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
        IEventidePreReceiver* pre = ms_pImpl->m_pPreReceiver;
        if (pre && pre->IsEnabled()) pre->OnEvent(eventId, value, param, async);
        auto ev = ms_pImpl->m_table.find(eventId);
        if (ev != ms_pImpl->m_table.end()) {
            for (const auto& [window, receivers] : ev->second) {
                std::vector<EventideReceiver*> list(receivers.begin(), receivers.end());
                if (async)
                    EventDelivery::Queue(window, eventId, value, param, std::move(list), true);
                else
                    targets.emplace_back(window, std::move(list));
            }
        }
    }
    for (auto& [window, receivers] : targets)
        EventDelivery::Queue(window, eventId, value, param, std::move(receivers), false);
}

void IMgr_Event::SetPreReceiver(IEventidePreReceiver* receiver) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_pPreReceiver = receiver;
}

void IMgr_Event::NotifyTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                                 const OMLParam& param) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    IEventidePreReceiver* pre = ms_pImpl->m_pPreReceiver;
    if (pre && pre->IsEnabled()) pre->OnTimerTask(func, handle, taskId, param);
}
