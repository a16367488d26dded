// Ticker statistics pulls (6365 summary, 6366 detail pages): request fields,
// the blocks of events 44446 and 44447, duplicate and in-flight refusals,
// bounded paging, failed replies, closes and timer tasks.
#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "QuoteTaskQueue.h"
#include "QuoteTestSupport.h"
#include "VLCmdTickerStatistic6365_6366.pb.h"

namespace {

using TS = IQVBiz_Qot_TickerStatistics;
namespace pb = VLCmdTickerStatistic;

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the build hosts are little-endian
    return value;
}

std::string Page(int nItems, bool bHaveMore, std::uint64_t nFirstPrice = 1) {
    pb::GetStockTickerStatisticDetailRsp rsp;
    rsp.set_ret_code(0);
    rsp.set_ticker_time(20261217);
    for (int i = 0; i < nItems; ++i) {
        auto* item = rsp.add_items();
        item->set_price(nFirstPrice + static_cast<std::uint64_t>(i));
        item->set_volume(10);
    }
    rsp.set_have_more(bHaveMore);
    rsp.set_max_ratio(50000);
    return qtest::Bytes(rsp);
}

QVBiz_Qot_TickerStatisticsDetailPullParam Param(std::uint64_t nSecID = qtest::kHK1, std::int32_t nCount = 100) {
    QVBiz_Qot_TickerStatisticsDetailPullParam p;
    p.nSecID = nSecID;
    p.enType = 1;
    p.nTimeStamp = 1700000000;
    p.nDataRange = 5;
    p.nDataCountPerFetch = nCount;
    p.enMarketState = 3;
    return p;
}

class TickerStatisticsTest : public qtest::QuoteEnv {
protected:
    void TearDown() override {
        TS::SetMaxDetailPages(1000);
        qtest::QuoteEnv::TearDown();
    }
    std::vector<vltest::SentPacket> Details() { return m_layer.Quote().SentWithCmd(6366); }
    std::uint32_t LastCursor() {
        pb::GetStockTickerStatisticDetailReq req;
        EXPECT_TRUE(req.ParseFromString(Details().back().body));
        return req.data_from();
    }
    // Nothing more is sent and no event comes.
    void ExpectQuiet(vltest::EventRecorder& events, std::size_t nSent) {
        EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));
        EXPECT_EQ(m_layer.Quote().SentCount(), nSent);
    }
};

