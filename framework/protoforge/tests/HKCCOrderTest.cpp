// HK/US order operations against the scripted order book: placeholders and
// their retirement, the reply events, tracking, writing orders into the
// store, paged lists and the fate of a placing whose answer goes astray.
#include <Bedrock/OMHash.h>
#include <Eventide/IMgr_Event.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Push.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "../src/Trade/HKCC/QVProto_Trd_HKCC_Order.h"
#include "../src/Trade/HKCC/QVProto_Trd_HKCC_OrderCodec.h"
#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using Order = IQVProto_Trd_HKCC_Order;
using Fate = vltest::TradeOrderBook::Fate;

constexpr unsigned kFlush = 39999;

ProtoParam_Trd_HKCC_PlaceOrder PlainPlace() {
    ProtoParam_Trd_HKCC_PlaceOrder p;
    p.enTradeSide = 1;
    p.enOrderType = 1;
    p.enLotType = 2;
    p.enSecurityType = 1;
    std::memcpy(p.szCode, u"00700", sizeof(u"00700"));
    std::memcpy(p.szQty, u"200", sizeof(u"200"));
    std::memcpy(p.szPrice, u"12.5", sizeof(u"12.5"));
    return p;
}

std::vector<Qdt_Trd_Order> StoredOrders(std::uint64_t nAccID) {
    Qdt_Trd_Order* p = nullptr;
    const int n = IQVData_Trd_Order::GetOrderList(nAccID, &p);
    std::vector<Qdt_Trd_Order> out(p, p + (n > 0 ? n : 0));
    if (p) ITallyhouse::DeleteArr(p);
    return out;
}

class HKCCOrderTest : public hkcctest::HKCCTest {
protected:
    void SetUp() override {
        HKCCTest::SetUp();
        m_events.Clear();
        if (m_bListening) return;
        m_bListening = true;
        for (unsigned e : {33574u, 33576u, 33578u, 33580u, 33582u, 33584u, 33585u, 33586u, 33561u, 33562u,
                           33567u, 33568u, 33569u, 33570u, 33571u, 33581u, 33589u, 33601u, 33606u, 33608u, 33610u, kFlush})
            m_events.Listen(e);
    }
    // Everything posted so far has reached the recorder.
    void Flush() {
        const std::size_t nSeen = m_events.EventsOf(kFlush).size();
        IMgr_Event::NotifyEvent(kFlush, 0, OMLParam(), true);
        ASSERT_TRUE(vltest::PumpUntil([&] { return m_events.EventsOf(kFlush).size() > nSeen; }));
    }
    std::vector<vltest::RecordedEvent> Of(unsigned nEventID) { return m_events.EventsOf(nEventID); }

    // The end every placing must reach: one live order, the server's, and
    // no placeholder; nothing waits any more and the place went out once.
    void ExpectOneLiveOrder(const std::string& strID) {
        const std::vector<Qdt_Trd_Order> orders = StoredOrders(kAccHK);
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_STREQ(orders[0].orderIdText, strID.c_str());
        EXPECT_NE(orders[0].enStatus, 12);
        EXPECT_FALSE(QVProto_HKCC_IsLocalOrder(orders[0]));
        EXPECT_EQ(Order::PendingCountForTesting(kAccHK), 0u);
        EXPECT_EQ(m_book.PlacesSeen(), 1u);
        EXPECT_EQ(m_server.Count(4701), 1u);
    }

    vltest::TradeOrderBook m_book{m_server, kAccHK};
    vltest::EventRecorder m_events;
    bool m_bListening = false;
};

