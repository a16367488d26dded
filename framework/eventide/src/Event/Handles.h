// Windows and receivers travel as 64-bit values through the module's tables
// and timer items.
#pragma once

#include <platform/types.h>

#include <cstdint>

class EventideReceiver;

namespace eventide {

inline HWND ToHwnd(std::uint64_t window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

inline std::uint64_t FromHwnd(HWND hwnd) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
}

inline std::uint64_t OwnerOf(const EventideReceiver* receiver) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(receiver));
}

inline EventideReceiver* ReceiverOf(std::uint64_t owner) {
    return reinterpret_cast<EventideReceiver*>(static_cast<std::uintptr_t>(owner));
}

}  // namespace eventide
