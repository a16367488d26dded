#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstring>

#include "LedgerbankTestSupport.h"

namespace {

Dts_TradeAccItem Acc(std::uint64_t owner, std::uint64_t id, std::int32_t market,
                     std::uint8_t state = 3, std::int32_t type = 0) {
    Dts_TradeAccItem item;
    item.ownerUserId = owner;
    item.accountId = id;
    item.market = market;
    item.state = state;
    item.accountType = type;
    item.profileUserId = owner * 10;
    item.brokerId = 1007;
    return item;
}

class TradeAccTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ITallyhouse::InitAll();
        IData_TradeAccList::SetAllAccList(
            7,
            {Acc(7, 11, TradeMarket_HK), Acc(7, 21, TradeMarket_US, 6, 1),
             Acc(7, 12, TradeMarket_HK), Acc(7, 31, TradeMarket_A), Acc(7, 99, TradeMarket_Other)});
    }
    void TearDown() override {
        ITallyhouse::UnInitAll();
        StoresTest::TearDown();
    }
    static std::vector<std::uint64_t> Ids(std::uint64_t user,
                                          const std::set<TradeMarketType>& markets) {
        Dts_TradeAccItem* array = nullptr;
        const int n = IData_TradeAccList::GetAccList(user, markets, &array);
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < n; ++i) ids.push_back(array[i].accountId);
        IData_TradeAccList::GetAccList_Delete(array);
        return ids;
    }
};

TEST_F(TradeAccTest, ListsSelectMarketsInListOrder) {
    EXPECT_EQ(Ids(7, {TradeMarket_Other}), (std::vector<std::uint64_t>{11, 21, 12, 31, 99}));
    EXPECT_EQ(Ids(7, {TradeMarket_HK, TradeMarket_US}), (std::vector<std::uint64_t>{11, 21, 12}));
    EXPECT_TRUE(Ids(8, {TradeMarket_HK}).empty());
    // An out pointer already holding an array, or an empty set, is refused.
    Dts_TradeAccItem* held = reinterpret_cast<Dts_TradeAccItem*>(0x10);
    EXPECT_EQ(IData_TradeAccList::GetAccList(7, TradeMarket_HK, &held), 0);
    Dts_TradeAccItem* none = nullptr;
    EXPECT_EQ(IData_TradeAccList::GetAccList(7, std::set<TradeMarketType>{}, &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(TradeAccTest, FirstAccountFollowsMarketOrderAndTheChangeTo) {
    EXPECT_EQ(IData_TradeAccList::GetUserMktFirstAccID(7, {TradeMarket_US, TradeMarket_HK}), 21u);
    IData_TradeAccList::SetAllAccList(5, {Acc(5, 51, TradeMarket_HK), Acc(5, 52, TradeMarket_HK)});
    EXPECT_EQ(IData_TradeAccList::GetUserMktFirstAccID(5, {TradeMarket_US, TradeMarket_HK}), 51u);
    IData_TradeAccList::SetAllAccList(6,
                                      {Acc(6, 61, TradeMarket_Other), Acc(6, 62, TradeMarket_US)});
    EXPECT_EQ(IData_TradeAccList::GetUserMktFirstAccID(6, TradeMarket_US),
              61u);  // -1 matches any market
    IData_TradeAccList::SetChangeToAccID_US(5, 777);
    EXPECT_EQ(IData_TradeAccList::GetUserMktFirstAccID(5, TradeMarket_US), 777u);
    EXPECT_EQ(IData_TradeAccList::GetUserMktFirstAccID(7, TradeMarket_US),
              21u);  // other users ignore it
}

TEST_F(TradeAccTest, UnknownAccountsAnswerNeutrally) {
    EXPECT_EQ(IData_TradeAccList::GetAccState(404), 3);
    EXPECT_TRUE(IData_TradeAccList::IsAccOKOpened(3));
    EXPECT_TRUE(IData_TradeAccList::IsTradePassBeenSet(404));
    EXPECT_EQ(IData_TradeAccList::GetAccItem(404), nullptr);
    IData_TradeAccList::GetAccItem_Delete(nullptr);  // companions take null
    IData_TradeAccList::GetAccList_Delete(nullptr);
    std::uint64_t user = 1;
    int broker = 1;
    EXPECT_FALSE(IData_TradeAccList::GetAccUserIDAndBrokerID(404, &user, &broker));
    EXPECT_EQ(user, 0u);
    EXPECT_EQ(broker, -1);

    EXPECT_FALSE(IData_TradeAccList::IsUserMktHaveAccOKOpened(7, TradeMarket_US));  // state 6
    IData_TradeAccList::SetAccState(21, 4);
    EXPECT_TRUE(IData_TradeAccList::IsUserMktHaveAccOKOpened(7, TradeMarket_US));
    IData_TradeAccList::SetTradePassBeenSet(21, false);
    EXPECT_FALSE(IData_TradeAccList::IsTradePassBeenSet(21));

    IData_User::SetTradeUserID(7);
    EXPECT_TRUE(IData_TradeAccList::IsAccIDOK(11));
    IData_User::SetTradeUserID(8);
    EXPECT_FALSE(IData_TradeAccList::IsAccIDOK(11));
}

TEST_F(TradeAccTest, ClearKeepsMarginFlagsAndEmptyListsCount) {
    EXPECT_TRUE(IData_TradeAccList::IsHasUSMarginAcc(7));
    IData_TradeAccList::Clear();
    EXPECT_FALSE(IData_TradeAccList::IsGetSucceed(7));
    EXPECT_TRUE(IData_TradeAccList::IsHasUSMarginAcc(7));
    IData_TradeAccList::SetAllAccList(9, {});
    EXPECT_TRUE(IData_TradeAccList::IsGetSucceed(9));
    IData_User::Login_SetUserID(9);
    EXPECT_EQ(IData_TradeAccList::LoginUser_GetAccCount(TradeMarket_Other), 0);
}

TEST_F(TradeAccTest, ListsReachTheFrameworkDataCenterWithShiftedMarkets) {
    Qdt_Trd_AccItem item{};
    ASSERT_TRUE(IQVData_Trd_AccList::GetAccItem(11, &item));
    EXPECT_EQ(item.tradeMarket, 1);
    EXPECT_EQ(item.ownerUserId, 70u);
    ASSERT_TRUE(IQVData_Trd_AccList::GetAccItem(99, &item));
    EXPECT_EQ(item.tradeMarket, 0);  // a market outside 0-3
    ASSERT_TRUE(IQVData_Trd_AccList::GetAccItem(31, &item));
    EXPECT_EQ(item.tradeMarket, 3);
}

TEST_F(TradeAccTest, NamesByLanguage) {
    Dts_TradeAccItem item = Acc(1, 1, TradeMarket_HK);
    item.names.push_back({LanguageID_English, u"Main account"});
    item.names.push_back({LanguageID_SimplifiedChinese, u""});
    WCHAR out[8];
    EXPECT_TRUE(IData_TradeAccList::GetAccNameByLanguageID(&item, LanguageID_English, out, 8));
    EXPECT_EQ(std::u16string(out), u"Main ac");  // cut to the buffer
    EXPECT_FALSE(
        IData_TradeAccList::GetAccNameByLanguageID(&item, LanguageID_SimplifiedChinese, out, 8));
    EXPECT_FALSE(
        IData_TradeAccList::GetAccNameByLanguageID(&item, LanguageID_TraditionalChinese, out, 8));
    EXPECT_FALSE(IData_TradeAccList::GetAccNameByLanguageID(&item, LanguageID_English, out, 0));
}

}  // namespace
