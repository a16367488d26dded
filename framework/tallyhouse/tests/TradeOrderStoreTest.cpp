// Orders and conditional orders: the keep rule for local orders, counts,
// newest-order queries and chart markers.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <Bedrock/OMTime.h>

#include <cmath>

#include <vltesting_switchboard/FakeStockHooks.h>

using namespace trade_test;

namespace {
constexpr std::uint64_t kAcc = 3003;
constexpr std::int64_t kNow = 1700000000;

std::vector<std::string> OrderIds(std::uint64_t account, bool cond = false) {
    Qdt_Trd_Order* orders = nullptr;
    const int n = cond ? IQVData_Trd_Order::GetCondOrderList(account, &orders)
                       : IQVData_Trd_Order::GetOrderList(account, &orders);
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.emplace_back(orders[i].orderIdText);
    ITallyhouse::DeleteArr(orders);
    return ids;
}

std::list<Qdt_Trd_Order> OrdersInStates(std::initializer_list<std::int32_t> states) {
    std::list<Qdt_Trd_Order> list;
    int i = 0;
    for (std::int32_t s : states) list.push_back(MakeOrder("S" + std::to_string(i++), s, 1.0));
    return list;
}

std::list<Qdt_Trd_Order> CondOrdersInTriggerStates(std::initializer_list<std::int32_t> states) {
    std::list<Qdt_Trd_Order> list;
    int i = 0;
    for (std::int32_t s : states) {
        Qdt_Trd_Order o = MakeOrder("C" + std::to_string(i++), 0, 1.0);
        o.condition.enTriggerStatus = s;
        list.push_back(o);
    }
    return list;
}
}  // namespace

class TradeOrderStore : public TradeStoresTest {
protected:
    void SetUp() override {
        TradeStoresTest::SetUp();
        OM::SetSvrTimeStamp(kNow);
    }
};

// A replacing list that lacks an order placed from this client a moment ago
// keeps it, for HK, US and Stock Connect accounts only.
TEST_F(TradeOrderStore, LocalOrdersAreKeptByAgeStateAndMarket) {
    struct Case {
        const char* name;
        QV_AccMarket market;  // None: the account is not listed
        double age;
        std::int32_t state;
        bool listedBySameLocalId;
        bool namedByServer;
        bool kept;
        std::int32_t keptState;
    };
    const Case cases[] = {
        {"HK, 10 s, failed request", QV_AccMarket_HK, 10, 23, false, false, true, 24},
        {"US, 10 s", QV_AccMarket_US, 10, 22, false, false, true, 22},
        {"Stock Connect, 29.9 s", QV_AccMarket_HKCC, 29.9, 0, false, false, true, 0},
        {"HK, 30 s", QV_AccMarket_HK, 30, 0, false, false, false, 0},
        {"HK, 40 s", QV_AccMarket_HK, 40, 23, false, false, false, 0},
        {"A-share account", QV_AccMarket_CN, 10, 0, false, false, false, 0},
        {"unlisted account", QV_AccMarket_None, 10, 0, false, false, false, 0},
        {"the new list has its local id", QV_AccMarket_HK, 10, 0, true, false, false, 0},
        {"already named by the server", QV_AccMarket_HK, 10, 0, false, true, false, 0},
        {"creation time not a number", QV_AccMarket_HK, std::nan(""), 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQVData_Trd_Order::Clear();
        IQVData_Trd_AccList::Clear();
        if (c.market != QV_AccMarket_None) IQVData_Trd_AccList::SetAccList(1, {MakeAccItem(kAcc, c.market)});
        const double created = static_cast<double>(kNow) - c.age;
        Qdt_Trd_Order local = c.namedByServer ? MakeOrder("SVR-42", c.state, created)
                                              : MakeLocalOrder(42, c.state, created);
        local.localId = 42;
        IQVData_Trd_Order::SetOrderList(kAcc, {MakeOrder("A", 5, 1.0), local});

        Qdt_Trd_Order fromServer = MakeOrder("B", 5, 1.0);
        if (c.listedBySameLocalId) fromServer.localId = 42;
        recorder.Reset();
        IQVData_Trd_Order::SetOrderList(kAcc, {fromServer});

        ASSERT_EQ(recorder.Changes().size(), 1u);  // the given list only
        EXPECT_EQ(recorder.Changes()[0].exData.size(), sizeof(Qdt_Trd_Order));
        if (!c.kept) {
            EXPECT_EQ(OrderIds(kAcc), std::vector<std::string>{"B"});
            continue;
        }
        EXPECT_EQ(OrderIds(kAcc), (std::vector<std::string>{"B", local.orderIdText}));
        Qdt_Trd_Order kept;
        ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAcc, local.nOrderIDHash, &kept));
        EXPECT_EQ(kept.enStatus, c.keptState);
    }
}