TEST_F(HKCCOrderTest, PlaceStoresPlaceholderAndTracksTheRequest) {
    const std::uint64_t nKey = Order::PlaceOrder(kAccHK, PlainPlace());
    ASSERT_NE(nKey, 0u);
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    EXPECT_EQ(req.code(), "00700");
    EXPECT_EQ(req.qty(), "200");
    EXPECT_EQ(req.price(), "12.5");
    EXPECT_EQ(req.order_type(), 1u);
    EXPECT_EQ(req.trigger_type(), 0u);
    const std::uint64_t nLocalID = QVProto_HKCC_LocalIDFromText(req.local_id());
    ASSERT_NE(nLocalID, 0u);
    const std::uint64_t nLocalHash = QVProto_HKCC_LocalIDHash(nLocalID);

    Qdt_Trd_Order o;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, nLocalHash, &o));
    EXPECT_TRUE(QVProto_HKCC_IsLocalOrder(o));
    EXPECT_EQ(o.enStatus, 21);
    EXPECT_EQ(o.listKind, 1);
    EXPECT_EQ(o.quantity, 200);
    EXPECT_EQ(o.price, 1250000);

    Flush();
    const auto tracking = Of(33610);
    ASSERT_EQ(tracking.size(), 1u);
    EXPECT_EQ(tracking[0].nValue, 33586u);
    EXPECT_EQ(tracking[0].p[0], 1);
    EXPECT_EQ(tracking[0].p[3], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(Of(33601).size(), 2u);  // before and after the send
    ExpectNoCipherInLog();
    EXPECT_EQ(Order::OpResultReqIDCountForTesting(kAccHK), 1u);
}

TEST_F(HKCCOrderTest, RefusedArgumentsSendNothing) {
    struct Case { const char* name; void (*edit)(ProtoParam_Trd_HKCC_PlaceOrder&); };
    const Case cases[] = {
        {"empty code", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.szCode[0] = 0; }},
        {"side", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.enTradeSide = 5; }},
        {"order type", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.enOrderType = 3; }},
        {"lot type", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.enLotType = 3; }},
        {"security type", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.enSecurityType = 3; }},
        {"empty quantity", [](ProtoParam_Trd_HKCC_PlaceOrder& p) { p.szQty[0] = 0; }},
    };
    for (const Case& c : cases) {
        ProtoParam_Trd_HKCC_PlaceOrder p = PlainPlace();
        c.edit(p);
        EXPECT_EQ(Order::PlaceOrder(kAccHK, p), 0u) << c.name;
    }
    EXPECT_EQ(m_server.Count(4701), 0u);
    EXPECT_TRUE(StoredOrders(kAccHK).empty());
    EXPECT_EQ(Order::CancelOrder(kAccHK, 5, 1, true), 0u);  // all orders with a hash
    EXPECT_EQ(Order::CancelOrder(kAccHK, 5, 1, false), 0u);  // unknown order
    EXPECT_EQ(m_server.Count(4703), 0u);
}

TEST_F(HKCCOrderTest, MarketOrderSendsNoPriceAndTriggerOrderHasNoPlaceholder) {
    ProtoParam_Trd_HKCC_PlaceOrder p = PlainPlace();
    p.enOrderType = 2;
    ASSERT_NE(Order::PlaceOrder(kAccHK, p), 0u);
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    EXPECT_FALSE(req.has_price());
    EXPECT_EQ(req.order_type(), 3u);

    ProtoParam_Trd_HKCC_PlaceOrder t = PlainPlace();
    t.stTrigger.condKind = 1;
    t.stTrigger.nestedKind = 1;
    t.stTrigger.value1 = 1300000;
    t.stTrigger.value4 = 1310000;
    t.stTrigger.quantity = 100;
    Flush();
    const std::size_t nTimingBefore = Of(33601).size();
    ASSERT_NE(Order::PlaceOrder(kAccHK, t), 0u);
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    EXPECT_EQ(req.local_id(), "PC|0|");
    EXPECT_EQ(req.trigger_type(), 1u);
    EXPECT_FALSE(req.has_qty());
    EXPECT_EQ(req.trigger_info().order_qty(), "100");
    EXPECT_EQ(req.trigger_info().arrival_price_info().trigger_price(), "13.00000");
    EXPECT_EQ(StoredOrders(kAccHK).size(), 1u);  // only the market order's placeholder
    Flush();
    EXPECT_EQ(Of(33601).size(), nTimingBefore);
}

