#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <platform/windows.h>

#include <map>
#include <utility>
#include <vector>

#include "vlqv_msg.pb.h"

namespace qv_common {
namespace {

constexpr WCHAR kClassName[] = u"QvCommonMessageDispatch";
// Messages of the bus's own window.
constexpr UINT kMsgPending = WM_USER + 1;   // wParam: id of a queued message or task
constexpr UINT kMsgSendSync = WM_USER + 2;  // lParam: SyncCall*
constexpr UINT kMsgArm = WM_USER + 3;       // wParam: id of a delay or timer to arm

struct Binding {
    unsigned id;
    unsigned channel;
    MsgHandler handler;
    const void* owner;
};

// A message or task waiting in the UI thread's queue.
struct Pending {
    bool isTask;
    unsigned channel;
    unsigned code;
    MsgBodyPtr body;
    MsgTask task;
    const void* owner;
};

// A delay (runs once with its body) or a periodic timer.
struct Scheduled {
    bool periodic;
    unsigned timerId;
    unsigned ms;
    MsgTask task;
    MsgTimerTask timerTask;
    MsgBodyPtr body;
    const void* owner;
};

struct SyncCall {
    unsigned channel;
    unsigned code;
    MsgBodyPtr body;
    unsigned handled;
};

struct Bus {
    OMCriticalSection lock;
    HWND hwnd = nullptr;
    DWORD uiThread = 0;
    unsigned nextId = 1;
    std::vector<Binding> bindings;
    std::map<unsigned, Pending> pending;
    std::map<unsigned, Scheduled> scheduled;
};

Bus* g_bus = nullptr;

unsigned NewIdLocked(Bus& bus) {
    unsigned id = bus.nextId++;
    if (bus.nextId == 0) bus.nextId = 1;
    return id;
}

bool OnUiThread(const Bus& bus) {
    return GetCurrentThreadId() == bus.uiThread;
}

// Runs on the UI thread. Bindings removed by an earlier handler are skipped.
unsigned Deliver(Bus& bus, unsigned channel, unsigned code, const MsgBodyPtr& body) {
    std::vector<std::pair<unsigned, MsgHandler>> targets;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        for (const Binding& b : bus.bindings)
            if (b.channel == channel) targets.emplace_back(b.id, b.handler);
    }
    unsigned handled = 0;
    for (auto& [id, handler] : targets) {
        {
            OMCriticalSectionAutoEL guard(&bus.lock);
            bool alive = false;
            for (const Binding& b : bus.bindings) alive = alive || b.id == id;
            if (!alive) continue;
        }
        handler(channel, code, body);
        ++handled;
    }
    return handled;
}

void Arm(Bus& bus, unsigned id) {
    unsigned ms = 0;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        auto it = bus.scheduled.find(id);
        if (it == bus.scheduled.end()) return;
        ms = it->second.ms;
    }
    if (!::SetTimer(bus.hwnd, id, ms, nullptr)) OM_WARN();
}

void OnTimer(Bus& bus, unsigned id) {
    Scheduled entry;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        auto it = bus.scheduled.find(id);
        if (it == bus.scheduled.end()) {
            ::KillTimer(bus.hwnd, id);
            return;
        }
        entry = it->second;
        if (!entry.periodic) {
            bus.scheduled.erase(it);
            ::KillTimer(bus.hwnd, id);
        }
    }
    if (entry.periodic)
        entry.timerTask(entry.timerId);
    else
        entry.task(entry.body);
}

LRESULT CALLBACK BusWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Bus* bus = g_bus;
    if (!bus || hwnd != bus->hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case kMsgPending: {
            Pending p;
            {
                OMCriticalSectionAutoEL guard(&bus->lock);
                auto it = bus->pending.find(static_cast<unsigned>(wParam));
                if (it == bus->pending.end()) return 0;  // its owner unbound meanwhile
                p = std::move(it->second);
                bus->pending.erase(it);
            }
            if (p.isTask)
                p.task(p.body);
            else
                Deliver(*bus, p.channel, p.code, p.body);
            return 0;
        }
        case kMsgSendSync: {
            auto* call = reinterpret_cast<SyncCall*>(lParam);
            call->handled = Deliver(*bus, call->channel, call->code, call->body);
            return 0;
        }
        case kMsgArm:
            Arm(*bus, static_cast<unsigned>(wParam));
            return 0;
        case WM_TIMER:
            OnTimer(*bus, static_cast<unsigned>(wParam));
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Queues a pending item and wakes the UI thread for it.
bool Enqueue(Bus& bus, Pending item) {
    unsigned id;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        id = NewIdLocked(bus);
        bus.pending.emplace(id, std::move(item));
    }
    if (PostMessageW(bus.hwnd, kMsgPending, id, 0)) return true;
    OMCriticalSectionAutoEL guard(&bus.lock);
    bus.pending.erase(id);
    OM_WARN();
    return false;
}

// Returns the entry's id, 0 when it can never run.
unsigned Schedule(Bus& bus, Scheduled entry) {
    unsigned id;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        id = NewIdLocked(bus);
        bus.scheduled.emplace(id, std::move(entry));
    }
    // Window timers belong to the window's thread: others ask it to arm them.
    if (OnUiThread(bus)) {
        Arm(bus, id);
    } else if (!PostMessageW(bus.hwnd, kMsgArm, id, 0)) {
        OMCriticalSectionAutoEL guard(&bus.lock);
        bus.scheduled.erase(id);
        OM_WARN();
        return 0;
    }
    return id;
}

