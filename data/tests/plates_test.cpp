// Plate summaries, plate sets, plate list rows and the copies of pushed
// quote values into those rows.
#include <Ledgerbank/CPushInfoWrap.h>
#include <Ledgerbank/IData_QTPlate.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>

#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

TEST(ChangedValuePair, FirstValueIsItsOwnPrevious) {
    tagChangedValue<std::int32_t> pair{};
    EXPECT_TRUE(StoreChangedValue(pair, 10));
    EXPECT_EQ(pair.nValue, 10);
    EXPECT_EQ(pair.nPrev, 10);
    EXPECT_TRUE(StoreChangedValue(pair, 12));
    EXPECT_EQ(pair.nValue, 12);
    EXPECT_EQ(pair.nPrev, 10);
    EXPECT_FALSE(StoreChangedValue(pair, 12));
    tagChangedValue<std::int64_t> wide{};
    EXPECT_TRUE(StoreChangedValue(wide, std::int64_t{1} << 32));
    EXPECT_EQ(wide.nPrev, std::int64_t{1} << 32) << "only a whole zero counts as zero";
}

TEST_F(StoresTest, PlateSummaryMergesByMask) {
    using P = IData_QTPlateInfo;
    ILedgerbank::Init(true);
    tagPlateSimleInfo* info = nullptr;
    ASSERT_TRUE(P::GetPlateInfo(5, &info));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nMask1, 0u);
    EXPECT_EQ(info->q.nPrice, 0u);

    tagPlateSimleInfo in{};
    in.nMask1 = 0x40;
    in.q.nOpen = 99;
    in.q.nPrice = 7;  // not selected by the mask
    std::int32_t changed = -1;
    P::UpdatePlateInfo(5, &in, &changed);
    EXPECT_EQ(changed, 0) << "bit 0x40 is copied, not compared";
    EXPECT_EQ(info->q.nOpen, 99u);
    EXPECT_EQ(info->q.nPrice, 0u);
    in.nMask1 = 0x1 | 0x40000;
    in.nMask2 = 0x8;
    in.q.nValue40000 = 3;
    P::UpdatePlateInfo(5, &in, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(info->q.nPrice, 7u);
    EXPECT_EQ(info->nMask1, 0x40041u);
    EXPECT_EQ(info->nMask2, 0x8u);
    P::UpdatePlateInfo(5, &in, &changed);
    EXPECT_EQ(changed, 0) << "same values";
    P::UpdatePlateInfo(5, nullptr, &changed);
}