TEST_F(HKCCOrderTest, AcceptedPlaceMovesPlaceholderToServerID) {
    const std::uint64_t nKey = Order::PlaceOrder(kAccHK, PlainPlace());
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    const std::uint64_t nLocalHash = QVProto_HKCC_LocalIDHash(QVProto_HKCC_LocalIDFromText(req.local_id()));
    ASSERT_EQ(m_book.Serve(4701), 1);
    const std::uint64_t nHash = OM::HashStrToUInt64("S1");

    Qdt_Trd_Order o;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, nHash, &o));
    EXPECT_EQ(o.enStatus, 1);
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, nLocalHash, &o));
    EXPECT_EQ(o.enStatus, 12);

    Flush();
    const auto reply = Of(33574);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].nValue, 0u);
    EXPECT_EQ(reply[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(reply[0].p[4], static_cast<std::int64_t>(nHash));
    const auto timing = Of(33601);
    ASSERT_EQ(timing.size(), 3u);
    EXPECT_EQ(timing[2].p[2], 2);
    EXPECT_EQ(timing[2].p[3], static_cast<std::int64_t>(nLocalHash));
    EXPECT_EQ(timing[2].p[4], static_cast<std::int64_t>(nHash));
    const auto stored = Of(33580);
    ASSERT_FALSE(stored.empty());
    const std::string& hashes = stored.back().exData;
    ASSERT_EQ(hashes.size(), 16u);
    std::uint64_t h[2];
    std::memcpy(h, hashes.data(), 16);
    EXPECT_EQ(h[0], nHash);
    EXPECT_EQ(h[1], nLocalHash);
    // Accepted and named: tracking moves on (status 2) and waits for the result.
    const auto tracking = Of(33610);
    ASSERT_EQ(tracking.size(), 2u);
    EXPECT_EQ(tracking[1].p[0], 2);
    EXPECT_EQ(tracking[1].p[1], static_cast<std::int64_t>(nHash));
    EXPECT_TRUE(Of(33586).empty());
    EXPECT_EQ(Order::OpResultReqIDCountForTesting(kAccHK), 1u);
}

TEST_F(HKCCOrderTest, RefusedPlaceMarksPlaceholderAndEndsTracking) {
    const std::uint64_t nKey = Order::PlaceOrder(kAccHK, PlainPlace());
    order_sys_interface::OrderNewReq req;
    vltest::SentPacket packet;
    ASSERT_TRUE(m_server.LastRequest(4701, req, &packet));
    const std::uint64_t nLocalHash = QVProto_HKCC_LocalIDHash(QVProto_HKCC_LocalIDFromText(req.local_id()));
    order_sys_interface::OrderNewRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(5);
    rsp.set_err_msg("no");
    ASSERT_TRUE(m_server.Answer(packet, rsp));

    Qdt_Trd_Order o;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, nLocalHash, &o));
    EXPECT_EQ(o.enStatus, 24);
    EXPECT_EQ(QVProto_GetErrDescStr(static_cast<std::int64_t>(o.errDescId)), u"no");
    Flush();
    const auto reply = Of(33574);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(static_cast<int>(reply[0].nValue), -1);
    EXPECT_EQ(reply[0].p[2], static_cast<std::int64_t>(o.errDescId));
    const auto track = Of(33586);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(static_cast<int>(track[0].nValue), -1);
    EXPECT_EQ(track[0].p[0], static_cast<std::int64_t>(kAccHK));
    EXPECT_EQ(track[0].p[1], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(Of(33610).back().p[0], 0);
    EXPECT_EQ(Order::OpResultReqIDCountForTesting(kAccHK), 0u);
}

