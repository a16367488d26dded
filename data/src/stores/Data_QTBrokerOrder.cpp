#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QTBrokerOrder.h>

#include <map>
#include <memory>

#include "LedgerbankFacade.h"

namespace {

struct Side {
    std::vector<tagSB_SVS_ORDER*> list;  // order of the last update
    std::map<std::int32_t, std::unique_ptr<tagSB_SVS_ORDER>> entries;

    void Replace(tagSB_SVS_ORDER* const* items, std::int32_t count) {
        list.clear();
        for (std::int32_t i = 0; items && i < count; ++i) {
            const tagSB_SVS_ORDER* item = items[i];
            if (!item) break;
            auto& entry = entries[item->nKey];
            if (!entry) {
                entry = std::make_unique<tagSB_SVS_ORDER>();
                entry->nKey = item->nKey;
            }
            entry->vtValues64 = item->vtValues64;
            entry->vtValues32 = item->vtValues32;
            list.push_back(entry.get());
        }
    }
};

struct StockOrders {
    Side buy;
    Side sell;
};

bool HandOut(Side& side, tagSB_SVS_ORDER**& list, std::int32_t& count) {
    list = side.list.empty() ? nullptr : side.list.data();
    count = static_cast<std::int32_t>(side.list.size());
    return true;
}

}  // namespace

class Data_QTBrokerOrder {
public:
    virtual ~Data_QTBrokerOrder() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, StockOrders> stocks;
};

LB_FACADE_LIFECYCLE(IData_QTBrokerOrder, Data_QTBrokerOrder)

void IData_QTBrokerOrder::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->stocks.clear();
}

void IData_QTBrokerOrder::UpdateBrokerSVSInfo(std::int64_t stockId, tagSB_SVS_ORDER* const* buy,
                                              std::int32_t buyCount,
                                              tagSB_SVS_ORDER* const* sell,
                                              std::int32_t sellCount) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    StockOrders& orders = ms_pImpl->stocks[stockId];
    orders.buy.Replace(buy, buyCount);
    orders.sell.Replace(sell, sellCount);
}

bool IData_QTBrokerOrder::GetBrokerSVSBuy(std::int64_t stockId, tagSB_SVS_ORDER**& list,
                                          std::int32_t& count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->stocks.find(stockId);
    return it != ms_pImpl->stocks.end() && HandOut(it->second.buy, list, count);
}

bool IData_QTBrokerOrder::GetBrokerSVSSell(std::int64_t stockId, tagSB_SVS_ORDER**& list,
                                           std::int32_t& count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->stocks.find(stockId);
    return it != ms_pImpl->stocks.end() && HandOut(it->second.sell, list, count);
}
