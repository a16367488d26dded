#include <Ledgerbank/IData_QTMarketENV.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using MarketEnvTest = lbtest::StoresTest;

Dts_MktStatus_Item Item(std::uint32_t market, std::int32_t status, const char16_t* text = u"") {
    Dts_MktStatus_Item item{};
    item.market_id = market;
    item.status = status;
    std::memcpy(item.status_desc, text, std::char_traits<char16_t>::length(text) * 2);
    return item;
}

std::vector<std::uint32_t> Markets() {
    Dts_MktStatus_Item* items = reinterpret_cast<Dts_MktStatus_Item*>(1);
    std::int32_t count = -1;
    IData_QTMarketENV::GetMktStatusArr(items, count);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(items[i].market_id);
    IData_QTMarketENV::GetMktStatusArr_Delete(items);
    return out;
}

TEST_F(MarketEnvTest, StartsWithFiveOpenMarketsAndClearRestoresThem) {
    EXPECT_FALSE(IData_QTMarketENV::IsAllMarketClosed());  // present-only: not made
    EXPECT_FALSE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_QTMarketENV")->present);

    const Dts_MktStatus_Item update[] = {Item(7, 6), Item(11, 2)};
    IData_QTMarketENV::UpdateMktStatus(update, 2, nullptr, nullptr, nullptr);  // made on use
    const std::uint32_t markets[] = {7}, dates[] = {20240105};
    IData_QTMarketENV::UpdateMktTradeTime(markets, dates, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(Markets(), (std::vector<std::uint32_t>{1, 7, 11, 30, 31, 32}));
    EXPECT_EQ(IData_QTMarketENV::GetMarketTradeDate(7), 20240105u);

    IData_QTMarketENV::Clear();
    EXPECT_EQ(Markets(), (std::vector<std::uint32_t>{1, 11, 30, 31, 32}));
    Dts_MktStatus_Item item = Item(0, 99);
    ASSERT_TRUE(IData_QTMarketENV::GetMktStatusItem(11, &item));
    EXPECT_EQ(item.status, 0);
    EXPECT_EQ(item.market_id, 11u);
    EXPECT_FALSE(IData_QTMarketENV::GetMktStatusItem(7, nullptr));
    EXPECT_EQ(IData_QTMarketENV::GetMarketTradeDate(7), 0u);
    EXPECT_FALSE(IData_QTMarketENV::IsMarketClosed(7));  // no record
    EXPECT_FALSE(IData_QTMarketENV::IsAllMarketClosed());
}

TEST_F(MarketEnvTest, StatusChangesAreReportedOnceWithOldAndNewStatus) {
    IData_QTMarketENV::Clear();
    const Dts_MktStatus_Item first[] = {
        Item(1, 0),              // a seeded market that reports its zero record: no change
        Item(11, 6, u"Closed"),  // status 0 -> 6
        Item(40, 0),             // new market: replaces an all-zero record, market id too
    };
    std::uint32_t* markets = nullptr;
    std::uint64_t* changes = nullptr;
    std::int32_t count = -1;
    IData_QTMarketENV::UpdateMktStatus(first, 3, &markets, &changes, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(markets[0], 11u);
    EXPECT_EQ(changes[0], std::uint64_t{6} << 32);
    EXPECT_EQ(markets[1], 40u);
    EXPECT_EQ(changes[1], 0u);
    IData_QTMarketENV::UpdateMktStatus_Delete(markets, changes);

    // The same list again changes nothing: null markets, changes untouched.
    std::uint64_t sentinel[1];
    changes = sentinel;
    markets = reinterpret_cast<std::uint32_t*>(sentinel);
    IData_QTMarketENV::UpdateMktStatus(first, 3, &markets, &changes, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(markets, nullptr);
    EXPECT_EQ(changes, sentinel);

    // A change of text alone is a change, with equal statuses.
    const Dts_MktStatus_Item text[] = {Item(11, 6, u"Shut")};
    IData_QTMarketENV::UpdateMktStatus(text, 1, &markets, &changes, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(changes[0], (std::uint64_t{6} << 32) | 6u);
    IData_QTMarketENV::UpdateMktStatus_Delete(markets, changes);
    EXPECT_TRUE(IData_QTMarketENV::IsMarketClosed(11));
    EXPECT_EQ(IData_QTMarketENV::GetMarketStatus(11), 6);
}

TEST_F(MarketEnvTest, AllClosedOnlyWhenEveryMarketInTheMapIsClosed) {
    IData_QTMarketENV::Clear();
    std::vector<Dts_MktStatus_Item> items;
    for (std::uint32_t market : {1u, 11u, 30u, 31u}) items.push_back(Item(market, 6));
    IData_QTMarketENV::UpdateMktStatus(items.data(), 4, nullptr, nullptr, nullptr);
    EXPECT_FALSE(IData_QTMarketENV::IsAllMarketClosed());  // 32 is still open
    items = {Item(32, 6)};
    IData_QTMarketENV::UpdateMktStatus(items.data(), 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IData_QTMarketENV::IsAllMarketClosed());
    items = {Item(50, 1)};
    IData_QTMarketENV::UpdateMktStatus(items.data(), 1, nullptr, nullptr, nullptr);
    EXPECT_FALSE(IData_QTMarketENV::IsAllMarketClosed());
}

TEST_F(MarketEnvTest, TradeDatesReportChangesInArraysThatAlwaysExist) {
    vltest::WarnProbe warns;
    const std::uint32_t markets[] = {1, 30};
    const std::uint32_t dates[] = {20240105, 20240105};
    std::uint32_t* changed = nullptr;
    std::uint64_t* changes = nullptr;
    std::int32_t count = -1;
    IData_QTMarketENV::UpdateMktTradeTime(markets, dates, 2, &changed, &changes, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(changed[1], 30u);
    EXPECT_EQ(changes[1], std::uint64_t{20240105} << 32);
    IData_QTMarketENV::UpdateMktTradeTime_Delete(changed, changes);

    const std::uint32_t next[] = {20240105, 20240108};
    IData_QTMarketENV::UpdateMktTradeTime(markets, next, 2, &changed, &changes, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(changed[0], 30u);
    EXPECT_EQ(changes[0], (std::uint64_t{20240108} << 32) | 20240105u);
    IData_QTMarketENV::UpdateMktTradeTime_Delete(changed, changes);

    IData_QTMarketENV::UpdateMktTradeTime(markets, next, 2, &changed, &changes, &count);
    EXPECT_EQ(count, 0);
    EXPECT_NE(changed, nullptr);  // empty, yet to be freed
    EXPECT_NE(changes, nullptr);
    IData_QTMarketENV::UpdateMktTradeTime_Delete(changed, changes);
    EXPECT_TRUE(warns.Expect(0));

    changed = nullptr;
    count = -1;
    IData_QTMarketENV::UpdateMktTradeTime(nullptr, next, 2, &changed, &changes, &count);
    IData_QTMarketENV::UpdateMktTradeTime(markets, next, 0, &changed, &changes, &count);
    EXPECT_TRUE(warns.Expect(2));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(changed, nullptr);
    EXPECT_EQ(IData_QTMarketENV::GetMarketTradeDate(30), 20240108u);
}

}  // namespace