TEST_F(HKCCOrderTest, AcceptedPlaceWithoutIDRereadsTheList) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    vltest::SentPacket packet = m_server.Last(4701);
    order_sys_interface::OrderNewRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    ASSERT_TRUE(m_server.Answer(packet, rsp));
    Flush();
    ASSERT_EQ(Of(33574).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33574)[0].nValue), -2000);
    EXPECT_EQ(m_server.Count(4708), 1u);
    EXPECT_TRUE(Of(33586).empty());
    EXPECT_EQ(Of(33610).size(), 1u);  // only the start
}

// Each fate of the place answer ends with the server's order alone in the
// store: the uncertain ones re-read the list by themselves, the answered
// ones once the list is read (as a push makes it).
struct FateCase {
    const char* name;
    Fate fate;
    int nReplyValue;
    bool bRereadsByItself;
};

class HKCCOrderFateTest : public HKCCOrderTest, public ::testing::WithParamInterface<FateCase> {};

TEST_P(HKCCOrderFateTest, PlacingEndsAsOneLiveOrder) {
    const FateCase& c = GetParam();
    ASSERT_NE(Order::PlaceOrder(kAccHK, PlainPlace()), 0u);
    ASSERT_EQ(m_book.Serve(4701, c.fate), 1);
    if (c.bRereadsByItself) {
        ASSERT_EQ(m_server.Count(4708), 1u);
    } else {
        ASSERT_EQ(m_server.Count(4708), 0u);
        Order::QueryOrderList(kAccHK);
    }
    m_book.ServeQueries();
    ExpectOneLiveOrder("S1");
    Flush();
    const auto reply = Of(33574);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(static_cast<int>(reply[0].nValue), c.nReplyValue);
}

INSTANTIATE_TEST_SUITE_P(Fates, HKCCOrderFateTest,
                         ::testing::Values(FateCase{"answered", Fate::Answer, 0, false},
                                           FateCase{"answered_twice", Fate::Duplicate, 0, false},
                                           FateCase{"timed_out", Fate::TimeOut, -10000, true},
                                           FateCase{"closed", Fate::Close, -10001, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dropped: the server placed the order, the answer never comes; the
// connection then closes and the close settles the request.
TEST_F(HKCCOrderTest, DroppedAnswerThenClose) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    m_book.Serve(4701, Fate::Drop);
    m_server.Close();
    m_book.ServeQueries();
    ExpectOneLiveOrder("S1");
}

// The connection is down when the placing fails: the list is asked for on
// the first retry tick with the network up, and the place is not repeated.
TEST_F(HKCCOrderTest, RereadWaitsForTheConnection) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    const vltest::SentPacket packet = m_server.Last(4701);
    m_book.Serve(4701, Fate::Drop);
    m_layer.Trade().SetOnline(false);
    ASSERT_TRUE(m_server.Fail(packet, QV_ProtoRet_NetErr));
    EXPECT_EQ(m_server.Count(4708), 0u);
    Qdt_Trd_Order o;
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(
        kAccHK, QVProto_HKCC_LocalIDHash(QVProto_HKCC_LocalIDFromText(req.local_id())), &o));
    EXPECT_EQ(o.enStatus, 22);
    m_layer.Trade().SetOnline(true);
    IQVProto_Trd_HKCC_Push::TimerForTesting(0);  // network still reported down
    EXPECT_EQ(m_server.Count(4708), 0u);
    vltest::SwitchboardProbe::ResetNetStatus();
    IQVProto_Trd_HKCC_Push::TimerForTesting(0);
    ASSERT_EQ(m_server.Count(4708), 1u);
    m_book.ServeQueries();
    ExpectOneLiveOrder("S1");
}

// The server's record (a batch) before the answer: the answer that follows
// changes nothing more.
TEST_F(HKCCOrderTest, AnswerAfterTheServersRecord) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    const vltest::SentPacket packet = m_server.Last(4701);
    m_book.Serve(4701, Fate::Drop);
    Order::QueryOrdersByBatch(kAccHK, {"S1"}, 1);
    m_book.ServeQueries();
    order_sys_interface::OrderNewRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.set_order_id("S1");
    ASSERT_TRUE(m_server.Answer(packet, rsp));
    Order::QueryOrderList(kAccHK);
    m_book.ServeQueries();
    ExpectOneLiveOrder("S1");
    Qdt_Trd_Order o;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, OM::HashStrToUInt64("S1"), &o));
    EXPECT_EQ(o.version, 1);  // the server's record, not the placeholder's copy
    EXPECT_EQ(o.pad569, 1);
}

