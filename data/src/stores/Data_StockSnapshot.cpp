#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_StockSnapshot.h>

#include <map>
#include <set>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

template <typename Item>
struct Entry {
    std::uint64_t dataTime = 0;
    std::int64_t value = 0;
    std::vector<Item> items;
};

// A stock's entry is made on every set; its records change only with data.
template <typename Item>
Entry<Item>* SetEntry(std::map<std::int64_t, Entry<Item>>& map, std::int64_t stock,
                      const Item* items, int count) {
    Entry<Item>& entry = map[stock];
    if (items && count > 0) entry.items.assign(items, items + count);
    return &entry;
}

template <typename Item>
Entry<Item>* FindFilled(std::map<std::int64_t, Entry<Item>>& map, std::int64_t stock) {
    const auto it = map.find(stock);
    if (it == map.end() || it->second.items.empty()) return nullptr;
    return &it->second;
}

}  // namespace

class Data_HKBrokerHold {
public:
    virtual ~Data_HKBrokerHold() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, Entry<tagHoldItem>> entries;
};

class Data_HKShortInfo {
public:
    virtual ~Data_HKShortInfo() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, Entry<tagHKShortInfoItem>> entries;
};

class Data_HSGHoldRatio {
public:
    virtual ~Data_HSGHoldRatio() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, Entry<tagHSGHoldRatioItem>> entries;
    std::set<std::int64_t> showable;
};

class Data_HSGStockFlow {
public:
    virtual ~Data_HSGStockFlow() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, StockFlow> flows;
};

LB_FACADE_LIFECYCLE(IData_HKBrokerHold, Data_HKBrokerHold)
LB_FACADE_LIFECYCLE(IData_HKShortInfo, Data_HKShortInfo)
LB_FACADE_LIFECYCLE(IData_HSGHoldRatio, Data_HSGHoldRatio)
LB_FACADE_LIFECYCLE(IData_HSGStockFlow, Data_HSGStockFlow)

IData_HKBrokerHold::~IData_HKBrokerHold() = default;
IData_HKShortInfo::~IData_HKShortInfo() = default;
IData_HSGHoldRatio::~IData_HSGHoldRatio() = default;
IData_HSGStockFlow::~IData_HSGStockFlow() = default;

void IData_HKBrokerHold::SetDataHKBrokerHoldData(std::int64_t stock, tagHoldItem* items,
                                                 int count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    SetEntry(ms_pImpl->entries, stock, items, count);
}

int IData_HKBrokerHold::GetDataHKBrokerHoldData(std::int64_t stock, tagHoldItem*& items,
                                                int& count) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* entry = FindFilled(ms_pImpl->entries, stock);
    if (!entry) return 0;
    items = entry->items.data();
    count = static_cast<int>(entry->items.size());
    return 1;
}

void IData_HKBrokerHold::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->entries.clear();
}

void IData_HKShortInfo::SetHKShortInfoData(std::int64_t stock, tagHKShortInfoItem* items,
                                           int count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    SetEntry(ms_pImpl->entries, stock, items, count);
}

int IData_HKShortInfo::GetHKShortInfoData(std::int64_t stock, tagHKShortInfoItem*& items,
                                          int& count) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* entry = FindFilled(ms_pImpl->entries, stock);
    if (!entry) return 0;
    items = entry->items.data();
    count = static_cast<int>(entry->items.size());
    return 1;
}

void IData_HKShortInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->entries.clear();
}

void IData_HSGHoldRatio::SetHSGHoldRatioData(std::int64_t stock, tagHSGHoldRatioItem* items,
                                             int count, std::uint64_t dataTime,
                                             std::int64_t value) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* entry = SetEntry(ms_pImpl->entries, stock, items, count);
    entry->dataTime = dataTime;
    entry->value = value;
}

int IData_HSGHoldRatio::GetHSGHoldRatioData(std::int64_t stock, tagHSGHoldRatioItem*& items,
                                            int& count, std::uint64_t& dataTime,
                                            std::int64_t& value) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto* entry = FindFilled(ms_pImpl->entries, stock);
    if (!entry) return 0;
    items = entry->items.data();
    count = static_cast<int>(entry->items.size());
    dataTime = entry->dataTime;
    value = entry->value;
    return 1;
}

void IData_HSGHoldRatio::SetStockList(std::int64_t* stocks, int count) {
    LB_PRESENT_ONLY();
    if (!stocks || count <= 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->showable.insert(stocks, stocks + count);
}

int IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(std::int64_t stock) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->showable.count(stock) ? 1 : 0;
}

void IData_HSGHoldRatio::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->entries.clear();
    ms_pImpl->showable.clear();
}

void IData_HSGStockFlow::SetHSGStockFlow(std::int64_t stock, const StockFlow* flow) {
    LB_PRESENT_ONLY();
    if (stock == 0 || !flow) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->flows[stock] = *flow;
}

int IData_HSGStockFlow::GetHSGStockFlow(std::int64_t stock, StockFlow* out) {
    LB_PRESENT_ONLY(0);
    if (stock == 0 || !out) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->flows.find(stock);
    if (it != ms_pImpl->flows.end()) *out = it->second;
    return 0;
}

void IData_HSGStockFlow::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->flows.clear();
}
