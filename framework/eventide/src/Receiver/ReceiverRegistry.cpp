#include "Receiver/ReceiverRegistry.h"

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <platform/windows.h>

#include <map>

#include "Event/EventDelivery.h"
#include "Event/Handles.h"

namespace {

using eventide::FromHwnd;
using eventide::ToHwnd;

constexpr WCHAR kClassName[] = u"EventideReceiver";

struct Tables {
    OMCriticalSection threadLock;
    std::map<DWORD, std::uint64_t> threadWindow;
    OMCriticalSection windowLock;
    // window -> (receiver -> serial). Serials are never reused, so a receiver
    // built at the address of a dead one is told apart from it.
    std::map<std::uint64_t, std::map<const EventideReceiver*, std::uint64_t>> windowReceivers;
    std::uint64_t nextSerial = 1;
};

Tables& T() {
    static Tables* tables = new Tables;  // outlives every receiver, even static ones
    return *tables;
}

std::uint64_t CreateReceiverWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &EventDelivery::WindowProc;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    HWND hwnd =
        CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
        OM_WARN();
        return 0;
    }
    return FromHwnd(hwnd);
}

}  // namespace

std::uint64_t ReceiverRegistry::Bind(EventideReceiver* receiver) {
    Tables& t = T();
    const DWORD thread = GetCurrentThreadId();
    std::uint64_t window = 0;
    {
        OMCriticalSectionAutoEL guard(&t.threadLock);
        auto it = t.threadWindow.find(thread);
        if (it != t.threadWindow.end()) {
            if (IsWindow(ToHwnd(it->second))) {
                window = it->second;
            } else {
                t.threadWindow.erase(it);
                OM_WARN();
            }
        }
    }
    if (window == 0) {
        window = CreateReceiverWindow();
        if (window == 0) return 0;
        OMCriticalSectionAutoEL guard(&t.threadLock);
        t.threadWindow[thread] = window;
    }
    OMCriticalSectionAutoEL guard(&t.windowLock);
    t.windowReceivers[window][receiver] = t.nextSerial++;
    return window;
}

bool ReceiverRegistry::Leave(EventideReceiver* receiver, std::uint64_t window) {
    Tables& t = T();
    OMCriticalSectionAutoEL guard(&t.windowLock);
    auto it = t.windowReceivers.find(window);
    if (it == t.windowReceivers.end() || it->second.erase(receiver) == 0) {
        OM_WARN();
        return it == t.windowReceivers.end();
    }
    if (!it->second.empty()) return false;
    t.windowReceivers.erase(it);
    return true;
}

void ReceiverRegistry::CloseWindow(std::uint64_t window) {
    Tables& t = T();
    {
        OMCriticalSectionAutoEL guard(&t.threadLock);
        auto it = t.threadWindow.find(GetCurrentThreadId());
        if (it != t.threadWindow.end() && it->second == window) t.threadWindow.erase(it);
    }
    HWND hwnd = ToHwnd(window);
    EventDelivery::DiscardPending(hwnd);
    DestroyWindow(hwnd);
}

std::uint64_t ReceiverRegistry::SerialOf(const EventideReceiver* receiver, std::uint64_t window) {
    Tables& t = T();
    OMCriticalSectionAutoEL guard(&t.windowLock);
    auto it = t.windowReceivers.find(window);
    if (it == t.windowReceivers.end()) return 0;
    auto r = it->second.find(receiver);
    return r == it->second.end() ? 0 : r->second;
}

bool ReceiverRegistry::IsBound(const EventideReceiver* receiver, std::uint64_t serial,
                               std::uint64_t window) {
    return serial != 0 && SerialOf(receiver, window) == serial;
}

std::uint64_t ReceiverRegistry::CurrentThreadWindow() {
    Tables& t = T();
    OMCriticalSectionAutoEL guard(&t.threadLock);
    auto it = t.threadWindow.find(GetCurrentThreadId());
    return it == t.threadWindow.end() ? 0 : it->second;
}