TEST_F(TickerStatisticsTest, SummaryRequestAndItsBlock) {
    vltest::EventRecorder events({QV_Event_TickerStatistics});
    const std::uint64_t nKey = TS::PullTickerStatistics(7, 8, qtest::kUS1, 2, 1700000000, 4);
    ASSERT_NE(nKey, 0u);
    const auto sent = m_layer.Quote().Last();
    EXPECT_EQ(sent.nCmd, 6365u);
    ASSERT_EQ(sent.extra.size(), 2u);
    EXPECT_EQ(sent.extra[0], static_cast<char>(QV_QuoteMktType_US));
    pb::GetStockTickerStatisticInfoReq req;
    ASSERT_TRUE(req.ParseFromString(sent.body));
    EXPECT_EQ(req.stock_id(), qtest::kUS1);
    EXPECT_EQ(req.ticker_type(), pb::SELL_INITIATIVE);
    EXPECT_EQ(req.ticker_time(), 1700000000u);
    EXPECT_EQ(req.market_state(), 4u);

    // The same pair is refused while its summary is unanswered; another task id is not.
    EXPECT_EQ(TS::PullTickerStatistics(7, 8, qtest::kUS1, 2, 0, 0), 0u);
    EXPECT_NE(TS::PullTickerStatistics(7, 9, qtest::kUS1, 2, 0, 0), 0u);
    // The kill forgets the pending pulls of the pair: their replies are dropped.
    const auto forgotten = m_layer.Quote().SentWithCmd(6365)[0];
    TS::KillTimerPullTickerStatistics(7, 8);
    ASSERT_TRUE(m_layer.Quote().Reply(forgotten, QV_ProtoRet_SvrReply, qtest::Bytes(pb::GetStockTickerStatisticInfoRsp())));
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(30)));

    struct Case {
        const char* name;
        std::vector<std::uint64_t> dates;
    };
    for (const Case& c : {Case{"three dates", {20261215, 20261216, 20261217}}, Case{"no dates", {}}}) {
        SCOPED_TRACE(c.name);
        events.Clear();
        const std::uint64_t nThisKey = TS::PullTickerStatistics(7, 8, qtest::kUS1, 2, 0, 0);
        ASSERT_NE(nThisKey, 0u);
        pb::GetStockTickerStatisticInfoRsp rsp;
        rsp.set_ret_code(0);
        for (const std::uint64_t d : c.dates) rsp.add_date_list(d);
        rsp.set_ticker_time(99);
        rsp.set_avg_price(12345);
        rsp.set_trade_volume(1);
        rsp.set_trade_num(2);
        rsp.set_buy_volume(3);
        rsp.set_sell_volume(4);
        rsp.set_neutral_volume(5);
        rsp.set_last_close_price(12345);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
        ASSERT_TRUE(events.PumpUntilCount(1));
        const auto e = events.Events()[0];
        EXPECT_EQ(e.nValue, 0u);
        EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nThisKey);
        EXPECT_EQ(e.p[1], static_cast<std::int64_t>(qtest::kUS1));
        EXPECT_EQ(e.p[2], 7);
        EXPECT_EQ(e.p[3], 8);
        EXPECT_EQ(e.p[4], 0);
        const std::size_t n = c.dates.size();
        ASSERT_EQ(e.exData.size(), 80 + 8 * n);
        EXPECT_EQ(At<std::int32_t>(e.exData, 0), 0);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 4), 99u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 12), 123450000u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 20), 1u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 28), 2u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 36), 3u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 44), 4u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 52), 5u);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 60), 12345000000ull);
        EXPECT_EQ(At<std::int32_t>(e.exData, 68), static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(At<std::uint64_t>(e.exData, 72 + 8 * i), c.dates[i]);
        EXPECT_EQ(At<std::uint64_t>(e.exData, 72 + 8 * n), 0u);
    }
}

TEST_F(TickerStatisticsTest, FailedSummariesRaiseNothingAndReleaseThePair) {
    pb::GetStockTickerStatisticInfoRsp refused;
    refused.set_ret_code(3);
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        bool bDump;
    };
    const Case cases[] = {
        {"ret_code 3", QV_ProtoRet_SvrReply, qtest::Bytes(refused), true},
        {"undecodable", QV_ProtoRet_SvrReply, "\x08", true},
        {"empty body", QV_ProtoRet_SvrReply, "", true},
        {"network", QV_ProtoRet_NetErr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::EventRecorder events({QV_Event_TickerStatistics});
        ASSERT_NE(TS::PullTickerStatistics(1, 2, qtest::kHK1, 0, 0, 0), 0u);
        pftest::TakeLogLines();
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        if (c.bDump) {
            EXPECT_NE(pftest::WaitForLineWith(0, "SvrReplyErr Ret=-2000"), "");
        }
        ExpectQuiet(events, m_layer.Quote().SentCount());
        // The failed reply must not leave the pair blocked for good.
        EXPECT_NE(TS::PullTickerStatistics(1, 2, qtest::kHK1, 0, 0, 0), 0u);
        TS::KillTimerPullTickerStatistics(1, 2);
    }
}

