// The frame every store facade of the library shares. The store object lives
// in a plat::FacadeSlot (`ms_pImpl`); an operation holds it from its first
// statement to its end, so UnInit waits for operations in progress and later
// callers see the store as absent.
//
//   create-on-use:  LB_CREATE_ON_USE(fallback)  makes the store as Init would
//                   when it is absent, then holds it;
//   present-only:   LB_PRESENT_ONLY(fallback)   returns the neutral result,
//                   without a failed check, while the store is absent.
#pragma once

#include <Bedrock/OMWarn.h>
#include <platform/facade.h>

// Defines ms_pImpl, Init and UnInit of facade F over store class I.
#define LB_FACADE_LIFECYCLE(F, I)    \
    plat::FacadeSlot<I> F::ms_pImpl; \
    void F::Init() {                 \
        ms_pImpl.Create();           \
    }                                \
    void F::UnInit() {               \
        ms_pImpl.Destroy();          \
    }

#define LB_JOIN2(a, b) a##b
#define LB_JOIN(a, b) LB_JOIN2(a, b)

#define LB_CREATE_ON_USE(fallback)                          \
    if (!ms_pImpl.Exists()) Init();                         \
    const auto LB_JOIN(lbHold_, __LINE__) = ms_pImpl.Get(); \
    if (!LB_JOIN(lbHold_, __LINE__)) return fallback;       \
    static_assert(true)

#define LB_PRESENT_ONLY(fallback)                           \
    const auto LB_JOIN(lbHold_, __LINE__) = ms_pImpl.Get(); \
    if (!LB_JOIN(lbHold_, __LINE__)) return fallback;       \
    static_assert(true)

// Refuses a null pointer argument with a failed check and the fallback.
#define LB_REQUIRE(ptr, fallback) \
    do {                          \
        if (!(ptr)) {             \
            OM_WARN();            \
            return fallback;      \
        }                         \
    } while (0)

namespace ledgerbank {

// Frees an array a getter handed out; null does nothing.
template <typename T>
void DeleteArray(T* array) {
    delete[] array;
}

}  // namespace ledgerbank
