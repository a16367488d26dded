// The one path by which events, timer expiries and delayed events travel to a
// receiving thread: a copy of the parameter with the list of its receivers,
// queued as a window message to the thread's hidden window. The message
// carries an id that the window looks up, never a pointer.
#pragma once

#include <platform/windows.h>

#include <cstdint>
#include <span>

class EventideReceiver;
class OMLParam;

// A receiver as it was bound when the event was queued: a receiver built
// later at the same address has another serial and gets nothing.
struct QueuedReceiver {
    EventideReceiver* receiver;
    std::uint64_t serial;

    friend bool operator<(const QueuedReceiver& a, const QueuedReceiver& b) {
        return a.receiver < b.receiver;
    }
};

class EventDelivery {
public:
    // Tags our messages in wParam so foreign messages pass untouched.
    static constexpr WPARAM kTag = 0x2628714;
    // Timer expiries travel as this message and reach receivers as event 275.
    static constexpr UINT kTimerMessage = 1036;
    static constexpr unsigned kTimerEventId = 275;

    // Queues `message` to `window` with a copy of `param` whose Value is
    // `value`, for `receivers` in that order. Posted when async, otherwise
    // sent (blocking until the window's thread ran the receivers). Returns
    // whether the copy was handed over; a copy that cannot be is freed here.
    static bool Queue(std::uint64_t window, UINT message, unsigned value, const OMLParam& param,
                      std::span<const QueuedReceiver> receivers, bool async);

    // The window procedure of every receiver window.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Frees the copies still queued to a window that is about to be destroyed;
    // runs on the window's thread.
    static void DiscardPending(HWND hwnd);
};