TEST_F(TickerStatisticsTest, PullsOfUnknownOrMissingSecuritiesSendNothing) {
    vltest::WarnProbe warns;
    EXPECT_EQ(TS::PullTickerStatistics(1, 1, 0, 0, 0, 0), 0u);
    EXPECT_EQ(warns.Count(), 1);
    pftest::TakeLogLines();
    EXPECT_EQ(TS::PullTickerStatistics(1, 1, 424242, 0, 0, 0), 0u);
    EXPECT_NE(pftest::WaitForLineWith(2, "StockInfo not exist: nSecID:424242"), "");
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(1, 1, Param(424242), 60, false));
    EXPECT_EQ(TS::PullTickerStatisticsDetail(1, 1, Param(424242)), 0u);
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);
}

TEST_F(TickerStatisticsTest, DetailPagesJoinIntoOneBlock) {
    vltest::EventRecorder events({QV_Event_TickerStatisticsDetail});
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(5, 6, Param(), 60, false));
    ASSERT_NE(TS::PullTickerStatisticsDetail(5, 6, Param()), 0u);
    const auto first = Details().back();
    EXPECT_EQ(first.extra[0], static_cast<char>(QV_QuoteMktType_HK));
    pb::GetStockTickerStatisticDetailReq req;
    ASSERT_TRUE(req.ParseFromString(first.body));
    EXPECT_EQ(req.stock_id(), qtest::kHK1);
    EXPECT_EQ(req.ticker_type(), pb::BUY_INITIATIVE);
    EXPECT_FALSE(req.has_ticker_time());
    EXPECT_EQ(req.select_num(), 5u);
    EXPECT_EQ(req.data_max_count(), 100u);
    EXPECT_EQ(req.market_state(), 3u);

    // A second pull while a page is in flight is refused.
    EXPECT_EQ(TS::PullTickerStatisticsDetail(5, 6, Param()), 0u);

    std::vector<std::uint32_t> cursors;
    cursors.push_back(LastCursor());
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, Page(100, true, 1)));
    cursors.push_back(LastCursor());
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, Page(100, true, 101)));
    cursors.push_back(LastCursor());
    pb::GetStockTickerStatisticDetailRsp last;
    last.ParseFromString(Page(49, false, 201));
    auto* item = last.add_items();
    item->set_price(1500);
    item->set_buy_volume(7);
    item->set_sell_volume(8);
    item->set_volume(15);
    item->set_ratio(12345);
    item->set_uint64_6(66);
    const std::uint64_t nLastKey = Details().back().ReqKey();
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(last)));
    EXPECT_EQ(cursors, (std::vector<std::uint32_t>{0, 100, 200}));
    EXPECT_EQ(Details().size(), 3u);

    ASSERT_TRUE(events.PumpUntilCount(1));
    const auto e = events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), nLastKey);
    EXPECT_EQ(e.p[1], static_cast<std::int64_t>(qtest::kHK1));
    EXPECT_EQ(e.p[2], 5);
    EXPECT_EQ(e.p[3], 6);
    ASSERT_EQ(e.exData.size(), 72u + 48u * 250u);
    EXPECT_EQ(At<std::int32_t>(e.exData, 0), 0);
    EXPECT_EQ(At<std::uint64_t>(e.exData, 4), 20261217u);
    EXPECT_DOUBLE_EQ(At<double>(e.exData, 12), 0.5);
    EXPECT_EQ(At<std::int32_t>(e.exData, 20), 250);
    EXPECT_EQ(At<std::int64_t>(e.exData, 24), 1000000);          // first item, price 1
    EXPECT_EQ(At<std::int64_t>(e.exData, 24 + 48 * 100), 101000000);  // second page in order
    const std::size_t nLast = 24 + 48 * 249;
    EXPECT_EQ(At<std::int64_t>(e.exData, nLast), 1500000000);
    EXPECT_EQ(At<std::uint64_t>(e.exData, nLast + 8), 7u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, nLast + 16), 8u);
    EXPECT_EQ(At<std::uint64_t>(e.exData, nLast + 24), 15u);
    EXPECT_DOUBLE_EQ(At<double>(e.exData, nLast + 32), 0.12345);
    EXPECT_EQ(At<std::uint64_t>(e.exData, nLast + 40), 66u);
    for (std::size_t i = 24 + 48 * 250; i < e.exData.size(); ++i) EXPECT_EQ(e.exData[i], '\0');

    // The state is ready for the next fetch from the start.
    ASSERT_NE(TS::PullTickerStatisticsDetail(5, 6, Param()), 0u);
    EXPECT_EQ(LastCursor(), 0u);
}

