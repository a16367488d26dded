// Chart markers of orders and fills: merging batches, covered windows,
// per-account clearing and the merge with markers made from live orders and
// deals.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <vltesting_switchboard/FakeStockHooks.h>

using namespace trade_test;

namespace {
constexpr std::uint64_t kStock = 700;

Qdt_DottingOrder Marker(std::uint64_t key, std::uint64_t account, std::uint64_t time, std::int64_t price = 0) {
    Qdt_DottingOrder m;
    m.nOrderIDHash = key;
    m.accountId = account;
    m.time = time;
    m.price = price;
    m.serverFlag = 1;
    return m;
}

// (key, price) of the markers of kStock in [begin, end].
std::vector<std::pair<std::uint64_t, std::int64_t>> Markers(std::uint64_t begin = 0,
                                                            std::uint64_t end = ~std::uint64_t{0}) {
    Qdt_DottingOrder* markers = nullptr;
    const int n = IQVData_Trd_DottingOrder::GetDottingOrderList(kStock, begin, end, &markers);
    std::vector<std::pair<std::uint64_t, std::int64_t>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(markers[i].nOrderIDHash, markers[i].price);
    ITallyhouse::DeleteArr(markers);
    return out;
}

std::vector<std::uint64_t> Keys(std::uint64_t begin = 0, std::uint64_t end = ~std::uint64_t{0}) {
    std::vector<std::uint64_t> keys;
    for (const auto& m : Markers(begin, end)) keys.push_back(m.first);
    return keys;
}

Qdt_DottingDataInfo Window(std::uint64_t account, std::uint64_t begin, std::uint64_t end) {
    Qdt_DottingDataInfo info{};
    info.stockId = kStock;
    info.accountId = account;
    info.beginTime = begin;
    info.endTime = end;
    return info;
}
}  // namespace

class TradeDottingStore : public TradeStoresTest {};

TEST_F(TradeDottingStore, BatchesMergeIntoOneMarkerPerKey) {
    const Qdt_DottingOrder first[] = {Marker(9, 1, 10, 1), Marker(4, 1, 10), Marker(9, 1, 10, 2)};
    IQVData_Trd_DottingOrder::SetDottingOrderList(kStock, first, 3);
    EXPECT_EQ(Keys(), (std::vector<std::uint64_t>{4, 9}));  // a query answers one marker per key

    const Qdt_DottingOrder second[] = {Marker(4, 1, 10), Marker(7, 1, 10)};
    IQVData_Trd_DottingOrder::SetDottingOrderList(kStock, second, 2);
    EXPECT_EQ(Keys(), (std::vector<std::uint64_t>{4, 7, 9}));
    EXPECT_EQ(Keys(10, 10), (std::vector<std::uint64_t>{4, 7, 9}));  // both ends included
    EXPECT_TRUE(Keys(11, 20).empty());
    EXPECT_TRUE(recorder.Changes().empty());  // markers are not forwarded
}