TEST_F(TradeOrderStore, AnEmptyListIsNotForwardedButStillKeepsLocalOrders) {
    IQVData_Trd_AccList::SetAccList(1, {MakeAccItem(kAcc, QV_AccMarket_HK)});
    IQVData_Trd_Order::SetOrderList(kAcc, {MakeOrder("A", 5, 1.0), MakeLocalOrder(7, 0, kNow - 1.0)});
    recorder.Reset();
    IQVData_Trd_Order::SetOrderList(kAcc, {});
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_EQ(OrderIds(kAcc), std::vector<std::string>{"7"});
}

// Each process keeps its own local orders: a received list applies the rule
// too, and applying it forwards nothing.
TEST_F(TradeOrderStore, AReceivedListKeepsThisProcesssLocalOrders) {
    IQVData_Trd_AccList::SetAccList(1, {MakeAccItem(kAcc, QV_AccMarket_US)});
    bool isNew = false;
    IQVData_Trd_Order::SetOrder(kAcc, MakeLocalOrder(7, 23, kNow - 5.0), &isNew);
    recorder.Reset();
    const Qdt_Trd_Order fromServer = MakeOrder("B", 5, 1.0);
    OMLParam param(kAcc, 1, sizeof fromServer, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(&fromServer), sizeof fromServer);
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdOrder, param));
    EXPECT_EQ(OrderIds(kAcc), (std::vector<std::string>{"B", "7"}));
    Qdt_Trd_Order kept;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAcc, MakeLocalOrder(7, 0, 0).nOrderIDHash, &kept));
    EXPECT_EQ(kept.enStatus, 24);
    EXPECT_TRUE(recorder.Changes().empty());
}

TEST_F(TradeOrderStore, TheKeepRuleNeedsTheAccountListStore) {
    IQVData_Trd_AccList::SetAccList(1, {MakeAccItem(kAcc, QV_AccMarket_HK)});
    IQVData_Trd_Order::SetOrderList(kAcc, {MakeLocalOrder(7, 0, kNow - 1.0)});
    IQVData_Trd_AccList::UnInit();
    checks.Take();
    IQVData_Trd_Order::SetOrderList(kAcc, {MakeOrder("A", 5, 1.0)});
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_EQ(OrderIds(kAcc), std::vector<std::string>{"A"});
    // The account-list store is asked also when the account held no orders.
    IQVData_Trd_Order::SetOrderList(kAcc + 1, {MakeOrder("B", 5, 1.0)});
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeOrderStore, CountsFollowTheStateTable) {
    struct Case {
        std::initializer_list<std::int32_t> states;
        QV_GetOrderCount kind;
        int count;
    };
    const Case cases[] = {
        {{12, 5, 9}, QV_GetOrderCount_All, 2},
        {{-1, 21, 23, 24}, QV_GetOrderCount_Working, 3},
        {{0, 1, 2, 3, 4, 7, 10, 13, 15}, QV_GetOrderCount_Working, 9},
        {{5, 6, 8, 9, 11, 12, 14, 22}, QV_GetOrderCount_Working, 0},
        {{5, 6, 8}, QV_GetOrderCount_Filled, 2},
        {{5, 6, 8}, QV_GetOrderCount_Done, 2},
        {{5, 6, 8}, static_cast<QV_GetOrderCount>(7), 0},
    };
    for (const Case& c : cases) {
        IQVData_Trd_Order::SetOrderList(kAcc, OrdersInStates(c.states));
        EXPECT_EQ(IQVData_Trd_Order::GetOrderCount(kAcc, c.kind), c.count) << "kind " << c.kind;
    }
    EXPECT_EQ(IQVData_Trd_Order::GetOrderCount(kAcc + 1, QV_GetOrderCount_All), 0);
}

