#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QTMarketENV.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

constexpr std::int32_t kClosed = 6;

std::uint64_t Pack(std::uint32_t oldValue, std::uint32_t newValue) {
    return std::uint64_t{oldValue} | (std::uint64_t{newValue} << 32);
}

// Hands the collected changes out as two new arrays of exactly their length.
void HandOut(const std::vector<std::uint32_t>& markets, const std::vector<std::uint64_t>& changes,
             std::uint32_t** marketsOut, std::uint64_t** changesOut) {
    *marketsOut = new std::uint32_t[markets.size()];
    *changesOut = new std::uint64_t[changes.size()];
    std::copy(markets.begin(), markets.end(), *marketsOut);
    std::copy(changes.begin(), changes.end(), *changesOut);
}

}  // namespace

class Data_QTMarketENV {
public:
    Data_QTMarketENV() { Seed(); }
    virtual ~Data_QTMarketENV() = default;

    void Seed() {
        statuses.clear();
        dates.clear();
        for (std::uint32_t market : {1u, 11u, 30u, 31u, 32u}) {
            Dts_MktStatus_Item item{};
            item.market_id = market;
            statuses[market] = item;
        }
    }

    OMCriticalSection lock;
    std::map<std::uint32_t, Dts_MktStatus_Item> statuses;
    std::map<std::uint32_t, std::uint32_t> dates;
};

LB_FACADE_LIFECYCLE(IData_QTMarketENV, Data_QTMarketENV)

IData_QTMarketENV::~IData_QTMarketENV() = default;

void IData_QTMarketENV::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Seed();
}

void IData_QTMarketENV::UpdateMktStatus(const Dts_MktStatus_Item* items, std::int32_t count,
                                        std::uint32_t** changedMarkets, std::uint64_t** changes,
                                        std::int32_t* changedCount) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::vector<std::uint32_t> markets;
    std::vector<std::uint64_t> pairs;
    for (std::int32_t i = 0; items && i < count; ++i) {
        const Dts_MktStatus_Item& item = items[i];
        // A market seen for the first time replaces an all-zero record.
        const auto it = ms_pImpl->statuses.try_emplace(item.market_id, Dts_MktStatus_Item{}).first;
        if (std::memcmp(&it->second, &item, sizeof item) == 0) continue;
        const auto oldStatus = static_cast<std::uint32_t>(it->second.status);
        it->second = item;
        markets.push_back(item.market_id);
        pairs.push_back(Pack(oldStatus, static_cast<std::uint32_t>(item.status)));
    }
    if (!changedMarkets || !changes || !changedCount) return;
    *changedCount = static_cast<std::int32_t>(markets.size());
    *changedMarkets = nullptr;
    if (!markets.empty()) HandOut(markets, pairs, changedMarkets, changes);
}

void IData_QTMarketENV::UpdateMktStatus_Delete(std::uint32_t* markets, std::uint64_t* changes) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    delete[] markets;
    delete[] changes;
}

void IData_QTMarketENV::UpdateMktTradeTime_Delete(std::uint32_t* markets, std::uint64_t* changes) {
    UpdateMktStatus_Delete(markets, changes);
}

void IData_QTMarketENV::UpdateMktTradeTime(const std::uint32_t* markets, const std::uint32_t* dates,
                                           std::int32_t count, std::uint32_t** changedMarkets,
                                           std::uint64_t** changes, std::int32_t* changedCount) {
    LB_CREATE_ON_USE();
    if (!markets || !dates || count <= 0) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::vector<std::uint32_t> changed;
    std::vector<std::uint64_t> pairs;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t& stored = ms_pImpl->dates[markets[i]];  // a new market starts at 0
        if (stored == dates[i]) continue;
        changed.push_back(markets[i]);
        pairs.push_back(Pack(stored, dates[i]));
        stored = dates[i];
    }
    if (!changedMarkets || !changes || !changedCount) return;
    *changedCount = static_cast<std::int32_t>(changed.size());
    HandOut(changed, pairs, changedMarkets, changes);
}

bool IData_QTMarketENV::GetMktStatusItem(std::uint32_t market, Dts_MktStatus_Item* out) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->statuses.find(market);
    if (it == ms_pImpl->statuses.end()) return false;
    if (out) *out = it->second;
    return true;
}

void IData_QTMarketENV::GetMktStatusArr(Dts_MktStatus_Item*& items, std::int32_t& count) {
    items = nullptr;
    count = 0;
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->statuses.empty()) return;
    items = new Dts_MktStatus_Item[ms_pImpl->statuses.size()];
    for (const auto& [market, item] : ms_pImpl->statuses) items[count++] = item;
}

void IData_QTMarketENV::GetMktStatusArr_Delete(Dts_MktStatus_Item* items) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    delete[] items;
}

std::int32_t IData_QTMarketENV::GetMarketStatus(VL_MKT_TYPE market) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->statuses.find(market);
    return it == ms_pImpl->statuses.end() ? 0 : it->second.status;
}

bool IData_QTMarketENV::IsMarketClosed(VL_MKT_TYPE market) {
    return GetMarketStatus(market) == kClosed;
}

bool IData_QTMarketENV::IsAllMarketClosed() {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto& statuses = ms_pImpl->statuses;
    return !statuses.empty() && std::all_of(statuses.begin(), statuses.end(), [](const auto& e) {
        return e.second.status == kClosed;
    });
}

std::uint32_t IData_QTMarketENV::GetMarketTradeDate(VL_MKT_TYPE market) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->dates.find(market);
    return it == ms_pImpl->dates.end() ? 0 : it->second;
}
