// The quote readers over the framework data center's records: unit
// conversions and absent values per record, the order-book levels, level-2
// lists, tickers, presence tests and the stock-list values.
#include <Crossway/QVInter_StockInfo.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <map>

#include "StockStoreFixture.h"

namespace {

using QotSub::IQotSubDataMgr;
using QotSub::IQotSubDataMgrOld;
using Cur = IQotSubDataMgr;
using Old = IQotSubDataMgrOld;
using Store = IQVData_Qot_SecQot;

constexpr std::int64_t NV = QV_NoValue64;

// Basic facts of the securities a test names; every other id is unknown.
class FakeStockInfo : public QVInter_StockInfo {
public:
    bool GetBasicInfoByID(std::uint64_t id, Qdt_StockBasicInfo* out) override {
        const auto it = facts.find(id);
        if (it == facts.end()) return false;
        *out = {};
        out->nStockID = id;
        out->nSecurityType = it->second.first;
        out->nMarketType = it->second.second;
        return true;
    }
    bool GetBasicInfoByCode(const WCHAR*, QV_QuoteMktType, Qdt_StockBasicInfo*) override { return false; }
    bool Sub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return false; }
    bool UnSub(std::uint64_t, std::uint64_t, const std::uint64_t*, unsigned, unsigned) override { return false; }
    std::map<std::uint64_t, std::pair<std::int32_t, std::uint32_t>> facts;  // type, market
};

void Book(std::uint64_t id, std::vector<Qdt_Qot_SecQot_OrderBookItem> bids,
          std::vector<Qdt_Qot_SecQot_OrderBookItem> asks) {
    Qdt_Qot_SecQot_OrderBook book;
    book.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>(std::move(bids));
    book.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>(std::move(asks));
    Store::SetOrderBook(id, &book);
}

class QuoteReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Store::Init();
        IQVInter_StockInfo::SetImpl(&info);
    }
    void TearDown() override {
        IQVInter_StockInfo::SetImpl(nullptr);
        Store::UnInit();
    }
    static std::vector<Qdt_Qot_SecQot_OrderBookItem> Levels(int n) {
        std::vector<Qdt_Qot_SecQot_OrderBookItem> levels;
        for (int i = 0; i < n; ++i) levels.push_back({1000 + i * 10, 500 + i, std::uint32_t(i + 1), 300});
        return levels;
    }
    FakeStockInfo info;
};

