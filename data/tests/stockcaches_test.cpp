#include <Ledgerbank/IData_StockCaches.h>

#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

TEST_F(StoresTest, DelayedPricesRememberThePreviousPrice) {
    using D = IData_BMPDelayPrice;
    PriceItem first{7, 10, 1, 99};
    D::UpdateData(&first, 1);  // makes the store
    PriceItem second{7, 12, 2, 0};
    D::UpdateData(&second, 1);

    const std::uint64_t ids[] = {5, 7};
    std::shared_ptr<std::vector<PriceItem>> out;
    D::GetData(ids, 2, out);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].stockId, 0u);
    EXPECT_EQ((*out)[0].delayedPrice, 0);
    EXPECT_EQ((*out)[1].delayedPrice, 12);
    EXPECT_EQ((*out)[1].value2, 2);
    EXPECT_EQ((*out)[1].previousPrice, 10);

    std::shared_ptr<std::vector<PriceItem>> all;
    D::GetAllData(all);
    ASSERT_EQ(all->size(), 2u) << "the asked-for stock 5 is kept";
    EXPECT_EQ((*all)[1].previousPrice, 10);

    D::UpdateData(&first, 0);
    D::UpdateData(nullptr, 1);
    auto kept = out;
    D::GetData(nullptr, 2, out);
    EXPECT_EQ(out, kept) << "refused: the caller's pointer stays";

    ILedgerbank::ClearAllData();
    D::GetAllData(all);
    EXPECT_TRUE(all->empty());
    D::UpdateData(&first, 1);
    D::GetData(ids + 1, 1, out);
    EXPECT_EQ((*out)[0].previousPrice, 0) << "a first update has no previous price";
}

ItemDistribution Chip(std::int64_t time, std::uint32_t tick) {
    ItemDistribution item;
    item.time = time;
    item.receiveTick = tick;
    return item;
}

TEST_F(StoresTest, ChipDistributionsMergeByTimeKeepingTheFirstReceived) {
    using P = IDataPositionDistribution;
    ItemDistribution* view = nullptr;
    int count = -1;
    P::SetPositionDistributionData(1, {Chip(1, 1)});  // no store: ignored
    ILedgerbank::Init(true);
    EXPECT_FALSE(P::GetPositionDistributionData(1, view, count));

    P::SetPositionDistributionData(1, {Chip(2, 10), Chip(1, 11)});
    P::SetPositionDistributionData(1, {Chip(3, 21), Chip(2, 20)});
    ASSERT_TRUE(P::GetPositionDistributionData(1, view, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(view[0].time, 1);
    EXPECT_EQ(view[1].time, 2);
    EXPECT_EQ(view[1].receiveTick, 10u) << "the first received stays";
    EXPECT_EQ(view[2].time, 3);

    // A first batch is kept whole, duplicates included, sorted by tick.
    P::SetPositionDistributionData(2, {Chip(4, 2), Chip(4, 1)});
    ASSERT_TRUE(P::GetPositionDistributionData(2, view, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(view[0].receiveTick, 1u);

    view = nullptr;
    count = -1;
    EXPECT_FALSE(P::GetPositionDistributionData(0, view, count));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(count, -1);
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(P::GetPositionDistributionData(1, view, count));
}

TEST_F(StoresTest, EtfInfoIsCopiedDeeplyBothWays) {
    using E = IDataETFInfo;
    ILedgerbank::Init(true);
    ETFInfo info;
    info.list1 = {{u"NAV", u"1.2"}};
    info.pies = {{u"Sector", {{u"Tech", 40}, {u"Banks", 60}}}};
    E::SetETFInfoData(11, &info);
    E::SetETFInfoData(0, &info);
    info.pies[0].slices.clear();  // the store has its own copy

    auto out = std::make_shared<ETFInfo>();
    const auto before = out;
    E::GetETFInfoData(11, out);
    ASSERT_NE(out, before);
    ASSERT_EQ(out->pies.size(), 1u);
    ASSERT_EQ(out->pies[0].slices.size(), 2u);
    EXPECT_EQ(out->pies[0].slices[1].value, 60u);
    out->list1.clear();

    std::shared_ptr<ETFInfo> again;
    E::GetETFInfoData(11, again);
    EXPECT_EQ(again->list1.size(), 1u) << "the reader's copy is its own";
    auto unknown = again;
    E::GetETFInfoData(12, unknown);
    ASSERT_NE(unknown, again) << "an unknown stock still gets a new, empty record";
    EXPECT_TRUE(unknown->list1.empty() && unknown->pies.empty());

    ILedgerbank::ClearAllData();  // ETF information survives an account change
    E::GetETFInfoData(11, again);
    EXPECT_EQ(again->list1.size(), 1u);
}

}  // namespace
