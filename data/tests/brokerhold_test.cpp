#include <Ledgerbank/IData_BrokerHold.h>

#include <string>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using H = IDataHKBrokerHold;
using T = IDataTenBrokerHold;

BrokerHoldDetailItem Day(std::uint64_t time, double tag) {
    BrokerHoldDetailItem item{};
    item.time = time;
    item.ratio1 = tag;
    return item;
}

std::vector<std::pair<std::uint64_t, double>> Times(const BrokerHoldDetailItem* items, int count) {
    std::vector<std::pair<std::uint64_t, double>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(items[i].time, items[i].ratio1);
    return out;
}

TEST_F(StoresTest, BrokerHistoryMergesPagesAndKeepsTheFirstOfEqualTimes) {
    ILedgerbank::Init(true);
    const BrokerHoldDetailItem page1[] = {Day(5, 1), Day(4, 1), Day(3, 1)};
    const BrokerHoldDetailItem page2[] = {Day(3, 2), Day(2, 2), Day(1, 2)};
    H::SetHKBrokerHoldDetail(8, u"B001", true, 1, page1, 3);
    H::SetHKBrokerHoldDetail(8, u"B001", false, 2, page2, 3);

    WCHAR code[16] = {};
    bool more = true;
    int exRight = 0, count = 0;
    BrokerHoldDetailItem* items = nullptr;
    ASSERT_TRUE(H::GetHKBrokerHoldDetail(8, code, 16, more, exRight, items, count, 0));
    EXPECT_EQ(std::u16string(code), u"B001");
    EXPECT_FALSE(more);
    EXPECT_EQ(exRight, 2);
    using P = std::vector<std::pair<std::uint64_t, double>>;
    EXPECT_EQ(Times(items, count), (P{{1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 1}}));

    ASSERT_TRUE(H::GetHKBrokerHoldDetail(8, code, 16, more, exRight, items, count, 2));
    EXPECT_EQ(Times(items, count), (P{{5, 1}, {4, 1}})) << "newest first";

    std::uint64_t oldest = 0;
    EXPECT_EQ(H::GetDetailSizeAndMinTime(oldest, more), 5);
    EXPECT_EQ(oldest, 1u);

    // Another broker of the same stock starts again.
    H::SetHKBrokerHoldDetail(8, u"B002", true, 1, page2, 1);
    ASSERT_TRUE(H::GetHKBrokerHoldDetail(8, code, 16, more, exRight, items, count, 0));
    EXPECT_EQ(Times(items, count), (P{{3, 2}}));
    EXPECT_FALSE(H::GetHKBrokerHoldDetail(9, code, 16, more, exRight, items, count, 0));
    H::SetHKBrokerHoldDetail(0, u"B003", true, 1, page1, 3);  // stock 0: ignored
    EXPECT_EQ(H::GetDetailSizeAndMinTime(oldest, more), 1);

    H::Clear();
    EXPECT_EQ(H::GetDetailSizeAndMinTime(oldest, more), 0);
    EXPECT_EQ(oldest, 0u);
}

TEST_F(StoresTest, BrokerCodeCopyIsBoundedByTheCallersBuffer) {
    ILedgerbank::Init(true);
    const std::u16string longCode(40, u'9');
    H::SetHKBrokerHoldDetail(8, longCode.c_str(), false, 0, nullptr, 0);
    WCHAR code[8];
    std::fill(std::begin(code), std::end(code), u'#');
    bool more = true;
    int exRight = 0, count = 0;
    BrokerHoldDetailItem* items = nullptr;
    ASSERT_TRUE(H::GetHKBrokerHoldDetail(8, code, 6, more, exRight, items, count, 0));
    EXPECT_EQ(std::u16string(code), std::u16string(5, u'9'));
    EXPECT_EQ(code[6], u'#') << "nothing written past the capacity";
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(StoresTest, BrokerRatiosPerStock) {
    BrokerHoldItemSum items[2] = {};
    items[1].ratio = 0.5;
    bool more = false;
    std::uint64_t stamp = 0;
    BrokerHoldItemSum* view = nullptr;
    int count = -1;
    H::SetHKBrokerHoldRatio(3, true, 77, items, 2);  // no store yet: ignored
    ILedgerbank::Init(true);
    EXPECT_FALSE(H::GetHKBrokerHoldRatio(3, more, stamp, view, count));
    H::SetHKBrokerHoldRatio(3, true, 77, items, 2);
    H::SetHKBrokerHoldRatio(4, false, 78, items, 0);
    ASSERT_TRUE(H::GetHKBrokerHoldRatio(3, more, stamp, view, count));
    EXPECT_TRUE(more);
    EXPECT_EQ(stamp, 77u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(view[1].ratio, 0.5);

    view = nullptr;
    count = -1;
    ASSERT_TRUE(H::GetHKBrokerHoldRatio(4, more, stamp, view, count));
    EXPECT_EQ(stamp, 78u);
    EXPECT_EQ(view, nullptr) << "an empty list leaves the view";
    EXPECT_EQ(count, -1);
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(H::GetHKBrokerHoldRatio(3, more, stamp, view, count));
}

TEST_F(StoresTest, TopTenSidesHoldOneStockEach) {
    ILedgerbank::Init(true);
    TenBrokerHoldItem items[3] = {};
    items[2].holdChange = -5;
    T::SetTenBuyBrokerHold(6, 100, 1, 9, items, 3);
    T::SetTenBuyBrokerHold(0, 1, 1, 1, items, 1);  // ignored

    std::int64_t largest = 0;
    int last = 0, count = 0;
    std::uint64_t stamp = 0;
    TenBrokerHoldItem* view = nullptr;
    ASSERT_TRUE(T::GetTenBuyBrokerHold(6, largest, last, stamp, view, count));
    EXPECT_EQ(largest, 100);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(stamp, 9u);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(view[2].holdChange, -5);
    EXPECT_FALSE(T::GetTenSellBrokerHold(6, largest, last, stamp, view, count));

    T::SetTenSellBrokerHold(6, -3, 2, 10, nullptr, 0);
    ASSERT_TRUE(T::GetTenSellBrokerHold(6, largest, last, stamp, view, count));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(count, 0);
    T::Clear();
    EXPECT_FALSE(T::GetTenBuyBrokerHold(6, largest, last, stamp, view, count));
}

}  // namespace
