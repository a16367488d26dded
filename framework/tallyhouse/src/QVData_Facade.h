// The shape every store facade shares: Init creates the one implementation
// object, UnInit frees it, IsInited tells; every other operation reports a
// failed check and returns its failure value while the object is absent.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>

#include <cstddef>
#include <new>

// Defines ms_pImpl, Init, UnInit and IsInited of facade F over class I.
#define QV_DATA_FACADE_LIFECYCLE(F, I)        \
    I* F::ms_pImpl = nullptr;                 \
    void F::Init() {                          \
        if (!ms_pImpl) ms_pImpl = new I();    \
    }                                         \
    void F::UnInit() {                        \
        delete ms_pImpl;                      \
        ms_pImpl = nullptr;                   \
    }                                         \
    bool F::IsInited() { return ms_pImpl != nullptr; }

// First statement of a facade operation: refuse while not initialised.
#define QV_DATA_REQUIRE_IMPL(fallback) \
    do {                               \
        if (!ms_pImpl) {               \
            OM_WARN();                 \
            return fallback;           \
        }                              \
    } while (0)

// Refuses a null out-pointer with a failed check and the fallback.
#define QV_DATA_REQUIRE_OUT(ptr, fallback) \
    do {                                   \
        if (!(ptr)) {                      \
            OM_WARN();                     \
            return fallback;               \
        }                                  \
    } while (0)

namespace qv_data {

// Copies `items` into a new array for the caller (freed with
// ITallyhouse::DeleteArr); nothing is allocated for none. -1, with a failed
// check, when the array cannot be allocated.
template <typename T, typename Range>
int HandOut(const Range& items, T** out) {
    const int n = static_cast<int>(items.size());
    if (n == 0) return 0;
    T* array = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (!array) {
        OM_WARN();
        return -1;
    }
    int i = 0;
    for (const auto& item : items) array[i++] = item;
    *out = array;
    return n;
}

}  // namespace qv_data
