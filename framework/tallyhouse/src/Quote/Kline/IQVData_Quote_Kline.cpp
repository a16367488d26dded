#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include "QVData_Facade.h"
#include "Quote/Kline/KlineSupport.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <vector>

namespace {

constexpr const char* kTag = "KlineDL__";

struct CacheLimits {
    std::int32_t keep;
    std::uint64_t interval;
};

CacheLimits LimitsFor(std::int32_t strategy) {
    switch (strategy) {
        case QV_Quote_Kline_Cache_Strategy_Small: return {20, 20};
        case QV_Quote_Kline_Cache_Strategy_Medium: return {50, 60};
        case QV_Quote_Kline_Cache_Strategy_Large: return {100, 120};
        default: return {0, 0};
    }
}

}  // namespace

class QVData_Quote_Kline_Imp {
public:
    ~QVData_Quote_Kline_Imp() {
        for (auto& entry : m_mapSeries) delete entry.second;
    }

    std::atomic<std::int32_t> m_enStrategy{QV_Quote_Kline_Cache_Strategy_Small};
    std::int32_t m_nInactiveCount = 0;
    std::uint64_t m_nLastCleanTime = 0;
    std::uint64_t m_nLastSerial = 0;
    OMCriticalSection m_lock;
    std::map<std::uint64_t, QVData_Quote_KlineBase*> m_mapSeries;

    static std::uint64_t SerialOf(const QVData_Quote_KlineBase& series) { return series.m_nStoreSerial; }

    QVData_Quote_KlineBase* GetData(const Qdt_Quote_KlineDataIdentifier& id, bool create, bool* created) {
        auto it = m_mapSeries.find(id.Hash());
        if (it != m_mapSeries.end()) return it->second;
        if (!create) return nullptr;
        QVData_Quote_KlineBase* series = id.IsTimeShare()
                                             ? static_cast<QVData_Quote_KlineBase*>(new (std::nothrow) QVData_Quote_TimeShare(id))
                                             : new (std::nothrow) QVData_Quote_Kline(id);
        if (!series) return nullptr;
        series->m_nStoreSerial = ++m_nLastSerial;
        m_mapSeries.emplace(id.Hash(), series);
        if (created) *created = true;
        return series;
    }

    // Drops one series; copies still out stay valid on their own.
    void Remove(std::map<std::uint64_t, QVData_Quote_KlineBase*>::iterator it) {
        if (it->second->GetUsageCount() == 0) --m_nInactiveCount;
        delete it->second;
        m_mapSeries.erase(it);
    }

    void CleanCacheIfNeeded() {
        const CacheLimits limits = LimitsFor(m_enStrategy.load());
        const std::uint64_t now = qv_kline::ServerNow();
        if (m_nInactiveCount <= limits.keep || now - m_nLastCleanTime <= limits.interval) return;
        std::vector<QVData_Quote_KlineBase*> inactive;
        for (auto& entry : m_mapSeries) {
            if (entry.second->GetUsageCount() == 0) inactive.push_back(entry.second);
        }
        const std::int32_t n = static_cast<std::int32_t>(inactive.size());
        if (n <= limits.keep) {
            m_nInactiveCount = n;
            OM_WARN();
            return;
        }
        std::stable_sort(inactive.begin(), inactive.end(), [](const QVData_Quote_KlineBase* a, const QVData_Quote_KlineBase* b) {
            return a->GetLastDeactivedTime() < b->GetLastDeactivedTime();
        });
        const std::int32_t removeCount = n - (limits.keep - limits.keep / 2);
        const std::int32_t active = static_cast<std::int32_t>(m_mapSeries.size()) - n;
        std::string text = qv_kline::FormatFixed<128>("CleanInactive:(%d) RemainInactive:(%d) Active:(%d)", removeCount,
                                                      n - removeCount, active);
        for (std::int32_t i = 0; i < removeCount; ++i) {
            QVData_Quote_KlineBase* series = inactive[static_cast<std::size_t>(i)];
            text += "\n    " + series->DataIdentifier().Description();
            auto it = m_mapSeries.find(series->DataIdentifier().Hash());
            if (it == m_mapSeries.end()) {
                OM_WARN();
                continue;
            }
            m_mapSeries.erase(it);
            delete series;
        }
        QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::CleanCacheIfNeeded", text);
        m_nLastCleanTime = now;
        m_nInactiveCount = n - removeCount;
    }
};

plat::FacadeSlot<QVData_Quote_Kline_Imp> IQVData_Quote_Kline::ms_pImpl;

// Holds the store until the operation returns, and its lock.
#define QV_KLINE_STORE_OR_RETURN(value) \
    QV_DATA_REQUIRE_IMPL(value);        \
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock)

void IQVData_Quote_Kline::Init() {
    ms_pImpl.Create([] { return new (std::nothrow) QVData_Quote_Kline_Imp(); });
}

void IQVData_Quote_Kline::UnInit() {
    ms_pImpl.Destroy();
}

void IQVData_Quote_Kline::Clear() { RemoveAllData(); }

bool IQVData_Quote_Kline::IsInited() { return ms_pImpl.Exists(); }

void IQVData_Quote_Kline::SetCacheStrategy(QV_Quote_Kline_Cache_Strategy strategy) {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_enStrategy.store(strategy);
}

QVData_Quote_KlineBase* IQVData_Quote_Kline::CopyData(const Qdt_Quote_KlineDataIdentifier& id) {
    QV_KLINE_STORE_OR_RETURN(nullptr);
    bool created = false;
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(id, true, &created);
    if (!series) {
        OM_WARN();
        return nullptr;
    }
    QVData_Quote_KlineBase* copy = series->Clone();
    if (!copy) {
        OM_WARN();
        return nullptr;
    }
    if (!created && series->GetUsageCount() == 0) --ms_pImpl->m_nInactiveCount;
    series->IncreaseUsageCount();
    return copy;
}

