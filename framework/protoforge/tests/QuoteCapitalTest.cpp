// Capital flow (6516) and distribution (6514) pulls: their blocks, failure
// codes, unknown keys, closes and the two kinds of timer task.
#include <Protoforge/IQVBiz_Qot_Capital.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmd6514.pb.h"
#include "VLCmd6516.pb.h"

namespace {

using qtest::kHK1;

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the build hosts are little-endian
    return value;
}

class CapitalTest : public qtest::QuoteEnv {};

TEST_F(CapitalTest, FlowTrendBlockHoldsSeqLastTimeAndItems) {
    vltest::EventRecorder events({QV_Event_CapitalFlow});
    const std::uint64_t nKey = IQVBiz_Qot_Capital::PullCapitalFlow(kHK1, 41);
    VLCMD6516::CapitalFlowTrend_Req req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
    EXPECT_EQ(req.seq(), 41);
    VLCMD6516::CapitalFlowTrend_Res rsp;
    rsp.set_result(0);
    rsp.set_stock_id(kHK1);
    rsp.set_seq(42);
    rsp.set_last_time(-5);
    for (std::uint32_t t : {100u, 160u}) {
        auto* item = rsp.add_items();
        item->set_time(t);
        item->set_amount(0x100000000ull + t);
    }
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[1]), kHK1);
    ASSERT_EQ(e.exData.size(), 36u);
    EXPECT_EQ(At<std::int32_t>(e.exData, 0), 42);
    EXPECT_EQ(At<std::int32_t>(e.exData, 4), -5);
    EXPECT_EQ(At<std::int32_t>(e.exData, 8), 2);
    EXPECT_EQ(At<std::uint32_t>(e.exData, 24), 160u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 28), 0x100000000ull + 160);

    // No items: a 12-byte block with count 0.
    rsp.clear_items();
    IQVBiz_Qot_Capital::PullCapitalFlow(kHK1, 42);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(2));
    EXPECT_EQ(events.Events()[1].exData.size(), 12u);
}

TEST_F(CapitalTest, DistributionBlockKeepsThreeAmountsEachWay) {
    vltest::EventRecorder events({QV_Event_CapitalDistribution});
    IQVBiz_Qot_Capital::PullCapitalDistribution(kHK1);
    VLCMD6514::CapitalFlow_Rsp rsp;
    rsp.set_result(0);
    auto* d = rsp.mutable_distribution();
    for (std::uint64_t v = 1; v <= 5; ++v) d->add_capital_in(v);
    d->add_capital_out(77);
    d->set_update_time(1700000000);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    const std::string block = events.Events()[0].exData;
    ASSERT_EQ(block.size(), 52u);
    EXPECT_EQ(At<std::uint64_t>(block, 16), 3u);
    EXPECT_EQ(At<std::uint64_t>(block, 24), 77u);
    EXPECT_EQ(At<std::uint64_t>(block, 32), 0u);
    EXPECT_EQ(At<std::uint64_t>(block, 40), 0u);
    EXPECT_EQ(At<std::uint32_t>(block, 48), 1700000000u);
}

TEST_F(CapitalTest, FailuresCarryTheirCodeWithoutABlock) {
    VLCMD6514::CapitalFlow_Rsp noDistribution;
    noDistribution.set_result(0);
    VLCMD6516::CapitalFlowTrend_Res refused;
    refused.set_result(7);
    refused.set_stock_id(kHK1);
    struct Case {
        const char* name;
        bool bFlow;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
    };
    const Case cases[] = {
        {"no distribution", false, QV_ProtoRet_SvrReply, qtest::Bytes(noDistribution), -2000},
        {"refused", true, QV_ProtoRet_SvrReply, qtest::Bytes(refused), -1},
        {"undecodable", true, QV_ProtoRet_SvrReply, "\x08\x01", -33333},
        {"time-out", false, QV_ProtoRet_TimeOut, "", -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_CapitalFlow, QV_Event_CapitalDistribution});
        ASSERT_NE(c.bFlow ? IQVBiz_Qot_Capital::PullCapitalFlow(kHK1, 1) : IQVBiz_Qot_Capital::PullCapitalDistribution(kHK1),
                  0u);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(events.Events()[0].nEventID, c.bFlow ? QV_Event_CapitalFlow : QV_Event_CapitalDistribution);
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), c.nValue);
        EXPECT_TRUE(events.Events()[0].exData.empty());
    }
}

TEST_F(CapitalTest, UnknownKeysClosesAndTimers) {
    vltest::EventRecorder events({QV_Event_CapitalFlow, QV_Event_CapitalDistribution});
    IProtoforge::OnRecvReply(6516, m_layer.Quote().ConnID(), 4242, QV_ProtoRet_SvrReply, "", 0, 0);
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));

    const std::uint64_t k1 = IQVBiz_Qot_Capital::PullCapitalFlow(kHK1, 1);
    const std::uint64_t k2 = IQVBiz_Qot_Capital::PullCapitalDistribution(kHK1);
    m_layer.Quote().Close();
    ASSERT_TRUE(events.PumpUntilCount(2));
    for (const auto& e : events.Events()) {
        EXPECT_EQ(static_cast<int>(e.nValue), -10001);
        EXPECT_TRUE(static_cast<std::uint64_t>(e.p[0]) == k1 || static_cast<std::uint64_t>(e.p[0]) == k2);
    }

    // Flow and distribution tasks of one security are two tasks.
    m_layer.Quote().ClearSent();
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_Capital::SetTimerPullCapitalFlow(8, kHK1, 3, 1));
    ASSERT_TRUE(IQVBiz_Qot_Capital::SetTimerPullCapitalDistribution(8, kHK1, 1));
    const auto done = [&] {
        return !m_layer.Quote().SentWithCmd(6516).empty() && !m_layer.Quote().SentWithCmd(6514).empty();
    };
    for (int pass = 0; pass < 400 && !done(); ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    EXPECT_TRUE(done());
    EXPECT_TRUE(IQVBiz_Qot_Capital::KillTimerPullCapitalFlow(8, kHK1));
    EXPECT_TRUE(IQVBiz_Qot_Capital::KillTimerPullCapitalDistribution(8, kHK1));
}

}  // namespace
