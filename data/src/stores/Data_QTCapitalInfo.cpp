#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QTCapitalInfo.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>

#include "LedgerbankFacade.h"

namespace {

// A trend reply never carries this many points; more means a broken reply.
constexpr std::int32_t kMaxTrendPoints = 1500;

}  // namespace

tagStockCapitalInfoEx::~tagStockCapitalInfoEx() {
    for (tagStockFlowItem* p : vtFlow) delete p;
    for (tagStockFlowItem* p : vtRetired) delete p;
}

class Data_QTCapitalInfo {
public:
    virtual ~Data_QTCapitalInfo() = default;

    tagStockCapitalInfoEx* Find(std::int64_t stockId) {
        const auto it = records.find(stockId);
        if (it != records.end()) return it->second.get();
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "QT", "Data_QTCapitalInfo", "Data_QTCapitalInfo::FindStockItem", __LINE__)
                << "m_mapStockData haven't stock whose id is " << stockId;
        return nullptr;
    }
    tagStockCapitalInfoEx* FindOrCreate(std::int64_t stockId) {
        if (tagStockCapitalInfoEx* found = Find(stockId)) return found;
        auto& slot = records[stockId];
        slot = std::make_unique<tagStockCapitalInfoEx>();
        return slot.get();
    }

    OMCriticalSection lock;
    std::map<std::int64_t, std::unique_ptr<tagStockCapitalInfoEx>> records;
};

LB_FACADE_LIFECYCLE(IData_QTCapitalInfo, Data_QTCapitalInfo)

void IData_QTCapitalInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records.clear();
}

tagStockCapitalInfoEx* IData_QTCapitalInfo::GetCapitalInfo(std::int64_t stockId) {
    LB_PRESENT_ONLY(nullptr);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->Find(stockId);
}

std::int32_t IData_QTCapitalInfo::GetCapitalFlowSeq(std::int64_t stockId) {
    LB_PRESENT_ONLY(-1);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const tagStockCapitalInfoEx* record = ms_pImpl->Find(stockId);
    return record ? record->nSeq : -1;
}

void IData_QTCapitalInfo::UpdateFlowTrendInfo(std::int64_t stockId, std::int32_t seq,
                                              const tagStockFlowItem* items, std::int32_t count,
                                              unsigned long now) {
    LB_PRESENT_ONLY();
    if (!items || count < 1) return;
    if (now == 0 || count >= kMaxTrendPoints) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    tagStockCapitalInfoEx* record = ms_pImpl->FindOrCreate(stockId);
    auto& points = record->vtFlow;
    const std::int32_t old = record->nSeq;
    if (old == -1 && points.size() >= static_cast<std::size_t>(count) && Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "Data_QTCapitalInfo", "IData_QTCapitalInfo::UpdateFlowTrendInfo", __LINE__)
            << "QVLogID = 4000: nOldSeq = " << -1 << "; nCount = " << count;
    record->nSeq = seq;

    if (old == -1 || seq == -1) {
        std::int64_t total = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            tagStockFlowItem* point = nullptr;
            if (static_cast<std::size_t>(i) < points.size()) {
                point = points[i];
            } else {
                point = new (std::nothrow) tagStockFlowItem{};
                if (!point) {
                    OM_WARN();
                    return;
                }
                points.push_back(point);
            }
            *point = {items[i].time, items[i].value, 0, 0};
            if (point->time <= now) {
                total += point->value;
                point->cumulative = total;
                point->valid = 1;
            }
        }
        if (points.size() > static_cast<std::size_t>(count)) {
            if (Logbook::IsLevelEnable(3))
                Logbook(3, "QT", "Data_QTCapitalInfo", "IData_QTCapitalInfo::UpdateFlowTrendInfo",
                        __LINE__)
                    << "vtFlow.size() = " << points.size() << "; nCount = " << count;
            OM_WARN();
            record->vtRetired.insert(record->vtRetired.end(), points.begin() + count,
                                     points.end());
            points.resize(static_cast<std::size_t>(count));
        }
        return;
    }

    for (tagStockFlowItem* point : points)
        if (point->time > now) point->valid = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const tagStockFlowItem& item = items[i];
        const auto it = std::lower_bound(
            points.begin(), points.end(), item.time,
            [](const tagStockFlowItem* p, std::uint32_t t) { return p->time < t; });
        if (it == points.end() || (*it)->time != item.time) {
            OM_WARN();
            continue;
        }
        std::int64_t before = 0;
        for (auto p = points.begin(); p != it; ++p)
            if ((*p)->valid) before += (*p)->value;
        (*it)->value = item.value;
        (*it)->valid = 1;
        (*it)->cumulative = item.value + before;
    }
}

void IData_QTCapitalInfo::UpdateCapitalDistInfo(std::int64_t stockId,
                                                const tagStockCapitalDistEx* dist) {
    LB_PRESENT_ONLY();
    if (!dist) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->FindOrCreate(stockId)->dist = *dist;
}

void IData_QTCapitalInfo::ResetData(ResetFilter filter, unsigned char arg) {
    LB_PRESENT_ONLY();
    LB_REQUIRE(filter, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (auto& [id, record] : ms_pImpl->records) {
        if (!filter(id, arg)) continue;
        const std::int64_t first = record->dist.value1;
        record->dist = {};
        record->dist.value1 = first;
        record->nSeq = -1;
    }
}

void IData_QTCapitalInfo::ClearStockData(std::int64_t stockId) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records.erase(stockId);
}