TEST_F(HKCCOrderTest, CloseEndsEveryPendingQueryWithItsEvent) {
    Order::QueryOrdersByBatch(kAccHK, {"X"}, 1);
    Order::QueryOrdersOpResult(kAccHK, {"R"}, 1);
    Order::QueryCondOrderList(kAccHK);
    ASSERT_GT(Order::PendingCountForTesting(kAccHK), 0u);
    m_server.Close();
    EXPECT_EQ(Order::PendingCountForTesting(kAccHK), 0u);
    Flush();
    ASSERT_EQ(Of(33606).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33606)[0].nValue), -10001);
    ASSERT_EQ(Of(33608).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33608)[0].nValue), -10001);
    ASSERT_EQ(Of(33561).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33561)[0].nValue), -10001);
}

TEST_F(HKCCOrderTest, DeletingAPlaceholderSendsNothing) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    const std::uint64_t nLocalHash = QVProto_HKCC_LocalIDHash(QVProto_HKCC_LocalIDFromText(req.local_id()));
    const std::uint64_t nKey = Order::DeleteOrder(kAccHK, nLocalHash, 1, false);
    EXPECT_EQ(nKey >> 32, 19950515u);
    EXPECT_EQ(m_server.Count(4725), 0u);
    Qdt_Trd_Order o;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, nLocalHash, &o));
    EXPECT_EQ(o.enStatus, 12);
    Flush();
    ASSERT_EQ(Of(33584).size(), 1u);
    EXPECT_EQ(Of(33584)[0].p[4], static_cast<std::int64_t>(nLocalHash));
}

TEST_F(HKCCOrderTest, CancelRequestsAndBodiesThatDoNotParse) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    m_book.Serve(4701);
    const std::uint64_t nHash = OM::HashStrToUInt64("S1");
    ASSERT_NE(Order::CancelOrder(kAccHK, nHash, 1, false), 0u);
    order_sys_interface::OrderCancelReq one;
    ASSERT_TRUE(m_server.LastRequest(4703, one));
    EXPECT_EQ(one.order_id(), "S1");
    EXPECT_FALSE(one.is_for_all());
    EXPECT_EQ(one.header().security_type(), 1u);
    ASSERT_TRUE(m_server.AnswerBytes(m_server.Last(4703), "\xff\xff"));

    ASSERT_NE(Order::CancelOrder(kAccHK, 0, 1, true), 0u);
    order_sys_interface::OrderCancelReq all;
    ASSERT_TRUE(m_server.LastRequest(4703, all));
    EXPECT_TRUE(all.is_for_all());
    EXPECT_FALSE(all.has_order_id());
    EXPECT_FALSE(all.header().has_security_type());
    ASSERT_EQ(all.kind_list_size(), 2);
    EXPECT_EQ(all.kind_list(0), 1u);
    EXPECT_EQ(all.kind_list(1), 2u);

    ASSERT_NE(Order::EnableOrder(kAccHK, nHash, 1, false), 0u);
    ASSERT_TRUE(m_server.AnswerBytes(m_server.Last(4719), "\xff\xff"));
    Flush();
    ASSERT_EQ(Of(33578).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33578)[0].nValue), -9999);
    ASSERT_EQ(Of(33582).size(), 1u);
    EXPECT_EQ(static_cast<int>(Of(33582)[0].nValue), -33333);
}

