#include <Protoforge/IQVBiz_Qot_CacheManager.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>

#include <map>
#include <set>

#include "QVProto_Facade.h"

class QVBiz_Qot_CacheManager {
public:
    void AddRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_refs[enKind][nSecID].insert(nOwner);
    }

    void DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto kind = m_refs.find(enKind);
        if (kind == m_refs.end()) return;
        const auto sec = kind->second.find(nSecID);
        if (sec != kind->second.end()) Release(enKind, kind->second, sec, nOwner);
        if (kind->second.empty()) m_refs.erase(kind);
    }

    void DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto kind = m_refs.find(enKind);
        if (kind == m_refs.end()) return;
        ReleaseKind(enKind, kind->second, nOwner);
        if (kind->second.empty()) m_refs.erase(kind);
    }

    void DelRef(std::uint64_t nOwner) {
        OMCriticalSectionAutoEL lock(&m_lock);
        for (auto kind = m_refs.begin(); kind != m_refs.end();) {
            ReleaseKind(kind->first, kind->second, nOwner);
            kind = kind->second.empty() ? m_refs.erase(kind) : std::next(kind);
        }
    }

    void DelRefAll() {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto bulletins = m_refs.find(QV_QuoteCache_Bulletin);
        if (bulletins != m_refs.end())
            for (const auto& [nSecID, owners] : bulletins->second) IQVData_Qot_Bulletin::ClearCache(nSecID);
        m_refs.clear();
    }

    bool HasRef(QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto kind = m_refs.find(enKind);
        return kind != m_refs.end() && kind->second.count(nSecID) != 0;
    }

private:
    using Stocks = std::map<std::uint64_t, std::set<std::uint64_t>>;

    // Under m_lock; the last owner of a bulletin cache takes its data along.
    static Stocks::iterator Release(QV_QuoteCacheInterface enKind, Stocks& stocks, Stocks::iterator sec,
                                    std::uint64_t nOwner) {
        sec->second.erase(nOwner);
        if (!sec->second.empty()) return std::next(sec);
        if (enKind == QV_QuoteCache_Bulletin) IQVData_Qot_Bulletin::ClearCache(sec->first);
        return stocks.erase(sec);
    }

    static void ReleaseKind(QV_QuoteCacheInterface enKind, Stocks& stocks, std::uint64_t nOwner) {
        for (auto sec = stocks.begin(); sec != stocks.end();) sec = Release(enKind, stocks, sec, nOwner);
    }

    OMCriticalSection m_lock;
    std::map<QV_QuoteCacheInterface, Stocks> m_refs;  // kind -> stock -> owners, under m_lock; never empty inside
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_CacheManager, QVBiz_Qot_CacheManager)

void IQVBiz_Qot_CacheManager::RegisterCallBack() {}

#define QV_CACHE_IMPL_OR(result) \
    if (!ms_pImpl) {             \
        OM_WARN();               \
        return result;           \
    }

void IQVBiz_Qot_CacheManager::AddRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
    QV_CACHE_IMPL_OR();
    ms_pImpl->AddRef(nOwner, enKind, nSecID);
}

void IQVBiz_Qot_CacheManager::DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
    QV_CACHE_IMPL_OR();
    ms_pImpl->DelRef(nOwner, enKind, nSecID);
}

void IQVBiz_Qot_CacheManager::DelRef(std::uint64_t nOwner, QV_QuoteCacheInterface enKind) {
    QV_CACHE_IMPL_OR();
    ms_pImpl->DelRef(nOwner, enKind);
}

void IQVBiz_Qot_CacheManager::DelRef(std::uint64_t nOwner) {
    QV_CACHE_IMPL_OR();
    ms_pImpl->DelRef(nOwner);
}

void IQVBiz_Qot_CacheManager::DelRef() {
    QV_CACHE_IMPL_OR();
    ms_pImpl->DelRefAll();
}

bool IQVBiz_Qot_CacheManager::HasRef(QV_QuoteCacheInterface enKind, std::uint64_t nSecID) {
    QV_CACHE_IMPL_OR(false);
    return ms_pImpl->HasRef(enKind, nSecID);
}

IQVBiz_Qot_CacheManagerAuto::IQVBiz_Qot_CacheManagerAuto(std::uint64_t nOwner, std::uint64_t nSecID,
                                                         QV_QuoteCacheInterface enKind)
    : m_nOwner(nOwner), m_nSecID(nSecID), m_enKind(enKind) {
    IQVBiz_Qot_CacheManager::AddRef(m_nOwner, m_enKind, m_nSecID);
}

IQVBiz_Qot_CacheManagerAuto::~IQVBiz_Qot_CacheManagerAuto() {
    IQVBiz_Qot_CacheManager::DelRef(m_nOwner, m_enKind, m_nSecID);
}

IQVBiz_Qot_CacheManagerAuto& IQVBiz_Qot_CacheManagerAuto::operator=(const IQVBiz_Qot_CacheManagerAuto& other) {
    m_nOwner = other.m_nOwner;
    m_nSecID = other.m_nSecID;
    m_enKind = other.m_enKind;
    return *this;
}
