// Security forecast pulls (6206): kinds from flags, the packed records of
// event 44457, and the one timer task per owner and stock.
#include <Protoforge/IQVBiz_Qot_Forecast.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmd6205_6209.pb.h"

namespace {

using qtest::kHK1;

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the build hosts are little-endian
    return value;
}

std::vector<std::uint32_t> SentKinds(const vltest::SentPacket& p) {
    VLCmd6205_6209::StockForecast_Req req;
    EXPECT_TRUE(req.ParseFromString(p.body));
    return {req.forecast_types().begin(), req.forecast_types().end()};
}

class ForecastTest : public qtest::QuoteEnv {};

TEST_F(ForecastTest, FlagsChooseTheKindsAsked) {
    struct Case {
        unsigned nFlags;
        std::vector<std::uint32_t> kinds;
        const char* pszTypeSet;
    };
    const Case cases[] = {{14, {1, 2, 3}, " TypeSet:123"}, {8, {3}, " TypeSet:003"}, {1, {}, " TypeSet:000"},
                          {0x104, {2}, " TypeSet:020"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFlags);
        pftest::TakeLogLines();
        ASSERT_NE(IQVBiz_Qot_Forecast::PullSecForecast(kHK1, c.nFlags), 0u);
        EXPECT_EQ(SentKinds(m_layer.Quote().Last()), c.kinds);
        EXPECT_TRUE(m_layer.Quote().Last().extra.empty());
        EXPECT_NE(pftest::WaitForLineWith(2, c.pszTypeSet), "");
    }
    m_layer.Quote().ClearSent();
    vltest::WarnProbe warn;
    EXPECT_EQ(IQVBiz_Qot_Forecast::PullSecForecast(kHK1, 0), 0u);
    EXPECT_EQ(IQVBiz_Qot_Forecast::PullSecForecast(0, 2), 0u);
    EXPECT_EQ(warn.Count(), 0);
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);
}

TEST_F(ForecastTest, RangesBecomePackedRecords) {
    vltest::EventRecorder events({QV_Event_SecForecast});
    const std::uint64_t nKey = IQVBiz_Qot_Forecast::PullSecForecast(kHK1, 4);
    VLCmd6205_6209::StockForecast_Rsp rsp;
    rsp.set_result(0);
    auto* info = rsp.add_forecast_infos();
    info->set_forecast_type(2);
    for (int i = 0; i < 2; ++i) {
        auto* item = info->add_range_items();
        item->set_range_begin(10 + i);
        item->set_range_end(20);
        item->set_ratio(50000);
    }
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nKey);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[1]), kHK1);
    EXPECT_EQ(e.p[2], 2);
    ASSERT_EQ(e.exData.size(), 56u);
    EXPECT_EQ(At<std::uint32_t>(e.exData, 0), 4u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 4), 10000000u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 12), 20000000u);
    EXPECT_DOUBLE_EQ(At<double>(e.exData, 20), 0.5);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 28 + 4), 11000000u);

    // A refusal by the server: -1 and nothing attached.
    rsp.set_result(2);
    IQVBiz_Qot_Forecast::PullSecForecast(kHK1, 4);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(2));
    EXPECT_EQ(static_cast<int>(events.Events()[1].nValue), -1);
    EXPECT_TRUE(events.Events()[1].exData.empty());
}

TEST_F(ForecastTest, OneTimerTaskPerOwnerAndStock) {
    qtest::TaskQueue tasks;
    ASSERT_TRUE(IQVBiz_Qot_Forecast::SetTimerPullSecForecast(3, kHK1, 2, 1));
    ASSERT_TRUE(IQVBiz_Qot_Forecast::SetTimerPullSecForecast(3, kHK1, 8, 1));  // replaces the first
    const auto pulls = [&] { return m_layer.Quote().SentWithCmd(6206); };
    for (int pass = 0; pass < 400 && pulls().size() < 2; ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    ASSERT_GE(pulls().size(), 2u);
    for (const auto& p : pulls()) EXPECT_EQ(SentKinds(p), std::vector<std::uint32_t>{3});
    EXPECT_TRUE(IQVBiz_Qot_Forecast::KillTimerPullSecForecast(3, kHK1));
    EXPECT_FALSE(IQVBiz_Qot_Forecast::KillTimerPullSecForecast(3, kHK1));
}

TEST_F(ForecastTest, AClosedConnectionEndsThePullInFlight) {
    vltest::EventRecorder events({QV_Event_SecForecast});
    ASSERT_NE(IQVBiz_Qot_Forecast::PullSecForecast(kHK1, 2), 0u);
    m_layer.Quote().Close();
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(static_cast<int>(events.Events()[0].nValue), -10001);
}

}  // namespace