TEST_F(TradeOrderStore, ConditionalCountsFollowTheTriggerState) {
    IQVData_Trd_Order::SetCondOrderList(kAcc, CondOrdersInTriggerStates({0, 1, 2, 3, 3}));
    const std::pair<QV_GetOrderCount, int> cases[] = {{QV_GetOrderCount_All, 4},
                                                      {QV_GetOrderCount_Working, 1},
                                                      {QV_GetOrderCount_Filled, 1},
                                                      {QV_GetOrderCount_Done, 2}};
    for (const auto& [kind, count] : cases) EXPECT_EQ(IQVData_Trd_Order::GetCondOrderCount(kAcc, kind), count);
    EXPECT_EQ(IQVData_Trd_Order::GetOrderCount(kAcc, QV_GetOrderCount_All), 0);  // separate lists
}

TEST_F(TradeOrderStore, NewestOrdersAreFoundFromTheEndOfTheList) {
    Qdt_Trd_Order out;
    IQVData_Trd_Order::SetOrderList(kAcc, OrdersInStates({7, 8, 10, 6}));
    ASSERT_TRUE(IQVData_Trd_Order::GetLastCanChangeOrder(kAcc, &out));
    EXPECT_STREQ(out.orderIdText, "S2");
    ASSERT_TRUE(IQVData_Trd_Order::GetLastCanCancelOrder(kAcc, &out));
    EXPECT_STREQ(out.orderIdText, "S2");

    IQVData_Trd_Order::SetOrderList(kAcc, OrdersInStates({0, 5, 6}));
    ASSERT_TRUE(IQVData_Trd_Order::GetLastCanCancelOrder(kAcc, &out));
    EXPECT_STREQ(out.orderIdText, "S0");
    EXPECT_FALSE(IQVData_Trd_Order::GetLastCanChangeOrder(kAcc, &out));
    EXPECT_TRUE(SameBytes(out, Qdt_Trd_Order{}));

    IQVData_Trd_Order::SetOrderList(kAcc, {MakeOrder("old", 5, 3.0), MakeOrder("new", 5, 0.0)});
    ASSERT_TRUE(IQVData_Trd_Order::GetLastOrder(kAcc, &out));
    EXPECT_STREQ(out.orderIdText, "old");
    checks.Take();
    EXPECT_FALSE(IQVData_Trd_Order::GetLastOrder(kAcc, nullptr));
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeOrderStore, SettersAndDeletesActOnTheirOwnList) {
    bool isNew = false;
    const Qdt_Trd_Order plain = MakeOrder("P", 0, 1.0);
    const Qdt_Trd_Order cond = MakeOrder("C", 0, 1.0);
    IQVData_Trd_Order::SetOrder(kAcc, plain, &isNew);
    EXPECT_TRUE(isNew);
    IQVData_Trd_Order::SetCondOrder(kAcc, cond, &isNew);
    EXPECT_TRUE(isNew);
    IQVData_Trd_Order::SetCondOrder(kAcc, cond, &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(IQVData_Trd_Order::IsExistOrder(kAcc, plain.nOrderIDHash));
    EXPECT_FALSE(IQVData_Trd_Order::IsExistOrder(kAcc, cond.nOrderIDHash));
    EXPECT_TRUE(IQVData_Trd_Order::IsExistCondOrder(kAcc, cond.nOrderIDHash));

    EXPECT_FALSE(IQVData_Trd_Order::DeleteOrder(kAcc, cond.nOrderIDHash));
    EXPECT_TRUE(IQVData_Trd_Order::DeleteCondOrder(kAcc, cond.nOrderIDHash));
    EXPECT_TRUE(OrderIds(kAcc, true).empty());
    EXPECT_EQ(OrderIds(kAcc), std::vector<std::string>{"P"});

    checks.Take();
    IQVData_Trd_Order::SetOrderAndCheckNewOrOld(kAcc, plain, false);
    EXPECT_EQ(checks.Count(), 0);
    IQVData_Trd_Order::SetOrderAndCheckNewOrOld(kAcc, MakeOrder("Q", 0), false);
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_EQ(OrderIds(kAcc), (std::vector<std::string>{"P", "Q"}));  // stored anyway
}

TEST_F(TradeOrderStore, ChartMarkersComeFromFilledAndWorkingOrdersOfTheStock) {
    vltest::TableStockInfo stocks;
    stocks.Add(700, u"00700", QV_QuoteMktType_HK).Add(8, u"600000", QV_QuoteMktType_SH);
    auto order = [](const std::string& id, std::int32_t state, double time, QV_AccMarket market,
                    const std::u16string& code) {
        Qdt_Trd_Order o = MakeOrder(id, state, time);
        o.accMarket = market;
        SetText(o.code, code);
        o.side = 1;
        o.orderType = 3;
        o.orderType2 = 12;
        o.price = 3500000;
        o.quantity = 200;
        o.dealtQuantity = 100;
        o.dealtAvgPrice = 35.12345;
        return o;
    };
    IQVData_Trd_Order::SetOrderList(2, {order("b8", 8, 100.25, QV_AccMarket_HK, u"00700")});
    IQVData_Trd_Order::SetOrderList(1, {order("a7", 7, 100.5, QV_AccMarket_HK, u"00700"),
                                        order("a6", 6, 100.5, QV_AccMarket_HK, u"00700"),
                                        order("a5", 5, 200.0, QV_AccMarket_HK, u"00700")});
    IQVData_Trd_Order::SetOrderList(4, {order("cn", 5, 100.5, QV_AccMarket_CN, u"600000")});

    checks.Take();
    Qdt_DottingOrder* markers = nullptr;
    ASSERT_EQ(IQVData_Trd_Order::GetOrderListByStockID(700, 100000000, 101000000, &markers), 2);
    EXPECT_STREQ(markers[0].orderIdText, "a7");  // account 1 first
    EXPECT_STREQ(markers[1].orderIdText, "b8");
    Qdt_DottingOrder expected;
    expected.side = 1;
    expected.orderType2 = 12;
    SetText(expected.code, u"00700");
    SetText(expected.orderIdText, "a7");
    expected.nOrderIDHash = MakeOrder("a7", 0).nOrderIDHash;
    expected.orderType = 3;
    expected.quantity = 200;
    expected.dealtQuantity = 100;
    expected.price = 3500000;
    expected.dealtAvgPrice = 3512345;
    expected.time = 100500000;
    expected.accountId = 1;
    EXPECT_TRUE(SameBytes(markers[0], expected));
    ITallyhouse::DeleteArr(markers);
    // A-share orders are looked up in no market: refused once per query.
    EXPECT_EQ(checks.Count(), 1);

    markers = nullptr;
    ASSERT_EQ(IQVData_Trd_Order::GetOrderListByStockID(700, 100250000, 100250000, &markers), 1);
    EXPECT_STREQ(markers[0].orderIdText, "b8");
    ITallyhouse::DeleteArr(markers);

    // The A-share order's failed look-up names no security, not even stock 0.
    markers = nullptr;
    EXPECT_EQ(IQVData_Trd_Order::GetOrderListByStockID(0, 0, ~std::uint64_t{0}, &markers), 0);
    EXPECT_EQ(markers, nullptr);
}

TEST_F(TradeOrderStore, ClearingAnAccountEmptiesBothListsOfThatAccountOnly) {
    IQVData_Trd_Order::SetOrderList(kAcc, OrdersInStates({0}));
    IQVData_Trd_Order::SetCondOrderList(kAcc, CondOrdersInTriggerStates({1}));
    IQVData_Trd_Order::SetOrderList(kAcc + 1, OrdersInStates({0}));
    recorder.Reset();
    IQVData_Trd_Order::ClearAccData(kAcc);
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].module, QV_IPCSetDataModule_TrdOrder);
    EXPECT_EQ(recorder.Changes()[0].p[1], 5);
    EXPECT_TRUE(OrderIds(kAcc).empty());
    EXPECT_TRUE(OrderIds(kAcc, true).empty());
    EXPECT_EQ(OrderIds(kAcc + 1).size(), 1u);
}