TEST_F(HKCCOrderTest, UntrackedSuccessAndClientAction) {
    Order::PlaceOrder(kAccHK, PlainPlace());
    m_book.Serve(4701);
    ASSERT_NE(Order::CancelOrder(kAccHK, OM::HashStrToUInt64("S1"), 1, false), 0u);
    order_sys_interface::OrderCancelRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.mutable_header()->set_security_type(3);
    rsp.set_result_code(0);
    rsp.set_has_op_result(false);
    rsp.mutable_clt_action()->set_action_type(2);
    rsp.mutable_clt_action()->mutable_hk_price_too_far()->set_order_id("S1");
    ASSERT_TRUE(m_server.Answer(m_server.Last(4703), rsp));
    Flush();
    const auto reply = Of(33578);
    ASSERT_EQ(reply.size(), 1u);
    ASSERT_EQ(reply[0].exData.size(), sizeof(QVProto_HKCC_CltActionRecord));
    QVProto_HKCC_CltActionRecord rec;
    std::memcpy(&rec, reply[0].exData.data(), sizeof rec);
    EXPECT_EQ(rec.enCltActionType, 2);
    EXPECT_STREQ(rec.szPriceTooFarOrderID, "S1");
    EXPECT_EQ(rec.enSecurityType, 4);
    EXPECT_EQ(Of(33610).back().p[0], 0);  // ended
    EXPECT_TRUE(Of(33589).empty());
}

TEST_F(HKCCOrderTest, ConfirmNamesTheConfirmedOrderOrRereadsTheList) {
    m_events.Listen(33600);
    ASSERT_EQ(Order::ConfirmOrder(kAccHK, "S7", 1, 1), 0u);  // only kind 0 exists
    ASSERT_NE(Order::ConfirmOrder(kAccHK, "S7", 1, 0), 0u);
    order_sys_interface::OrderConfirmReq req;
    ASSERT_TRUE(m_server.LastRequest(4728, req));
    EXPECT_EQ(req.confirm_type(), 1u);
    EXPECT_EQ(req.order_id(), "S7");
    order_sys_interface::OrderConfirmRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.set_confirm_type(1);
    rsp.mutable_price_confirm()->set_new_order_id("S8");
    rsp.mutable_price_confirm()->set_text("PC|77|");
    ASSERT_TRUE(m_server.Answer(m_server.Last(4728), rsp));
    Flush();
    ASSERT_EQ(Of(33600).size(), 1u);
    EXPECT_EQ(Of(33600)[0].nValue, 0u);
    EXPECT_EQ(Of(33600)[0].p[4], static_cast<std::int64_t>(OM::HashStrToUInt64("S8")));
    EXPECT_EQ(Of(33610).back().p[0], 2);
    EXPECT_EQ(m_server.Count(4708), 0u);

    // Lost on the way: the list is read again, nothing is confirmed twice.
    ASSERT_NE(Order::ConfirmOrder(kAccHK, "S9", 1, 0), 0u);
    ASSERT_TRUE(m_server.Fail(m_server.Last(4728), QV_ProtoRet_TimeOut));
    EXPECT_EQ(m_server.Count(4708), 1u);
    EXPECT_EQ(m_server.Count(4728), 2u);
    Flush();
    EXPECT_EQ(static_cast<int>(Of(33600).back().nValue), -10000);
}

