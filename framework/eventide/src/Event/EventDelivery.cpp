#include "Event/EventDelivery.h"

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/OMLParam.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>

#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"

namespace {

// A queued event is a single allocation: the copy handed to the receivers and
// the list of those receivers. Receivers of one thread are usually few, so
// they are held in place and only a longer list takes a block of its own.
class QueuedEvent {
public:
    QueuedEvent(const OMLParam& param, unsigned value,
                std::span<EventideReceiver* const> receivers, bool ownedBySender)
        : copy(param), ownedBySender(ownedBySender), m_count(receivers.size()) {
        copy.Value = value;
        if (m_count > m_few.size()) m_many = std::make_unique<EventideReceiver*[]>(m_count);
        std::copy(receivers.begin(), receivers.end(), m_many ? m_many.get() : m_few.data());
    }

    std::span<EventideReceiver* const> Receivers() const { return {Data(), m_count}; }

    OMLParam copy;
    // A sent copy belongs to its sender, which frees it once the send has
    // returned, delivered or not; a posted one belongs to the window.
    const bool ownedBySender;

private:
    EventideReceiver* const* Data() const { return m_many ? m_many.get() : m_few.data(); }

    std::size_t m_count;
    std::array<EventideReceiver*, 4> m_few{};
    std::unique_ptr<EventideReceiver*[]> m_many;
};

// One freed block kept for the next queued event. Copies are made on the
// raising thread and freed on the receiving one, so without it every event
// pays for a fresh block and the receiver for handing it back across threads.
// Whoever takes the block out of the slot owns it alone.
std::atomic<void*> g_spareBlock{nullptr};

// Under the address checker every freed event goes back to the allocator, so
// a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlock = false;
#else
constexpr bool kReuseBlock = true;
#endif

QueuedEvent* NewQueuedEvent(const OMLParam& param, unsigned value,
                            std::span<EventideReceiver* const> receivers, bool ownedBySender) {
    void* block = kReuseBlock ? g_spareBlock.exchange(nullptr) : nullptr;
    if (!block) block = ::operator new(sizeof(QueuedEvent));
    try {
        return new (block) QueuedEvent(param, value, receivers, ownedBySender);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
}

void DeleteQueuedEvent(QueuedEvent* queued) {
    queued->~QueuedEvent();
    ::operator delete(kReuseBlock ? g_spareBlock.exchange(queued) : queued);
}

}  // namespace

void EventDelivery::Free(OMLParam* copy) {
    if (auto* queued = static_cast<QueuedEvent*>(copy->m_pDeliveryList))
        DeleteQueuedEvent(queued);
    else
        delete copy;
}

bool EventDelivery::Queue(std::uint64_t window, UINT message, unsigned value, const OMLParam& param,
                          std::span<EventideReceiver* const> receivers, bool async) {
    if (eventide::g_stopped || window == 0) {
        OM_WARN();
        return false;
    }
    QueuedEvent* queued = NewQueuedEvent(param, value, receivers, !async);
    OMLParam* copy = &queued->copy;
    copy->m_pDeliveryList = queued;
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
    const auto* queued = static_cast<const QueuedEvent*>(copy->m_pDeliveryList);
    const unsigned eventId = message == kTimerMessage ? kTimerEventId : message;
    const std::uint64_t window = eventide::FromHwnd(hwnd);
    if (queued) {
        for (EventideReceiver* receiver : queued->Receivers()) {
            // A receiver destroyed since the event was queued is skipped.
            if (eventide::g_stopped) break;
            if (!ReceiverRegistry::IsBound(receiver, window)) continue;
            receiver->EventideProc(eventId, copy->Value, copy);
        }
    }
    if (!queued || !queued->ownedBySender) Free(copy);
    return DefWindowProcW(hwnd, message, wParam, 0);
}

void EventDelivery::DiscardPending(HWND hwnd) {
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
        if (msg.wParam == kTag && msg.lParam != 0) Free(reinterpret_cast<OMLParam*>(msg.lParam));
    }
}
