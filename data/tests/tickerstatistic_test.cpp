#include <Ledgerbank/IData_TickerStatistic.h>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using T = IData_TickerStatistic;

TEST_F(StoresTest, TickerDetailKeepsKeyAndTagAndHidesNegativeKeys) {
    ILedgerbank::Init(true);
    tagStatisticDataItem items[10] = {};
    for (int i = 0; i < 10; ++i) items[i].values[0] = i + 1;
    tagStatisticDataItem* out = nullptr;
    std::int32_t count = -1, tag = -1;
    std::int64_t key = -1;

    T::SetTickerStatisticDetailData(7, items, 10, 5, 3);
    ASSERT_EQ(T::GetTickerStatisticDetailData(7, out, count, key, tag), 1);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(out[9].values[0], 10);
    EXPECT_EQ(key, 5);
    EXPECT_EQ(tag, 3);

    T::SetTickerStatisticDetailData(7, items, 10, 0, 4);  // key 0: empty list, key kept
    ASSERT_EQ(T::GetTickerStatisticDetailData(7, out, count, key, tag), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(tag, 4);

    T::SetTickerStatisticDetailData(7, items, 10, -1, 4);
    count = 99;
    EXPECT_EQ(T::GetTickerStatisticDetailData(7, out, count, key, tag), 0);
    EXPECT_EQ(count, 99) << "outputs untouched";
    T::SetTickerStatisticDetailData(0, items, 10, 5, 3);
    EXPECT_EQ(T::GetTickerStatisticDetailData(0, out, count, key, tag), 0);
}

TEST_F(StoresTest, TickerDatesAndSummary) {
    std::int64_t* view = nullptr;
    std::int32_t count = 0;
    std::int64_t dates[] = {20260101, 20260102};
    T::SetTickerStatisticDate(1, dates, 2);  // no store: ignored
    ILedgerbank::Init(true);
    EXPECT_EQ(T::GetTickerStaticticDate(1, view, count), 0);
    T::SetTickerStatisticDate(1, dates, 2);
    ASSERT_EQ(T::GetTickerStaticticDate(1, view, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(view[1], 20260102);
    T::SetTickerStatisticDate(1, nullptr, 2);
    EXPECT_EQ(T::GetTickerStaticticDate(1, view, count), 0);

    tagTickerStatisticInfo info{{1, 2, 3, 4, 5, 6, 7, 8}};
    tagTickerStatisticInfo* got = nullptr;
    EXPECT_EQ(T::GetTickerStaticticInfo(2, got), 0);
    EXPECT_EQ(got, nullptr);
    T::SetTickerStatisticInfo(2, &info);
    EXPECT_EQ(T::GetTickerStaticticInfo(2, got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->values[7], 8);

    T::Clear();
    got = nullptr;
    T::GetTickerStaticticInfo(2, got);
    EXPECT_EQ(got, nullptr);
}

}  // namespace