TEST_F(TickerStatisticsTest, DetailFetchesThatStallOrFailEndWithoutAnEvent) {
    pb::GetStockTickerStatisticDetailRsp refused;
    refused.set_ret_code(1);
    struct Case {
        const char* name;
        unsigned nMaxPages;
        std::vector<std::string> pages;  // the last one ends the fetch
    };
    const Case cases[] = {
        {"have_more page without items", 1000, {Page(10, true), Page(0, true)}},
        {"page cap reached", 3, {Page(10, true), Page(10, true), Page(10, true)}},
        {"ret_code 1", 1000, {Page(10, true), qtest::Bytes(refused)}},
        {"undecodable page", 1000, {"\x08"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TS::SetMaxDetailPages(c.nMaxPages);
        m_layer.Quote().ClearSent();
        vltest::EventRecorder events({QV_Event_TickerStatisticsDetail});
        ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(5, 6, Param(), 60, false));
        ASSERT_NE(TS::PullTickerStatisticsDetail(5, 6, Param()), 0u);
        for (const std::string& page : c.pages) ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, page));
        ExpectQuiet(events, c.pages.size());
        // The state was reset: the next fetch starts again at cursor 0.
        ASSERT_NE(TS::PullTickerStatisticsDetail(5, 6, Param()), 0u);
        EXPECT_EQ(LastCursor(), 0u);
        TS::KillTimerPullTickerStatisticsDetail(5, 6);
    }
}

TEST_F(TickerStatisticsTest, DetailPullsRefusedOrDropped) {
    // No state for the pair: refused with key 0.
    EXPECT_EQ(TS::PullTickerStatisticsDetail(1, 2, Param()), 0u);

    struct Bad {
        const char* name;
        QVBiz_Qot_TickerStatisticsDetailPullParam p;
    };
    auto badTime = Param(), badRange = Param(), badCount = Param(qtest::kHK1, 0);
    badTime.nTimeStamp = -1;
    badRange.nDataRange = -1;
    const Bad bads[] = {{"stock 0", Param(0)}, {"time -1", badTime}, {"range -1", badRange}, {"count 0", badCount}};
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(TS::SetTimerPullTickerStatisticsDetail(1, 2, b.p, 60, false));
        EXPECT_EQ(TS::PullTickerStatisticsDetail(1, 2, b.p), 0u);
    }
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);

    // Replies after a kill, or after a new timer reset the state, are dropped.
    vltest::EventRecorder events({QV_Event_TickerStatisticsDetail});
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(1, 2, Param(), 60, false));
    ASSERT_NE(TS::PullTickerStatisticsDetail(1, 2, Param()), 0u);
    const auto killed = Details().back();
    TS::KillTimerPullTickerStatisticsDetail(1, 2);
    EXPECT_EQ(TS::PullTickerStatisticsDetail(1, 2, Param()), 0u);
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(1, 2, Param(), 60, false));
    ASSERT_NE(TS::PullTickerStatisticsDetail(1, 2, Param()), 0u);
    const auto reset = Details().back();
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(1, 2, Param(), 60, false));
    ASSERT_TRUE(m_layer.Quote().Reply(killed, QV_ProtoRet_SvrReply, Page(3, false)));
    ASSERT_TRUE(m_layer.Quote().Reply(reset, QV_ProtoRet_SvrReply, Page(3, false)));
    ExpectQuiet(events, 2);
    TS::KillTimerPullTickerStatisticsDetail(1, 2);
}