TEST_F(QuoteReadersTest, PricesAndChangesPerGeneration) {
    struct Case {
        std::int64_t cur, last;
        std::int64_t change;
        double ratio;
        std::int64_t oldCur, oldChange;
    } cases[] = {
        {12345678901, 0, 12345678901, 0.0, 12345, 12345},  // last close 0: no ratio
        {-1, NV, 0, 0.0, 0, 0},                              // cut toward zero
        {-2500000, NV, 0, 0.0, -2, 0},
        {-1500000, NV, 0, 0.0, -1, 0},
        {2000000000, 1000000000, 1000000000, 100.0, 2000, 1000},
        {NV, 1000000000, 0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        Qdt_Qot_SecQot_Price price;
        price.nPriceNominal = c.cur;
        price.nPriceLastClose = c.last;
        Store::SetPrice(7, &price);
        SCOPED_TRACE(c.cur);
        EXPECT_EQ(Cur::GetCurPrice(7), c.cur == NV ? 0 : c.cur);
        EXPECT_EQ(Cur::GetChangePrice(7), c.change);
        EXPECT_DOUBLE_EQ(Cur::GetChangeRatio(7), c.ratio);
        EXPECT_EQ(Old::GetCurPrice(7), c.oldCur);
        EXPECT_EQ(Old::GetChangePrice(7), c.oldChange);
        EXPECT_DOUBLE_EQ(Old::GetChangeRatio(7), c.ratio);
    }
    EXPECT_EQ(Cur::GetCurPrice(8), 0) << "no record";
    EXPECT_EQ(Cur::GetStockStatus(8), -1);
    EXPECT_EQ(Old::GetPriceyear(8), 0);
}

// Every price both generations have reads its own field: as stored for the
// current screens, in thousandths cut toward zero for the legacy ones, 0
// while the record is absent.
TEST_F(QuoteReadersTest, EveryPriceReadsItsFieldInEachGenerationsUnits) {
    using Get = std::int64_t (*)(std::uint64_t);
    struct Case {
        const char* name;
        void (*set)(std::uint64_t id, std::int64_t value);
        Get cur, old;
    };
#define PRICE(Member, Block, field)                                  \
    Case {                                                           \
        #Member,                                                     \
            [](std::uint64_t id, std::int64_t v) {                   \
                Qdt_Qot_SecQot_##Block record;                       \
                record.field = v;                                    \
                Store::Set##Block(id, &record);                      \
            },                                                       \
            &Cur::Member, &Old::Member                               \
    }
    const Case cases[] = {
        PRICE(GetCurPrice, Price, nPriceNominal),
        PRICE(GetLastClosePrice, Price, nPriceLastClose),
        PRICE(GetOpenPrice, DealStatistics, nPriceOpen),
        PRICE(GetHighestPrice, DealStatistics, nPriceHighest),
        PRICE(GetLowestPrice, DealStatistics, nPriceLowest),
        PRICE(GetAvgPrice, DealStatistics, nPriceAverage),
        PRICE(GetBuyPrice, OrderBookSimple, nBidPrice),
        PRICE(GetSellPrice, OrderBookSimple, nAskPrice),
        PRICE(GetMoreEPSFY10, FinacialIndicator, nEpsLyr),
        PRICE(GetMoreEPSTTM, FinacialIndicator, nEpsTtm),
        PRICE(GetDividendVal, FinacialIndicator, nDividend),
        PRICE(GetRaiseLimitPrice, FinacialIndicator, nPriceLimitUp),
        PRICE(GetFallLimitPrice, FinacialIndicator, nPriceLimitDown),
        PRICE(GetHistoryHigh, HistoryHighLowPrice, nPriceHighestHistory),
        PRICE(GetHistoryLow, HistoryHighLowPrice, nPriceLowestHistory),
        PRICE(GetWeek52High, HistoryHighLowPrice, nPriceHighest52week),
        PRICE(GetWeek52Low, HistoryHighLowPrice, nPriceLowest52week),
        PRICE(GetWarrantPrice_Stock, StockTypeSpecific, stHKWarrantCBBC.nPriceUnderlying),
        PRICE(GetStrikePrice, StockTypeSpecific, stHKWarrantCBBC.nPriceStrike),
        PRICE(GetWarrantConPrice, StockTypeSpecific, stHKWarrantCBBC.nPriceEntitlement),
        PRICE(GetWarrantBrokePointPrice, StockTypeSpecific, stHKWarrantCBBC.nPriceBreakEvenPoint),
        PRICE(GetWarrantCallPrice, StockTypeSpecific, stHKWarrantCBBC.nPriceCall),
        PRICE(GetOptUSStrikePrice, StockTypeSpecific, stUSOption.nPriceStrike),
        PRICE(GetADRHKDPriceVal, DepositoryReceipt, stAdr.nPriceConversion),
        PRICE(GetCDRPriceVal, DepositoryReceipt, stCdr.nPriceConversion),
        PRICE(GetCasRefPrice, HKCASInfo, nPriceReference),
        PRICE(GetCasLowerPrice, HKCASInfo, nPriceLower),
        PRICE(GetCasUpperPrice, HKCASInfo, nPriceUpper),
        PRICE(GetVcmRefPrice, HKVCMInfo, nPriceReference),
        PRICE(GetVcmLowerPrice, HKVCMInfo, nPriceLower),
        PRICE(GetVcmUpperPrice, HKVCMInfo, nPriceUpper),
        PRICE(GetBeforePrice, USPreMarketAfterHoursDetail, stPreMarket.nPrice),
        PRICE(GetPreHighestPrice, USPreMarketAfterHoursDetail, stPreMarket.nPriceHighest),
        PRICE(GetPreLowestPrice, USPreMarketAfterHoursDetail, stPreMarket.nPriceLowest),
        PRICE(GetBeforePriceRaise, USPreMarketAfterHoursDetail, stPreMarket.nPriceChange),
        PRICE(GetAfterPrice, USPreMarketAfterHoursDetail, stAfterHours.nPrice),
        PRICE(GetAfterHighestPrice, USPreMarketAfterHoursDetail, stAfterHours.nPriceHighest),
        PRICE(GetAfterLowestPrice, USPreMarketAfterHoursDetail, stAfterHours.nPriceLowest),
        PRICE(GetAfterPriceRaise, USPreMarketAfterHoursDetail, stAfterHours.nPriceChange),
    };
#undef PRICE
    std::uint64_t id = 100;
    for (const Case& c : cases) {
        ++id;  // one security per case: only this field is present
        EXPECT_EQ(c.cur(id), 0) << c.name;
        EXPECT_EQ(c.old(id), 0) << c.name;
        const std::int64_t positive = 987654321987 + static_cast<std::int64_t>(id);
        c.set(id, positive);
        EXPECT_EQ(c.cur(id), positive) << c.name;
        EXPECT_EQ(c.old(id), 987654) << c.name;
        c.set(id, -2999999);
        EXPECT_EQ(c.cur(id), -2999999) << c.name;
        EXPECT_EQ(c.old(id), -2) << c.name;
    }
}

TEST_F(QuoteReadersTest, ConversionsOfEachGeneration) {
    Qdt_Qot_SecQot_DealStatistics deal;
    deal.nAmplitudePrice = 1234;
    deal.nRatioVolume = 1234;
    deal.nRatioTurnover = 5;
    Store::SetDealStatistics(1, &deal);
    deal.nAmplitudePrice = -2;
    Store::SetDealStatistics(2, &deal);
    const Qdt_Qot_SecQot_DealStatistics absent;
    Store::SetDealStatistics(3, &absent);  // all absent

    Qdt_Qot_SecQot_StockTypeSpecific spec;
    spec.stHKWarrantCBBC.nVolumeStreet = 7;
    spec.stHKWarrantCBBC.nLeverage = 2500;
    spec.stUSOption.nContractNominalAmount = -1;  // all ones
    spec.stUSOption.nMultiplier = 0xFFFFFFFFu;
    spec.stUSOption.nGamma = 3;
    spec.stIndex.nRaiseCount = -1;
    spec.stPlate.nFallCount = 4;
    Store::SetStockTypeSpecific(1, &spec);

    Qdt_Qot_SecQot_Price price;
    price.nExchangeTime = 5000;  // milliseconds without the update time
    Store::SetPrice(1, &price);
    Qdt_Qot_SecQot_FinacialIndicator fin;
    fin.nPeTtm = 15;
    fin.nDividendRatio = 3;
    Store::SetFinacialIndicator(1, &fin);
    Qdt_Qot_SecQot_Margin_Info margin;
    margin.nRatioMortgage = 50;
    Store::SetMargin_Info(1, &margin);

    struct Case {
        const char* name;
        double current, legacy;
    } cases[] = {
        {"amplitude", Cur::GetAmplitudeVal(1), Old::GetAmplitudeVal(1)},
        {"amplitude -2", Cur::GetAmplitudeVal(2), Old::GetAmplitudeVal(2)},
        {"amplitude absent", Cur::GetAmplitudeVal(3), Old::GetAmplitudeVal(3)},
        {"volume ratio", Cur::GetVolRate(1), Old::GetVolRate(1)},
        {"turnover rate", Cur::GetTurnoverRate(1), Old::GetTurnoverRate(1)},
        {"street volume", double(Cur::GetStreetVol(1)), double(Old::GetStreetVol(1))},
        {"gearing", Cur::GetWarrantGearingRatio(1), Old::GetWarrantGearingRatio(1)},
        {"dividend ratio", Cur::GetDividendRatioVal(1), Old::GetDividendRatioVal(1)},
        {"P/E", Cur::GetPEVal(1), Old::GetTTMPEVal(1)},
        {"mortgage", Cur::GetfMortgageRatio(1), Old::GetfMortgageRatio(1)},
    };
    const double want[][2] = {{1.234, 1234.0}, {-0.002, -2.0}, {0.0, 0.0}, {1234000.0, 1234.0},
                              {5000.0, 5.0},   {700.0, 7.0},   {2.5, 2.5}, {3000000.0, 300.0},
                              {15.0, 15.0},    {500.0, 0.5}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(cases[i].current, want[i][0]) << cases[i].name;
        EXPECT_DOUBLE_EQ(cases[i].legacy, want[i][1]) << cases[i].name;
    }
    EXPECT_EQ(Cur::GetContractNominalAmmount(1), 0u);
    EXPECT_EQ(Cur::GetMultiPlier(1), 0u);
    EXPECT_EQ(Cur::GetIndexRaise(1), 0);
    EXPECT_EQ(Cur::GetPlateFall(1), 4);
    EXPECT_EQ(Cur::GetCurPriceUpdateTime(1), 0) << "update time absent";
    EXPECT_EQ(Cur::GetADRDeviation(1), 0);
    EXPECT_EQ(Cur::GetPEVal(1), Cur::GetTTMPEVal(1));

    double out = -7.5;
    EXPECT_TRUE(Cur::GetOptDeltaValue(1, out)) << "record there, delta absent";
    EXPECT_EQ(out, -7.5);
    EXPECT_TRUE(Cur::GetOptGammaValue(1, out));
    EXPECT_EQ(out, 3000.0);
    EXPECT_TRUE(Old::GetOptGammaValue(1, out));
    EXPECT_EQ(out, 3.0);
    EXPECT_FALSE(Cur::GetOptGammaValue(9, out)) << "no record";
}

TEST_F(QuoteReadersTest, TradeVolumeOfLegacyBondsIsInHundreds) {
    Qdt_Qot_SecQot_DealStatistics deal;
    deal.nVolume = 12345;
    Store::SetDealStatistics(1, &deal);
    Store::SetDealStatistics(2, &deal);
    info.facts[1] = {7, 4};
    info.facts[2] = {7, 1};
    EXPECT_EQ(Old::GetTradeVol(1), 123);
    EXPECT_EQ(Old::GetTradeVol(2), 12345);
    EXPECT_EQ(Cur::GetTradeVol(1), 12345);
}

TEST_F(QuoteReadersTest, OrderBookLevels) {
    Book(1, Levels(12), Levels(12));
    Book(2, {}, {{1000, 5, 1, 0}, {900, 5, 1, 0}});
    Book(3, {}, {{1000, 5, 1, 0}, {1010, 5, 1, 0}});
    Book(4, {}, {{1000, 5, 1, 0}});

    Qdt_Qot_SecQot_OrderBookItem item{};
    EXPECT_EQ(Cur::GetGearSell(1, 15, item, 0), 12);
    EXPECT_EQ(item.nPrice, 1100) << "index past 10 reads level 10";
    EXPECT_EQ(Cur::GetGearSell(3, 3, item, 0), 2);
    EXPECT_EQ(item.nPrice, 1030) << "extrapolated";
    EXPECT_EQ(item.nVolume, 0);
    EXPECT_EQ(Cur::GetGearSell(2, 20, item, 0), 2);
    EXPECT_EQ(item.nPrice, 0) << "a negative extrapolation is 0";
    EXPECT_EQ(Cur::GetGearSell(4, 3, item, 0), 1);
    EXPECT_EQ(item.nPrice, 0);
    EXPECT_EQ(Cur::GetGearSell(4, -1, item, 0), -1);
    EXPECT_EQ(Cur::GetGearBuy(4, 0, item, 0), -1) << "empty side";

    Qdt_Qot_SecQot_OrderBookItem preset{5, 5, 5, 5};
    EXPECT_EQ(Old::GetGearSell(4, 3, preset, 0), 1);
    EXPECT_EQ(preset.nPrice, 5);
    EXPECT_EQ(preset.nVolume, 5);
    EXPECT_EQ(preset.nOrderCount, 5u);
    EXPECT_EQ(preset.nVolumeChange, 5);

    Qdt_Qot_SecQot_OrderBookItem ten[10];
    EXPECT_EQ(Cur::GetArryGearBuy(1, ten, 9), 12);
    EXPECT_EQ(ten[0].nPrice, 9) << "more than ten levels: defaults";
    EXPECT_EQ(Cur::GetArryGearSell(3, ten, 9), 2);
    EXPECT_EQ(ten[1].nPrice, 1010);
    EXPECT_EQ(ten[2].nPrice, 9);

    EXPECT_EQ(Cur::GetOrderPrice_Ask(1, QV_QuoteBidAskStall{}), 1000);
    EXPECT_EQ(Old::GetOrderPrice_Ask(1, QV_QuoteBidAskStall{}), 0) << "thousandths of 1000e-9";
    EXPECT_EQ(Cur::GetOrderOrderCount_Bid(1, QV_QuoteBidAskStall{}), 1);
    EXPECT_EQ(Cur::GetGearSellDoorVol(1, 0), 500);
    EXPECT_EQ(Old::GetGearSellDoorVol(1, 0), 0);

    info.facts[1] = {3, 3};  // mainland, but no stock-list entry: lot size 0 counts as 1
    EXPECT_EQ(Cur::GetOrderVolume_Ask(1, QV_QuoteBidAskStall{}), 500);
}

TEST_F(QuoteReadersTest, BrokerQueueAndAShareDetail) {
    EXPECT_EQ(Cur::GetBrokerCount_Bid(1, QV_QuoteBrokerRow{}), 0);
    EXPECT_EQ(Cur::GetBrokerIDs_Bid(1), nullptr);
    Qdt_Qot_SecQot_HKBrokerQueue queue;
    queue.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_HKBrokerQueueItem>>();
    queue.spBidList->push_back({0, std::make_shared<std::vector<std::int32_t>>(std::vector{1, 2, 3})});
    Store::SetHKBrokerQueue(1, &queue);
    EXPECT_EQ(Cur::GetBrokerCount_Bid(1, QV_QuoteBrokerRow{}), 3);
    EXPECT_EQ(Cur::GetBrokerCount_Ask(1, QV_QuoteBrokerRow{}), 0);
    ASSERT_NE(Cur::GetBrokerIDs_Bid(1), nullptr);

    Qdt_Qot_SecQot_CNOrderBookDetail detail;
    detail.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_CNOrderBookDetailItem>>(2);
    (*detail.spAskList)[0].nOrderCount = 4;
    (*detail.spAskList)[0].nOrderVolumes[3] = 99;
    Store::SetCNOrderBookDetail(1, &detail);
    Qdt_Qot_SecQot_CNOrderBookDetailItem item{};
    EXPECT_EQ(Cur::GetOrderDeatil_Ask(1, item), 4);
    EXPECT_EQ(item.nOrderVolumes[3], 99u);
    EXPECT_EQ(Cur::GetOrderCount_Ask(1), 4);
    EXPECT_EQ(Old::GetOrderCount_Ask(1), 2) << "the legacy count is the number of items";
    EXPECT_EQ(Cur::GetOrderCount_Bid(1), 0);
}

TEST_F(QuoteReadersTest, LevelTwoListsAndPresence) {
    Qdt_Qot_SecQot_USLV2OrderList list;
    list.nLv2Type = 4;
    list.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(1);
    (*list.spAskList)[0].nPrice = 42;
    for (std::uint64_t id : {20000001ull, 49999999ull, 50000000ull}) Store::SetUSLV2OrderList(id, 1, &list);
    Store::SetUSLV2OrderList(50000000, 2, &list);
    (*list.spAskList)[0].nPrice = 43;
    Store::SetUSLV2OrderList(50000000, 2, &list);

    for (std::uint64_t option : {20000001ull, 49999999ull}) {
        const auto asks = Cur::GetUSLV2Order_Ask(option, 5);
        ASSERT_NE(asks, nullptr);
        ASSERT_EQ(asks->size(), 1u) << option << ": kind 1 whatever is asked";
    }
    EXPECT_EQ(Cur::GetUSLV2Order_Ask(50000000, 2)->front().nPrice, 43);
    const auto none = Cur::GetUSLV2Order_Ask(50000000, 5);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty()) << "no list of that kind: an empty vector";
    const auto bids = Cur::GetUSLV2Order_Bid(50000000, 2);
    EXPECT_TRUE(!bids || bids->empty()) << "the list has no bid orders";
    EXPECT_EQ(Cur::GetUSLV2OrderListType(50000000, 2), 4);
    Qdt_Qot_SecQot_USLV2Order order{};
    EXPECT_TRUE(Cur::GetUSLV2OrderAskByIndex(50000000, 2, 0, order));
    EXPECT_EQ(order.nPrice, 43);
    EXPECT_FALSE(Cur::GetUSLV2OrderAskByIndex(50000000, 2, 1, order));
    EXPECT_FALSE(Cur::GetUSLV2OrderAskByIndex(20000001, 5, 0, order)) << "no kind rule here";

    vltest::WarnProbe probe;
    EXPECT_FALSE(Cur::IsQotSubExist(50000000, QV_SubscribeBit_US_LV2_Order));
    probe.Expect(1);
    EXPECT_TRUE(Cur::IsQotSubExist(50000000, QV_SubscribeBit_US_LV2_Order, 2));
    EXPECT_TRUE(Cur::IsQotSubExist(50000000, QV_SubscribeBit_USOpt_LV2_Order, 1));
    EXPECT_FALSE(Cur::IsQotSubExist(50000000, QV_SubscribeBit_Price, 1));
    EXPECT_FALSE(Old::IsQotSubExist(50000000, QV_SubscribeBit_KLine_TimeShare));
    probe.Expect(0);

    EXPECT_FALSE(Cur::IsQotSubExist(3, QV_SubscribeBit_Price));
    const Qdt_Qot_SecQot_Price empty;
    Store::SetPrice(3, &empty);
    EXPECT_TRUE(Cur::IsQotSubExist(3, QV_SubscribeBit_Price));
    EXPECT_TRUE(Old::IsPriceSubExist(3));
    EXPECT_FALSE(Old::IsPreMarketAfterHoursSubExist(3));
    EXPECT_FALSE(Cur::IsQotSubExist(3, QV_SubscribeBit_Tick)) << "no tickers";
}

