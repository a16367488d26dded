// The life cycle every module facade shares. A single-object facade holds its
// one implementation in ms_pImpl; a per-account facade holds one
// implementation per trade account in ms_mapImpl, made on first use and kept
// until UnInit. Each facade defines RegisterCallBack itself; Init calls it.
#pragma once

#include <Bedrock/OMWarn.h>

#include <cstdint>
#include <map>

// Defines ms_pImpl, Init, UnInit and IsInited of single-object facade F over
// implementation I. A second Init keeps the object (and registers nothing).
#define QV_PROTO_FACADE_ONE(F, I)   \
    I* F::ms_pImpl = nullptr;       \
    void F::Init() {                \
        if (ms_pImpl) return;       \
        ms_pImpl = new I();         \
        RegisterCallBack();         \
    }                               \
    void F::UnInit() {              \
        I* pImpl = ms_pImpl;        \
        ms_pImpl = nullptr;         \
        delete pImpl;               \
    }                               \
    bool F::IsInited() {            \
        return ms_pImpl != nullptr; \
    }

// Defines ms_bInited, ms_mapImpl, Init, UnInit, IsInited and GetImpl of
// per-account facade F over implementation I (constructed with the account
// id). The map is never destroyed, so a call during exit finds it.
#define QV_PROTO_FACADE_PER_ACCOUNT(F, I)                                          \
    bool F::ms_bInited = false;                                                    \
    std::map<std::uint64_t, I*>& F::ms_mapImpl = *new std::map<std::uint64_t, I*>; \
    void F::Init() {                                                               \
        if (ms_bInited) return;                                                    \
        ms_bInited = true;                                                         \
        RegisterCallBack();                                                        \
    }                                                                              \
    void F::UnInit() {                                                             \
        for (auto& item : ms_mapImpl) delete item.second;                          \
        ms_mapImpl.clear();                                                        \
        ms_bInited = false;                                                        \
    }                                                                              \
    bool F::IsInited() {                                                           \
        return ms_bInited;                                                         \
    }                                                                              \
    I* F::GetImpl(std::uint64_t nAccID) {                                          \
        if (nAccID == 0) OM_WARN();                                                \
        I*& pImpl = ms_mapImpl[nAccID];                                            \
        if (!pImpl) pImpl = new I(nAccID);                                         \
        return pImpl;                                                              \
    }
