#include <Ledgerbank/IData_QuoteCards.h>

#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

TEST_F(StoresTest, InterpretationCardIsMadeOnUseAndClearedWithTheAccount) {
    float score = -1;
    std::shared_ptr<std::list<IndexDetailData>> list;
    IData_IndexUnscramble::GetInterpretPolarityData(score, list);  // makes the store
    EXPECT_EQ(score, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());

    IData_IndexUnscramble::SetInterpretPolarityData(1.5f, {{3, 1}, {4, -1}});
    BacktestPolarityData backtest{};
    backtest.uOccursUp = 6;
    backtest.fExtraRatio = 0.25f;
    IData_IndexUnscramble::SetBacktestPolarityData(backtest);
    IData_IndexUnscramble::GetInterpretPolarityData(score, list);
    EXPECT_EQ(score, 1.5f);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->back().polarity, -1);
    BacktestPolarityData out{};
    IData_IndexUnscramble::GetBacktestPolarityData(out);
    EXPECT_EQ(out.uOccursUp, 6u);
    EXPECT_EQ(out.fExtraRatio, 0.25f);

    ILedgerbank::ClearAllData();
    IData_IndexUnscramble::GetInterpretPolarityData(score, list);
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(list->empty());
    IData_IndexUnscramble::GetBacktestPolarityData(out);
    EXPECT_EQ(out.uOccursUp, 0u);
}

TEST_F(StoresTest, ConnectQuotaSidesAreKeptApartAndSurviveClear) {
    tagStockConnectLimitInfo info{{1, 2, 3, 4, 5}};
    IData_ConnectLimit::SetHGTConnectLimit_SH(info);  // no store: nothing
    ILedgerbank::Init(false);                         // made in every process
    using Set = void (*)(const tagStockConnectLimitInfo&);
    using Get = void (*)(tagStockConnectLimitInfo&);
    const std::pair<Set, Get> sides[] = {
        {IData_ConnectLimit::SetHGTConnectLimit_HK, IData_ConnectLimit::GetHGTConnectLimit_HK},
        {IData_ConnectLimit::SetHGTConnectLimit_SH, IData_ConnectLimit::GetHGTConnectLimit_SH},
        {IData_ConnectLimit::SetSGTConnectLimit_HK, IData_ConnectLimit::GetSGTConnectLimit_HK},
        {IData_ConnectLimit::SetSGTConnectLimit_SZ, IData_ConnectLimit::GetSGTConnectLimit_SZ},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        tagStockConnectLimitInfo side{{0, 0, 0, static_cast<std::int64_t>(100 + i), 7}};
        sides[i].first(side);
    }
    IData_ConnectLimit::Clear();
    ILedgerbank::ClearAllData();
    for (std::size_t i = 0; i < 4; ++i) {
        tagStockConnectLimitInfo out{};
        sides[i].second(out);
        EXPECT_EQ(out.values[3], static_cast<std::int64_t>(100 + i)) << i;
        EXPECT_EQ(out.values[4], 7);
    }
}

tagETF_ConsItem Cons(std::int64_t id, const std::u16string& name = u"n") {
    tagETF_ConsItem item{};
    item.id = id;
    std::copy_n(name.data(), std::min<std::size_t>(name.size(), 128), item.name);
    return item;
}

TEST_F(StoresTest, EtfConstituentsAppendOrReplace) {
    ILedgerbank::Init(true);
    tagETF_Cons batch;
    batch.flag = 1;
    batch.list = {Cons(1), Cons(2)};
    IData_ETF_Cons::SetETFConsData(50, 1, &batch);
    batch.flag = 2;
    batch.list = {Cons(3, std::u16string(128, u'w'))};  // no room for a terminator
    IData_ETF_Cons::SetETFConsData(50, 1, &batch);

    tagETF_Cons out;
    out.list = {Cons(0)};
    tagETF_Cons* outPtr = &out;
    ASSERT_EQ(IData_ETF_Cons::GetETFConsData(50, outPtr), 1);
    EXPECT_EQ(out.flag, 2);
    ASSERT_EQ(out.list.size(), 4u) << "appended after what the record held";
    EXPECT_EQ(out.list[0].id, 0);
    EXPECT_EQ(out.list[3].id, 3);
    EXPECT_EQ(std::u16string(out.list[3].name), std::u16string(127, u'w'));

    batch.flag = 3;
    IData_ETF_Cons::SetETFConsData(50, 0, &batch);
    tagETF_Cons replaced;
    tagETF_Cons* replacedPtr = &replaced;
    ASSERT_EQ(IData_ETF_Cons::GetETFConsData(50, replacedPtr), 1);
    EXPECT_EQ(replaced.flag, 3);
    EXPECT_EQ(replaced.list.size(), 1u);

    EXPECT_EQ(IData_ETF_Cons::GetETFConsData(0, replacedPtr), 0);
    EXPECT_EQ(IData_ETF_Cons::GetETFConsData(51, replacedPtr), 0);
    tagETF_Cons* none = nullptr;
    EXPECT_EQ(IData_ETF_Cons::GetETFConsData(50, none), 0);
    ILedgerbank::ClearAllData();
    EXPECT_EQ(IData_ETF_Cons::GetETFConsData(50, replacedPtr), 0);
}

}  // namespace
