// HK/US trade notices: the queries each notice issues, batches of 50, the
// fall back to full lists, the retry timer with the network flag, and the
// following of asynchronous order operations to their results.
#include <Bedrock/OMHash.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Push.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "../src/Trade/HKCC/QVProto_Trd_HKCC_Comm.h"
#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"
#include "user_asset_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using hkcctest::kAccUS;
using Push = IQVProto_Trd_HKCC_Push;
using Fate = vltest::TradeOrderBook::Fate;

constexpr unsigned kFlush = 39998;

odr_sys_cmn::NotifyMsg Notice(std::uint64_t nAccID, std::uint32_t nType, std::uint32_t nSec = 1) {
    odr_sys_cmn::NotifyMsg msg;
    msg.mutable_msg_header()->set_account_id(nAccID);
    msg.mutable_msg_header()->set_security_type(nSec);
    msg.set_notice_type(nType);
    return msg;
}

class HKCCPushTest : public hkcctest::HKCCTest {
protected:
    void SetUp() override {
        HKCCTest::SetUp();
        m_events.Listen(33581);
        m_events.Listen(kFlush);
    }
    // Every event posted so far has reached its receivers, and so have the
    // events those receivers posted in turn.
    void Flush() {
        FlushOnce();
        FlushOnce();
    }
    void FlushOnce() {
        const std::size_t nSeen = m_events.EventsOf(kFlush).size();
        IMgr_Event::NotifyEvent(kFlush, 0, OMLParam(), true);
        ASSERT_TRUE(vltest::PumpUntil([&] { return m_events.EventsOf(kFlush).size() > nSeen; }));
    }
    void Send(const odr_sys_cmn::NotifyMsg& msg) {
        ASSERT_TRUE(m_server.Push(4716, msg));
        Flush();
    }

    // The operations given up (the order module raises the same event with
    // value 0 after each results reply).
    std::vector<vltest::RecordedEvent> GivenUp() const {
        std::vector<vltest::RecordedEvent> out;
        for (const auto& e : m_events.EventsOf(33581))
            if (e.nValue != 0) out.push_back(e);
        return out;
    }

    vltest::TradeOrderBook m_book{m_server, kAccHK};
    vltest::EventRecorder m_events;
};

TEST_F(HKCCPushTest, NoticesIssueTheirQueries) {
    struct Case { std::uint32_t nType; unsigned nCmd; };
    const Case cases[] = {{1, 4704}, {3, 4705}, {8, 4714}};
    for (const Case& c : cases) {
        Send(Notice(kAccHK, c.nType));
        EXPECT_EQ(m_server.Count(c.nCmd), 1u) << c.nType;
    }
    const std::size_t nBefore = m_layer.Trade().SentCount();
    for (std::uint32_t nType : {2u, 5u, 7u, 99u}) Send(Notice(kAccHK, nType));
    odr_sys_cmn::NotifyMsg us4 = Notice(kAccHK, 4, 3);  // security type 4: nothing
    us4.add_order_ids("S1");
    Send(us4);
    EXPECT_EQ(m_layer.Trade().SentCount(), nBefore);

    // Outside the main process a notice changes nothing.
    IProtoforge::SetMain(false);
    Send(Notice(kAccHK, 1));
    IProtoforge::SetMain(true);
    EXPECT_EQ(m_server.Count(4704), 1u);
}

TEST_F(HKCCPushTest, OrderNoticeAsksInBatchesOfFiftyAndFallsBackToLists) {
    odr_sys_cmn::NotifyMsg msg = Notice(kAccHK, 4, 0);  // no security type: taken as 1
    for (int i = 0; i < 120; ++i) msg.add_order_ids("S" + std::to_string(i));
    Send(msg);
    const auto batches = m_server.Requests(4707);
    ASSERT_EQ(batches.size(), 3u);
    const int sizes[] = {50, 50, 20};
    for (int i = 0; i < 3; ++i) {
        order_sys_interface::OrderDetailReq req;
        ASSERT_TRUE(req.ParseFromString(batches[static_cast<std::size_t>(i)].body));
        EXPECT_EQ(req.order_id_list_size(), sizes[i]);
        EXPECT_EQ(req.header().security_type(), 1u);
    }

    // A batch that cannot go out: the full lists are asked for instead.
    m_layer.Trade().SetOnline(false);
    Send(msg);
    m_layer.Trade().SetOnline(true);
    EXPECT_EQ(m_server.Count(4707), 3u);
    EXPECT_EQ(Push::RetryCountForTesting(3), 1u);
    EXPECT_EQ(Push::RetryCountForTesting(4), 1u);
    Push::TimerForTesting(0);
    EXPECT_EQ(m_server.Count(4708), 2u);
    EXPECT_EQ(Push::RetryCountForTesting(3), 0u);

    // A batch that fails on the way falls back as well.
    Send(msg);
    m_server.Fail(m_server.Requests(4707).back(), QV_ProtoRet_OtherErr);
    Flush();
    EXPECT_EQ(Push::RetryCountForTesting(3), 1u);
}

