// View-follow pulls (6517): the counters event, failures, repeated and late
// replies, closes and the timer task.
#include <Protoforge/IQVBiz_Qot_ViewFollow.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmd6517.pb.h"

namespace {

using qtest::kHK1;

class ViewFollowTest : public qtest::QuoteEnv {};

TEST_F(ViewFollowTest, RepliesBecomeOneEventEach) {
    VLCMD6517::StockLookOverData_Res good;
    good.set_result(0);
    good.set_view_count(120);
    good.set_follow_count(7);
    VLCMD6517::StockLookOverData_Res refused;
    refused.set_result(4);
    refused.set_view_count(1);
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
        std::int64_t nCounter1, nCounter2;
        int nFailedChecks;
    };
    const Case cases[] = {
        {"counters", QV_ProtoRet_SvrReply, qtest::Bytes(good), 0, 120, 7, 0},
        {"refused", QV_ProtoRet_SvrReply, qtest::Bytes(refused), -1, 0, 0, 1},
        {"undecodable", QV_ProtoRet_SvrReply, "\x0a", -33333, 0, 0, 1},
        {"send failed", QV_ProtoRet_NetErr, "", -10001, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_ViewFollow});
        const std::uint64_t nKey = IQVBiz_Qot_ViewFollow::PullViewFollow(kHK1);
        ASSERT_NE(nKey, 0u);
        VLCMD6517::StockLookOverData_Req req;
        ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
        EXPECT_EQ(req.stock_id(), kHK1);
        vltest::WarnProbe warn;
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_TRUE(events.PumpUntilCount(1));
        const auto e = events.Events()[0];
        EXPECT_EQ(static_cast<int>(e.nValue), c.nValue);
        EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
        EXPECT_EQ(static_cast<std::uint64_t>(e.p[1]), kHK1);
        EXPECT_EQ(e.p[2], c.nCounter1);
        EXPECT_EQ(e.p[3], c.nCounter2);
        EXPECT_EQ(warn.Count(), c.nFailedChecks);
        // The same reply again finds nothing.
        const auto sent = m_layer.Quote().Last();
        IProtoforge::OnRecvReply(6517, sent.nConnID, sent.nSerialNo, QV_ProtoRet_SvrReply, "", 0, 0);
        EXPECT_FALSE(vltest::PumpUntil([&] { return events.Events().size() > 1; }, std::chrono::milliseconds(20)));
    }
}

TEST_F(ViewFollowTest, ACloseEndsThePullAndATimerTaskRepeatsIt) {
    {
        vltest::EventRecorder events({QV_Event_ViewFollow});
        ASSERT_NE(IQVBiz_Qot_ViewFollow::PullViewFollow(kHK1), 0u);
        m_layer.Quote().Close();
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
    }
    m_layer.Quote().ClearSent();
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_ViewFollow::SetTimerPullViewFollow(4, kHK1, 1));
    ASSERT_TRUE(IQVBiz_Qot_ViewFollow::SetTimerPullViewFollow(4, kHK1, 1));
    const auto pulls = [&] { return m_layer.Quote().SentWithCmd(6517).size(); };
    for (int pass = 0; pass < 400 && pulls() < 2; ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    EXPECT_GE(pulls(), 2u);
    EXPECT_TRUE(IQVBiz_Qot_ViewFollow::KillTimerPullViewFollow(4, kHK1));
    EXPECT_FALSE(IQVBiz_Qot_ViewFollow::KillTimerPullViewFollow(4, kHK1));
}

}  // namespace
