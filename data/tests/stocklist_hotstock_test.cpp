// The stock-list store hands hot-stock lists to its writer: the weights land
// in the search table of the store's own file and the list's sequence is
// read back for the next request.
#include <Ledgerbank/IData_NewStockList.h>
#include <gtest/gtest.h>
#include <testing/LoopDriver.h>

#include "StockStoreFixture.h"
#include "VLCmd6741_6750.pb.h"

namespace {

using lbtest::Item;
using lbtest::StockStoreTest;

std::string HotList(std::int64_t seq, std::vector<std::pair<std::int64_t, std::uint32_t>> entries) {
    VLCMD6741::HotStockList_Rsp rsp;
    rsp.set_sequence(seq);
    rsp.set_apply(1);
    rsp.set_reserved_4(0);
    for (auto [id, degree] : entries) {
        auto* e = rsp.add_stock_list();
        e->set_stock_id(id);
        e->set_hot_degree(degree);
    }
    return rsp.SerializeAsString();
}

TEST_F(StockStoreTest, WithoutAStoreAHotListIsRefusedAndNoStoreIsMade) {
    const std::string list = HotList(5, {{1, 1}});
    EXPECT_FALSE(IData_NewStockList::UpdateHotStocks(list.data(), static_cast<int>(list.size())));
    EXPECT_FALSE(IData_NewStockList::ms_pImpl.Get());
}

TEST_F(StockStoreTest, APostedHotListReachesTheSearchTableOfThePrimaryFile) {
    Start();
    ASSERT_EQ(0, CommitMatching({Item(11, "00700", 1), Item(12, "00005", 1)}));
    EXPECT_EQ(0u, IData_NewStockList::GetHotStockSequence());

    const std::string list = HotList(42, {{12, 77}, {30, 5}});
    ASSERT_TRUE(IData_NewStockList::UpdateHotStocks(list.data(), static_cast<int>(list.size())));
    ASSERT_TRUE(vltest::PumpUntil([] { return IData_NewStockList::GetHotStockSequence() == 42; }));
    // A listed stock gets the hot weight and its degree; one without a row
    // gets a row of its own; an unlisted stock keeps its weight.
    EXPECT_EQ(1000, Number("select frequence from t_search where stock_id=12;"));
    EXPECT_EQ(77, Number("select hot_degree from t_search where stock_id=12;"));
    EXPECT_EQ(1000, Number("select frequence from t_search where stock_id=30;"));
    EXPECT_EQ(0, Number("select frequence from t_search where stock_id=11;"));

    // Unreadable bytes are not taken.
    const std::string junk = "\xff\xff\xff";
    EXPECT_FALSE(IData_NewStockList::UpdateHotStocks(junk.data(), static_cast<int>(junk.size())));
}

TEST_F(StockStoreTest, AStoreGoingAwayStopsItsHotWriterAndANewStoreTakesLists) {
    Start();
    std::vector<std::pair<std::int64_t, std::uint32_t>> many;
    for (std::int64_t id = 1; id <= 2000; ++id) many.emplace_back(id, 1);
    const std::string first = HotList(7, many);
    ASSERT_TRUE(IData_NewStockList::UpdateHotStocks(first.data(), static_cast<int>(first.size())));
    IData_NewStockList::UnInit();  // stops and waits for the writer, wherever it is

    Start();
    const std::string second = HotList(8, {{2, 2}});
    ASSERT_TRUE(vltest::PumpUntil([&] {
        return IData_NewStockList::UpdateHotStocks(second.data(), static_cast<int>(second.size()));
    }));
    ASSERT_TRUE(vltest::PumpUntil([] { return IData_NewStockList::GetHotStockSequence() == 8; }));
    EXPECT_EQ(2, Number("select hot_degree from t_search where stock_id=2;"));
}

}  // namespace