TEST_F(HKCCPushTest, RetryTimerWaitsForTheNetworkAndKeepsAccountsApart) {
    Send(Notice(kAccHK, 1));
    const vltest::SentPacket first = m_server.Last(4704);
    Send(Notice(kAccUS, 1));  // another account's fund query goes out after
    // The first account's query is lost with the connection: it is still
    // retried although a later query of the same kind went out.
    ASSERT_TRUE(m_server.Fail(first, QV_ProtoRet_NetErr));
    Flush();
    ASSERT_EQ(Push::RetryCountForTesting(0), 1u);
    EXPECT_FALSE(IQVInter_TCPProto::GetNetStatus());
    Push::TimerForTesting(0);
    EXPECT_EQ(m_server.Count(4704), 2u);  // network down: nothing re-sent
    vltest::SwitchboardProbe::ResetNetStatus();
    Push::TimerForTesting(0);
    ASSERT_EQ(m_server.Count(4704), 3u);
    user_asset_interface::CashInfoReq req;
    ASSERT_TRUE(m_server.LastRequest(4704, req));
    EXPECT_EQ(req.header().account_id(), kAccHK);
    EXPECT_EQ(Push::RetryCountForTesting(0), 0u);

    // A stale reply (not the account's last query) changes nothing.
    ASSERT_TRUE(m_server.Fail(m_server.Requests(4704)[1], QV_ProtoRet_TimeOut));
    Flush();
    EXPECT_EQ(Push::RetryCountForTesting(0), 1u);  // kAccUS's own last query failed
}

TEST_F(HKCCPushTest, ResultsAreQueriedAtMostThreeTimes) {
    odr_sys_cmn::NotifyMsg msg = Notice(kAccHK, 9);
    msg.add_req_ids("r1");
    msg.add_req_ids("r1");  // named twice, asked once
    Send(msg);
    ASSERT_EQ(m_server.Count(4718), 1u);
    order_sys_interface::OrderOpResultReq req;
    ASSERT_TRUE(m_server.LastRequest(4718, req));
    EXPECT_EQ(req.req_id_list_size(), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_server.Fail(m_server.Last(4718), QV_ProtoRet_TimeOut));
        Flush();
    }
    EXPECT_EQ(m_server.Count(4718), 3u);
    const auto given = GivenUp();
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(static_cast<int>(given[0].nValue), -10000);
    EXPECT_EQ(given[0].p[0], 10);
    EXPECT_EQ(given[0].p[1], static_cast<std::int64_t>(kAccHK));
    EXPECT_EQ(Push::TrackedReqIDCountForTesting(), 0u);

    // Any other failure ends the operation at once.
    msg = Notice(kAccHK, 9);
    msg.add_req_ids("r2");
    Send(msg);
    order_sys_interface::OrderOpResultRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(3);
    ASSERT_TRUE(m_server.Answer(m_server.Last(4718), rsp));
    Flush();
    ASSERT_EQ(GivenUp().size(), 2u);
    EXPECT_EQ(m_server.Count(4718), 4u);
    EXPECT_EQ(static_cast<int>(GivenUp().back().nValue), -1);
}

TEST_F(HKCCPushTest, FailedResultRecordIsAnnounced) {
    odr_sys_cmn::NotifyMsg msg = Notice(kAccHK, 9);
    msg.add_req_ids("ok");
    msg.add_req_ids("bad");
    msg.add_req_ids("missing");
    Send(msg);
    order_sys_interface::OrderOpResultRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.add_result_list()->set_req_id("ok");
    rsp.mutable_result_list(0)->set_req_result(0);
    odr_sys_cmn::RequsetResult* bad = rsp.add_result_list();
    bad->set_req_id("bad");
    bad->set_req_result(9);
    bad->set_req_err_msg("rejected");
    ASSERT_TRUE(m_server.Answer(m_server.Last(4718), rsp));
    Flush();
    const std::vector<vltest::RecordedEvent> pushEvents = GivenUp();
    ASSERT_EQ(pushEvents.size(), 2u);
    EXPECT_EQ(static_cast<int>(pushEvents[0].nValue), -1);
    EXPECT_EQ(QVProto_GetErrDescStr(pushEvents[0].p[2]), u"rejected");
    EXPECT_EQ(static_cast<int>(pushEvents[1].nValue), -11999);  // no record: not asked again
    EXPECT_EQ(m_server.Count(4718), 1u);
    EXPECT_EQ(Push::TrackedReqIDCountForTesting(), 0u);
}

TEST_F(HKCCPushTest, RequestIDTimerGivesUpAnOperationWithoutResult) {
    ProtoParam_Trd_HKCC_PlaceOrder p;
    p.enTradeSide = 1;
    p.enOrderType = 1;
    std::memcpy(p.szCode, u"00700", sizeof(u"00700"));
    std::memcpy(p.szQty, u"100", sizeof(u"100"));
    ASSERT_NE(IQVProto_Trd_HKCC_Order::PlaceOrder(kAccHK, p), 0u);
    m_book.Serve(4701);
    Flush();
    ASSERT_EQ(Push::TrackedReqIDCountForTesting(), 1u);
    order_sys_interface::OrderNewReq req;
    ASSERT_TRUE(m_server.LastRequest(4701, req));
    Push::TimerForTesting(OM::HashStrToUInt32(req.header().req_id().c_str()));
    Flush();
    EXPECT_EQ(Push::TrackedReqIDCountForTesting(), 0u);
    const auto given = GivenUp();
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(static_cast<int>(given[0].nValue), -10000);
    EXPECT_EQ(given[0].p[4], static_cast<std::int64_t>(OM::HashStrToUInt64("S1")));
}

}  // namespace
