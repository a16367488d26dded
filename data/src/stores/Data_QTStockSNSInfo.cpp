#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QTStockSNSInfo.h>

#include <algorithm>

#include "LedgerbankFacade.h"

class Data_QTStockSNSInfo {
public:
    virtual ~Data_QTStockSNSInfo() = default;

    std::map<std::int64_t, tagStockWatchItemInfoCollection>* Watches(std::int32_t kind) {
        return kind == 1 ? &watch1 : kind == 2 ? &watch2 : nullptr;
    }
    std::map<std::int64_t, std::int64_t>* Stamps(std::int32_t kind) {
        return kind == 1 ? &stamp1 : kind == 2 ? &stamp2 : nullptr;
    }

    // Called from one thread only; the lock costs nothing and keeps the
    // store sound should that change.
    OMCriticalSection lock;
    std::map<std::int64_t, tagStockLookOverInfoEx> lookOver;
    std::map<std::int64_t, tagStockWatchItemInfoCollection> watch1, watch2;
    std::map<std::int64_t, std::int64_t> stamp1, stamp2;
};

LB_FACADE_LIFECYCLE(IData_QTStockSNSInfo, Data_QTStockSNSInfo)

void IData_QTStockSNSInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lookOver.clear();
}

void IData_QTStockSNSInfo::UpdateLookOverInfo(std::int64_t stockId,
                                              const tagStockLookOverInfoEx* info) {
    LB_PRESENT_ONLY();
    if (!info) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lookOver[stockId] = *info;
}

tagStockLookOverInfoEx* IData_QTStockSNSInfo::GetLookOverInfo(std::int64_t stockId) {
    LB_PRESENT_ONLY(nullptr);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->lookOver.find(stockId);
    return it == ms_pImpl->lookOver.end() ? nullptr : &it->second;
}

std::int32_t IData_QTStockSNSInfo::UpdateWatchItemInfoCollection(
    std::int64_t stockId, const tagStockWatchItemInfoCollection* input, std::int32_t kind,
    std::int32_t* added) {
    LB_PRESENT_ONLY(0);
    LB_REQUIRE(added, 0);
    *added = 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* watches = ms_pImpl->Watches(kind);
    if (!watches) return 0;
    tagStockWatchItemInfoCollection& stored = (*watches)[stockId];
    if (!input) return 1;
    for (const auto& [index, item] : *input) {
        const bool known = std::any_of(stored.begin(), stored.end(), [&](const auto& entry) {
            return entry.second.nItemID == item.nItemID;
        });
        if (known) continue;
        const auto next = static_cast<std::int32_t>(stored.size());
        stored[next] = item;
        ++*added;
    }
    return 1;
}

tagStockWatchItemInfoCollection* IData_QTStockSNSInfo::GetWatchItemInfoCollection(
    std::int64_t stockId, std::int32_t kind) {
    LB_PRESENT_ONLY(nullptr);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* watches = ms_pImpl->Watches(kind);
    return watches ? &(*watches)[stockId] : nullptr;
}

void IData_QTStockSNSInfo::ClearWatchItem(std::int64_t stockId, std::int32_t kind) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (auto* watches = ms_pImpl->Watches(kind)) watches->erase(stockId);
}

void IData_QTStockSNSInfo::ClearAllWatchItems(std::int32_t kind) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (auto* watches = ms_pImpl->Watches(kind)) watches->clear();
}

std::int64_t IData_QTStockSNSInfo::GetTimeStamp(std::int64_t stockId, std::int32_t kind) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto* stamps = ms_pImpl->Stamps(kind);
    if (!stamps) return 0;
    const auto it = stamps->find(stockId);
    return it == stamps->end() ? 0 : it->second;
}

std::int32_t IData_QTStockSNSInfo::SetTimeStamp(std::int64_t stockId, std::int32_t kind,
                                                std::int64_t stamp) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* stamps = ms_pImpl->Stamps(kind);
    if (!stamps) return 0;
    stamps->emplace(stockId, stamp);
    return 1;
}
