#include <Ledgerbank/IData_AIMarketMionitor.h>

#include "LedgerbankTestSupport.h"

namespace {

using namespace VLCMDTAPEREADING;
using lbtest::StoresTest;
using M = IData_AIMarketMionitor;

CStockEventData Event(std::int64_t time, std::uint64_t stock = 1) {
    CStockEventData e;
    e.eventType = SET_MAJOR_DEAL_BUY;
    e.stockId = stock;
    e.time = time;
    e.stockMarket = SM_HK;
    return e;
}

TEST(MarketMonitorSetting, SwitchesMapOnlyTheMonitoredTypes) {
    CAIMarketMionitorSetting s;
    for (int type : {16, 17, 32, 33, 48, 49, 50, 64, 65, 66, 67, 68, 69})
        EXPECT_TRUE(s.GetType(static_cast<StockEventType>(type))) << type;
    for (int type : {0, 18, 70}) EXPECT_FALSE(s.GetType(static_cast<StockEventType>(type))) << type;
    s.SetType(static_cast<StockEventType>(70), false);
    s.SetType(SET_INTERVAL_VOLUME_FLAT, false);
    EXPECT_FALSE(s.GetType(SET_INTERVAL_VOLUME_FLAT));
    EXPECT_TRUE(s.GetType(SET_INTERVAL_VOLUME_UP));
    s.SetAll(false);
    EXPECT_FALSE(s.GetType(SET_MAJOR_DEAL_BUY));
}

TEST_F(StoresTest, MarketMonitorChangeListsCompareCurrentWithReference) {
    CAIMarketMionitorSetting setting;
    M::SetSetting(setting, true);  // makes the store
    setting.SetType(SET_PRICE_VOLATILITY_REBOUND, false);
    setting.SetType(SET_SINGLE_CRASH_UP, false);
    M::SetSetting(setting, false);
    std::shared_ptr<std::vector<StockEventType>> off, on;
    ASSERT_TRUE(M::GetSettingChangeItems(false, off));
    ASSERT_TRUE(M::GetSettingChangeItems(true, on));
    EXPECT_EQ(*off, (std::vector<StockEventType>{SET_SINGLE_CRASH_UP, SET_PRICE_VOLATILITY_REBOUND}));
    EXPECT_TRUE(on->empty());

    // Agreed with the server, then one switched back on.
    M::SetSetting(setting, true);
    setting.SetType(SET_PRICE_VOLATILITY_REBOUND, true);
    M::SetSetting(setting, false);
    M::GetSettingChangeItems(true, on);
    M::GetSettingChangeItems(false, off);
    EXPECT_EQ(*on, (std::vector<StockEventType>{SET_PRICE_VOLATILITY_REBOUND}));
    EXPECT_TRUE(off->empty());

    CAIMarketMionitorSetting out;
    out.SetAll(false);
    ASSERT_TRUE(M::GetSetting(&out));
    EXPECT_TRUE(out.GetType(SET_PRICE_VOLATILITY_REBOUND));
    EXPECT_FALSE(out.GetType(SET_SINGLE_CRASH_UP));
    EXPECT_FALSE(M::GetSetting(nullptr));
}

TEST_F(StoresTest, MarketMonitorStatisticsByMarket) {
    CStockStatistics stats{};
    stats.stockMarket = SM_US;
    stats.counters[12] = 9;
    M::SetStockStatistics(stats);
    stats.stockMarket = 4;  // ignored
    stats.counters[12] = 10;
    M::SetStockStatistics(stats);

    CStockStatistics out{};
    out.counters[0] = -1;
    ASSERT_TRUE(M::GetStockStatistics(SM_UNKNOWN, &out));
    EXPECT_EQ(out.counters[0], -1) << "untouched";
    ASSERT_TRUE(M::GetStockStatistics(SM_US, &out));
    EXPECT_EQ(out.counters[12], 9);
    ASSERT_TRUE(M::GetStockStatistics(SM_CN, &out));
    EXPECT_EQ(out.counters[12], 0);
    EXPECT_FALSE(M::GetStockStatistics(SM_HK, nullptr));
}

TEST_F(StoresTest, MarketMonitorDropsRepeatsAmongTheLastFiveEvents) {
    CStockEventData first = Event(1);
    first.categories = std::make_shared<std::vector<std::int64_t>>(std::vector<std::int64_t>{4, 5});
    M::AddStockEvent(first);
    M::AddStockEvent(first);
    EXPECT_EQ(M::GetStockEventCount(), 1);
    first.categories->push_back(6);  // the stored copy has its own list
    CStockEventData out;
    M::GetStockEventByIndex(0, out);
    ASSERT_NE(out.categories, nullptr);
    EXPECT_EQ(out.categories->size(), 2u);

    for (int i = 2; i <= 6; ++i) M::AddStockEvent(Event(i));
    M::AddStockEvent(Event(1));  // five others since: stored again
    EXPECT_EQ(M::GetStockEventCount(), 7);
    CStockEventData other = Event(6);
    other.stockMarket = SM_US;  // differs in one key field
    M::AddStockEvent(other);
    EXPECT_EQ(M::GetStockEventCount(), 8);
}

TEST_F(StoresTest, MarketMonitorReplyListsAreSortedAndIndexedFromTheNewest) {
    M::SetAllStockEvent({Event(9)}, false);
    M::SetAllStockEvent({Event(3), Event(1), Event(2)}, true);
    ASSERT_EQ(M::GetStockEventCount(), 3);
    CStockEventData out;
    for (int i = 0; i < 3; ++i) {
        M::GetStockEventByIndex(i, out);
        EXPECT_EQ(out.time, 3 - i);
    }
    out.time = 42;
    M::GetStockEventByIndex(3, out);
    M::GetStockEventByIndex(-1, out);
    EXPECT_EQ(out.time, 42) << "out of range leaves the output";

    M::SetAllStockEvent({}, true);
    EXPECT_EQ(M::GetStockEventCount(), 3) << "an empty reply keeps the list";
    M::SetAllStockEvent({Event(0)}, false);
    M::GetStockEventByIndex(3, out);
    EXPECT_EQ(out.time, 0);

    ILedgerbank::ClearAllData();  // the store keeps its events
    EXPECT_EQ(M::GetStockEventCount(), 4);
    M::ClearAllStockEvent();
    EXPECT_EQ(M::GetStockEventCount(), 0);
}

}  // namespace
