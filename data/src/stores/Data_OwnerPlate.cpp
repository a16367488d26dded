#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_OwnerPlate.h>

#include <map>
#include <vector>

#include "LedgerbankFacade.h"

class Data_OwnerPlate {
public:
    virtual ~Data_OwnerPlate() = default;
    std::map<std::uint64_t, std::vector<std::uint64_t>>& List(bool primary) {
        return primary ? primaryLists : secondaryLists;
    }
    OMCriticalSection lock;
    std::map<std::uint64_t, std::vector<std::uint64_t>> primaryLists;
    std::map<std::uint64_t, std::vector<std::uint64_t>> secondaryLists;
};

// No virtual operations: the facade deletes it as what it is.
class Data_PlateSummary {
public:
    OMCriticalSection lock;
    std::map<std::int64_t, tagStockPlateSummary> summaries;
};

class Data_USShortInfo {
public:
    virtual ~Data_USShortInfo() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, std::vector<tagUSShortInfoItem>> items;
};

LB_FACADE_LIFECYCLE(IData_OwnerPlate, Data_OwnerPlate)
LB_FACADE_LIFECYCLE(IData_PlateSummary, Data_PlateSummary)
LB_FACADE_LIFECYCLE(IData_USShortInfo, Data_USShortInfo)

IData_OwnerPlate::~IData_OwnerPlate() = default;
IData_PlateSummary::~IData_PlateSummary() = default;
IData_USShortInfo::~IData_USShortInfo() = default;

void IData_OwnerPlate::UpdateOwnerPlate(std::uint64_t stock, std::uint64_t* plates,
                                        std::int32_t count, bool primary) {
    LB_CREATE_ON_USE();
    if (!plates) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->List(primary)[stock];
    if (count <= 0)
        list.clear();
    else
        list.assign(plates, plates + count);
}

void IData_OwnerPlate::GetOwnerPlate(std::uint64_t stock, std::uint64_t*& plates,
                                     std::int32_t& count, bool primary) {
    plates = nullptr;
    count = 0;
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& lists = ms_pImpl->List(primary);
    const auto it = lists.find(stock);
    if (it == lists.end() || it->second.empty()) return;
    plates = it->second.data();
    count = static_cast<std::int32_t>(it->second.size());
}

void IData_OwnerPlate::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->primaryLists.clear();
    ms_pImpl->secondaryLists.clear();
}

void IData_PlateSummary::UpdatePlateSummary(std::int64_t plate,
                                            const tagStockPlateSummary& summary) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->summaries[plate] = summary;
}

bool IData_PlateSummary::GetPlateSummary(std::int64_t plate, tagStockPlateSummary& summary) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->summaries.find(plate);
    if (it == ms_pImpl->summaries.end()) return false;
    summary = it->second;
    return true;
}

void IData_PlateSummary::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->summaries.clear();
}

void IData_USShortInfo::SetUSShortInfoData(std::int64_t stock, tagUSShortInfoItem* items,
                                           std::int32_t count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->items[stock];
    if (items && count > 0) list.assign(items, items + count);
}

std::int32_t IData_USShortInfo::GetUSShortInfoData(std::int64_t stock, tagUSShortInfoItem*& items,
                                                   std::int32_t& count) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->items.find(stock);
    if (it == ms_pImpl->items.end() || it->second.empty()) return 0;
    items = it->second.data();
    count = static_cast<std::int32_t>(it->second.size());
    return 1;
}

void IData_USShortInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->items.clear();
}
