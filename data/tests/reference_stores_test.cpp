#include <Ledgerbank/IData_OwnerPlate.h>
#include <Ledgerbank/IData_WikiInfo.h>
#include <Ledgerbank/IData_SecCapTrack.h>
#include <Ledgerbank/IData_StockRemind.h>
#include <Ledgerbank/IData_StockSnapshot.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using ReferenceStoresTest = lbtest::StoresTest;

bool Present(const char* facade) {
    return lbtest::FindRow(LedgerbankRowsForTesting(), facade)->present;
}

TEST_F(ReferenceStoresTest, OwnerPlatesKeepTwoListsAndHandOutViews) {
    std::uint64_t primary[] = {801, 802, 803};
    std::uint64_t secondary[] = {900};
    IData_OwnerPlate::UpdateOwnerPlate(5, primary, 3, true);  // made on use
    IData_OwnerPlate::UpdateOwnerPlate(5, secondary, 1, false);
    std::uint64_t* view = nullptr;
    std::int32_t count = 0;
    IData_OwnerPlate::GetOwnerPlate(5, view, count, true);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(view[2], 803u);
    IData_OwnerPlate::GetOwnerPlate(5, view, count, false);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(view[0], 900u);

    IData_OwnerPlate::UpdateOwnerPlate(5, nullptr, 2, true);  // null changes nothing
    IData_OwnerPlate::GetOwnerPlate(5, view, count, true);
    EXPECT_EQ(count, 3);
    IData_OwnerPlate::UpdateOwnerPlate(5, primary, 0, true);  // count 0 empties
    view = primary;
    IData_OwnerPlate::GetOwnerPlate(5, view, count, true);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(count, 0);
    IData_OwnerPlate::GetOwnerPlate(6, view, count, false);
    EXPECT_EQ(view, nullptr);
    IData_OwnerPlate::Clear();
    IData_OwnerPlate::GetOwnerPlate(5, view, count, false);
    EXPECT_EQ(count, 0);
}

