// A-share orders on the own broker: placing with its local order, the switch
// to the server's order, failures, polling after an action, lists and
// history with their paging, cancelling, and placements whose answer was lost.
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <cstring>

namespace {

constexpr std::uint64_t kUser = 900500;
constexpr std::uint64_t kAcc = 9001;
constexpr std::int64_t kNow = 1489541400;

class CNTradeOrder : public ::testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kNow);
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem acc{};
        acc.accountId = kAcc;
        acc.brokerId = 1002;
        acc.ownerUserId = kUser;
        IQVData_Trd_AccList::SetAccList(kUser, {acc});
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    std::vector<vltest::RecordedEvent> Events(unsigned id) const {
        std::vector<vltest::RecordedEvent> out;
        for (const auto& e : m_events.Calls())
            if (e.nEventID == id) out.push_back(e);
        return out;
    }
    std::vector<vltest::SentPacket> Sent(unsigned cmd) { return m_layer.Trade().SentWithCmd(cmd); }

    static Json::Value Order(std::uint64_t orderId, int status, std::int64_t cum = 0, std::uint64_t localId = 0) {
        Json::Value o(Json::objectValue);
        o["Market"] = 1;
        o["OrderType"] = 1;
        o["OrderStatus"] = status;
        o["OrderId"] = static_cast<Json::UInt64>(orderId);
        o["Side"] = 1;
        o["Symbol"] = "600000";
        o["StockName"] = "bank";
        o["OrderQty"] = 100;
        o["Price"] = 12345;
        o["CumQty"] = static_cast<Json::Int64>(cum);
        o["CumAvgPrice"] = 12.3;
        o["CreateTime"] = 1489541000.0;
        o["UpdateTime"] = 1489541000.0;
        o["CancelFlag"] = "F";
        if (localId) o["LocalId"] = static_cast<Json::UInt64>(localId);
        return o;
    }
    static Json::Value Ok(const Json::Value& extra) {
        return vltest::OwnBrokerResponder::Ok(kUser, kAcc, extra);
    }
    static Json::Value List(const Json::Value& items, const char* pageFlag = "") {
        Json::Value v(Json::objectValue);
        v["List"] = items;
        v["PageFlag"] = pageFlag;
        return Ok(v);
    }
    static Json::Value OrdersNo(std::uint64_t n) {
        Json::Value v(Json::objectValue);
        v["OrdersNo"] = static_cast<Json::UInt64>(n);
        return Ok(v);
    }
    static Qdt_Trd_Order Stored(const std::string& idText) {
        Qdt_Trd_Order o{};
        IQVData_Trd_Order::GetOrder(kAcc, OM::HashStrToUInt64(idText.c_str()), &o);
        return o;
    }
    static std::vector<Qdt_Trd_Order> AllStored() {
        Qdt_Trd_Order* p = nullptr;
        const int n = IQVData_Trd_Order::GetOrderList(kAcc, &p);
        std::vector<Qdt_Trd_Order> out(p, p + (n > 0 ? n : 0));
        ITallyhouse::DeleteArr(p);
        return out;
    }
    // Places one order and returns its local id text.
    std::string Place(std::int64_t price = 1234567) {
        EXPECT_NE(IQVProto_Trd_CN_Order::PlaceOrder(kAcc, 1, u"600000", 100, price, nullptr), 0u);
        const Json::Value req = vltest::OwnBrokerResponder::Request(Sent(2641).back());
        return std::to_string(req["Ordergroup"].asUInt64());
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
};

TEST_F(CNTradeOrder, PlaceRefusesBadArguments) {
    const struct {
        int side;
        const char16_t* code;
        std::int64_t qty;
    } cases[] = {{0, u"600000", 100}, {3, u"600000", 100}, {1, u"", 100}, {1, nullptr, 100}, {2, u"600000", 0}};
    for (const auto& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_Trd_CN_Order::PlaceOrder(kAcc, c.side, c.code, c.qty, 100000, nullptr), 0u);
        EXPECT_EQ(warn.Count(), 1);
    }
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
}

TEST_F(CNTradeOrder, PlaceSendsTheRequestAndKeepsALocalOrder) {
    const std::string local = Place(1234567);
    const Json::Value req = vltest::OwnBrokerResponder::Request(Sent(2641).back());
    EXPECT_EQ(req["Price"].asInt64(), 12345);
    EXPECT_EQ(req["Market"].asInt(), 1);  // Shanghai on the wire
    EXPECT_EQ(req["Side"].asInt(), 1);
    EXPECT_EQ(req["OrderType"].asInt(), 1);
    EXPECT_EQ(req["Symbol"].asString(), "600000");
    EXPECT_EQ(req["SecuId"].asString(), "");
    EXPECT_LT(req["Ordergroup"].asUInt64(), 1ull << 31);
    const Qdt_Trd_Order o = Stored(local);
    EXPECT_EQ(o.enStatus, 21);
    EXPECT_EQ(o.price, 1234500);
    EXPECT_EQ(o.quantity, 100);
    EXPECT_EQ(o.secMarket, 2);
    EXPECT_EQ(o.tradeFlag, 1);
    EXPECT_EQ(o.createTime, static_cast<double>(kNow));
    EXPECT_EQ(Events(33360).size(), 1u);
}

