// The shape every store facade shares: Init creates the one implementation
// object, UnInit frees it, IsInited tells; every other operation reports a
// failed check and returns its failure value while the object is absent.
// The object lives in a plat::FacadeSlot: an operation holds it from its
// first statement to its end, and UnInit waits for the operations inside.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <platform/facade.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

// Defines ms_pImpl, Init, UnInit and IsInited of facade F over class I.
#define QV_DATA_FACADE_LIFECYCLE(F, I) \
    plat::FacadeSlot<I> F::ms_pImpl;   \
    void F::Init() {                   \
        ms_pImpl.Create();             \
    }                                  \
    void F::UnInit() {                 \
        ms_pImpl.Destroy();            \
    }                                  \
    bool F::IsInited() {               \
        return ms_pImpl.Exists();      \
    }

#define QV_DATA_JOIN2(a, b) a##b
#define QV_DATA_JOIN(a, b) QV_DATA_JOIN2(a, b)

// First statement of a facade operation: holds the object until the
// operation returns (ms_pImpl-> reads it meanwhile), or refuses while it is
// absent.
#define QV_DATA_REQUIRE_IMPL(fallback)                               \
    const auto QV_DATA_JOIN(qvDataHold_, __LINE__) = ms_pImpl.Get(); \
    if (!QV_DATA_JOIN(qvDataHold_, __LINE__)) {                      \
        OM_WARN();                                                   \
        return fallback;                                             \
    }                                                                \
    static_assert(true)

// Refuses a null out-pointer with a failed check and the fallback.
#define QV_DATA_REQUIRE_OUT(ptr, fallback) \
    do {                                   \
        if (!(ptr)) {                      \
            OM_WARN();                     \
            return fallback;               \
        }                                  \
    } while (0)

namespace qv_data {

// Copies [first, last) into a new array for the caller (freed with
// ITallyhouse::DeleteArr); nothing is allocated and out is not written for
// none. When the array cannot be allocated, onFail(count, reason) runs and the
// result is -1. The array is raw storage from operator new[] holding plain
// records, so DeleteArr frees it correctly even through a void pointer.
template <typename T, typename It, typename OnFail>
int HandOutRange(It first, It last, T** out, OnFail onFail) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "handed-out arrays hold plain records");
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n == 0) return 0;
    T* array = nullptr;
    try {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        array = static_cast<T*>(::operator new[](n * sizeof(T)));
    } catch (const std::bad_alloc& e) {
        onFail(n, e.what());
        return -1;
    }
    std::uninitialized_copy(first, last, array);
    *out = array;
    return static_cast<int>(n);
}

// HandOutRange over a whole container; a failed allocation is a failed check.
template <typename T, typename Range>
int HandOut(const Range& items, T** out) {
    return HandOutRange(std::begin(items), std::end(items), out, [](std::size_t, const char*) { OM_WARN(); });
}

// Copies the value stored under key to out; false when there is none.
template <typename Map, typename T>
bool CopyFound(const Map& map, const typename Map::key_type& key, T* out) {
    const auto it = map.find(key);
    if (it == map.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace qv_data
