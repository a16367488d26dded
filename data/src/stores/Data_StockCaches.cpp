#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_StockCaches.h>

#include <algorithm>
#include <map>

#include "LedgerbankFacade.h"

class DataETFInfo {
public:
    virtual ~DataETFInfo() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, ETFInfo> infos;
};

class DataPositionDistribution {
public:
    virtual ~DataPositionDistribution() = default;
    OMCriticalSection lock;
    std::map<std::uint64_t, std::vector<ItemDistribution>> items;
};

class Data_BMPDelayPrice {
public:
    virtual ~Data_BMPDelayPrice() = default;
    OMCriticalSection lock;
    std::map<std::uint64_t, PriceItem> prices;
};

LB_FACADE_LIFECYCLE(IDataETFInfo, DataETFInfo)
LB_FACADE_LIFECYCLE(IDataPositionDistribution, DataPositionDistribution)
LB_FACADE_LIFECYCLE(IData_BMPDelayPrice, Data_BMPDelayPrice)

IDataETFInfo::~IDataETFInfo() = default;
IDataPositionDistribution::~IDataPositionDistribution() = default;
IData_BMPDelayPrice::~IData_BMPDelayPrice() = default;

void IDataETFInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->infos.clear();
}

void IDataETFInfo::SetETFInfoData(std::int64_t stock, const ETFInfo* info) {
    LB_PRESENT_ONLY();
    if (stock == 0 || !info) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->infos[stock] = *info;  // the record holds values only: a deep copy
}

void IDataETFInfo::GetETFInfoData(std::int64_t stock, std::shared_ptr<ETFInfo>& out) {
    LB_PRESENT_ONLY();
    auto copy = std::make_shared<ETFInfo>();
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        const auto it = ms_pImpl->infos.find(stock);
        if (it != ms_pImpl->infos.end()) *copy = it->second;
    }
    out = std::move(copy);
}

void IDataPositionDistribution::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->items.clear();
}

void IDataPositionDistribution::SetPositionDistributionData(
    std::uint64_t stock, const std::vector<ItemDistribution>& items) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    const auto before = [](const ItemDistribution& a, const ItemDistribution& b) {
        const auto ta = static_cast<std::uint64_t>(a.time), tb = static_cast<std::uint64_t>(b.time);
        return ta != tb ? ta < tb : a.receiveTick < b.receiveTick;
    };
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->items[stock];
    if (list.empty()) {
        list = items;
        std::sort(list.begin(), list.end(), before);
        return;
    }
    list.insert(list.end(), items.begin(), items.end());
    std::sort(list.begin(), list.end(), before);
    list.erase(std::unique(list.begin(), list.end(),
                           [](const ItemDistribution& a, const ItemDistribution& b) {
                               return a.time == b.time;
                           }),
               list.end());
}

bool IDataPositionDistribution::GetPositionDistributionData(std::uint64_t stock,
                                                            ItemDistribution*& items,
                                                            int& count) {
    LB_PRESENT_ONLY(false);
    if (stock == 0) return false;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->items.find(stock);
    if (it == ms_pImpl->items.end()) return false;
    items = it->second.empty() ? nullptr : it->second.data();
    count = static_cast<int>(it->second.size());
    return true;
}

void IData_BMPDelayPrice::UpdateData(const PriceItem* items, int count) {
    LB_CREATE_ON_USE();
    if (!items || count <= 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (int i = 0; i < count; ++i) {
        PriceItem& stored = ms_pImpl->prices.try_emplace(items[i].stockId, PriceItem{}).first->second;
        const std::int64_t previous = stored.delayedPrice;
        stored = items[i];
        stored.previousPrice = previous;
    }
}

void IData_BMPDelayPrice::GetData(const std::uint64_t* ids, int count,
                                  std::shared_ptr<std::vector<PriceItem>>& out) {
    LB_CREATE_ON_USE();
    if (!ids || count <= 0) return;
    auto list = std::make_shared<std::vector<PriceItem>>();
    list->reserve(static_cast<std::size_t>(count));
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        for (int i = 0; i < count; ++i)
            list->push_back(ms_pImpl->prices.try_emplace(ids[i], PriceItem{}).first->second);
    }
    out = std::move(list);
}

void IData_BMPDelayPrice::GetAllData(std::shared_ptr<std::vector<PriceItem>>& out) {
    LB_CREATE_ON_USE();
    auto list = std::make_shared<std::vector<PriceItem>>();
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        for (const auto& [id, item] : ms_pImpl->prices) list->push_back(item);
    }
    out = std::move(list);
}

void IData_BMPDelayPrice::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->prices.clear();
}
