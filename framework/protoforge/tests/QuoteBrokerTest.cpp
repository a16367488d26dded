// Broker monitor pulls (6621): the event and its packed records, unknown and
// late replies, closes, and the repeating timer task.
#include <Protoforge/IQVBiz_Qot_Broker.h>
#include <Bedrock/OMHash.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <Eventide/EventideReceiver.h>
#include <Eventide/OMLParam.h>
#include <Eventide/IMgr_Event.h>

#include <cstring>
#include <mutex>

#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"
#include "QuoteTaskQueue.h"
#include "VLCmd6621_6640.pb.h"

namespace {

VLCMD6621_6640::BrokerOrder_Rsp Answer(std::initializer_list<std::pair<std::uint32_t, int>> groups) {
    VLCMD6621_6640::BrokerOrder_Rsp rsp;
    rsp.set_result(0);
    std::uint64_t nItem = 0x0102030405060708ull;
    for (const auto& [nGroup, nItems] : groups) {
        auto* g = rsp.add_orders();
        g->set_broker_id(nGroup);
        for (int i = 0; i < nItems; ++i) {
            auto* item = g->add_items();
            item->set_item_id(nItem++);
            item->set_item_value(static_cast<std::uint32_t>(100 + i));
        }
    }
    return rsp;
}

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the build hosts are little-endian
    return value;
}

class BrokerTest : public qtest::QuoteEnv {};

TEST_F(BrokerTest, AnswersBecomeOneEventWithPackedRecords) {
    vltest::EventRecorder events({QV_Event_BrokerMonitor});
    const std::uint64_t nKey = IQVBiz_Qot_Broker::PullBrokerMonitor(77, QV_TradeDirection(1));
    ASSERT_NE(nKey, 0u);
    VLCMD6621_6640::BrokerOrder_Req req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
    EXPECT_EQ(req.stock_id(), 77u);
    EXPECT_EQ(req.order_direct(), 1u);
    EXPECT_TRUE(m_layer.Quote().Last().extra.empty());

    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({{11, 3}, {22, 2}}))));
    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
    EXPECT_EQ(e.p[1], 77);
    EXPECT_EQ(e.p[2], 5);
    ASSERT_EQ(e.exData.size(), 80u);
    for (std::size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(At<std::uint32_t>(e.exData, r * 16), r < 3 ? 11u : 22u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, r * 16 + 4), 0x0102030405060708ull + r);
        EXPECT_EQ(At<std::uint32_t>(e.exData, r * 16 + 12), r < 3 ? 100u + r : 100u + (r - 3));
    }
}

TEST_F(BrokerTest, FailuresCarryTheirCodeAndNoRecords) {
    VLCMD6621_6640::BrokerOrder_Rsp refused;
    refused.set_result(3);
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
        std::int64_t nCount;
    };
    const Case cases[] = {
        {"no items", QV_ProtoRet_SvrReply, qtest::Bytes(Answer({})), 0, 0},
        {"server refused", QV_ProtoRet_SvrReply, qtest::Bytes(refused), -1, 0},
        {"undecodable", QV_ProtoRet_SvrReply, "\x08", -33333, 0},
        {"time-out", QV_ProtoRet_TimeOut, "", -10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_BrokerMonitor});
        ASSERT_NE(IQVBiz_Qot_Broker::PullBrokerMonitor(5, QV_TradeDirection(2)), 0u);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), c.nValue);
        EXPECT_EQ(events.Events()[0].p[2], c.nCount);
        EXPECT_TRUE(events.Events()[0].exData.empty());
    }
}

TEST_F(BrokerTest, UnknownLateAndClosedRequests) {
    vltest::EventRecorder events({QV_Event_BrokerMonitor});
    // Never sent: nothing.
    IProtoforge::OnRecvReply(6621, m_layer.Quote().ConnID(), 999, QV_ProtoRet_SvrReply, "", 0, 0);
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));

    // A close ends the request in flight as a send failure, once.
    ASSERT_NE(IQVBiz_Qot_Broker::PullBrokerMonitor(5, QV_TradeDirection(2)), 0u);
    const auto sent = m_layer.Quote().Last();
    m_layer.Quote().Close();
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
    const std::string late = qtest::Bytes(Answer({{1, 1}}));
    IProtoforge::OnRecvReply(6621, sent.nConnID, sent.nSerialNo, QV_ProtoRet_SvrReply, late.data(),
                             static_cast<int>(late.size()), 0);
    EXPECT_FALSE(vltest::PumpUntil([&] { return events.Events().size() > 1; }, std::chrono::milliseconds(30)));

    // After UnInit: a failed check, no event.
    ASSERT_NE(IQVBiz_Qot_Broker::PullBrokerMonitor(5, QV_TradeDirection(2)), 0u);
    IQVBiz_Qot_Broker::UnInit();
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(Answer({{1, 1}}))));
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_FALSE(vltest::PumpUntil([&] { return events.Events().size() > 1; }, std::chrono::milliseconds(30)));
}

TEST_F(BrokerTest, TimerTaskIdsHashBrokerAndDirectionText) {
    EXPECT_EQ(IQVBiz_Qot_Broker::TimerTaskID(12, QV_TradeDirection(1)), OM::HashStrToUInt64("121"));
    EXPECT_NE(IQVBiz_Qot_Broker::TimerTaskID(12, QV_TradeDirection(2)),
              IQVBiz_Qot_Broker::TimerTaskID(12, QV_TradeDirection(1)));
}

TEST_F(BrokerTest, ATimerTaskRepeatsThePullUntilKilled) {
    qtest::TaskQueue tasks;
    const auto pulls = [&] { return m_layer.Quote().SentWithCmd(6621).size(); };
    const auto run = [&](int nPasses, std::size_t nUntil) {
        for (int pass = 0; pass < nPasses && pulls() < nUntil; ++pass) {
            m_clock.Advance(100);
            vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
            tasks.RunDue();
        }
    };
    ASSERT_TRUE(IQVBiz_Qot_Broker::SetTimerPullBrokerMonitor(9, 12, QV_TradeDirection(1), 1));
    // Set again: the same task, restarted.
    ASSERT_TRUE(IQVBiz_Qot_Broker::SetTimerPullBrokerMonitor(9, 12, QV_TradeDirection(1), 1));
    run(400, 2);
    ASSERT_GE(pulls(), 2u);
    VLCMD6621_6640::BrokerOrder_Req req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
    EXPECT_EQ(req.stock_id(), 12u);
    EXPECT_TRUE(IQVBiz_Qot_Broker::KillTimerPullBrokerMonitor(9, 12, QV_TradeDirection(1)));
    EXPECT_FALSE(IQVBiz_Qot_Broker::KillTimerPullBrokerMonitor(9, 12, QV_TradeDirection(1)));
    tasks.RunDue();
    const std::size_t nAfterKill = pulls();
    run(30, ~std::size_t{0});
    EXPECT_EQ(pulls(), nAfterKill);
}

}  // namespace