TEST_F(QuoteReadersTest, LegacyTickersCarryThousandths) {
    Qdt_Qot_SecQot_Ticker tickers[2] = {};
    tickers[0].nSequence = 1;
    tickers[0].nTickValue4 = NV;
    tickers[0].nBlockValue1 = 2500000;
    tickers[1].nSequence = 2;
    tickers[1].nTickValue4 = 12345678901;
    tickers[1].nBlockValue1 = NV;
    Qdt_Qot_SecQot_PullTickerInfo pull{7, 0, 0};
    ASSERT_TRUE(Store::AddTickerList(1, &pull, tickers, 2));
    EXPECT_TRUE(Cur::IsQotSubExist(1, QV_SubscribeBit_Tick));

    Qdt_Qot_SecQot_Ticker* copy = nullptr;
    ASSERT_EQ(Old::GetTickerList(1, &copy), 2);
    EXPECT_EQ(copy[0].nTickValue4, 0);
    EXPECT_EQ(copy[0].nBlockValue1, 2);
    EXPECT_EQ(copy[1].nTickValue4, 12345);
    EXPECT_EQ(copy[1].nBlockValue1, 0);
    Old::DeleteTickerList(copy);
    ASSERT_EQ(Cur::GetTickerList(1, &copy), 2);
    EXPECT_EQ(copy[1].nTickValue4, 12345678901);
    Cur::DeleteTickerList(copy);
    EXPECT_EQ(Cur::GetNextPullKey(5, false), 0u) << "no pull information";
}