TEST_F(CNTradeOrder, AcceptedPlaceSwitchesToTheServerOrderAndPollsIt) {
    const std::string local = Place();
    const std::uint64_t key = Sent(2641).back().ReqKey();
    const std::uint64_t serverNo = 8589934593ull;  // past 32 bits
    m_own.Answer(Sent(2641).back(), OrdersNo(serverNo));
    ASSERT_EQ(Events(33355).size(), 1u);
    EXPECT_EQ(Events(33355)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33355)[0].p[0]), key);
    EXPECT_EQ(Stored(local).enStatus, 12);
    EXPECT_EQ(Stored(std::to_string(serverNo)).enStatus, 21);

    // The single-order query names the full server number.
    ASSERT_EQ(Sent(2632).size(), 1u);
    EXPECT_EQ(vltest::OwnBrokerResponder::Request(Sent(2632).back())["OrdersNo"].asUInt64(), serverNo);

    // Accepted but not yet declared, within 10 s of the placing: polled again,
    // and fund and positions are read again.
    Json::Value one(Json::arrayValue);
    one.append(Order(serverNo, 0));
    m_own.Answer(Sent(2632).back(), List(one));
    ASSERT_EQ(Events(33357).size(), 1u);
    EXPECT_EQ(Events(33357)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33357)[0].p[3]), OM::HashStrToUInt64("8589934593"));
    EXPECT_EQ(Sent(2632).size(), 2u);
    EXPECT_EQ(Sent(2621).size(), 1u);
    EXPECT_EQ(Sent(2622).size(), 1u);
    // Unchanged: no further query of anything.
    m_own.Answer(Sent(2632).back(), List(one));
    EXPECT_EQ(Sent(2632).size(), 2u);
    EXPECT_EQ(Sent(2621).size(), 1u);
    // Changed, but 10 seconds after the placing: no more polling.
    OM::SetSvrTimeStamp(kNow + 10);
    IQVProto_Trd_CN_Order::QueryOneOrder(kAcc, OM::HashStrToUInt64("8589934593"));
    Json::Value part(Json::arrayValue);
    part.append(Order(serverNo, 4, 10));
    m_own.Answer(Sent(2632).back(), List(part));
    EXPECT_EQ(Sent(2632).size(), 3u);
    EXPECT_EQ(Sent(2621).size(), 2u);
    EXPECT_EQ(Stored(std::to_string(serverNo)).dealtQuantity, 10);
}

TEST_F(CNTradeOrder, PlaceFailuresMarkTheLocalOrder) {
    Json::Value refused(Json::objectValue);
    refused["Result"] = -1;
    refused["UserId"] = static_cast<Json::UInt64>(kUser);
    refused["AccountID"] = static_cast<Json::UInt64>(kAcc);
    refused["ErrDesc"] = "no funds";
    const struct {
        const char* name;
        QV_ProtoRet conn;
        Json::Value body;
        int ret;
        int status;
        bool errText;
    } cases[] = {
        {"lost connection", QV_ProtoRet_NetErr, Json::Value(), -10001, 22, false},
        {"time-out", QV_ProtoRet_TimeOut, Json::Value(), -10000, 23, false},
        {"other failure", QV_ProtoRet_OtherErr, Json::Value(), -11999, -1, false},
        {"refused with text", QV_ProtoRet_SvrReply, refused, -1, 24, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = Place();
        const std::size_t before = Events(33360).size();
        if (c.conn == QV_ProtoRet_SvrReply)
            m_own.Answer(Sent(2641).back(), c.body);
        else
            m_own.Fail(Sent(2641).back(), c.conn);
        ASSERT_FALSE(Events(33355).empty());
        EXPECT_EQ(static_cast<int>(Events(33355).back().nValue), c.ret);
        EXPECT_EQ(Events(33355).back().p[2] != 0, c.errText);
        EXPECT_EQ(Events(33360).size(), before + 1);
        const Qdt_Trd_Order o = Stored(local);
        EXPECT_EQ(o.enStatus, c.status);
        EXPECT_EQ(o.errDescId != 0, c.errText);
    }
    EXPECT_EQ(Sent(2641).size(), 4u);  // nothing was sent again
}

TEST_F(CNTradeOrder, PlaceReplyWithoutOrderNumberReadsTheWholeList) {
    Place();
    m_own.Answer(Sent(2641).back(), OrdersNo(0));
    EXPECT_EQ(static_cast<int>(Events(33355).back().nValue), -2000);
    ASSERT_EQ(Sent(2632).size(), 1u);
    EXPECT_FALSE(vltest::OwnBrokerResponder::Request(Sent(2632).back()).isMember("OrdersNo"));
}

TEST_F(CNTradeOrder, LostPlaceAnswerIsSettledByTodaysOrdersNotByResending) {
    const std::string local = Place();
    const std::uint64_t localId = std::stoull(local);
    m_own.Fail(Sent(2641).back(), QV_ProtoRet_TimeOut);
    EXPECT_EQ(Stored(local).enStatus, 23);
    EXPECT_TRUE(Sent(2632).empty());

    // The channel answers again (here a history reply): today's orders are read.
    IQVProto_Trd_CN_Order::QueryHistoryOrderList(kAcc, kNow - 86400, kNow);
    m_own.Answer(Sent(2634).back(), List(Json::Value(Json::arrayValue)));
    ASSERT_EQ(Sent(2632).size(), 1u);

    // The server had taken it: its order replaces the local one.
    Json::Value items(Json::arrayValue);
    items.append(Order(777, 2, 0, localId));
    m_own.Answer(Sent(2632).back(), List(items));
    const auto all = AllStored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0].orderIdText, "777");
    EXPECT_EQ(all[0].localId, localId);
    EXPECT_EQ(Sent(2641).size(), 1u);
}