TEST_F(TickerStatisticsTest, AClosedConnectionReleasesSummaryAndDetail) {
    vltest::EventRecorder events({QV_Event_TickerStatistics, QV_Event_TickerStatisticsDetail});
    ASSERT_NE(TS::PullTickerStatistics(3, 4, qtest::kHK1, 0, 0, 0), 0u);
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(3, 4, Param(), 60, false));
    ASSERT_NE(TS::PullTickerStatisticsDetail(3, 4, Param()), 0u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, Page(10, true)));
    m_layer.Quote().Close();
    ExpectQuiet(events, 3);
    m_layer.Quote().SetOnline(true);
    EXPECT_NE(TS::PullTickerStatistics(3, 4, qtest::kHK1, 0, 0, 0), 0u);
    ASSERT_NE(TS::PullTickerStatisticsDetail(3, 4, Param()), 0u);
    EXPECT_EQ(LastCursor(), 0u);
    TS::KillTimerPullTickerStatisticsDetail(3, 4);
}

TEST_F(TickerStatisticsTest, TimerTasksPullAtTheirExpiry) {
    qtest::TaskQueue tasks;
    ASSERT_TRUE(TS::SetTimerPullTickerStatistics(9, 1, qtest::kHK1, 4, 1700000000, 2, 5, false));
    ASSERT_TRUE(TS::SetTimerPullTickerStatisticsDetail(9, 2, Param(), 5, true));
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);  // nothing at once
    const auto done = [&] {
        return !m_layer.Quote().SentWithCmd(6365).empty() && !m_layer.Quote().SentWithCmd(6366).empty();
    };
    for (int pass = 0; pass < 400 && !done(); ++pass) {
        m_clock.Advance(100);
        vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        tasks.RunDue();
    }
    // On a busy machine the timer thread may take the tasks in only after
    // the loop above moved the clock on, and count their expiry from there:
    // keep the clock moving while it catches up.
    ASSERT_TRUE(vltest::PumpUntil([&] {
        m_clock.Advance(100);
        tasks.RunDue();
        return done();
    }, std::chrono::seconds(10)));
    pb::GetStockTickerStatisticInfoReq req;
    ASSERT_TRUE(req.ParseFromString(m_layer.Quote().SentWithCmd(6365)[0].body));
    EXPECT_EQ(req.stock_id(), qtest::kHK1);
    EXPECT_EQ(req.ticker_type(), pb::NEUTRAL_DISK);
    EXPECT_EQ(req.ticker_time(), 1700000000u);
    EXPECT_EQ(req.market_state(), 2u);
    EXPECT_EQ(LastCursor(), 0u);
    TS::KillTimerPullTickerStatistics(9, 1);
    TS::KillTimerPullTickerStatisticsDetail(9, 2);

    // A detail task whose parameter block has the wrong length pulls nothing.
    vltest::WarnProbe warns;
    OMLParam shortParam(0, 0, 0, 0, 0);
    shortParam.SetExData("abc", 3);
    TS::OnTimerTask_PullTickerStatisticsDetail(9, 2, shortParam);
    EXPECT_EQ(warns.Count(), 1);
}

TEST(TickerStatisticsFacade, EveryOperationBeforeInitIsRefused) {
    ASSERT_FALSE(TS::IsInited());
    vltest::WarnProbe warns;
    EXPECT_EQ(TS::PullTickerStatistics(1, 1, qtest::kHK1, 0, 0, 0), 0u);
    EXPECT_EQ(TS::PullTickerStatisticsDetail(1, 1, Param()), 0u);
    EXPECT_FALSE(TS::SetTimerPullTickerStatistics(1, 1, qtest::kHK1, 0, 0, 0, 5, false));
    EXPECT_FALSE(TS::SetTimerPullTickerStatisticsDetail(1, 1, Param(), 5, false));
    TS::KillTimerPullTickerStatistics(1, 1);
    TS::KillTimerPullTickerStatisticsDetail(1, 1);
    EXPECT_EQ(warns.Count(), 6);
}

}  // namespace
