// Watches the heap through the address checker's allocation hooks: the
// largest single allocation a call makes, and heap blocks freed while they
// still hold a given secret. Only in builds with the address checker;
// elsewhere Available() is false and a test skips.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define VLTEST_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLTEST_HEAP_HOOKS 1
#endif
#endif

#ifdef VLTEST_HEAP_HOOKS
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace vltest::heap {

struct State {
    // Largest allocation: recorded for the thread that asked only.
    static inline thread_local bool recording = false;
    static inline thread_local std::size_t largest = 0;
    // Freed secrets: recorded from every thread while armed.
    static inline std::atomic<bool> armed{false};
    static inline const char* secret = nullptr;
    static inline std::size_t secretLen = 0;
    static inline std::atomic<int> freedWithSecret{0};
};

#ifdef VLTEST_HEAP_HOOKS
inline void OnMalloc(const volatile void*, std::size_t size) {
    if (State::recording) State::largest = std::max(State::largest, size);
}
inline void OnFree(const volatile void* p) {
    if (!p || !State::armed.load(std::memory_order_acquire)) return;
    const std::size_t size = __sanitizer_get_allocated_size(p);
    const auto* bytes = const_cast<const char*>(static_cast<const volatile char*>(p));
    if (size >= State::secretLen && ::memmem(bytes, size, State::secret, State::secretLen))
        ++State::freedWithSecret;
}
inline bool Install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}
#endif

inline bool Available() {
#ifdef VLTEST_HEAP_HOOKS
    return Install();
#else
    return false;
#endif
}

// The largest single allocation the calling thread makes during call().
template <typename Call>
std::size_t LargestAllocationOf(Call&& call) {
    State::largest = 0;
    State::recording = true;
    call();
    State::recording = false;
    return State::largest;
}

// How many heap blocks were freed during call() while still holding
// `secret` (which must itself live outside the heap blocks freed meanwhile).
template <typename Call>
int FreedHoldingSecret(std::string_view secret, Call&& call) {
    State::secret = secret.data();
    State::secretLen = secret.size();
    State::freedWithSecret = 0;
    State::armed.store(true, std::memory_order_release);
    call();
    State::armed.store(false, std::memory_order_release);
    return State::freedWithSecret.load();
}

}  // namespace vltest::heap