TEST_F(HKCCOrderTest, UpdateOrdersWritesNewerAndReportsTheRest) {
    Qdt_Trd_Order o;
    std::strcpy(o.orderIdText, "S9");
    o.nOrderIDHash = OM::HashStrToUInt64("S9");
    o.version = 3;
    o.enStatus = 6;
    const bool bPush = true;
    QVProto_Trd_HKCC_Order::UpdateOrders({o, o}, nullptr, kAccHK, &bPush);
    Qdt_Trd_Order older = o;
    older.version = 2;
    older.enStatus = 7;
    QVProto_Trd_HKCC_Order::UpdateOrders({older}, nullptr, kAccHK, &bPush);
    Qdt_Trd_Order stored;
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, o.nOrderIDHash, &stored));
    EXPECT_EQ(stored.enStatus, 6);
    Flush();
    const auto changed = Of(33580);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].p[1], 1);
    EXPECT_EQ(changed[0].p[4], 1);
    const auto same = Of(33585);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].p[1], 1);

    // A retired placeholder is not brought back.
    Qdt_Trd_Order local;
    local.localId = 5;
    std::strcpy(local.orderIdText, "5");
    local.nOrderIDHash = OM::HashStrToUInt64("5");
    local.enStatus = 12;
    QVProto_Trd_HKCC_Order::UpdateOrders({local}, nullptr, kAccHK, &bPush);
    local.enStatus = 21;
    vltest::WarnProbe warn;
    QVProto_Trd_HKCC_Order::UpdateOrders({local}, nullptr, kAccHK, &bPush);
    EXPECT_EQ(warn.Count(), 1);
    ASSERT_TRUE(IQVData_Trd_Order::GetOrder(kAccHK, local.nOrderIDHash, &stored));
    EXPECT_EQ(stored.enStatus, 12);
}

TEST_F(HKCCOrderTest, OrderListPagesAndItsStops) {
    for (int i = 0; i < 3; ++i) Order::PlaceOrder(kAccHK, PlainPlace());
    m_book.Serve(4701);
    m_book.SetListPageSize(1);
    const std::uint64_t nFirst = Order::QueryOrderList(kAccHK);
    m_book.ServeQueries();
    EXPECT_EQ(m_server.Count(4708), 3u);
    EXPECT_EQ(StoredOrders(kAccHK).size(), 3u);  // the list replaced: placeholders gone
    Flush();
    ASSERT_EQ(Of(33567).size(), 1u);
    EXPECT_EQ(Of(33567)[0].p[0], static_cast<std::int64_t>(nFirst));
    EXPECT_EQ(Of(33567)[0].nValue, 0u);

    // The page cap ends the query with -2000 and keeps the stored list.
    Order::SetPageCapSetting(2);
    Order::QueryOrderList(kAccHK);
    m_book.ServeQueries();
    Order::SetPageCapSetting(100);
    EXPECT_EQ(m_server.Count(4708), 5u);
    Flush();
    ASSERT_EQ(Of(33567).size(), 2u);
    EXPECT_EQ(static_cast<int>(Of(33567)[1].nValue), -2000);

    // A page flag named twice ends it as well.
    Order::QueryOrderList(kAccHK);
    order_sys_interface::OrderListRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.set_next_page_flag("again");
    rsp.set_if_last_page(false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4708), rsp));
    ASSERT_TRUE(m_server.Answer(m_server.Last(4708), rsp));
    Flush();
    ASSERT_EQ(Of(33567).size(), 3u);
    EXPECT_EQ(static_cast<int>(Of(33567)[2].nValue), -2000);
    EXPECT_EQ(Order::PendingCountForTesting(kAccHK), 0u);
}

odr_sys_cmn::Order HistoryOrder(const std::string& id) {
    odr_sys_cmn::Order o;
    o.set_order_id(id);
    o.set_order_status(5);
    o.set_version(1);
    o.set_symbol("00700");
    return o;
}

