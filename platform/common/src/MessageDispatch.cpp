#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <platform/facade.h>
#include <platform/windows.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "vlqv_msg.pb.h"

namespace qv_common {
namespace {

constexpr WCHAR kClassName[] = u"QvCommonMessageDispatch";
// Messages of the bus's own window.
constexpr UINT kMsgPending = WM_USER + 1;   // wParam: id of a queued message or task
constexpr UINT kMsgSendSync = WM_USER + 2;  // wParam: id of a waiting synchronous send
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

// A synchronous send from another thread, on the sender's stack while it
// waits; the UI thread finds it by id.
struct SyncCall {
    unsigned channel;
    unsigned code;
    MsgBodyPtr body;
    unsigned handled;
};

struct Bus {
    OMCriticalSection lock;
    std::atomic<HWND> hwnd{nullptr};
    DWORD uiThread = 0;
    // Set by UnInit before the window goes: later calls are refused.
    std::atomic<bool> closing{false};
    unsigned nextId = 1;
    std::vector<Binding> bindings;
    std::map<unsigned, Pending> pending;
    std::map<unsigned, Scheduled> scheduled;
    std::map<unsigned, SyncCall*> syncCalls;
};

// Every thread may call in while the UI thread takes the bus down.
plat::FacadeSlot<Bus> g_bus;
using BusHold = plat::FacadeSlot<Bus>::Hold;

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

// Runs on the UI thread for a waiting sender; an id that names no waiting
// send (stale or forged) does nothing.
void ServeSyncCall(Bus& bus, unsigned id) {
    unsigned channel = 0;
    unsigned code = 0;
    MsgBodyPtr body;
    {
        OMCriticalSectionAutoEL guard(&bus.lock);
        auto it = bus.syncCalls.find(id);
        if (it == bus.syncCalls.end()) return;
        channel = it->second->channel;
        code = it->second->code;
        body = it->second->body;
    }
    const unsigned handled = Deliver(bus, channel, code, body);
    OMCriticalSectionAutoEL guard(&bus.lock);
    auto it = bus.syncCalls.find(id);
    if (it != bus.syncCalls.end()) it->second->handled = handled;
}

LRESULT CALLBACK BusWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const BusHold hold = g_bus.Get();
    Bus* bus = hold.get();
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
        case kMsgSendSync:
            ServeSyncCall(*bus, static_cast<unsigned>(wParam));
            return 0;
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

// The bus, held until the result goes; empty (reported) while there is none
// or it is closing.
BusHold Usable() {
    BusHold bus = g_bus.Get();
    if (!bus || bus->closing) {
        OM_WARN();
        return {};
    }
    return bus;
}

// The bus, for a call that hands it something to run; empty (reported) when
// there is no bus or nothing to run.
template <class Callable>
BusHold UsableFor(const Callable& callable) {
    BusHold bus = Usable();
    if (bus && !callable) {
        OM_WARN();
        return {};
    }
    return bus;
}

}  // namespace

bool IMessageDispatch::Init() {
    {
        const BusHold bus = g_bus.Get();
        if (bus && !bus->closing) return true;
    }
    // A bus closed from inside one of its handlers is still there.
    if (g_bus.Exists() && !g_bus.Destroy()) {
        OM_WARN();
        return false;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &BusWindowProc;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        OM_WARN();
        return false;
    }
    // The window is made after the bus is reachable: its creation messages
    // already go through the window procedure.
    if (!g_bus.Create([] {
            auto* bus = new Bus;
            bus->uiThread = GetCurrentThreadId();
            return bus;
        })) {
        OM_WARN();
        return false;
    }
    HWND hwnd =
        CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!hwnd) {
        OM_WARN();
        g_bus.Destroy();
        return false;
    }
    g_bus->hwnd = hwnd;  // the slot is ours until Init returns
    return true;
}

void IMessageDispatch::UnInit() {
    HWND hwnd = nullptr;
    {
        const BusHold bus = g_bus.Get();
        if (!bus || bus->closing.exchange(true)) return;
        hwnd = bus->hwnd;
    }
    // Later posts and sends fail at once. Senders already waiting for the
    // window are answered (with nothing) before the bus waits for its
    // callers, so none of them waits for this thread in turn.
    DestroyWindow(hwnd);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (!g_bus.Destroy()) OM_WARN();  // called from inside a handler
}

bool IMessageDispatch::IsInited() {
    const BusHold bus = g_bus.Get();
    return bus && !bus->closing;
}

bool IMessageDispatch::Bind(unsigned channel, MsgHandler handler, const void* owner) {
    const BusHold bus = UsableFor(handler);
    if (!bus) return false;
    OMCriticalSectionAutoEL guard(&bus->lock);
    bus->bindings.push_back({NewIdLocked(*bus), channel, std::move(handler), owner});
    return true;
}

unsigned IMessageDispatch::Send(unsigned channel, unsigned code, MsgBodyPtr body, bool sync) {
    const BusHold bus = Usable();
    if (!bus) return 0;
    if (!sync) return Enqueue(*bus, {false, channel, code, std::move(body), {}, nullptr}) ? 1 : 0;
    if (OnUiThread(*bus)) return Deliver(*bus, channel, code, body);
    SyncCall call{channel, code, std::move(body), 0};
    unsigned id;
    {
        OMCriticalSectionAutoEL guard(&bus->lock);
        id = NewIdLocked(*bus);
        bus->syncCalls.emplace(id, &call);
    }
    SendMessageW(bus->hwnd, kMsgSendSync, id, 0);
    OMCriticalSectionAutoEL guard(&bus->lock);
    bus->syncCalls.erase(id);
    return call.handled;
}

unsigned IMessageDispatch::Send(unsigned channel, MsgBodyPtr body, bool sync) {
    const unsigned code = body ? body->wparam() : 0;
    return Send(channel, code, std::move(body), sync);
}

bool IMessageDispatch::Asyn(MsgTask task, const void* owner) {
    const BusHold bus = UsableFor(task);
    if (!bus) return false;
    return Enqueue(*bus, {true, 0, 0, nullptr, std::move(task), owner});
}

unsigned IMessageDispatch::Delay(unsigned ms, MsgTask task, const void* owner, MsgBodyPtr body) {
    const BusHold bus = UsableFor(task);
    if (!bus) return 0;
    return Schedule(*bus, {false, 0, ms, std::move(task), {}, std::move(body), owner});
}

bool IMessageDispatch::Cancle(unsigned delayId) {
    const BusHold bus = Usable();
    if (!bus) return false;
    OMCriticalSectionAutoEL guard(&bus->lock);
    auto it = bus->scheduled.find(delayId);
    if (it == bus->scheduled.end() || it->second.periodic) return false;
    DropScheduledLocked(*bus, it);
    return true;
}

bool IMessageDispatch::SetTimer(unsigned timerId, unsigned ms, MsgTimerTask task,
                                const void* owner) {
    const BusHold bus = UsableFor(task);
    if (!bus) return false;
    KillTimer(timerId, owner);
    return Schedule(*bus, {true, timerId, ms, {}, std::move(task), nullptr, owner}) != 0;
}

bool IMessageDispatch::KillTimer(unsigned timerId, const void* owner) {
    const BusHold bus = Usable();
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
    const BusHold bus = Usable();
    if (!bus) return;
    OMCriticalSectionAutoEL guard(&bus->lock);
    std::erase_if(bus->bindings,
                  [&](const Binding& b) { return b.channel == channel && b.owner == owner; });
}

void IMessageDispatch::UnBind(const void* owner) {
    const BusHold bus = Usable();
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
