#include "Event/EventDelivery.h"

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/OMLParam.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Event/EventideState.h"
#include "Event/Handles.h"
#include "Receiver/ReceiverRegistry.h"
#include "Timer/TimerThreads.h"

namespace {

// A queued event is a single allocation: the copy handed to the receivers and
// the list of those receivers. Receivers of one thread are usually few, so
// they are held in place and only a longer list takes a block of its own.
class QueuedEvent {
public:
    QueuedEvent(const OMLParam& param, unsigned value, std::span<const QueuedReceiver> receivers,
                bool ownedBySender)
        : copy(param), ownedBySender(ownedBySender), m_count(receivers.size()) {
        copy.Value = value;
        if (m_count > m_few.size()) m_many = std::make_unique<QueuedReceiver[]>(m_count);
        std::copy(receivers.begin(), receivers.end(), m_many ? m_many.get() : m_few.data());
    }

    std::span<const QueuedReceiver> Receivers() const { return {Data(), m_count}; }

    OMLParam copy;
    // A sent copy belongs to its sender, which frees it once the send has
    // returned, delivered or not; a posted one belongs to the window.
    const bool ownedBySender;

private:
    const QueuedReceiver* Data() const { return m_many ? m_many.get() : m_few.data(); }

    std::size_t m_count;
    std::array<QueuedReceiver, 4> m_few{};
    std::unique_ptr<QueuedReceiver[]> m_many;
};

// One freed block kept for the next queued event. Copies are made on the
// raising thread and freed on the receiving one, so without it every event
// pays for a fresh block and the receiver for handing it back across threads.
// Whoever takes the block out of the slot owns it alone. The held block is
// poisoned for the address checker, so a use after free is still caught.
std::atomic<void*> g_spareBlock{nullptr};

QueuedEvent* NewQueuedEvent(const OMLParam& param, unsigned value,
                            std::span<const QueuedReceiver> receivers, bool ownedBySender) {
    void* block = g_spareBlock.exchange(nullptr);
    if (block)
        ASAN_UNPOISON_MEMORY_REGION(block, sizeof(QueuedEvent));
    else
        block = ::operator new(sizeof(QueuedEvent));
    try {
        return new (block) QueuedEvent(param, value, receivers, ownedBySender);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
}

void DeleteQueuedEvent(QueuedEvent* queued) {
    queued->~QueuedEvent();
    ASAN_POISON_MEMORY_REGION(queued, sizeof(QueuedEvent));
    if (void* previous = g_spareBlock.exchange(queued)) {
        ASAN_UNPOISON_MEMORY_REGION(previous, sizeof(QueuedEvent));
        ::operator delete(previous);
    }
}

// The events on their way, by the id their message carries: (generation <<
// 32) | (place + 1). A place's generation changes whenever its event leaves,
// so a stale or forged id finds nothing. The window and message are checked
// too: an id is good for the one message it was queued with.
class InFlight {
public:
    LPARAM Add(QueuedEvent* event, std::uint64_t window, UINT message) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::uint32_t place;
        if (!m_free.empty()) {
            place = m_free.back();
            m_free.pop_back();
        } else {
            place = static_cast<std::uint32_t>(m_entries.size());
            m_entries.push_back({});
        }
        Entry& e = m_entries[place];
        e.event = event;
        e.window = window;
        e.message = message;
        e.claimed = false;
        return static_cast<LPARAM>((static_cast<std::uint64_t>(e.generation) << 32) | (place + 1));
    }

    // The event for a message that arrived at `window`: a posted event leaves
    // the table; a sent one stays for its sender, and is handed out once.
    QueuedEvent* Claim(LPARAM id, std::uint64_t window, UINT message) {
        std::lock_guard<std::mutex> guard(m_lock);
        Entry* e = Find(id);
        if (!e || e->window != window || e->message != message || e->claimed) return nullptr;
        QueuedEvent* event = e->event;
        if (event->ownedBySender)
            e->claimed = true;
        else
            ReleaseLocked(id);
        return event;
    }

    // Takes the event out whatever its state (the sender after its send, or a
    // post that failed).
    QueuedEvent* Take(LPARAM id) {
        std::lock_guard<std::mutex> guard(m_lock);
        Entry* e = Find(id);
        if (!e) return nullptr;
        QueuedEvent* event = e->event;
        ReleaseLocked(id);
        return event;
    }

private:
    struct Entry {
        QueuedEvent* event = nullptr;
        std::uint64_t window = 0;
        UINT message = 0;
        std::uint32_t generation = 1;
        bool claimed = false;
    };

    Entry* Find(LPARAM id) {
        const auto raw = static_cast<std::uint64_t>(id);
        const std::uint64_t place = (raw & 0xFFFFFFFFu) - 1;
        if (place >= m_entries.size()) return nullptr;
        Entry& e = m_entries[place];
        if (!e.event || e.generation != static_cast<std::uint32_t>(raw >> 32)) return nullptr;
        return &e;
    }

    void ReleaseLocked(LPARAM id) {
        const auto place = static_cast<std::uint32_t>((static_cast<std::uint64_t>(id) & 0xFFFFFFFFu) - 1);
        Entry& e = m_entries[place];
        e.event = nullptr;
        if (++e.generation == 0) e.generation = 1;
        m_free.push_back(place);
    }

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_free;
};

InFlight& Events() {
    static InFlight* table = new InFlight;  // never destroyed: posts may land during exit
    return *table;
}

}  // namespace