TEST_F(StoresTest, PlateSetsAndTheSetsHoldingAMember) {
    using S = IData_QTPlateSetIDs;
    ILedgerbank::Init(true);
    const std::int64_t seven[] = {1, 2, 3}, three[] = {3, 4};
    S::UpdatePlateSet(0, seven, 3, 1);  // ignored
    S::UpdatePlateSet(7, seven, 3, 70);
    S::UpdatePlateSet(3, three, 2, 30);
    std::int64_t* ids = nullptr;
    std::int32_t count = -1;
    std::int64_t value = 0;
    EXPECT_FALSE(S::GetPlateSetIDsInfo(0, ids, count, value));
    EXPECT_EQ(count, -1);
    ASSERT_TRUE(S::GetPlateSetIDsInfo(7, ids, count, value));
    EXPECT_EQ(std::vector<std::int64_t>(ids, ids + count), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(value, 70);
    S::GetWithinPlateSetIDs(3, ids, count);
    EXPECT_EQ(std::vector<std::int64_t>(ids, ids + count), (std::vector<std::int64_t>{3, 7}));
    S::GetWithinPlateSetIDs(9, ids, count);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(count, 0);
}

std::vector<std::int64_t> ListIds(std::int64_t key) {
    std::int64_t* ids = nullptr;
    std::int32_t count = 0;
    if (!IData_QTPlateRSPData::GetPlateListIDs(key, ids, count)) return {-1};
    return std::vector<std::int64_t>(ids, ids + count);
}

TEST_F(StoresTest, PlateListMembership) {
    using R = IData_QTPlateRSPData;
    ILedgerbank::Init(true);
    EXPECT_EQ(ListIds(1), std::vector<std::int64_t>{-1});
    const std::int64_t first[] = {1, 2, 3}, links[] = {11, 12, 13}, second[] = {3, 4};
    R::InitPlateListStatic(1, first, links, 3, 0);
    EXPECT_EQ(ListIds(1), (std::vector<std::int64_t>{1, 2, 3}));
    tagPlateListItem** rows = nullptr;
    std::int32_t count = 0;
    ASSERT_TRUE(R::GetPlateListData(1, &rows, &count));
    ASSERT_NE(rows[0]->pLinked, nullptr);
    EXPECT_EQ(rows[0]->pLinked->nStockID, 11);
    tagPlateListItem* three = rows[2];

    R::InitPlateListStatic(1, second, nullptr, 2, 0);
    EXPECT_EQ(ListIds(1), (std::vector<std::int64_t>{1, 2, 3})) << "no force: unchanged";
    R::InitPlateListStatic(1, second, nullptr, 2, 1);
    EXPECT_EQ(ListIds(1), (std::vector<std::int64_t>{3, 4}));
    ASSERT_TRUE(R::GetPlateListData(1, &rows, &count));
    EXPECT_EQ(rows[0], three) << "a kept row keeps its record";
    R::ClearPlateListData(1);
    EXPECT_FALSE(R::GetPlateListData(1, nullptr, nullptr));
}

TEST_F(StoresTest, PlateListRowsMergeAndReportRecentChanges) {
    using R = IData_QTPlateRSPData;
    ILedgerbank::Init(true);
    vltest::FakeClock clock;  // after the stores are made: their start-up waits in real time
    const std::int64_t ids[] = {1, 2}, links[] = {21, 22};
    R::InitPlateListStatic(9, ids, links, 2, 0);

    tagPlateItem in{};
    in.nStockID = 1;
    in.nMask1 = 0x80 | 0x1 | 0x10;
    in.q.nLastClose = 10000;
    in.q.nPrice = 10500;
    in.q.nHighest = -3;
    tagPlateItem linked{};
    linked.nStockID = 21;
    linked.nMask2 = 0x4000;
    linked.nChanges[0] = 77;
    in.pLinked = &linked;
    tagPlateItem stranger{};
    stranger.nStockID = 5;
    tagPlateItem* batch[] = {&in, nullptr, &stranger};
    tagPlateListItem** changed = nullptr;
    std::int32_t changedCount = -1;

    R::UpdatePlateList(9, batch, 3, changed, changedCount, Copy_Stock_Data_All);
    ASSERT_EQ(changedCount, 1);
    const tagPlateListItem& row = *changed[0];
    EXPECT_EQ(row.nStockID, 1);
    EXPECT_EQ(row.change_price.nValue, 500);
    EXPECT_EQ(row.change_ratio.nValue, 5000);
    EXPECT_EQ(row.cur_price_hp.nValue, 10500000000);
    EXPECT_EQ(row.change_price_hp.nValue, 500000000);
    EXPECT_EQ(row.last_close_price_hp, 10000000000);
    EXPECT_EQ(row.deal_stat_2.nValue, -3000000);
    EXPECT_EQ(row.cur_price.nPrev, 10500) << "a first value is its own previous";
    EXPECT_EQ(row.pLinked->change_5days.nValue, 77);

    clock.Advance(200);
    R::UpdatePlateList(9, batch, 1, changed, changedCount, Copy_Stock_Data_Main);
    EXPECT_EQ(changedCount, 1) << "200 ms after a change: still reported";
    clock.Advance(101);
    R::UpdatePlateList(9, batch, 1, changed, changedCount, Copy_Stock_Data_Main);
    EXPECT_EQ(changedCount, 0) << "301 ms after the last real change";
    EXPECT_EQ(changed, nullptr);

    in.q.nPrice = 10400;
    R::UpdatePlateList(9, batch, 1, changed, changedCount, Copy_Stock_Data_Main);
    ASSERT_EQ(changedCount, 1);
    EXPECT_EQ(changed[0]->cur_price.nPrev, 10500);
    EXPECT_EQ(changed[0]->change_ratio.nValue, 4000);

    tagPlateItem ext{};
    ext.nStockID = 2;
    ext.nMask1 = 0x2000000 | 0x40000000;
    ext.nExt32[1] = 5;
    ext.nExt64[1] = 6;
    tagPlateItem* extBatch[] = {&ext};
    R::UpdatePlateList(9, extBatch, 1, changed, changedCount, Copy_Stock_Data_Ext);
    ASSERT_EQ(changedCount, 1);
    EXPECT_EQ(changed[0]->ext32[1].nValue, 5);
    EXPECT_EQ(changed[0]->ext64[1].nValue, 6);

    changedCount = -7;
    R::UpdatePlateList(404, batch, 1, changed, changedCount, Copy_Stock_Data_All);
    EXPECT_EQ(changedCount, -7) << "unknown list: outs untouched";
}

class PushCopyTest : public StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        IQVData_Qot_SecQot::Init();
        ILedgerbank::Init(true);
        const std::int64_t ids[] = {7};
        IData_QTPlateRSPData::InitPlateListStatic(1, ids, nullptr, 1, 0);
        tagPlateListItem** rows = nullptr;
        std::int32_t count = 0;
        IData_QTPlateRSPData::GetPlateListData(1, &rows, &count);
        row = rows[0];
    }
    void TearDown() override {
        IQVData_Qot_SecQot::UnInit();
        StoresTest::TearDown();
    }
    static void Price(std::int64_t cur, std::int64_t last) {
        Qdt_Qot_SecQot_Price price;
        price.nPriceNominal = cur;
        price.nPriceLastClose = last;
        IQVData_Qot_SecQot::SetPrice(7, &price);
    }
    static void Copy(CPushInfoWrap& wrap) { IData_QTPlateRSPData::UpdateStockInfo(1, 7, wrap); }
    tagPlateListItem* row = nullptr;
};