TEST_F(TradeDottingStore, StoredAndLiveMarkersAreMergedByKey) {
    vltest::TableStockInfo stocks;
    stocks.Add(kStock, u"00700", QV_QuoteMktType_HK);
    Qdt_Trd_Order live = MakeOrder("L1", 7, 100.0);
    live.accMarket = QV_AccMarket_HK;
    SetText(live.code, u"00700");
    Qdt_Trd_Order alsoStored = MakeOrder("L2", 5, 100.0);
    alsoStored.accMarket = QV_AccMarket_HK;
    SetText(alsoStored.code, u"00700");
    IQVData_Trd_Order::SetOrderList(1, {live, alsoStored});

    IQVData_Trd_DottingOrder::SetDottingOrderList(kStock, nullptr, 0);  // an empty entry: live markers only
    EXPECT_EQ(Markers().size(), 2u);

    const Qdt_DottingOrder stored[] = {Marker(alsoStored.nOrderIDHash, 1, 100000000)};
    IQVData_Trd_DottingOrder::SetDottingOrderList(kStock, stored, 1);
    std::vector<std::uint64_t> expected = {live.nOrderIDHash, alsoStored.nOrderIDHash};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Keys(), expected);

    // Without the order store the stored markers still answer.
    IQVData_Trd_Order::UnInit();
    checks.Take();
    EXPECT_EQ(Keys(), std::vector<std::uint64_t>{alsoStored.nOrderIDHash});
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeDottingStore, CoveredWindowsWidenAndAnswerWhetherARequestIsInside) {
    IQVData_Trd_DottingOrder::SetDottingOrderDataInfo(kStock, 1, Window(1, 100, 200));
    struct Case {
        std::uint64_t account, begin, end;
        bool covered;
        std::uint64_t coveredBegin, coveredEnd;  // 0: not written
    };
    const Case cases[] = {
        {1, 120, 180, true, 100, 200},
        {1, 100, 200, true, 100, 200},
        {1, 50, 180, false, 100, 200},
        {1, 150, 250, false, 100, 200},
        {2, 120, 180, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t b = 0, e = 0;
        EXPECT_EQ(IQVData_Trd_DottingOrder::IsHaveDottingOrderData(Window(c.account, c.begin, c.end), &b, &e),
                  c.covered);
        EXPECT_EQ(b, c.coveredBegin);
        EXPECT_EQ(e, c.coveredEnd);
    }
    IQVData_Trd_DottingOrder::SetDottingOrderDataInfo(kStock, 1, Window(1, 50, 150));
    std::uint64_t b = 0, e = 0;
    EXPECT_TRUE(IQVData_Trd_DottingOrder::IsHaveDottingOrderData(Window(1, 50, 200), &b, &e));
    EXPECT_EQ(b, 50u);
    EXPECT_EQ(e, 200u);

    checks.Take();
    EXPECT_FALSE(IQVData_Trd_DottingOrder::IsHaveDottingOrderData(Window(1, 60, 70), nullptr, &e));
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeDottingStore, ClearingAnAccountDropsItsMarkersAndEveryWindow) {
    const Qdt_DottingOrder markers[] = {Marker(1, 1, 10), Marker(2, 2, 10), Marker(3, 1, 10)};
    IQVData_Trd_DottingOrder::SetDottingOrderList(kStock, markers, 3);
    IQVData_Trd_DottingOrder::SetDottingOrderDataInfo(kStock, 2, Window(2, 0, 100));
    IQVData_Trd_DottingOrder::ClearAccData(1);
    EXPECT_EQ(Keys(), std::vector<std::uint64_t>{2});
    std::uint64_t b = 0, e = 0;
    EXPECT_FALSE(IQVData_Trd_DottingOrder::IsHaveDottingOrderData(Window(2, 10, 20), &b, &e));

    // The same clear received from another process.
    ASSERT_EQ(recorder.Changes().size(), 1u);
    recorder.Reset();
    OMLParam param(2, 5, 0, 0, 0);
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdDottingOrder, param));
    EXPECT_TRUE(Keys().empty());
    EXPECT_TRUE(recorder.Changes().empty());
}

TEST_F(TradeDottingStore, FillMarkersMergeStoredAndLiveDealsByDealId) {
    vltest::TableStockInfo stocks;
    stocks.Add(kStock, u"00700", QV_QuoteMktType_HK);
    Qdt_Trd_Deal deal = MakeDeal(5, "", 1, 1);
    SetText(deal.code, u"00700");
    deal.tradeMarket = QV_AccMarket_HK;
    deal.time = 100.0;
    IQVData_Trd_Deal::SetDealList(1, {deal});

    Qdt_DottingSimpleOrderFill stored[2] = {};
    stored[0].dealId = 5;
    stored[0].time = 100000000;
    stored[0].accountId = 1;
    stored[1].dealId = 3;
    stored[1].time = 100000000;
    stored[1].accountId = 2;
    IQVData_Trd_DottingOrderFill::SetDottingOrderFillList(kStock, stored, 2);

    Qdt_DottingSimpleOrderFill* fills = nullptr;
    ASSERT_EQ(IQVData_Trd_DottingOrderFill::GetDottingOrderFillList(kStock, 0, 200000000, &fills), 2);
    EXPECT_EQ(fills[0].dealId, 3u);
    EXPECT_EQ(fills[1].dealId, 5u);
    ITallyhouse::DeleteArr(fills);

    IQVData_Trd_DottingOrderFill::SetDottingOrderFillDataInfo(kStock, 2, Window(2, 0, 10));
    IQVData_Trd_DottingOrderFill::ClearAccData(2);
    fills = nullptr;
    ASSERT_EQ(IQVData_Trd_DottingOrderFill::GetDottingOrderFillList(kStock, 0, 200000000, &fills), 1);
    EXPECT_EQ(fills[0].dealId, 5u);  // the live deal is never stored, so it stays
    ITallyhouse::DeleteArr(fills);
    std::uint64_t b = 0, e = 0;
    EXPECT_FALSE(IQVData_Trd_DottingOrderFill::IsHaveDottingOrderFillData(Window(2, 0, 10), &b, &e));
}