TEST_F(CNTradeOrder, LostPlaceAnswerTheServerNeverTookStaysAsFailed) {
    const std::string local = Place();
    m_own.Fail(Sent(2641).back(), QV_ProtoRet_NetErr);
    IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
    Json::Value items(Json::arrayValue);
    items.append(Order(555, 8));
    m_own.Answer(Sent(2632).back(), List(items));
    EXPECT_EQ(AllStored().size(), 2u);
    EXPECT_EQ(Stored(local).enStatus, 22);
    // Now it can be removed; one with a server number cannot.
    IQVProto_Trd_CN_Order::DeleteLocalFailedOrder(kAcc, OM::HashStrToUInt64(local.c_str()));
    EXPECT_FALSE(IQVData_Trd_Order::IsExistOrder(kAcc, OM::HashStrToUInt64(local.c_str())));
    vltest::WarnProbe warn;
    const std::size_t before = Events(33360).size();
    IQVProto_Trd_CN_Order::DeleteLocalFailedOrder(kAcc, OM::HashStrToUInt64("555"));
    EXPECT_EQ(Stored("555").enStatus, 8);
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_EQ(Events(33360).size(), before + 1);
}

TEST_F(CNTradeOrder, TodaysListPagesAndItsEnds) {
    auto page = [](int n, std::uint64_t first) {
        Json::Value items(Json::arrayValue);
        for (int i = 0; i < n; ++i) items.append(Order(first + static_cast<std::uint64_t>(i), 2));
        return items;
    };
    const struct {
        const char* name;
        int firstPage;
        const char* flag;
        bool secondPage;
    } cases[] = {{"50 and a flag", 50, "next", true}, {"49 and a flag", 49, "next", false}, {"50 and no flag", 50, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Events(33359).size();
        const std::size_t sent = Sent(2632).size();
        const std::uint64_t key = IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
        m_own.Answer(Sent(2632).back(), List(page(c.firstPage, 1000), c.flag));
        EXPECT_EQ(Sent(2632).size(), sent + (c.secondPage ? 2u : 1u));
        if (c.secondPage) {
            EXPECT_EQ(vltest::OwnBrokerResponder::Request(Sent(2632).back())["PageFlag"].asString(), "next");
            EXPECT_EQ(Events(33359).size(), before);
            m_own.Answer(Sent(2632).back(), List(page(3, 2000), ""));
        }
        ASSERT_EQ(Events(33359).size(), before + 1);
        EXPECT_EQ(Events(33359).back().nValue, 0u);
        EXPECT_EQ(static_cast<std::uint64_t>(Events(33359).back().p[0]), key);
        EXPECT_EQ(AllStored().size(), static_cast<std::size_t>(c.firstPage + (c.secondPage ? 3 : 0)));
    }
}

TEST_F(CNTradeOrder, TodaysListEndsOnARepeatedFlagOrAnUnsendablePage) {
    Json::Value items(Json::arrayValue);
    for (int i = 0; i < 50; ++i) items.append(Order(100 + static_cast<std::uint64_t>(i), 2));
    IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
    m_own.Answer(Sent(2632).back(), List(items, "same"));
    m_own.Answer(Sent(2632).back(), List(items, "same"));
    ASSERT_EQ(Events(33359).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33359)[0].nValue), -2000);

    IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
    m_layer.Trade().SetOnline(false);
    m_own.Answer(Sent(2632).back(), List(items, "more"));
    ASSERT_EQ(Events(33359).size(), 2u);
    EXPECT_EQ(static_cast<int>(Events(33359)[1].nValue), -10001);
}

