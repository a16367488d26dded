// Deals of trading accounts and the fill markers made from them.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_Deal.h>

#include <vltesting_switchboard/FakeStockHooks.h>

using namespace trade_test;

namespace {
constexpr std::uint64_t kAcc = 2002;

Qdt_Trd_Deal DealOf(std::uint64_t id, const std::u16string& code, QV_AccMarket market, double time) {
    Qdt_Trd_Deal d = MakeDeal(id, "D" + std::to_string(id), 150000, 10 * static_cast<std::int64_t>(id));
    SetText(d.code, code);
    SetText(d.orderIdText, "O" + std::to_string(id));
    d.tradeMarket = market;
    d.time = time;
    d.side = 2;
    d.orderType2 = 11;
    return d;
}
}  // namespace

class TradeDealStore : public TradeStoresTest {};

TEST_F(TradeDealStore, TurnoverSumsPriceTimesQuantityWrappingIn64Bits) {
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalTurnover(kAcc), 0u);
    IQVData_Trd_Deal::SetDealList(kAcc, {MakeDeal(1, "a", 150000, 200), MakeDeal(2, "b", 250000, 100)});
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalTurnover(kAcc), 150000u * 200 + 250000u * 100);
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalCount(kAcc), 2);

    IQVData_Trd_Deal::SetDealList(kAcc, {MakeDeal(1, "a", std::int64_t{1} << 62, 4), MakeDeal(2, "b", 3, 5)});
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalTurnover(kAcc), 15u);
}

TEST_F(TradeDealStore, SetDealReportsNewOrReplacedAndRefusesANullFlagBeforeForwarding) {
    bool isNew = false;
    IQVData_Trd_Deal::SetDeal(kAcc, MakeDeal(1, "T-1", 100, 1), &isNew);
    EXPECT_TRUE(isNew);
    IQVData_Trd_Deal::SetDeal(kAcc, MakeDeal(5, "T-1", 200, 1), &isNew);  // same text id
    EXPECT_FALSE(isNew);
    Qdt_Trd_Deal out;
    ASSERT_TRUE(IQVData_Trd_Deal::GetDeal(kAcc, 5, &out));
    EXPECT_EQ(out.price, 200);
    EXPECT_FALSE(IQVData_Trd_Deal::GetDeal(kAcc, 1, &out));

    recorder.Reset();
    checks.Take();
    IQVData_Trd_Deal::SetDeal(kAcc, MakeDeal(9, "T-9", 1, 1), nullptr);
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalCount(kAcc), 1);
}

TEST_F(TradeDealStore, AnEmptyDealListEmptiesLocallyAndIsNotForwarded) {
    IQVData_Trd_Deal::SetDealList(kAcc, {MakeDeal(1, "a", 1, 1)});
    recorder.Reset();
    IQVData_Trd_Deal::SetDealList(kAcc, {});
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_EQ(IQVData_Trd_Deal::GetTotalCount(kAcc), 0);
}

TEST_F(TradeDealStore, FillMarkersComeFromEveryAccountsDealsOfTheStockInTheWindow) {
    vltest::TableStockInfo stocks;
    stocks.Add(700, u"00700", QV_QuoteMktType_HK).Add(1, u"000001", QV_QuoteMktType_SZ);
    // Account 3 (listed after account 2) holds a Stock Connect deal whose code
    // is only known in the second market tried.
    IQVData_Trd_Deal::SetDealList(3, {DealOf(31, u"000001", QV_AccMarket_HKCC, 100.5)});
    IQVData_Trd_Deal::SetDealList(2, {DealOf(21, u"00700", QV_AccMarket_HK, 100.0),
                                      DealOf(22, u"000001", QV_AccMarket_HKCC, 100.0),
                                      DealOf(23, u"000001", QV_AccMarket_HKCC, 101.0)});

    Qdt_DottingSimpleOrderFill* fills = nullptr;
    ASSERT_EQ(IQVData_Trd_Deal::GetDealListByStockID(1, 100000000, 100500000, &fills), 2);
    EXPECT_EQ(fills[0].dealId, 22u);
    EXPECT_EQ(fills[0].accountId, 2u);
    EXPECT_EQ(fills[1].dealId, 31u);
    EXPECT_EQ(fills[1].accountId, 3u);
    Qdt_DottingSimpleOrderFill expected{};
    expected.side = 2;
    expected.orderType2 = 11;
    SetText(expected.code, u"000001");
    SetText(expected.orderIdText, "O22");
    expected.dealId = 22;
    expected.quantity = 220;
    expected.price = 150000;
    expected.time = 100000000;
    expected.accountId = 2;
    EXPECT_TRUE(SameBytes(fills[0], expected));
    ITallyhouse::DeleteArr(fills);

    // Both ends of the window are included.
    fills = nullptr;
    ASSERT_EQ(IQVData_Trd_Deal::GetDealListByStockID(1, 101000000, 101000000, &fills), 1);
    EXPECT_EQ(fills[0].dealId, 23u);
    ITallyhouse::DeleteArr(fills);
    fills = nullptr;
    EXPECT_EQ(IQVData_Trd_Deal::GetDealListByStockID(700, 0, 99999999, &fills), 0);
    EXPECT_EQ(fills, nullptr);
}
