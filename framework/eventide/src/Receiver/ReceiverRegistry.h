// Which hidden window serves which thread, and which receivers are bound to
// each window. Two tables, each under its own lock; no operation holds both.
#pragma once

#include <cstdint>

class EventideReceiver;

class ReceiverRegistry {
public:
    // Binds a new receiver to the calling thread's window, creating the window
    // for the thread's first receiver. Returns the window, 0 when none could
    // be had (the receiver then stays unbound).
    static std::uint64_t Bind(EventideReceiver* receiver);

    // Takes the receiver out of its window's set. Returns true when the
    // window has no receivers left.
    static bool Leave(EventideReceiver* receiver, std::uint64_t window);

    // Drops the calling thread's window after its last receiver left.
    static void CloseWindow(std::uint64_t window);

    // The serial of the receiver's binding to `window`, 0 when not bound.
    // Every binding gets a serial of its own, never reused.
    static std::uint64_t SerialOf(const EventideReceiver* receiver, std::uint64_t window);
    // Whether that very binding still stands.
    static bool IsBound(const EventideReceiver* receiver, std::uint64_t serial,
                        std::uint64_t window);
    static std::uint64_t CurrentThreadWindow();
};
