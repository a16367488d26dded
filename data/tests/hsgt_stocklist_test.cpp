#include <Ledgerbank/IData_HSGT_StockList.h>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using S = IData_HSGT_StockList;

TEST_F(StoresTest, StockConnectListsAnswerByDirection) {
    EXPECT_FALSE(S::IsStockInStockList_All(1)) << "no store yet";
    const std::int64_t early[] = {1, 2};
    const int two = 2;
    S::SetStockList_HGT_SH(early, two);  // absent store: ignored
    ILedgerbank::Init(true);
    EXPECT_FALSE(S::IsStockInStockList_All(1));

    const std::int64_t sh[] = {600000, 600001, -5}, hk1[] = {700}, sz[] = {1}, hk2[] = {5};
    const int three = 3, one = 1, none = 0, negative = -1;
    S::SetStockList_HGT_SH(sh, three);
    S::SetStockList_HGT_HK(hk1, one);
    S::SetStockList_SGT_SZ(sz, one);
    S::SetStockList_SGT_HK(hk2, one);
    S::SetStockList_SGT_HK(nullptr, one);
    S::SetStockList_SGT_HK(sz, none);
    S::SetStockList_SGT_HK(sz, negative);
    // A shorter list later adds and removes nothing.
    S::SetStockList_HGT_SH(sh, one);

    struct Case {
        std::int64_t id;
        int cn, hk, all;
    } cases[] = {{600000, 1, 0, 1}, {600001, 1, 0, 1}, {-5, 1, 0, 1}, {700, 0, 1, 1},
                 {1, 1, 0, 1},      {5, 0, 1, 1},      {2, 0, 0, 0},  {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(S::IsStockInStockList_CN(c.id), c.cn) << c.id;
        EXPECT_EQ(S::IsStockInStockList_HK(c.id), c.hk) << c.id;
        EXPECT_EQ(S::IsStockInStockList_All(c.id), c.all) << c.id;
    }
    S::Clear();
    for (const Case& c : cases) EXPECT_FALSE(S::IsStockInStockList_All(c.id)) << c.id;
}

TEST_F(StoresTest, StockConnectClearMakesTheStore) {
    S::Clear();
    const std::int64_t ids[] = {9};
    const int one = 1;
    S::SetStockList_SGT_SZ(ids, one);
    EXPECT_TRUE(S::IsStockInStockList_CN(9));
}

}  // namespace
