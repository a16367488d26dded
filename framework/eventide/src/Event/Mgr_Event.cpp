#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "Event/EventDelivery.h"
#include "Event/EventideState.h"

namespace {

// The receivers of one event on one window, by ascending address.
struct WindowHandlers {
    std::uint64_t window;
    std::vector<EventideReceiver*> receivers;
};

// By ascending window: raising walks flat lists and hands each window its
// receivers as they stand, without building anything.
using HandlerList = std::vector<WindowHandlers>;

}  // namespace

class Mgr_Event {
public:
    OMCriticalSection m_lock;
    std::atomic<IEventidePreReceiver*> m_pPreReceiver{nullptr};
    std::unordered_map<unsigned, HandlerList> m_table;
};

namespace {

// Where a window or a receiver is or would go in its sorted list.
auto Place(HandlerList& list, std::uint64_t window) {
    return std::ranges::lower_bound(list, window, {}, &WindowHandlers::window);
}

auto Place(std::vector<EventideReceiver*>& receivers, EventideReceiver* receiver) {
    return std::ranges::lower_bound(receivers, receiver);
}

// Takes the receiver out of `list`, dropping its window when that empties;
// false when it was not there.
bool Erase(HandlerList& list, EventideReceiver* receiver) {
    auto win = Place(list, receiver->GetWindow());
    if (win == list.end() || win->window != receiver->GetWindow()) return false;
    auto it = Place(win->receivers, receiver);
    if (it == win->receivers.end() || *it != receiver) return false;
    win->receivers.erase(it);
    if (win->receivers.empty()) list.erase(win);
    return true;
}

void QueuePerWindow(const HandlerList& list, unsigned eventId, unsigned value,
                    const OMLParam& param, bool async) {
    for (const auto& [window, receivers] : list)
        EventDelivery::Queue(window, eventId, value, param, receivers, async);
}

}  // namespace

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
    const std::uint64_t window = receiver->GetWindow();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    HandlerList& list = ms_pImpl->m_table[eventId];
    auto win = Place(list, window);
    if (win == list.end() || win->window != window) win = list.insert(win, {window, {}});
    auto it = Place(win->receivers, receiver);
    if (it != win->receivers.end() && *it == receiver) {
        OM_WARN();
        return false;
    }
    win->receivers.insert(it, receiver);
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
    if (!Erase(ev->second, receiver)) {
        OM_WARN();
        return false;
    }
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
        Erase(ev->second, receiver);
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
    HandlerList targets;
    {
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
        IEventidePreReceiver* pre = ms_pImpl->m_pPreReceiver;
        if (pre && pre->IsEnabled()) pre->OnEvent(eventId, value, param, async);
        auto ev = ms_pImpl->m_table.find(eventId);
        if (ev == ms_pImpl->m_table.end()) return;
        if (async) {
            QueuePerWindow(ev->second, eventId, value, param, true);
            return;
        }
        targets = ev->second;
    }
    QueuePerWindow(targets, eventId, value, param, false);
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
