#include "Event/EventDelivery.h"

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/OMLParam.h>

#include <utility>

#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"

namespace {

struct DeliveryList {
    std::vector<EventideReceiver*> receivers;
    // A sent copy belongs to its sender, which frees it once the send has
    // returned, delivered or not; a posted one belongs to the window.
    bool ownedBySender = false;
};

}  // namespace

void EventDelivery::Free(OMLParam* copy) {
    delete static_cast<DeliveryList*>(copy->m_pDeliveryList);
    copy->m_pDeliveryList = nullptr;
    delete copy;
}

bool EventDelivery::Queue(std::uint64_t window, UINT message, unsigned value, const OMLParam& param,
                          std::vector<EventideReceiver*> receivers, bool async) {
    if (eventide::g_stopped || window == 0) {
        OM_WARN();
        return false;
    }
    auto* copy = new OMLParam(param);
    copy->Value = value;
    copy->m_pDeliveryList = new DeliveryList{std::move(receivers), !async};
    const LPARAM lParam = reinterpret_cast<LPARAM>(copy);
    if (async) {
        if (PostMessageW(eventide::ToHwnd(window), message, kTag, lParam)) return true;
        // The window is gone (its thread ended or its last receiver left).
        Free(copy);
        return false;
    }
    SendMessageW(eventide::ToHwnd(window), message, kTag, lParam);
    Free(copy);
    return true;
}

LRESULT CALLBACK EventDelivery::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam != kTag || lParam == 0) return DefWindowProcW(hwnd, message, wParam, lParam);

    auto* copy = reinterpret_cast<OMLParam*>(lParam);
    auto* list = static_cast<DeliveryList*>(copy->m_pDeliveryList);
    const unsigned eventId = message == kTimerMessage ? kTimerEventId : message;
    const std::uint64_t window = eventide::FromHwnd(hwnd);
    if (list) {
        for (EventideReceiver* receiver : list->receivers) {
            // A receiver destroyed since the event was queued is skipped.
            if (eventide::g_stopped) break;
            if (!ReceiverRegistry::IsBound(receiver, window)) continue;
            receiver->EventideProc(eventId, copy->Value, copy);
        }
    }
    if (!list || !list->ownedBySender) Free(copy);
    return DefWindowProcW(hwnd, message, wParam, 0);
}

void EventDelivery::DiscardPending(HWND hwnd) {
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
        if (msg.wParam == kTag && msg.lParam != 0) Free(reinterpret_cast<OMLParam*>(msg.lParam));
    }
}