TEST_F(ReferenceStoresTest, PlateSummaryUsShortAndWikiKeepOneAnswerPerKey) {
    tagStockPlateSummary summary{{1, 2, 3}};
    IData_PlateSummary::UpdatePlateSummary(7, summary);  // absent: nothing
    IData_PlateSummary::Clear();                         // does not make it either
    EXPECT_FALSE(Present("IData_PlateSummary"));
    ILedgerbank::Init(false);
    IData_PlateSummary::UpdatePlateSummary(7, summary);
    summary = {{9, 9, 9}};
    IData_PlateSummary::UpdatePlateSummary(7, summary);
    tagStockPlateSummary out{{-1, -1, -1}};
    EXPECT_FALSE(IData_PlateSummary::GetPlateSummary(8, out));
    EXPECT_EQ(out.values[0], -1);
    ASSERT_TRUE(IData_PlateSummary::GetPlateSummary(7, out));
    EXPECT_EQ(out.values[2], 9);

    ILedgerbank::Init(true);
    tagUSShortInfoItem items[2]{};
    items[1].values[6] = 77;
    tagUSShortInfoItem* view = nullptr;
    std::int32_t count = -1;
    IData_USShortInfo::SetUSShortInfoData(3, nullptr, 5);  // a new, empty entry
    EXPECT_EQ(IData_USShortInfo::GetUSShortInfoData(3, view, count), 0);
    EXPECT_EQ(count, -1);
    IData_USShortInfo::SetUSShortInfoData(3, items, 2);
    IData_USShortInfo::SetUSShortInfoData(3, items, 0);  // keeps the list
    IData_USShortInfo::SetUSShortInfoData(0, items, 2);  // stock 0 ignored
    ASSERT_EQ(IData_USShortInfo::GetUSShortInfoData(3, view, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(view[1].values[6], 77);
    EXPECT_EQ(IData_USShortInfo::GetUSShortInfoData(0, view, count), 0);

    StockWikiInfo wiki{};
    std::memcpy(wiki.szText1, u"entry", 10);
    auto read = std::make_unique<StockWikiInfo>();
    EXPECT_FALSE(IData_WikiInfo::GetStockWikiInfo(4, *read));
    IData_WikiInfo::UpdateStockWikiInfo(4, wiki);
    ASSERT_TRUE(IData_WikiInfo::GetStockWikiInfo(4, *read));
    EXPECT_EQ(std::u16string(read->szText1), u"entry");

    ILedgerbank::ClearAllData();
    EXPECT_FALSE(IData_PlateSummary::GetPlateSummary(7, out));
    EXPECT_EQ(IData_USShortInfo::GetUSShortInfoData(3, view, count), 0);
    EXPECT_FALSE(IData_WikiInfo::GetStockWikiInfo(4, *read));
}

// The three vector stores share one rule; each row drives one of them.
struct VectorStore {
    const char* name;
    void (*set)(std::int64_t stock, bool withData, int count);
    int (*get)(std::int64_t stock, int* count, std::int64_t* first);
};

const VectorStore kVectorStores[] = {
    {"IData_HKBrokerHold",
     [](std::int64_t stock, bool withData, int count) {
         std::vector<tagHoldItem> items(3);
         items[0].values[0] = 100 + count;
         IData_HKBrokerHold::SetDataHKBrokerHoldData(stock, withData ? items.data() : nullptr,
                                                     count);
     },
     [](std::int64_t stock, int* count, std::int64_t* first) {
         tagHoldItem* items = nullptr;
         const int ok = IData_HKBrokerHold::GetDataHKBrokerHoldData(stock, items, *count);
         if (ok) *first = items[0].values[0];
         return ok;
     }},
    {"IData_HKShortInfo",
     [](std::int64_t stock, bool withData, int count) {
         std::vector<tagHKShortInfoItem> items(3);
         items[0].values[0] = 100 + count;
         IData_HKShortInfo::SetHKShortInfoData(stock, withData ? items.data() : nullptr, count);
     },
     [](std::int64_t stock, int* count, std::int64_t* first) {
         tagHKShortInfoItem* items = nullptr;
         const int ok = IData_HKShortInfo::GetHKShortInfoData(stock, items, *count);
         if (ok) *first = items[0].values[0];
         return ok;
     }},
    {"IData_HSGHoldRatio",
     [](std::int64_t stock, bool withData, int count) {
         std::vector<tagHSGHoldRatioItem> items(3);
         items[0].values[0] = 100 + count;
         IData_HSGHoldRatio::SetHSGHoldRatioData(stock, withData ? items.data() : nullptr, count,
                                                 20240105, count);
     },
     [](std::int64_t stock, int* count, std::int64_t* first) {
         tagHSGHoldRatioItem* items = nullptr;
         std::uint64_t time = 0;
         std::int64_t value = 0;
         const int ok = IData_HSGHoldRatio::GetHSGHoldRatioData(stock, items, *count, time, value);
         if (ok) {
             *first = items[0].values[0];
             EXPECT_EQ(time, 20240105u);
         }
         return ok;
     }},
};

TEST_F(ReferenceStoresTest, SnapshotListsKeepEarlierDataAndIgnoreStockZero) {
    for (const VectorStore& store : kVectorStores) {
        SCOPED_TRACE(store.name);
        int count = -1;
        std::int64_t first = -1;
        store.set(9, true, 2);  // absent: nothing
        EXPECT_EQ(store.get(9, &count, &first), 0);
        EXPECT_FALSE(Present(store.name));

        ILedgerbank::Init(true);
        store.set(9, false, 2);  // an entry with no record
        EXPECT_EQ(store.get(9, &count, &first), 0);
        EXPECT_EQ(count, -1);
        store.set(9, true, 2);
        store.set(9, true, 0);   // count 0 keeps the earlier records
        store.set(9, false, 3);  // so does a null pointer
        store.set(0, true, 3);   // stock 0 is never stored
        ASSERT_EQ(store.get(9, &count, &first), 1);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(first, 102);
        EXPECT_EQ(store.get(0, &count, &first), 0);
        ILedgerbank::UnInit();
    }
}

TEST_F(ReferenceStoresTest, HoldRatioShowListGrowsAndStockFlowCopiesOut) {
    ILedgerbank::Init(true);
    std::int64_t first[] = {1, 2}, second[] = {3};
    IData_HSGHoldRatio::SetStockList(first, 2);
    IData_HSGHoldRatio::SetStockList(second, 1);
    EXPECT_TRUE(IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(1));
    EXPECT_TRUE(IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(3));
    EXPECT_FALSE(IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(4));

    StockFlow flow;
    flow.groups[3].value3 = 33;
    flow.trailing = 7;
    IData_HSGStockFlow::SetHSGStockFlow(8, &flow);
    IData_HSGStockFlow::SetHSGStockFlow(0, &flow);
    StockFlow out;
    out.trailing = -1;
    EXPECT_EQ(IData_HSGStockFlow::GetHSGStockFlow(9, &out), 0);
    EXPECT_EQ(out.trailing, -1);  // untouched
    EXPECT_EQ(IData_HSGStockFlow::GetHSGStockFlow(8, &out), 0);
    EXPECT_EQ(out.trailing, 7);
    EXPECT_EQ(out.groups[3].value3, 33);
    EXPECT_EQ(IData_HSGStockFlow::GetHSGStockFlow(8, nullptr), 0);

    // A clearing of all data keeps both Stock Connect stores.
    ILedgerbank::ClearAllData();
    EXPECT_TRUE(IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(3));
    out.trailing = 0;
    IData_HSGStockFlow::GetHSGStockFlow(8, &out);
    EXPECT_EQ(out.trailing, 7);
    IData_HSGHoldRatio::Clear();
    EXPECT_FALSE(IData_HSGHoldRatio::IsStockCanShowHSGHoldRatio(3));
}

TEST_F(ReferenceStoresTest, CapitalTrackingViewsAndCopies) {
    SecCapRecord record;
    record.record_value_1 = -5;
    record.record_value_2 = 6;
    IData_SecCapTrack::SetDataSecCapRecordData(1, record);  // absent: nothing
    IData_SecCapTrack::Clear();                             // makes it
    EXPECT_TRUE(Present("IData_SecCapTrack"));

    SecCapBrokerRecord* list = reinterpret_cast<SecCapBrokerRecord*>(&record);
    std::int32_t count = -1;
    std::uint64_t value2 = 0;
    std::int64_t value1 = 0;
    EXPECT_EQ(IData_SecCapTrack::GetDataSecCapRecordBuy(1, list, count, value2, value1), 0);
    EXPECT_EQ(count, -1);

    IData_SecCapTrack::SetDataSecCapRecordData(1, record);  // empty lists
    ASSERT_EQ(IData_SecCapTrack::GetDataSecCapRecordBuy(1, list, count, value2, value1), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(value1, -5);
    EXPECT_EQ(value2, 6u);

    SecCapRecord second;
    second.sell_list.resize(2);
    second.sell_list[1].broker = 42;
    second.record_value_1 = 10;
    IData_SecCapTrack::SetDataSecCapRecordData(1, second);  // replaces all of it
    IData_SecCapTrack::SetDataSecCapRecordData(0, second);
    ASSERT_EQ(IData_SecCapTrack::GetDataSecCapRecordSell(1, list, count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[1].broker, 42);
    IData_SecCapTrack::GetDataSecCapRecordBuy(1, list, count, value2, value1);
    EXPECT_EQ(value1, 10);
    EXPECT_EQ(value2, 0u);
    EXPECT_EQ(IData_SecCapTrack::GetDataSecCapRecordSell(0, list, count), 0);

    std::shared_ptr<SecCapRecord> copy;
    IData_SecCapTrack::GetSecCapRecordData(1, copy);
    ASSERT_TRUE(copy);
    copy->sell_list.clear();
    IData_SecCapTrack::GetDataSecCapRecordSell(1, list, count);
    EXPECT_EQ(count, 2);  // the copy is the caller's own
    std::shared_ptr<SecCapRecord> none;
    IData_SecCapTrack::GetSecCapRecordData(2, none);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->buy_list.empty() && none->sell_list.empty());

    ILedgerbank::ClearAllData();  // not among the stores it empties
    EXPECT_EQ(IData_SecCapTrack::GetDataSecCapRecordSell(1, list, count), 1);
}

TEST_F(ReferenceStoresTest, ReminderQueryResultsAreDeepCopiesKeptUntilDeleted) {
    ILedgerbank::Init(true);
    tagStockRemindRule rules[2] = {{1, 1000}, {2, -5}};
    tagStockRemindStockItem stocks[1] = {{77, 3, rules, 2}};
    tagStockRemindExtraItem extras[1] = {{88, {1, 2, 3, 4, 5}}};
    auto result = std::make_unique<tagStockRemindGetResult>();
    std::memset(result.get(), 0, sizeof *result);
    result->result_code = 9;
    for (auto& c : result->result_text) c = u'x';  // unterminated: cut to 1023
    result->stock_entries = stocks;
    result->stock_entry_count = 1;
    result->extra_entries = extras;
    result->extra_entry_count = 1;

    IData_StockRemind_Get::SetStockRemindGetResultData(5, result.get());
    rules[0].value = 0;  // the caller's arrays may change afterwards
    tagStockRemindGetResult* stored = nullptr;
    ASSERT_EQ(IData_StockRemind_Get::GetStockRemindGetResultData(5, stored), 1);
    EXPECT_EQ(stored->result_code, 9u);
    EXPECT_EQ(std::char_traits<char16_t>::length(stored->result_text), 1023u);
    ASSERT_EQ(stored->stock_entry_count, 1);
    EXPECT_NE(stored->stock_entries[0].rules, rules);
    EXPECT_EQ(stored->stock_entries[0].rules[0].value, 1000);
    EXPECT_EQ(stored->stock_entries[0].rules[1].value, -5);
    EXPECT_EQ(stored->extra_entries[0].values[4], 5);

    result->result_code = 10;
    result->stock_entries = nullptr;
    result->stock_entry_count = 4;  // null array: stored as none
    IData_StockRemind_Get::SetStockRemindGetResultData(5, result.get());  // the first stays
    IData_StockRemind_Get::GetStockRemindGetResultData(5, stored);
    EXPECT_EQ(stored->result_code, 9u);
    EXPECT_EQ(IData_StockRemind_Get::DeleteStockRemindGetResultData(5), 1);
    EXPECT_EQ(IData_StockRemind_Get::DeleteStockRemindGetResultData(5), 1);
    tagStockRemindGetResult* untouched = result.get();
    EXPECT_EQ(IData_StockRemind_Get::GetStockRemindGetResultData(5, untouched), 0);
    EXPECT_EQ(untouched, result.get());
    IData_StockRemind_Get::SetStockRemindGetResultData(5, result.get());
    IData_StockRemind_Get::GetStockRemindGetResultData(5, stored);
    EXPECT_EQ(stored->result_code, 10u);
    EXPECT_EQ(stored->stock_entries, nullptr);
    EXPECT_EQ(stored->stock_entry_count, 0);

    ILedgerbank::ClearAllData();
    EXPECT_EQ(IData_StockRemind_Get::GetStockRemindGetResultData(5, stored), 0);
    ILedgerbank::UnInit();
    EXPECT_EQ(IData_StockRemind_Get::DeleteStockRemindGetResultData(5), 0);  // no store
}

TEST_F(ReferenceStoresTest, ReminderSetResultsSurviveAnEmptyUpdateUntilClear) {
    tagStockRemindSetResult items[2] = {{{1, 2}}, {{3, 4}}};
    tagStockRemindSetResult* view = nullptr;
    std::int32_t count = -1;
    IData_StockRemind_Set::SetStockRemindSetResultData(items, 2);  // absent: nothing
    IData_StockRemind_Set::Clear();
    EXPECT_EQ(IData_StockRemind_Set::GetStockRemindSetResultData(view, count), 0);
    IData_StockRemind_Set::SetStockRemindSetResultData(items, 2);
    IData_StockRemind_Set::SetStockRemindSetResultData(items, 0);
    IData_StockRemind_Set::SetStockRemindSetResultData(nullptr, 1);
    ASSERT_EQ(IData_StockRemind_Set::GetStockRemindSetResultData(view, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(view[1].values[1], 4u);
    IData_StockRemind_Set::Clear();
    EXPECT_EQ(IData_StockRemind_Set::GetStockRemindSetResultData(view, count), 0);
}

}  // namespace
