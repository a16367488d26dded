// Stock Connect quota pulls (6644): the mask, the 144-byte block of event
// 44454 and its record order, and the failure codes.
#include <Protoforge/IQVBiz_Qot_StockConn.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmd6644.pb.h"

namespace {

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the build hosts are little-endian
    return value;
}

class StockConnTest : public qtest::QuoteEnv {};

TEST_F(StockConnTest, OnlyTheLowFourMaskBitsAreSent) {
    EXPECT_EQ(IQVBiz_Qot_StockConn::PullStockConnLimit(0x10), 0u);
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);
    ASSERT_NE(IQVBiz_Qot_StockConn::PullStockConnLimit(0x1F), 0u);
    VLCMD6644::StockConnectLimit_Req req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
    EXPECT_EQ(req.market_type_mask(), 15u);
}

TEST_F(StockConnTest, QuotasFillTheirRecordsInBlockOrder) {
    vltest::EventRecorder events({QV_Event_StockConnLimit});
    const std::uint64_t nKey = IQVBiz_Qot_StockConn::PullStockConnLimit(1);
    VLCMD6644::StockConnectLimit_Rsp rsp;
    rsp.set_result(0);
    auto* third = rsp.mutable_limit_info_3();
    third->set_quota_value_1(7);
    third->set_quota_value_2(4294967295u);
    third->set_quota_value_5(9);
    rsp.mutable_limit_info_1()->set_quota_value_3(33);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
    ASSERT_EQ(e.exData.size(), 144u);
    EXPECT_EQ(At<std::uint32_t>(e.exData, 0), 7u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 4), 4294967295ull);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 28), 9u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 72 + 12), 33u);  // the first channel is the third record
    for (std::size_t i = 36; i < 72; ++i) EXPECT_EQ(e.exData[i], '\0');
}

TEST_F(StockConnTest, FailuresCarryTheirCodeWithoutABlock) {
    VLCMD6644::StockConnectLimit_Rsp empty;
    empty.set_result(0);
    VLCMD6644::StockConnectLimit_Rsp refused;
    refused.set_result(5);
    refused.set_error_msg("quota closed");
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
        unsigned nChannel;
        const char* pszLine;
    };
    const Case cases[] = {
        {"no quota", QV_ProtoRet_SvrReply, qtest::Bytes(empty), -2000, 0, "SvrReplyErr Ret=-2000"},
        {"refused", QV_ProtoRet_SvrReply, qtest::Bytes(refused), -1, 2, "Error:5 ErrorMsg:quota closed"},
        {"undecodable", QV_ProtoRet_SvrReply, "\x08", -33333, 0, "SvrReplyErr Ret=-33333"},
        {"send failed", QV_ProtoRet_NetErr, "", -10001, 2, "enProtoRet=-10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_StockConnLimit});
        ASSERT_NE(IQVBiz_Qot_StockConn::PullStockConnLimit(2), 0u);
        pftest::TakeLogLines();
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), c.nValue);
        EXPECT_TRUE(events.Events()[0].exData.empty());
        EXPECT_NE(pftest::WaitForLineWith(c.nChannel, c.pszLine), "");
    }
}

TEST_F(StockConnTest, AClosedConnectionEndsThePullAndATimerRepeatsIt) {
    {
        vltest::EventRecorder events({QV_Event_StockConnLimit});
        ASSERT_NE(IQVBiz_Qot_StockConn::PullStockConnLimit(4), 0u);
        m_layer.Quote().Close();
        ASSERT_TRUE(events.PumpUntilCount(1));
        EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
    }
    m_layer.Quote().ClearSent();
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_StockConn::SetTimerPullStockConnLimit(6, 3, 1));
    const auto pulls = [&] { return m_layer.Quote().SentWithCmd(6644).size(); };
    for (int pass = 0; pass < 400 && pulls() < 2; ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    EXPECT_GE(pulls(), 2u);
    EXPECT_TRUE(IQVBiz_Qot_StockConn::KillTimerPullStockConnLimit(6, 3));
}

}  // namespace
