#include <Ledgerbank/IData_HSGT_Hot.h>

#include <memory>

#include "LedgerbankTestSupport.h"

namespace {

using namespace ns_HSGTHotStruct;
using HSGTHotTest = lbtest::StoresTest;

constexpr unsigned kHGTH = 1000159, kGGTH = 9700902, kSGTS = 10000922, kGGTG = 10001922;

TEST_F(HSGTHotTest, EachChannelKeepsItsOwnRecordsAndGetsHandOutCopies) {
    IData_HSGT_Hot::Clear();  // makes the four stores
    HSGFlowInData flow;
    flow.value2 = 123;
    flow.points.resize(2);
    flow.points[1].values[2] = 9;
    IData_HSGT_Hot::SetHSGFlowInData(kSGTS, &flow);
    IData_HSGT_Hot::SetHSGFlowInData(kSGTS, nullptr);  // ignored

    std::shared_ptr<HSGFlowInData> a, b;
    IData_HSGT_Hot::GetHSGFlowInData(kSGTS, a);
    IData_HSGT_Hot::GetHSGFlowInData(kSGTS, b);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->points[1].values[2], 9);
    a->points.clear();
    IData_HSGT_Hot::GetHSGFlowInData(kSGTS, b);
    EXPECT_EQ(b->points.size(), 2u);

    // Another channel never set: a new, empty record.
    IData_HSGT_Hot::GetHSGFlowInData(kGGTG, b);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->value2, 0);
    EXPECT_TRUE(b->points.empty());

    // An unknown channel leaves the caller's pointer as it was.
    auto kept = std::make_shared<HSGFlowInData>();
    auto before = kept;
    IData_HSGT_Hot::SetHSGFlowInData(42, &flow);
    IData_HSGT_Hot::GetHSGFlowInData(42, kept);
    EXPECT_EQ(kept, before);

    TradeTop10Data top;
    top.stocks.resize(1);
    top.stocks[0].name = u"stock";
    IData_HSGT_Hot::SetTradeTop10Data(kHGTH, &top);
    std::shared_ptr<TradeTop10Data> readTop;
    IData_HSGT_Hot::GetTradeTop10Data(kHGTH, readTop);
    EXPECT_EQ(readTop->stocks[0].name, u"stock");
    IData_HSGT_Hot::GetTradeTop10Data(kGGTH, readTop);
    EXPECT_TRUE(readTop->stocks.empty());
}

TEST_F(HSGTHotTest, DetailsAreKeyedByMarketCode) {
    IData_HSGT_Hot::Clear();
    struct Case {
        unsigned market;
        bool reachable;
    } cases[] = {{30, true}, {31, true}, {1, true}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        HSGFlowInDetailData detail;
        detail.text = u"m" + std::u16string(1, char16_t(u'0' + c.market % 10));
        detail.value3 = c.market;
        IData_HSGT_Hot::SetHSGFlowInDetailData(c.market, &detail);
        auto out = std::make_shared<HSGFlowInDetailData>();
        const auto before = out;
        IData_HSGT_Hot::GetHSGFlowInDetailData(c.market, out);
        if (c.reachable) {
            ASSERT_NE(out, before) << c.market;
            EXPECT_EQ(out->value3, c.market) << c.market;
        } else {
            EXPECT_EQ(out, before) << c.market;
        }
    }
    // Market code 30 is the channel HGT SH: the same store as its id.
    HSGFlowInDetailDateData dates;
    dates.dates = {20240105, 20240108};
    IData_HSGT_Hot::SetHSGFlowInDetailDateData(30, &dates);
    std::shared_ptr<HSGFlowInDetailDateData> read;
    IData_HSGT_Hot::GetHSGFlowInDetailDateData(30, read);
    EXPECT_EQ(read->dates, dates.dates);
    std::shared_ptr<HSGFlowInDetailData> byChannel;
    IData_HSGT_Hot::GetHSGFlowInDetailData(1, byChannel);
    EXPECT_EQ(byChannel->value3, 1);
}

TEST_F(HSGTHotTest, QuotaBlocksInChannelOrderAndDataOutlivesClearing) {
    StockConnectLimitData limits;
    for (int i = 0; i < 4; ++i) limits.blocks[i].values[0] = 10 * (i + 1);
    IData_HSGT_Hot::SetStockConnectLimitData(&limits);  // no stores: nothing kept
    std::shared_ptr<StockConnectLimitData> out;
    IData_HSGT_Hot::GetStockConnectLimitData(out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->blocks[0].values[0], 0);

    ILedgerbank::Init(false);  // group A makes the four stores
    IData_HSGT_Hot::SetStockConnectLimitData(&limits);
    CumulativeHSGFlowInData cumulative;
    cumulative.values[4] = 5;
    IData_HSGT_Hot::SetCumulativeHSGFlowInData(kGGTH, &cumulative);
    ILedgerbank::ClearAllData();
    IData_HSGT_Hot::Clear();
    IData_HSGT_Hot::GetStockConnectLimitData(out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out->blocks[i].values[0], 10 * (i + 1)) << i;
    std::shared_ptr<CumulativeHSGFlowInData> readCumulative;
    IData_HSGT_Hot::GetCumulativeHSGFlowInData(kGGTH, readCumulative);
    EXPECT_EQ(readCumulative->values[4], 5);

    ILedgerbank::UnInit();
    IData_HSGT_Hot::Clear();
    IData_HSGT_Hot::GetCumulativeHSGFlowInData(kGGTH, readCumulative);
    EXPECT_EQ(readCumulative->values[4], 0);
}

}  // namespace
