// Quote pulls on the connection layer's fakes: block requests per market,
// ticker continuations, plate paging with its bounds, related plates, and
// requests forgotten when their connection closes.
#include <Protoforge/IQVBiz_Qot_PullQot.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include "QuoteTestSupport.h"
#include "VLCmdPlate6700_6719.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"
#include "VLCmdTick.pb.h"

using qtest::kHK1;
using qtest::kHK2;
using qtest::kUS1;

namespace {

std::string TickPage(std::uint64_t id, int nItems, std::uint32_t nCount, std::uint64_t nNext,
                     std::uint64_t nFirstSeq) {
    VLCmdTick::TickRsp rsp;
    rsp.set_stock_id(id);
    rsp.set_result(0);
    rsp.set_uint64_3(77);
    rsp.set_next_pull_cursor(nNext);
    rsp.set_next_pull_cursor_aux(4);
    rsp.set_tick_count(nCount);
    for (int i = 0; i < nItems; ++i) {
        auto* t = rsp.add_tick_list();
        t->set_sequence(nFirstSeq + static_cast<std::uint64_t>(i));
        t->set_trade_type("BX");
    }
    return qtest::Bytes(rsp);
}

VLCmdTick::TickReq LastTickReq(vltest::FakeTCPSender& quote) {
    VLCmdTick::TickReq req;
    const auto sent = quote.SentWithCmd(6128);
    EXPECT_FALSE(sent.empty());
    if (!sent.empty()) req.ParseFromString(sent.back().body);
    return req;
}

std::string PlatePage(std::uint64_t nFirstID, int nMembers, bool bLast) {
    VLCmdHPPlate::Plate_PullMemberInfo_Rsp rsp;
    rsp.set_result(0);
    rsp.set_if_last_page(bLast ? 1 : 0);
    for (int i = 0; i < nMembers; ++i) rsp.add_quote_list()->set_stock_id(nFirstID + static_cast<std::uint64_t>(i));
    return qtest::Bytes(rsp);
}

class PullTest : public qtest::QuoteEnv {};

}  // namespace

TEST_F(PullTest, BlockPullsGoOutPerMarketAndAnnounceTheirBits) {
    vltest::EventRecorder events({QV_Event_QotPushChanged});
    const std::uint64_t ids[] = {kUS1, kHK1, kHK2};
    vltest::WarnProbe warn;
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullMost_Lot(ids, 3, 0));
    EXPECT_TRUE(warn.Expect(3));  // bit 6 pulled with parameter 0, once per security
    const auto sent = m_layer.Quote().SentWithCmd(6824);
    ASSERT_EQ(sent.size(), 2u);
    const qtest::ParsedSub hk = qtest::ParseSub(sent[0]);
    const qtest::ParsedSub us = qtest::ParseSub(sent[1]);
    EXPECT_EQ(hk.nMarket, 1);
    ASSERT_EQ(hk.stocks.size(), 2u);
    using Bits = std::vector<std::pair<std::uint32_t, std::int64_t>>;
    EXPECT_EQ(hk.stocks[0].second, (Bits{{0, -1}, {1, -1}, {2, -1}, {4, -1}, {5, -1}, {6, 2}, {8, -1},
                                         {10, -1}, {11, -1}, {16, -1}}));
    EXPECT_EQ(us.stocks[0].second, (Bits{{0, -1}, {1, -1}, {2, -1}, {4, -1}, {5, -1}, {6, 2}, {8, -1},
                                         {12, -1}, {13, -1}, {16, -1}}));

    VLCmdStockQuoteFetch::FetchQuoteRsp rsp;
    VLCmdStockQuoteCoverageData::Price price;
    price.set_price_nominal(5);
    VLCmdStockQuoteCoverageData::HistoryHighLowPrice hl;
    hl.set_ex_type(1);
    for (const auto& [bit, data] : {std::pair<std::uint32_t, std::string>{0, qtest::Bytes(price)},
                                    {6, qtest::Bytes(hl)}}) {
        auto* sec = rsp.quote_list_size() ? rsp.mutable_quote_list(0) : rsp.add_quote_list();
        sec->set_stock_id(kHK1);
        auto* b = sec->add_bit_quote_list();
        b->set_bit(bit);
        b->set_data(data);
    }
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events().size(), 1u);  // bit 6 has no push event
    EXPECT_EQ(events.Events()[0].p[1], 0);

    // An unknown security sends nothing.
    const std::uint64_t bad[] = {kHK1, 424242};
    m_layer.Quote().ClearSent();
    EXPECT_FALSE(IQVBiz_Qot_PullQot::PullPrimary_Lot(bad, 2, 0));
    EXPECT_EQ(m_layer.Quote().SentCount(), 0u);
}