TEST_F(HKCCOrderTest, HistoryCollectsItsPagesOrHandsOneOver) {
    const std::uint64_t nFirst = Order::QueryHistoryOrderList(kAccHK, 1.5, 2.0, true);
    ASSERT_NE(nFirst, 0u);
    order_sys_interface::HistoryOrderListReq req;
    ASSERT_TRUE(m_server.LastRequest(4711, req));
    EXPECT_EQ(req.begin_time(), 1500000u);
    EXPECT_EQ(req.end_time(), 2000000u);
    EXPECT_EQ(req.dealt(), 1u);
    EXPECT_FALSE(req.has_trade_side());
    EXPECT_FALSE(req.has_page_size());
    order_sys_interface::HistoryOrderListRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    *rsp.add_order_list() = HistoryOrder("H1");
    rsp.set_next_page_flag("p2");
    rsp.set_if_last_page(false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4711), rsp));
    ASSERT_TRUE(m_server.LastRequest(4711, req));
    EXPECT_EQ(req.page_flag(), "p2");
    rsp.clear_order_list();
    *rsp.add_order_list() = HistoryOrder("H2");
    rsp.set_next_page_flag("");
    rsp.set_if_last_page(true);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4711), rsp));
    Flush();
    const auto all = Of(33568);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].p[0], static_cast<std::int64_t>(nFirst));
    EXPECT_EQ(all[0].p[3], 2);
    ASSERT_EQ(all[0].exData.size(), 2 * sizeof(Qdt_Trd_Order));
    Qdt_Trd_Order second;
    std::memcpy(&second, all[0].exData.data() + sizeof second, sizeof second);
    EXPECT_STREQ(second.orderIdText, "H2");

    // One page for a window that pages itself: the next flag travels along.
    EXPECT_EQ(Order::QueryHistoryOrderListOfStock(kAccHK, u"", "", 20, 1, 2, false), 0u);
    ASSERT_NE(Order::QueryHistoryOrderListOfStock(kAccHK, u"00700", "", 20, 1, 2, false), 0u);
    ASSERT_TRUE(m_server.LastRequest(4711, req));
    EXPECT_EQ(req.code(), "00700");
    EXPECT_EQ(req.page_size(), 20u);
    rsp.set_next_page_flag("next");
    rsp.set_if_last_page(false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4711), rsp));
    Flush();
    const auto page = Of(33570);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].p[3], 1);
    EXPECT_EQ(page[0].p[4], 0);
    EXPECT_EQ(Order::PendingCountForTesting(kAccHK), 0u);
}

TEST_F(HKCCOrderTest, HistoryDatesOfAYear) {
    ASSERT_NE(Order::QueryHistoryDatesInYear(kAccHK, 2020), 0u);
    order_sys_interface::OrderDayListReq req;
    ASSERT_TRUE(m_server.LastRequest(4717, req));
    // 1 January 2020 00:00:00 and 31 December 2020 23:59:59, both at UTC+8.
    EXPECT_EQ(req.begin_time(), (1577836800ULL - 8 * 3600) * 1000000ULL);
    EXPECT_EQ(req.end_time(), (1609459199ULL - 8 * 3600) * 1000000ULL);
    order_sys_interface::OrderDayListRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.add_day_list(1577836800999999ULL);
    rsp.add_day_list(1577923200000000ULL);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4717), rsp));
    Flush();
    const auto dates = Of(33571);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].p[3], 2);
    std::uint64_t secs[2];
    ASSERT_EQ(dates[0].exData.size(), sizeof secs);
    std::memcpy(secs, dates[0].exData.data(), sizeof secs);
    EXPECT_EQ(secs[0], 1577836800u);
    EXPECT_EQ(secs[1], 1577923200u);
}

TEST_F(HKCCOrderTest, OperationResultsArriveAsRecords) {
    ASSERT_NE(Order::QueryOrdersOpResult(kAccHK, {"a", "b", std::string(40, 'c')}, 4), 0u);
    order_sys_interface::OrderOpResultReq req;
    ASSERT_TRUE(m_server.LastRequest(4718, req));
    EXPECT_EQ(req.header().security_type(), 3u);
    m_book.ServeQueries();
    Flush();
    const auto results = Of(33608);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].nValue, 0u);
    EXPECT_EQ(results[0].p[3], 4);
    EXPECT_EQ(results[0].p[4], 1);
    ASSERT_EQ(results[0].exData.size(), 2712u);
    QVProto_HKCC_OpResultRecord rec;
    std::memcpy(&rec, results[0].exData.data() + 2 * sizeof rec, sizeof rec);
    EXPECT_EQ(std::string(rec.szReqID), std::string(32, 'c'));
    EXPECT_EQ(rec.stCltAction.enCltActionType, -1);
    ASSERT_EQ(Of(33581).size(), 1u);
    EXPECT_EQ(Of(33581)[0].p[0], 10);
}

}  // namespace