void DropScheduledLocked(Bus& bus, std::map<unsigned, Scheduled>::iterator it) {
    if (OnUiThread(bus)) ::KillTimer(bus.hwnd, it->first);
    // Elsewhere the timer stays armed; its next tick finds no entry and ends it.
    bus.scheduled.erase(it);
}

Bus* Usable() {
    if (!g_bus) OM_WARN();
    return g_bus;
}

// The bus, for a call that hands it something to run; null (reported) when
// there is no bus or nothing to run.
template <class Callable>
Bus* UsableFor(const Callable& callable) {
    Bus* bus = Usable();
    if (bus && !callable) {
        OM_WARN();
        return nullptr;
    }
    return bus;
}

}  // namespace

bool IMessageDispatch::Init() {
    if (g_bus) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &BusWindowProc;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        OM_WARN();
        return false;
    }
    auto* bus = new Bus;
    bus->uiThread = GetCurrentThreadId();
    g_bus = bus;
    bus->hwnd =
        CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!bus->hwnd) {
        OM_WARN();
        g_bus = nullptr;
        delete bus;
        return false;
    }
    return true;
}

void IMessageDispatch::UnInit() {
    Bus* bus = g_bus;
    if (!bus) return;
    g_bus = nullptr;
    DestroyWindow(bus->hwnd);
    delete bus;
}

bool IMessageDispatch::IsInited() {
    return g_bus != nullptr;
}

bool IMessageDispatch::Bind(unsigned channel, MsgHandler handler, const void* owner) {
    Bus* bus = UsableFor(handler);
    if (!bus) return false;
    OMCriticalSectionAutoEL guard(&bus->lock);
    bus->bindings.push_back({NewIdLocked(*bus), channel, std::move(handler), owner});
    return true;
}

unsigned IMessageDispatch::Send(unsigned channel, unsigned code, MsgBodyPtr body, bool sync) {
    Bus* bus = Usable();
    if (!bus) return 0;
    if (!sync) return Enqueue(*bus, {false, channel, code, std::move(body), {}, nullptr}) ? 1 : 0;
    if (OnUiThread(*bus)) return Deliver(*bus, channel, code, body);
    SyncCall call{channel, code, std::move(body), 0};
    SendMessageW(bus->hwnd, kMsgSendSync, 0, reinterpret_cast<LPARAM>(&call));
    return call.handled;
}

unsigned IMessageDispatch::Send(unsigned channel, MsgBodyPtr body, bool sync) {
    const unsigned code = body ? body->wparam() : 0;
    return Send(channel, code, std::move(body), sync);
}

bool IMessageDispatch::Asyn(MsgTask task, const void* owner) {
    Bus* bus = UsableFor(task);
    if (!bus) return false;
    return Enqueue(*bus, {true, 0, 0, nullptr, std::move(task), owner});
}

unsigned IMessageDispatch::Delay(unsigned ms, MsgTask task, const void* owner, MsgBodyPtr body) {
    Bus* bus = UsableFor(task);
    if (!bus) return 0;
    return Schedule(*bus, {false, 0, ms, std::move(task), {}, std::move(body), owner});
}

bool IMessageDispatch::Cancle(unsigned delayId) {
    Bus* bus = Usable();
    if (!bus) return false;
    OMCriticalSectionAutoEL guard(&bus->lock);
    auto it = bus->scheduled.find(delayId);
    if (it == bus->scheduled.end() || it->second.periodic) return false;
    DropScheduledLocked(*bus, it);
    return true;
}

bool IMessageDispatch::SetTimer(unsigned timerId, unsigned ms, MsgTimerTask task,
                                const void* owner) {
    Bus* bus = UsableFor(task);
    if (!bus) return false;
    KillTimer(timerId, owner);
    return Schedule(*bus, {true, timerId, ms, {}, std::move(task), nullptr, owner}) != 0;
}

bool IMessageDispatch::KillTimer(unsigned timerId, const void* owner) {
    Bus* bus = Usable();
    if (!bus) return false;
    OMCriticalSectionAutoEL guard(&bus->lock);
    for (auto it = bus->scheduled.begin(); it != bus->scheduled.end(); ++it) {
        if (it->second.periodic && it->second.timerId == timerId && it->second.owner == owner) {
            DropScheduledLocked(*bus, it);
            return true;
        }
    }
    return false;
}

void IMessageDispatch::UnBind(unsigned channel, const void* owner) {
    Bus* bus = Usable();
    if (!bus) return;
    OMCriticalSectionAutoEL guard(&bus->lock);
    std::erase_if(bus->bindings,
                  [&](const Binding& b) { return b.channel == channel && b.owner == owner; });
}

void IMessageDispatch::UnBind(const void* owner) {
    Bus* bus = Usable();
    if (!bus) return;
    OMCriticalSectionAutoEL guard(&bus->lock);
    std::erase_if(bus->bindings, [&](const Binding& b) { return b.owner == owner; });
    std::erase_if(bus->pending,
                  [&](const auto& kv) { return kv.second.isTask && kv.second.owner == owner; });
    for (auto it = bus->scheduled.begin(); it != bus->scheduled.end();) {
        auto next = std::next(it);
        if (it->second.owner == owner) DropScheduledLocked(*bus, it);
        it = next;
    }
}

}  // namespace qv_common