TEST_F(PullTest, TickerPullsContinueUntilTheCursorEnds) {
    vltest::EventRecorder events({QV_Event_QotPushChanged});
    Qdt_Qot_SecQot_PullTickerInfo unknown;
    unknown.nOlderDataPos = ~std::uint64_t{0};
    IQVData_Qot_SecQot::SetTickerPullInfo(kHK1, &unknown);
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullNewestTickerList(kHK1, 500, true));
    EXPECT_EQ(LastTickReq(m_layer.Quote()).count(), 500u);

    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, TickPage(kHK1, 200, 200, 9000, 10000)));
    const VLCmdTick::TickReq next = LastTickReq(m_layer.Quote());
    EXPECT_EQ(next.count(), 300u);
    EXPECT_EQ(next.pull_cursor(), 9000u);
    EXPECT_EQ(next.pull_cursor_aux(), 4u);

    // Field 6 says 50, 40 items came: 40 stored, reported; next 0 ends it.
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, TickPage(kHK1, 40, 50, 0, 1)));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6128).size(), 2u);
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerCount(kHK1), 240);
    Qdt_Qot_SecQot_Ticker t;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetTickerByIndex(kHK1, 0, &t));
    EXPECT_EQ(t.nTradeType, 'B');
    EXPECT_EQ(t.nBlockValue1, 77);
    EXPECT_EQ(t.bNewestPull, 1);
    ASSERT_TRUE(events.PumpUntilCount(2));
    EXPECT_EQ(events.Events()[1].p[1], 35);

    // Nothing older remains now: a newest pull sends nothing.
    EXPECT_TRUE(IQVBiz_Qot_PullQot::IsTickerAllPull(kHK1));
    EXPECT_FALSE(IQVBiz_Qot_PullQot::PullNewestTickerList(kHK1, 10, false));
}

TEST_F(PullTest, ATickerCursorThatDoesNotMoveEndsThePull) {
    Qdt_Qot_SecQot_PullTickerInfo info;
    info.nOlderDataPos = 5000;
    IQVData_Qot_SecQot::SetTickerPullInfo(kHK1, &info);
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullOlderTickerList(kHK1, 500));
    EXPECT_EQ(LastTickReq(m_layer.Quote()).pull_cursor(), 5000u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, TickPage(kHK1, 10, 10, 5000, 1)));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6128).size(), 1u);
}

TEST_F(PullTest, PlatePagesUntilTheWantedTotalAndEndsOnAnEmptyPage) {
    vltest::EventRecorder events({QV_Event_PlateMembersPulled});
    const std::uint64_t bits[] = {0};
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullPlateInfo(kHK1, bits, 1, 3, 4, 0, 250));
    for (int page = 0; page < 3; ++page) {
        VLCmdHPPlate::Plate_PullMemberInfo_Req req;
        ASSERT_TRUE(req.ParseFromString(m_layer.Quote().Last().body));
        EXPECT_EQ(req.data_from(), page * 100);
        EXPECT_EQ(req.data_max_count(), 100);
        EXPECT_EQ(req.sort_type(), 3);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply,
                                                PlatePage(50000 + static_cast<std::uint64_t>(page) * 100, 100, false)));
    }
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6700).size(), 3u);
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[0], 300);

    // A server that keeps saying "more" with empty pages: the pull ends
    // without an event after the first such page.
    events.Clear();
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullPlateInfo(kHK1, bits, 1, 0, 0, 0, 1000));
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, PlatePage(1, 0, false)));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6700).size(), 4u);
    EXPECT_FALSE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, PlatePage(1, 5, true)));
    EXPECT_TRUE(events.Events().empty());
}

TEST_F(PullTest, OnlyTheLastRelatedPlatePullIsApplied) {
    vltest::EventRecorder events({QV_Event_RelatedPlatesPulled});
    const std::uint64_t bits[] = {0};
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullRelatedPlateInfo(kUS1, bits, 1));
    const vltest::SentPacket first = m_layer.Quote().Last();
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullRelatedPlateInfo(kUS1, bits, 1));
    VLCmdHPPlate::Plate_USFutrue_RelatedList_Rsp rsp;
    rsp.set_result(0);
    rsp.add_quote_list()->set_stock_id(kHK2);
    ASSERT_TRUE(m_layer.Quote().Reply(first, QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    EXPECT_TRUE(events.Events().empty());
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp)));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[0], 1);
}

TEST_F(PullTest, ACloseForgetsThePullsInFlight) {
    const std::uint64_t ids[] = {kHK1};
    const std::uint64_t bits[] = {0};
    Qdt_Qot_SecQot_PullTickerInfo unknown;
    unknown.nOlderDataPos = ~std::uint64_t{0};
    IQVData_Qot_SecQot::SetTickerPullInfo(kHK2, &unknown);
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullPrimary_Lot(ids, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullNewestTickerList(kHK2, 10, false));
    ASSERT_TRUE(IQVBiz_Qot_PullQot::PullPlateInfo(kHK1, bits, 1, 0, 0, 0, 10));
    const auto sent = m_layer.Quote().Sent();
    m_layer.Quote().Close();
    vltest::EventRecorder events({QV_Event_QotPushChanged, QV_Event_PlateMembersPulled});
    for (const auto& p : sent)
        IProtoforge::OnRecvReply(p.nCmd, p.nConnID, p.nSerialNo, QV_ProtoRet_SvrReply, "", 0, 0);
    EXPECT_FALSE(vltest::PumpUntil([&] { return !events.Events().empty(); }, std::chrono::milliseconds(50)));
    // A new ticker pull of the same security starts afresh.
    EXPECT_TRUE(IQVBiz_Qot_PullQot::PullNewestTickerList(kHK2, 10, false));
}

TEST_F(PullTest, USLevelTwoSubscriptionsArePulled) {
    IQVData_Qot_Permission::SetUSQotStatus(static_cast<QV_QotStatus_US>(2));
    const std::uint64_t price[] = {0};
    const std::uint64_t book[] = {3};
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kUS1, price, 1, 0));
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6824).size(), 1u);
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kUS1, book, 1, 0));  // not a pull type
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6824).size(), 1u);
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, price, 1, 0));  // not US
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6824).size(), 1u);
}