TEST_F(CNTradeOrder, HistoryPagesAndCarriesTheOrders) {
    const std::uint64_t key = IQVProto_Trd_CN_Order::QueryHistoryOrderList(kAcc, 1489507200, 1489541400);
    const Json::Value req = vltest::OwnBrokerResponder::Request(Sent(2634).back());
    EXPECT_EQ(req["TimeBegin"].asUInt(), 20170315u);
    EXPECT_EQ(req["TimeEnd"].asUInt(), 20170315u);
    Json::Value items(Json::arrayValue);
    for (int i = 0; i < 50; ++i) items.append(Order(300 + static_cast<std::uint64_t>(i), 8));
    m_own.Answer(Sent(2634).back(), List(items, "p2"));
    ASSERT_EQ(Sent(2634).size(), 2u);
    Json::Value last(Json::arrayValue);
    Json::Value withdrawal = Order(999, 6);
    withdrawal["CancelFlag"] = "T";  // not an order entry
    last.append(Order(400, 12));
    last.append(withdrawal);
    m_own.Answer(Sent(2634).back(), List(last, "p3"));
    ASSERT_EQ(Events(33362).size(), 1u);
    const vltest::RecordedEvent e = Events(33362)[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), key);
    EXPECT_EQ(e.p[3], 51);
    ASSERT_EQ(e.exData.size(), 51 * sizeof(Qdt_Trd_Order));
    Qdt_Trd_Order lastOrder{};
    std::memcpy(&lastOrder, e.exData.data() + 50 * sizeof(Qdt_Trd_Order), sizeof(lastOrder));
    EXPECT_STREQ(lastOrder.orderIdText, "400");
    EXPECT_EQ(lastOrder.enStatus, -1);  // 12 from the server is no known status
    EXPECT_EQ(lastOrder.price, 1234500);
    EXPECT_TRUE(AllStored().empty());  // history is not stored

    IQVProto_Trd_CN_Order::QueryHistoryOrderList(kAcc, 1489507200, 1489541400);
    m_own.Answer(Sent(2634).back(), List(Json::Value(Json::arrayValue)));
    ASSERT_EQ(Events(33362).size(), 2u);
    EXPECT_EQ(Events(33362)[1].p[3], 0);
    EXPECT_TRUE(Events(33362)[1].exData.empty());
}

TEST_F(CNTradeOrder, CancelNeedsAServerNumberAndRequeriesTheOrder) {
    const std::string local = Place();
    EXPECT_EQ(IQVProto_Trd_CN_Order::CancelOrder(kAcc, OM::HashStrToUInt64(local.c_str())), 0u);
    EXPECT_TRUE(Sent(2642).empty());

    m_own.Answer(Sent(2641).back(), OrdersNo(4242));
    const std::size_t queries = Sent(2632).size();
    const std::uint64_t hash = OM::HashStrToUInt64("4242");
    const std::uint64_t key = IQVProto_Trd_CN_Order::CancelOrder(kAcc, hash);
    ASSERT_NE(key, 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(Sent(2642).back());
    EXPECT_EQ(req["OrdersNo"].asUInt64(), 4242u);
    EXPECT_EQ(req["Action"].asInt(), 1);
    m_own.Answer(Sent(2642).back(), OrdersNo(4242));
    ASSERT_EQ(Events(33356).size(), 1u);
    EXPECT_EQ(Events(33356)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33356)[0].p[3]), hash);
    EXPECT_EQ(Sent(2632).size(), queries + 1);
    // A second answer to the same cancel matches nothing.
    m_own.Answer(Sent(2642).back(), OrdersNo(4242));
    EXPECT_EQ(Events(33356).size(), 1u);
}

TEST_F(CNTradeOrder, SingleOrderReplyNeedsExactlyOneListedOrder) {
    Place();
    m_own.Answer(Sent(2641).back(), OrdersNo(31));
    Json::Value hidden = Order(31, 6);
    hidden["CancelFlag"] = "T";
    Json::Value items(Json::arrayValue);
    items.append(hidden);
    m_own.Answer(Sent(2632).back(), List(items));
    ASSERT_EQ(Events(33357).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33357)[0].nValue), -2000);
}

}  // namespace
