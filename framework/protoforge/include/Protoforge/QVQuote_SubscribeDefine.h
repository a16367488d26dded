// Quote subscription vocabulary shared by the protocol center and its users:
// the subscription bits (push types), the parameter flags of the parameter
// bits, the US level-2 subscription items and the merged subscription record
// of the shared-subscription path.
#pragma once

#include <Crossway/QVQuoteMktType.h>

#include <cstdint>
#include <set>
#include <utility>

// One block of quote data of a security; subscribed, pulled and pushed per bit.
enum QV_SubscribeBit : std::int32_t {
    QV_SubscribeBit_None = -1,
    QV_SubscribeBit_Price = 0,
    QV_SubscribeBit_StockState = 1,
    QV_SubscribeBit_StockTypeSpecific = 2,
    QV_SubscribeBit_OrderBook = 3,
    QV_SubscribeBit_OrderBookSimple = 4,
    QV_SubscribeBit_DealStatistics = 5,
    QV_SubscribeBit_HistoryHighLowPrice = 6,
    QV_SubscribeBit_HistoryClosePrice = 7,
    QV_SubscribeBit_FinancialIndicator = 8,
    QV_SubscribeBit_HKBrokerQueue = 9,
    QV_SubscribeBit_HKCAS = 10,
    QV_SubscribeBit_HKVCM = 11,
    QV_SubscribeBit_USPreMarketAfterHours = 12,
    QV_SubscribeBit_USPreMarketAfterHoursDetail = 13,
    QV_SubscribeBit_OrderDetail = 14,
    QV_SubscribeBit_Margin = 15,
    QV_SubscribeBit_DepositoryReceipt = 16,
    QV_SubscribeBit_US_LV2_Order = 17,
    QV_SubscribeBit_StaticFinancialIndicator = 18,
    QV_SubscribeBit_USOpt_LV2_Order = 19,
    QV_SubscribeBit_KLine_TimeShare = 20,
    QV_SubscribeBit_KLine_1M = 21,
    QV_SubscribeBit_KLine_3M = 22,
    QV_SubscribeBit_KLine_5M = 23,
    QV_SubscribeBit_KLine_15M = 24,
    QV_SubscribeBit_KLine_30M = 25,
    QV_SubscribeBit_KLine_60M = 26,
    QV_SubscribeBit_KLine_Day = 27,
    QV_SubscribeBit_KLine_Week = 28,
    QV_SubscribeBit_KLine_Month = 29,
    QV_SubscribeBit_KLine_Quarter = 30,
    QV_SubscribeBit_KLine_Year = 31,
    QV_SubscribeBit_PreAfterTimeTimeShare = 32,
    QV_SubscribeBit_Tick = 35,
    QV_SubscribeBit_KLine_120M = 36,
    QV_SubscribeBit_KLine_240M = 37,
};
// The same numbering under the name the subscription queries use.
using QV_PushQot_Type_HighAccuracy = QV_SubscribeBit;

// Parameter flags of the parameter bits (ex-right kinds of K-line bits); a
// parameter of 0 stands for 2.
enum QV_Prob_Type : std::uint32_t {
    QV_Prob_Type_1 = 1,
    QV_Prob_Type_2 = 2,
    QV_Prob_Type_4 = 4,
};

// One US level-2 subscription item: (order type, level count).
struct QV_USLV2OrderSubItem {
    std::uint32_t nOrderType;
    std::uint32_t nLevelCount;
};
struct QV_USOptLV2OrderSubItem {
    std::uint32_t nOrderType;
    std::uint32_t nLevelCount;
};

// Events of the quote push.
constexpr unsigned QV_Event_QotPushChanged = 45734;         // P1 count, P2 bit, ExData ids
constexpr unsigned QV_Event_AfterReSubAllClearTicker = 45724;  // P1 count, ExData ids
constexpr unsigned QV_Event_PlateMembersPulled = 45735;     // P1 count, ExData ids
constexpr unsigned QV_Event_RelatedPlatesPulled = 45736;    // P1 count, ExData ids

// What a chart needs pushed for one security, as the shared-subscription
// path hands it over: items ordered by push type x 100000 + parameter.
struct Qdt_SecuritySubscribe {
    struct ItemLess {
        bool operator()(const std::pair<int, std::uint64_t>& a,
                        const std::pair<int, std::uint64_t>& b) const {
            const auto key = [](const std::pair<int, std::uint64_t>& x) {
                return static_cast<std::int64_t>(x.first) * 100000 +
                       static_cast<std::int64_t>(x.second);
            };
            if (key(a) != key(b)) return key(a) < key(b);
            return a < b;
        }
    };
    std::uint64_t nSecID = 0;
    std::int32_t nMktType = -1;  // a QV_QuoteMktType once filled
    std::set<std::pair<int, std::uint64_t>, ItemLess> items;  // (push type, parameter)
};
