// Which owners need a security's quote cache; when the last one lets go, the
// security's data leaves the cache (bulletins, kind 0).
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVBiz_Qot_CacheManager;

// The cache kind; 0 is the bulletin cache, the only kind that is cleared.
using QV_QuoteCacheInterface = std::int32_t;
constexpr QV_QuoteCacheInterface QV_QuoteCache_Bulletin = 0;

class PROTOFORGE_EXPORT IQVBiz_Qot_CacheManager {
public:
    IQVBiz_Qot_CacheManager() {}
    IQVBiz_Qot_CacheManager& operator=(const IQVBiz_Qot_CacheManager&) { return *this; }

    // Creates the module once (it registers nothing).
    static void Init();
    // Destroys the module without clearing any cache.
    static void UnInit();
    static bool IsInited();
    static void RegisterCallBack();

    // Taking the same reference twice is taking it once.
    static void AddRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID);
    static void DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID);
    static void DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind);
    static void DelRef(std::uint64_t nOwner);
    // Every reference of every owner; the bulletins of every held security are cleared.
    static void DelRef();
    static bool HasRef(QV_QuoteCacheInterface enKind, std::uint64_t nSecID);

private:
    static QVBiz_Qot_CacheManager* ms_pImpl;
};

// Holds one reference for its lifetime. A copy made by assignment releases
// the same reference again, which is harmless.
class PROTOFORGE_EXPORT IQVBiz_Qot_CacheManagerAuto {
public:
    IQVBiz_Qot_CacheManagerAuto(std::uint64_t nOwner, std::uint64_t nSecID, QV_QuoteCacheInterface enKind);
    ~IQVBiz_Qot_CacheManagerAuto();
    IQVBiz_Qot_CacheManagerAuto& operator=(const IQVBiz_Qot_CacheManagerAuto& other);

private:
    std::uint64_t m_nOwner;
    std::uint64_t m_nSecID;
    QV_QuoteCacheInterface m_enKind;
};
