// The shared body of the order-marker and fill-marker stores: per security a
// vector of markers kept sorted by key (one per key after a merge), and per
// security and account the time window that the server's replies covered.
#pragma once

#include "Trade/Comm/TrdStoreSupport.h"

#include <algorithm>
#include <map>
#include <vector>

template <class Marker>
struct QVTrdDottingTraits;

template <class Marker>
class QVData_Trd_DottingStore {
public:
    using Traits = QVTrdDottingTraits<Marker>;

    virtual ~QVData_Trd_DottingStore() = default;

    void SetList(std::uint64_t stockId, const Marker* markers, int count) {
        std::vector<Marker> batch;
        if (markers && count > 0) batch.assign(markers, markers + count);
        std::sort(batch.begin(), batch.end(), ByKey);
        OMCriticalSectionAutoEL guard(&m_lock);
        auto it = m_markers.find(stockId);
        if (it == m_markers.end()) {
            m_markers.emplace(stockId, std::move(batch));
        } else if (it->second.empty()) {
            it->second = std::move(batch);
        } else {
            it->second.insert(it->second.end(), batch.begin(), batch.end());
            SortUnique(it->second);
        }
    }

    void SetDataInfo(std::uint64_t stockId, std::uint64_t accountId, const Qdt_DottingDataInfo& info) {
        OMCriticalSectionAutoEL guard(&m_lock);
        auto& byAccount = m_coverage[stockId];
        auto it = byAccount.find(accountId);
        if (it == byAccount.end()) {
            byAccount.emplace(accountId, info);
            return;
        }
        it->second.beginTime = std::min(it->second.beginTime, info.beginTime);
        it->second.endTime = std::max(it->second.endTime, info.endTime);
    }

    bool IsCovered(const Qdt_DottingDataInfo& request, std::uint64_t* coveredBegin, std::uint64_t* coveredEnd) {
        if (!coveredBegin || !coveredEnd) {
            OM_WARN();
            return false;
        }
        OMCriticalSectionAutoEL guard(&m_lock);
        auto stock = m_coverage.find(request.stockId);
        if (stock == m_coverage.end()) return false;
        auto acc = stock->second.find(request.accountId);
        if (acc == stock->second.end()) return false;
        *coveredBegin = acc->second.beginTime;
        *coveredEnd = acc->second.endTime;
        return acc->second.beginTime <= request.beginTime && acc->second.endTime >= request.endTime;
    }

    // Holds this store's lock while it asks the order or deal store: the
    // lock order is marker store first.
    int GetList(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end, Marker** out) {
        if (!out || *out) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL guard(&m_lock);
        std::vector<Marker> found;
        auto it = m_markers.find(stockId);
        if (it != m_markers.end())
            for (const Marker& m : it->second)
                if (begin <= m.time && m.time <= end) found.push_back(m);
        Marker* live = nullptr;
        const int n = Traits::Live(stockId, begin, end, &live);
        if (n > 0) found.insert(found.end(), live, live + n);
        ITallyhouse::DeleteArr(live);
        SortUnique(found);
        return qv_data::HandOut(found, out);
    }

    void ClearAccData(std::uint64_t accountId) {
        OMCriticalSectionAutoEL guard(&m_lock);
        for (auto it = m_markers.begin(); it != m_markers.end();) {
            auto& v = it->second;
            v.erase(std::remove_if(v.begin(), v.end(), [&](const Marker& m) { return m.accountId == accountId; }),
                    v.end());
            it = v.empty() ? m_markers.erase(it) : std::next(it);
        }
        m_coverage.clear();
    }

    void Clear() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_markers.clear();
        m_coverage.clear();
    }

    // Received changes carry only the account clear (5).
    bool ApplyChange(const OMLParam& param) {
        QV_DATA_REQUIRE_OUT(param.P1, false);
        if (param.P2 != QV_IPCSetDataOperation_ClearAcc) return false;
        ClearAccData(static_cast<std::uint64_t>(param.P1));
        return true;
    }

private:
    static bool ByKey(const Marker& a, const Marker& b) { return Traits::Key(a) < Traits::Key(b); }

    static void SortUnique(std::vector<Marker>& v) {
        std::sort(v.begin(), v.end(), ByKey);
        v.erase(std::unique(v.begin(), v.end(),
                            [](const Marker& a, const Marker& b) { return Traits::Key(a) == Traits::Key(b); }),
                v.end());
    }

    OMCriticalSection m_lock;
    std::map<std::uint64_t, std::vector<Marker>> m_markers;
    std::map<std::uint64_t, std::map<std::uint64_t, Qdt_DottingDataInfo>> m_coverage;
};