TEST_F(PushCopyTest, PriceCopiesTrackTheirPreviousValues) {
    CPushInfoWrap wrap;
    wrap.SetStockID(7);
    wrap.SetPushType(QV_SubscribeBit_Price);
    Price(12500000000, 10000000000);
    Copy(wrap);
    EXPECT_TRUE(wrap.HasPushData());
    EXPECT_EQ(*wrap.GetBufItem(), row);
    EXPECT_EQ(row->cur_price.nValue, 12500);
    EXPECT_EQ(row->cur_price.nPrev, 12500);
    EXPECT_EQ(row->last_close_price, 10000);
    EXPECT_EQ(row->change_ratio.nValue, 25000);
    EXPECT_EQ(row->cur_price_hp.nValue, 12500000000);
    Price(13000000000, 10000000000);
    Copy(wrap);
    EXPECT_EQ(row->cur_price.nValue, 13000);
    EXPECT_EQ(row->cur_price.nPrev, 12500);
    Copy(wrap);
    EXPECT_EQ(row->cur_price.nPrev, 12500) << "same price: no change";
}

TEST_F(PushCopyTest, HistoryChangesUseThePriceOfTheSameCopy) {
    Qdt_Qot_SecQot_HistoryClosePrice history;
    history.nPriceClose5day = 10000000000;
    history.nPriceCloseYear = 0;
    IQVData_Qot_SecQot::SetHistoryClosePrice(7, &history);
    Price(11000000000, QV_NoValue64);
    CPushInfoWrap wrap;
    wrap.SetStockID(7);
    const QV_PushQot_Type_HighAccuracy types[] = {QV_SubscribeBit_HistoryClosePrice, QV_SubscribeBit_Price,
                                                  QV_SubscribeBit_Price};
    wrap.SetPushType(types, 3);
    Copy(wrap);
    EXPECT_EQ(row->change_5days.nValue, 10000) << "(11000 - 10000) / 10000 * 100000";
    EXPECT_EQ(row->change_year.nValue, 0) << "a past close of 0";
    EXPECT_EQ(row->change_10days.nValue, 0) << "absent";
}

TEST_F(PushCopyTest, TypesWithoutCopierOrDataLeaveTheRow) {
    CPushInfoWrap wrap;
    wrap.SetStockID(7);
    wrap.SetPushType(QV_SubscribeBit_StaticFinancialIndicator);  // no copier
    Copy(wrap);
    EXPECT_FALSE(wrap.HasPushData());
    wrap.SetPushType(QV_SubscribeBit_Price);  // no price record yet
    Copy(wrap);
    EXPECT_FALSE(wrap.HasPushData());
    EXPECT_EQ(row->cur_price.nValue, 0);

    Qdt_Qot_SecQot_Ticker tick{};
    tick.nSequence = 1;
    Qdt_Qot_SecQot_PullTickerInfo pull{};
    ASSERT_TRUE(IQVData_Qot_SecQot::AddTickerList(7, &pull, &tick, 1));
    wrap.SetPushType(QV_SubscribeBit_Tick);
    Copy(wrap);
    EXPECT_TRUE(wrap.HasPushData()) << "ticks copy nothing but count";

    wrap.SetPushType(nullptr, 5);
    Copy(wrap);
    EXPECT_TRUE(wrap.HasPushData()) << "a null array keeps the set";
    const QV_PushQot_Type_HighAccuracy none[] = {QV_SubscribeBit_Price};
    wrap.SetPushType(none, 0);
    Copy(wrap);
    EXPECT_FALSE(wrap.HasPushData()) << "count 0 empties the set";

    vltest::WarnProbe probe;
    wrap.CopyAllInfoToPLItem(nullptr);
    probe.Expect(1);
}

}  // namespace