void IQVData_Quote_Kline::DeleteCopiedData(QVData_Quote_KlineBase* copy) {
    if (!copy) {
        OM_WARN();
        return;
    }
    const Qdt_Quote_KlineDataIdentifier id = copy->DataIdentifier();
    const std::uint64_t serial = QVData_Quote_Kline_Imp::SerialOf(*copy);
    delete copy;
    QV_KLINE_STORE_OR_RETURN();
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(id, false, nullptr);
    if (!series || QVData_Quote_Kline_Imp::SerialOf(*series) != serial) return;
    if (series->DecreaseUsageCount() == 0) ++ms_pImpl->m_nInactiveCount;
    ms_pImpl->CleanCacheIfNeeded();
}

bool IQVData_Quote_Kline::HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& request) {
    QV_KLINE_STORE_OR_RETURN(false);
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(request.stDataIdentifier, false, nullptr);
    if (!series) {
        OM_WARN();
        return false;
    }
    return series->HasEnoughForRequest(request);
}

bool IQVData_Quote_Kline::GetIncrementalRequestForLatestTradeDay(std::uint64_t time,
                                                                 Qdt_Quote_KlineReqBasePacket& request) {
    QV_KLINE_STORE_OR_RETURN(false);
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(request.stDataIdentifier, false, nullptr);
    if (!series) {
        OM_WARN();
        return false;
    }
    return series->GetIncrementalRequestForLatestTradeDay(time, request);
}

// The update results are 280-byte records: each function below builds its
// one result in place and returns only it, so none is copied on the way out.
#define QV_KLINE_STORE_OR_RETURN_RESULT(result) QV_KLINE_STORE_OR_RETURN(result)

Qdt_Quote_KlineUpdateResult IQVData_Quote_Kline::UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* response,
                                                                          QV_Quote_KlineDataUpdateStrategy strategy) {
    Qdt_Quote_KlineUpdateResult result;
    QV_KLINE_STORE_OR_RETURN_RESULT(result);
    if (!response) {
        OM_WARN();
        result.Set(QV_Quote_KlineDataUpdate_InvalidInput, "rspPacket is nullptr.");
        return result;
    }
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(response->stDataIdentifier, false, nullptr);
    if (!series) {
        result.Set(QV_Quote_KlineDataUpdate_Failure, "klineData is nullptr.");
        QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::UpdateWithResponsePacket", "GetData return nil.");
        response->stDataIdentifier.PrintLog(QV_LogLevel_Warning);
        return result;
    }
    result = series->UpdateWithResponsePacket(response, strategy);
    return result;
}

Qdt_Quote_KlineUpdateResult IQVData_Quote_Kline::UpdateWithPushItem(const Qdt_Quote_KlineDataIdentifier& id,
                                                                    const Qdt_Quote_KlineBaseItem& item,
                                                                    Qdt_Quote_KlineBaseItem& merged) {
    Qdt_Quote_KlineUpdateResult result;
    QV_KLINE_STORE_OR_RETURN_RESULT(result);
    QVData_Quote_KlineBase* series = ms_pImpl->GetData(id, false, nullptr);
    if (!series) {
        result.Set(QV_Quote_KlineDataUpdate_Failure, "GetData(dataIdentifier) is nullptr.");
        QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::UpdateWithPushItem", "GetData return nil.");
        id.PrintLog(QV_LogLevel_Warning);
        return result;
    }
    result.enResult = series->UpdateWithPushItem(item, merged);
    return result;
}

void IQVData_Quote_Kline::RemoveData(const Qdt_Quote_KlineDataIdentifier& id) {
    QV_KLINE_STORE_OR_RETURN();
    QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::RemoveData", "RemoveData ForIdentifier");
    id.PrintLog(QV_LogLevel_Warning);
    auto it = ms_pImpl->m_mapSeries.find(id.Hash());
    if (it != ms_pImpl->m_mapSeries.end()) ms_pImpl->Remove(it);
}

void IQVData_Quote_Kline::RemoveDataForMarket(QV_QuoteMktID marketID) {
    QV_KLINE_STORE_OR_RETURN();
    QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::RemoveDataForMarket",
                       "RemoveDataForMarket enQuoteMarketID:" + std::to_string(static_cast<int>(marketID)));
    auto& series = ms_pImpl->m_mapSeries;
    for (auto it = series.begin(); it != series.end();) {
        auto next = std::next(it);
        if (it->second->DataIdentifier().enMarketID == marketID) {
            it->second->DataIdentifier().PrintLog(QV_LogLevel_Warning);
            ms_pImpl->Remove(it);
        }
        it = next;
    }
}

void IQVData_Quote_Kline::RemoveAllData() {
    QV_KLINE_STORE_OR_RETURN();
    QV_KLINE_WARN_LINE(kTag, "QVData_Quote_Kline_Imp::RemoveAllData", "RemoveAllData");
    auto& series = ms_pImpl->m_mapSeries;
    while (!series.empty()) {
        series.begin()->second->DataIdentifier().PrintLog(QV_LogLevel_Warning);
        ms_pImpl->Remove(series.begin());
    }
}

std::int32_t IQVData_Quote_Kline::GetSeriesCount() {
    QV_KLINE_STORE_OR_RETURN(-1);
    return static_cast<std::int32_t>(ms_pImpl->m_mapSeries.size());
}

std::int32_t IQVData_Quote_Kline::GetInactiveCount() {
    QV_KLINE_STORE_OR_RETURN(-1);
    return ms_pImpl->m_nInactiveCount;
}
