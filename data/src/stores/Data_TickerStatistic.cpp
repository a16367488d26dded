#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_TickerStatistic.h>

#include <map>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

struct DetailRecord {
    std::int64_t key = 0;
    std::int32_t tag = 0;
    std::vector<tagStatisticDataItem> items;
};

}  // namespace

class Data_TickerStatistic {
public:
    virtual ~Data_TickerStatistic() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, DetailRecord> details;
    std::map<std::int64_t, std::vector<std::int64_t>> dates;
    std::map<std::int64_t, tagTickerStatisticInfo> infos;
};

LB_FACADE_LIFECYCLE(IData_TickerStatistic, Data_TickerStatistic)

IData_TickerStatistic::~IData_TickerStatistic() = default;

void IData_TickerStatistic::SetTickerStatisticDetailData(std::int64_t stock,
                                                         tagStatisticDataItem* items,
                                                         std::int32_t count, std::int64_t key,
                                                         std::int32_t tag) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    DetailRecord& record = ms_pImpl->details[stock];
    if (!items || count <= 0 || key <= 0)
        record.items.clear();
    else
        record.items.assign(items, items + count);
    record.key = key;
    record.tag = tag;
}

std::int32_t IData_TickerStatistic::GetTickerStatisticDetailData(std::int64_t stock,
                                                                 tagStatisticDataItem*& items,
                                                                 std::int32_t& count,
                                                                 std::int64_t& key,
                                                                 std::int32_t& tag) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->details.find(stock);
    if (it == ms_pImpl->details.end() || it->second.key < 0) return 0;
    items = it->second.items.empty() ? nullptr : it->second.items.data();
    count = static_cast<std::int32_t>(it->second.items.size());
    key = it->second.key;
    tag = it->second.tag;
    return 1;
}

void IData_TickerStatistic::SetTickerStatisticDate(std::int64_t stock, std::int64_t* dates,
                                                   std::int32_t count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->dates[stock];
    if (dates && count > 0)
        list.assign(dates, dates + count);
    else
        list.clear();
}

std::int32_t IData_TickerStatistic::GetTickerStaticticDate(std::int64_t stock,
                                                           std::int64_t*& dates,
                                                           std::int32_t& count) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->dates.find(stock);
    if (it == ms_pImpl->dates.end() || it->second.empty()) return 0;
    dates = it->second.data();
    count = static_cast<std::int32_t>(it->second.size());
    return 1;
}

void IData_TickerStatistic::SetTickerStatisticInfo(std::int64_t stock,
                                                   tagTickerStatisticInfo* info) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    LB_REQUIRE(info, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->infos[stock] = *info;
}

std::int32_t IData_TickerStatistic::GetTickerStaticticInfo(std::int64_t stock,
                                                           tagTickerStatisticInfo*& info) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->infos.find(stock);
    if (it != ms_pImpl->infos.end()) info = &it->second;
    return 0;
}

void IData_TickerStatistic::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->details.clear();
    ms_pImpl->dates.clear();
    ms_pImpl->infos.clear();
}