// Values that come from the stock list.
class QuoteStockListTest : public lbtest::StockStoreTest {
protected:
    void SetUp() override {
        lbtest::StockStoreTest::SetUp();
        Store::Init();
        IQVInter_StockInfo::SetImpl(&info);
        QotSub::SetMarketStatusReader([](std::uint32_t market) -> std::int32_t {
            return market == 11 ? 10 : market == 12 ? 11 : market == 13 ? 8 : 0;
        });
    }
    void TearDown() override {
        QotSub::SetMarketStatusReader(nullptr);
        IQVInter_StockInfo::SetImpl(nullptr);
        Store::UnInit();
        lbtest::StockStoreTest::TearDown();
    }
    FakeStockInfo info;
};

TEST_F(QuoteStockListTest, LotSizesNamesAndSessionStatus) {
    Start();
    auto mainland = lbtest::Item(1, "600001", 11);
    mainland.set_lot_size(100);
    mainland.set_sc_name("浦发银行股份");
    auto noName = lbtest::Item(2, "00002", 12);
    auto night = lbtest::Item(3, "AAPL", 13);
    ASSERT_EQ(0, CommitMatching({mainland, noName, night}));
    ASSERT_NE(IData_NewStockList::GetStock(1), nullptr);

    info.facts[1] = {3, 3};
    Book(1, {{1000, 12345, 2, 250}}, {});
    EXPECT_EQ(Cur::GetLotSize(1), 100);
    EXPECT_EQ(Cur::GetOrderVolume_Bid(1, QV_QuoteBidAskStall{}), 123);
    Qdt_Qot_SecQot_OrderBookItem item{};
    EXPECT_EQ(Cur::GetGearBuy(1, 0, item, 0), 1);
    EXPECT_EQ(item.nVolume, 123);
    EXPECT_EQ(item.nVolumeChange, 2);
    EXPECT_EQ(Old::GetGearBuy(1, 0, item, 0), 1);
    EXPECT_EQ(item.nVolumeChange, 250) << "the legacy form leaves the last quantity";
    info.facts[1] = {3, 1};
    EXPECT_EQ(Cur::GetOrderVolume_Bid(1, QV_QuoteBidAskStall{}), 12345) << "not mainland: shares";

    EXPECT_EQ(*Cur::GetWarrantIssuerNameZH(1), u"浦发银行股份");
    EXPECT_EQ(*Cur::GetWarrantIssuerNameZH(99), u"--");
    EXPECT_EQ(*Old::GetWarrantIssuerNameEN(2), u"--");
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_TRUE(Cur::GetWarrantIssuerNameZH(1, buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"浦发银");
    EXPECT_FALSE(Cur::GetWarrantIssuerNameHK(1, buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"浦发银") << "untouched";

    struct Case {
        std::uint64_t stock;
        std::int32_t recordStatus;
        std::int32_t status;
        std::int64_t price;
    } cases[] = {
        {2, 1, 0, 0},    // record 1 while the market is 11
        {2, 2, 2, 7},    // 2 while 11
        {1, 2, 2, 7},    // 2 while 10
        {3, 1, 1, 7},    // 1 while 8
        {3, 0, 0, 7},    // 0 matches every market
        {3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        Qdt_Qot_SecQot_USPreMarketAfterHours pa;
        pa.enStatus = c.recordStatus;
        pa.nPriceCurrent = 7;
        Store::SetUSPreMarketAfterHours(c.stock, &pa);
        EXPECT_EQ(Cur::GetUsPAStatus(c.stock), c.status) << c.stock << " " << c.recordStatus;
        EXPECT_EQ(Cur::GetBACurPrice(c.stock), c.price) << c.stock << " " << c.recordStatus;
    }
}

}  // namespace