bool EventDelivery::Queue(std::uint64_t window, UINT message, unsigned value, const OMLParam& param,
                          std::span<const QueuedReceiver> receivers, bool async) {
    if (eventide::g_stopped || window == 0) {
        OM_WARN();
        return false;
    }
    QueuedEvent* queued = NewQueuedEvent(param, value, receivers, !async);
    const LPARAM id = Events().Add(queued, window, message);
    if (async) {
        if (PostMessageW(eventide::ToHwnd(window), message, kTag, id)) return true;
        // The window is gone (its thread ended or its last receiver left).
        if (QueuedEvent* back = Events().Take(id)) DeleteQueuedEvent(back);
        return false;
    }
    SendMessageW(eventide::ToHwnd(window), message, kTag, id);
    if (QueuedEvent* back = Events().Take(id)) DeleteQueuedEvent(back);
    return true;
}

LRESULT CALLBACK EventDelivery::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam != kTag) return DefWindowProcW(hwnd, message, wParam, lParam);
    const std::uint64_t window = eventide::FromHwnd(hwnd);
    // A stale, foreign or forged id finds nothing and does nothing.
    QueuedEvent* queued = Events().Claim(lParam, window, message);
    if (!queued) return DefWindowProcW(hwnd, message, wParam, 0);

    const unsigned eventId = message == kTimerMessage ? kTimerEventId : message;
    OMLParam* copy = &queued->copy;
    for (const QueuedReceiver& r : queued->Receivers()) {
        if (eventide::g_stopped) break;
        // Gone since the event was queued, or a newcomer at its address.
        if (!ReceiverRegistry::IsBound(r.receiver, r.serial, window)) continue;
        r.receiver->EventideProc(eventId, copy->Value, copy);
    }
    if (!queued->ownedBySender) DeleteQueuedEvent(queued);
    return DefWindowProcW(hwnd, message, wParam, 0);
}

void EventDelivery::DiscardPending(HWND hwnd) {
    const std::uint64_t window = eventide::FromHwnd(hwnd);
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
        if (msg.wParam != kTag) continue;
        QueuedEvent* queued = Events().Claim(msg.lParam, window, msg.message);
        if (queued && !queued->ownedBySender) DeleteQueuedEvent(queued);
    }
}

bool eventide::PostEventForTesting(std::uint64_t window, unsigned eventId, const OMLParam& param) {
    return EventDelivery::Queue(window, eventId, 0, param, {}, true);
}
