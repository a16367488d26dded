#include <Ledgerbank/IData_FinancialPoint.h>

#include <limits>
#include <vector>

#include "LedgerbankTestSupport.h"
#include "VLCmdFinancialPoint6790.pb.h"

namespace {

using lbtest::StoresTest;
using F = IData_FinancialPoint;
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

// Adds points with the given times; value_2 numbers them in arrival order.
void Add(std::uint64_t stock, std::vector<std::int64_t> times) {
    static std::int64_t serial = 0;
    std::vector<financial_point_svc::PointItem> items(times.size());
    std::vector<Dts_FinancialPointItem*> pointers;
    for (std::size_t i = 0; i < times.size(); ++i) {
        items[i].set_time(times[i]);
        items[i].set_value_2(++serial);
        pointers.push_back(&items[i]);
    }
    ASSERT_EQ(F::UpdateStockFinancialPointItems(stock, pointers.data(), static_cast<int>(times.size())),
              static_cast<int>(times.size()));
}

std::vector<std::int64_t> Query(std::uint64_t begin, std::uint64_t end) {
    Dts_FinancialPointItem** out = reinterpret_cast<Dts_FinancialPointItem**>(1);
    int count = -1;
    std::vector<std::int64_t> times;
    if (!F::GetStockFinancialPointItems(1, begin, end, out, count)) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(count, 0);
        return {-1};
    }
    EXPECT_EQ(F::GetStockFinancialPointCount(1, begin, end), count);
    for (int i = 0; i < count; ++i) times.push_back(out[i]->time());
    return times;
}

TEST_F(StoresTest, FinancialPointRangesAreHalfOpen) {
    ILedgerbank::Init(true);
    Add(1, {20, 10, 5, 10});
    using V = std::vector<std::int64_t>;
    const struct {
        std::uint64_t begin, end;
        V expected;  // {-1}: the query fails
    } cases[] = {
        {10, 20, {10, 10}}, {11, 20, {-1}}, {0, 21, {5, 10, 10, 20}}, {0, kAll, {5, 10, 10, 20}},
        {7, 7, {-1}},       {8, 7, {-1}},   {21, 30, {-1}},           {0, 5, {-1}},
        {20, 21, {20}},
    };
    for (const auto& c : cases) EXPECT_EQ(Query(c.begin, c.end), c.expected) << c.begin << "," << c.end;
}

TEST_F(StoresTest, FinancialPointsKeepArrivalOrderForEqualTimes) {
    ILedgerbank::Init(true);
    Add(1, {10, 3});
    Add(1, {10, 10});
    Dts_FinancialPointItem** out = nullptr;
    int count = 0;
    ASSERT_TRUE(F::GetStockFinancialPointItems(1, 0, kAll, out, count));
    ASSERT_EQ(count, 4) << "equal points are kept twice";
    EXPECT_EQ(out[0]->time(), 3);
    EXPECT_LT(out[1]->value_2(), out[2]->value_2());
    EXPECT_LT(out[2]->value_2(), out[3]->value_2());
    std::uint64_t first = 9, last = 9;
    F::GetStockFinancialPointTimeRange(1, first, last);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(last, 10u);

    F::SetStockSvrRetSucceedTime(1, 1700000000);
    EXPECT_EQ(F::GetStockSvrRetSucceedTime(1), 1700000000u);
    EXPECT_EQ(F::GetStockSvrRetSucceedTime(2), 0u);
    EXPECT_EQ(F::UpdateStockFinancialPointItems(0, out, 1), 0);
    EXPECT_EQ(F::UpdateStockFinancialPointItems(1, nullptr, 1), 0);
    EXPECT_EQ(F::UpdateStockFinancialPointItems(1, out, 0), 0);

    ILedgerbank::ClearAllData();
    F::GetStockFinancialPointTimeRange(1, first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(F::GetStockSvrRetSucceedTime(1), 0u);
    EXPECT_FALSE(F::GetStockFinancialPointItems(1, 0, kAll, out, count));
}

TEST_F(StoresTest, FinancialPointsNeedTheStore) {
    financial_point_svc::PointItem item;
    Dts_FinancialPointItem* one[] = {&item};
    EXPECT_EQ(F::UpdateStockFinancialPointItems(1, one, 1), 0);
    F::Clear();  // does not make it
    EXPECT_FALSE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_FinancialPoint")->present);
}

}  // namespace
