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
#include "Receiver/ReceiverRegistry.h"

namespace {

// The receivers of one event on one window, by ascending address, each with
// the serial of its binding.
struct WindowHandlers {
    std::uint64_t window;
    std::vector<QueuedReceiver> receivers;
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

auto Place(std::vector<QueuedReceiver>& receivers, EventideReceiver* receiver) {
    return std::ranges::lower_bound(receivers, receiver, {}, &QueuedReceiver::receiver);
}

// Takes the receiver out of `list`, dropping its window when that empties;
// false when it was not there.
bool Erase(HandlerList& list, EventideReceiver* receiver) {
    auto win = Place(list, receiver->GetWindow());
    if (win == list.end() || win->window != receiver->GetWindow()) return false;
    auto it = Place(win->receivers, receiver);
    if (it == win->receivers.end() || it->receiver != receiver) return false;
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

plat::FacadeSlot<Mgr_Event> IMgr_Event::ms_pImpl;

void IMgr_Event::Init() {
    ms_pImpl.Create();
}

void IMgr_Event::UnInit() {
    ms_pImpl.Destroy();
}

bool IMgr_Event::IsInited() {
    return ms_pImpl.Exists();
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
    const auto impl = ms_pImpl.Get();
    if (!Accepts(impl.get(), eventId, receiver)) return false;
    const std::uint64_t window = receiver->GetWindow();
    const std::uint64_t serial = ReceiverRegistry::SerialOf(receiver, window);
    if (serial == 0) {  // not bound to its window (any more)
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&impl->m_lock);
    HandlerList& list = impl->m_table[eventId];
    auto win = Place(list, window);
    if (win == list.end() || win->window != window) win = list.insert(win, {window, {}});
    auto it = Place(win->receivers, receiver);
    if (it != win->receivers.end() && it->receiver == receiver) {
        OM_WARN();
        return false;
    }
    win->receivers.insert(it, {receiver, serial});
    return true;
}

bool IMgr_Event::RemoveHandler(unsigned eventId, EventideReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!Accepts(impl.get(), eventId, receiver)) return false;
    OMCriticalSectionAutoEL guard(&impl->m_lock);
    auto& table = impl->m_table;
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
    const auto impl = ms_pImpl.Get();
    if (!impl || !receiver || receiver->GetWindow() == 0) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&impl->m_lock);
    auto& table = impl->m_table;
    for (auto ev = table.begin(); ev != table.end();) {
        Erase(ev->second, receiver);
        ev = ev->second.empty() ? table.erase(ev) : std::next(ev);
    }
}

void IMgr_Event::NotifyEvent(unsigned eventId, unsigned value, const OMLParam& param, bool async) {
    HandlerList targets;
    {
        const auto impl = ms_pImpl.Get();
        if (!impl || !eventide::IsValidEventId(eventId)) {
            OM_WARN();
            return;
        }
        // Posts are queued under the lock: a receiver leaves the table before
        // its thread closes the window, so no copy can reach a closing window
        // after the window's queue was cleared. A synchronous send waits for
        // another thread, whose receivers may raise or register in turn, so
        // the receivers are read under the lock and served after it, and the
        // manager, are released.
        OMCriticalSectionAutoEL guard(&impl->m_lock);
        IEventidePreReceiver* pre = impl->m_pPreReceiver;
        if (pre && pre->IsEnabled()) pre->OnEvent(eventId, value, param, async);
        auto ev = impl->m_table.find(eventId);
        if (ev == impl->m_table.end()) return;
        if (async) {
            QueuePerWindow(ev->second, eventId, value, param, true);
            return;
        }
        targets = ev->second;
    }
    QueuePerWindow(targets, eventId, value, param, false);
}

void IMgr_Event::SetPreReceiver(IEventidePreReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&impl->m_lock);
    impl->m_pPreReceiver = receiver;
}

void IMgr_Event::NotifyTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                                 const OMLParam& param) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return;
    }
    IEventidePreReceiver* pre = impl->m_pPreReceiver;
    if (pre && pre->IsEnabled()) pre->OnTimerTask(func, handle, taskId, param);
}
