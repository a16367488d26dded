// K-line and time-share requests: paged joins, cancelling, failures of a
// later page, mismatched replies, closes, the page cap, and the pushes, on the
// connection layer's fakes with the real switchboard.
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <testing/WarnProbe.h>

#include <cstring>
#include <memory>

#include "ProtoforgeTestSupport.h"
#include "Quote/QVProto_QuoteKlineMerge.h"
#include "QuoteTestSupport.h"
#include "VLBitQta.pb.h"
#include "VLCmdKline.pb.h"

namespace {

using qtest::kHK1;

struct KlineAnswer {
    std::uint64_t nKey = 0;
    std::unique_ptr<Qdt_Quote_KlineRspPacket> pRsp;
};
struct TimeShareAnswer {
    std::uint64_t nKey = 0;
    std::unique_ptr<Qdt_Quote_TimeShareRspPacket> pRsp;
};

class RecordingDelegate : public QVProto_Quote_Kline_Delegate {
public:
    void OnTimeShareResponse(std::uint64_t nKey, Qdt_Quote_TimeShareRspPacket* p) override {
        timeShares.push_back({nKey, std::unique_ptr<Qdt_Quote_TimeShareRspPacket>(p)});
    }
    void OnKlineResponse(std::uint64_t nKey, Qdt_Quote_KlineRspPacket* p) override {
        klines.push_back({nKey, std::unique_ptr<Qdt_Quote_KlineRspPacket>(p)});
    }
    void OnTimeSharePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_TimeSharePoint& p) override {
        tsPushes.emplace_back(id, p);
    }
    void OnKlinePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_KlinePoint& p) override {
        klPushes.emplace_back(id, p);
    }
    std::vector<KlineAnswer> klines;
    std::vector<TimeShareAnswer> timeShares;
    std::vector<std::pair<Qdt_Quote_KlineDataIdentifier, Qdt_Quote_TimeSharePoint>> tsPushes;
    std::vector<std::pair<Qdt_Quote_KlineDataIdentifier, Qdt_Quote_KlinePoint>> klPushes;
};

Qdt_Quote_KlineDataIdentifier DayId(QV_Quote_KlineType type = QV_Quote_KlineType_Day) {
    // Market id 1 is market type 1: the extra byte of every send.
    return Qdt_Quote_KlineDataIdentifier(kHK1, type, QV_Quote_KlineExRightType_Forward, false, QV_QuoteMktID(1),
                                         "00700", QV_QuoteSecurityType(3));
}

// A successful page echoing the request of `sent`, with points at the given times.
VLCmdKline::KlineRsp Page(const vltest::SentPacket& sent, const std::vector<std::uint64_t>& times, bool bNext,
                          std::uint64_t nAnchor, bool bOlder = true) {
    VLCmdKline::KlineReq req;
    EXPECT_TRUE(req.ParseFromString(sent.body));
    VLCmdKline::KlineRsp rsp;
    rsp.set_result(0);
    rsp.set_stock_id(req.stock_id());
    rsp.set_kline_type(req.kline_type());
    rsp.set_ex_right_type(req.ex_right_type());
    rsp.set_is_snapshot(req.is_snapshot());
    rsp.set_range_type(req.range_type());
    for (const std::uint64_t t : times) {
        auto* item = rsp.add_items();
        item->set_time(t);
        item->set_time_zone(8);
        item->set_close_price(static_cast<std::int64_t>(t) * 1000000000);
        item->set_open_price(1500000000);
        item->set_high_price(2000000000);
        item->set_low_price(1000000000);
        item->set_turnover(12345);
    }
    rsp.set_has_next_page(bNext);
    rsp.set_next_time(nAnchor);
    rsp.set_has_more_data(bOlder);
    return rsp;
}

std::vector<std::uint64_t> Times(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

VLCmdKline::KlineReq ParseReq(const vltest::SentPacket& p) {
    VLCmdKline::KlineReq req;
    EXPECT_TRUE(req.ParseFromString(p.body));
    return req;
}

std::vector<std::uint64_t> PointTimes(const Qdt_Quote_KlineRspPacket& rsp) {
    std::vector<std::uint64_t> out;
    if (rsp.pVectPoints)
        for (const auto* p : *rsp.pVectPoints) out.push_back(p->GetTime());
    return out;
}

class KlineTest : public qtest::QuoteEnv {
protected:
    void SetUp() override {
        QuoteEnv::SetUp();
        IQVProto_Quote_Kline::SetQuoteKlineDelegate(&m_delegate);
    }
    void TearDown() override {
        IQVProto_Quote_Kline::SetMaxKlinePages(IQVProto_Quote_Kline::kDefaultMaxKlinePages);
        QuoteEnv::TearDown();
    }
    std::vector<vltest::SentPacket> Sent6161() { return m_layer.Quote().SentWithCmd(6161); }
    bool Answer(const VLCmdKline::KlineRsp& rsp) {
        return m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(rsp));
    }
    RecordingDelegate m_delegate;
};

TEST_F(KlineTest, PagesAreFetchedAndJoinedUnderTheFirstKey) {
    struct Case {
        const char* name;
        Qdt_Quote_KlineReqRange range;
        // Page k answers these times and anchors the next page there.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pages;  // (first time, anchor)
        std::uint32_t nWireKind;
    };
    const Case cases[] = {
        {"begin-count forwards", Qdt_Quote_KlineReqRange(std::uint64_t{1}, 1000u),
         {{1, 301}, {301, 601}, {601, 901}, {901, 1001}}, 2},
        {"end-count backwards", Qdt_Quote_KlineReqRange(1000u, std::uint64_t{10000}, 0),
         {{9701, 9701}, {9401, 9401}, {9101, 9101}, {9001, 9001}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_layer.Quote().ClearSent();
        m_delegate.klines.clear();
        const std::uint64_t nKey = IQVProto_Quote_Kline::RequestKline(Qdt_Quote_KlineReqPacket(DayId(), c.range));
        ASSERT_NE(nKey, 0u);
        for (std::size_t k = 0; k < c.pages.size(); ++k) {
            ASSERT_EQ(Sent6161().size(), k + 1);
            const std::uint64_t nCount = k + 1 < c.pages.size() ? 300 : 100;
            ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(c.pages[k].first, nCount), true, c.pages[k].second)));
            if (k + 1 < c.pages.size()) {
                EXPECT_TRUE(m_delegate.klines.empty());
            }
        }
        EXPECT_EQ(Sent6161().size(), 4u);
        // Follow-up pages keep the type and ask for the rest from the anchor.
        const auto second = ParseReq(Sent6161()[1]);
        EXPECT_EQ(second.stock_id(), kHK1);
        EXPECT_EQ(second.kline_type(), 2u);
        EXPECT_EQ(second.ex_right_type(), 1u);
        EXPECT_EQ(second.range_type(), c.nWireKind);
        EXPECT_EQ(second.count(), 700u);
        if (c.nWireKind == 2) {
            EXPECT_EQ(second.begin_time(), 301u);
        } else {
            EXPECT_EQ(second.end_time(), 9701u);
        }
        EXPECT_EQ(Sent6161()[1].extra, std::string(1, '\x01'));

        ASSERT_EQ(m_delegate.klines.size(), 1u);
        const auto& answer = m_delegate.klines[0];
        EXPECT_EQ(answer.nKey, nKey);
        EXPECT_EQ(answer.pRsp->GetReqKey(), nKey);  // the receiver matches the answer by it
        ASSERT_TRUE(answer.pRsp->bIsSuccess);
        EXPECT_EQ(answer.pRsp->enResult, QV_Quote_KlineResponseResult_Success);
        const auto times = PointTimes(*answer.pRsp);
        ASSERT_EQ(times.size(), 1000u);
        EXPECT_TRUE(IsItemVectorInOrder(answer.pRsp->pVectPoints));
        EXPECT_EQ(times.front(), c.nWireKind == 2 ? 1u : 9001u);
        EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
    }
    // Conversion of one point: prices / 10^9, turnover / 1000.
    const auto& p = *(*m_delegate.klines[0].pRsp->pVectPoints)[0];
    EXPECT_FALSE(p.bBlank);
    EXPECT_DOUBLE_EQ(p.fOpen, 1.5);
    EXPECT_DOUBLE_EQ(p.fHigh, 2.0);
    EXPECT_DOUBLE_EQ(p.fTurnover, 12.345);
    EXPECT_EQ(p.GetTimeZone(), 8);
}

TEST_F(KlineTest, PagingEndsOnAnEmptyPageOrWhenTheServerHoldsNoOlderPoints) {
    // Begin-count: the second page has the next flag but no point.
    ASSERT_NE(IQVProto_Quote_Kline::RequestKline(
                  Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 1000u))),
              0u);
    ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(1, 300), true, 301)));
    ASSERT_TRUE(Answer(Page(Sent6161().back(), {}, true, 400)));
    EXPECT_EQ(Sent6161().size(), 2u);
    ASSERT_EQ(m_delegate.klines.size(), 1u);
    EXPECT_TRUE(m_delegate.klines[0].pRsp->bIsSuccess);
    EXPECT_EQ(PointTimes(*m_delegate.klines[0].pRsp).size(), 300u);

    // End-count: next flag set, but field 10 false.
    m_layer.Quote().ClearSent();
    ASSERT_NE(IQVProto_Quote_Kline::RequestKline(
                  Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(1000u, std::uint64_t{10000}, 0))),
              0u);
    ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(9701, 300), true, 9701, false)));
    EXPECT_EQ(Sent6161().size(), 1u);
    ASSERT_EQ(m_delegate.klines.size(), 2u);
    EXPECT_TRUE(m_delegate.klines[1].pRsp->bIsSuccess);
    EXPECT_FALSE(m_delegate.klines[1].pRsp->bHasOlderItem);
    EXPECT_EQ(PointTimes(*m_delegate.klines[1].pRsp).size(), 300u);
}

TEST_F(KlineTest, AFailedLaterPageFailsTheWholeRequest) {
    struct Case {
        QV_ProtoRet enRet;
        std::string body;
        QV_Quote_KlineResponseResult enResult;
        const char* pszText;
    };
    VLCmdKline::KlineRsp serverFailed;
    serverFailed.set_result(-1);
    VLCmdKline::KlineRsp undefined;
    undefined.set_result(5);
    const Case cases[] = {
        {QV_ProtoRet_TimeOut, "", QV_Quote_KlineResponseResult_TimeOut, "Return timeout."},
        {QV_ProtoRet_NetErr, "", QV_Quote_KlineResponseResult_NotSent, "Send Failed."},
        {QV_ProtoRet_SvrRefuse, "", QV_Quote_KlineResponseResult_Other, "Unknown error."},
        {QV_ProtoRet_SvrReply, "\xff\xff", QV_Quote_KlineResponseResult_Other, "Unknown error."},
        {QV_ProtoRet_SvrReply, qtest::Bytes(serverFailed), QV_Quote_KlineResponseResult_Failed,
         "The server failed to return."},
        {QV_ProtoRet_SvrReply, qtest::Bytes(undefined), QV_Quote_KlineResponseResult_Ret9999,
         "The server returns undefined result(             1.Unpack PB Request Packet failed.             2.Stock "
         "does not exist.             3.Request time is wrong.             4.Request parameter is wrong.       "
         "      5.The current market stock is not dealable.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        m_delegate.klines.clear();
        const std::uint64_t nKey = IQVProto_Quote_Kline::RequestKline(
            Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 600u)));
        ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(1, 300), true, 301)));
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_EQ(m_delegate.klines.size(), 1u);
        const auto& rsp = *m_delegate.klines[0].pRsp;
        EXPECT_EQ(m_delegate.klines[0].nKey, nKey);
        EXPECT_FALSE(rsp.bIsSuccess);
        EXPECT_EQ(rsp.enResult, c.enResult);
        EXPECT_STREQ(rsp.szError, c.pszText);
        EXPECT_EQ(rsp.pVectPoints, nullptr);
    }
}

TEST_F(KlineTest, PagesThatInterleaveFailTheJoin) {
    ASSERT_NE(IQVProto_Quote_Kline::RequestKline(
                  Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 1000u))),
              0u);
    ASSERT_TRUE(Answer(Page(Sent6161().back(), {1, 3, 5}, true, 4)));
    ASSERT_TRUE(Answer(Page(Sent6161().back(), {4, 6, 8}, false, 0)));
    ASSERT_EQ(m_delegate.klines.size(), 1u);
    EXPECT_FALSE(m_delegate.klines[0].pRsp->bIsSuccess);
    EXPECT_EQ(m_delegate.klines[0].pRsp->enResult, QV_Quote_KlineResponseResult_Other);
    EXPECT_STREQ(m_delegate.klines[0].pRsp->szError, "MergeItemVectorSteadily failed.");
}

TEST_F(KlineTest, AReplyThatDoesNotEchoTheRequestIsRefused) {
    struct Case {
        const char* name;
        void (*spoil)(VLCmdKline::KlineRsp&);
    };
    const Case cases[] = {
        {"kline type", [](VLCmdKline::KlineRsp& r) { r.set_kline_type(3); }},
        {"stock", [](VLCmdKline::KlineRsp& r) { r.set_stock_id(r.stock_id() + 1); }},
        {"ex-right", [](VLCmdKline::KlineRsp& r) { r.set_ex_right_type(2); }},
        {"snapshot", [](VLCmdKline::KlineRsp& r) { r.set_is_snapshot(1); }},
        {"range kind", [](VLCmdKline::KlineRsp& r) { r.set_range_type(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.klines.clear();
        ASSERT_NE(IQVProto_Quote_Kline::RequestKline(
                      Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 100u))),
                  0u);
        auto rsp = Page(Sent6161().back(), Times(1, 100), false, 0);
        c.spoil(rsp);
        ASSERT_TRUE(Answer(rsp));
        ASSERT_EQ(m_delegate.klines.size(), 1u);
        EXPECT_FALSE(m_delegate.klines[0].pRsp->bIsSuccess);
        EXPECT_EQ(m_delegate.klines[0].pRsp->enResult, QV_Quote_KlineResponseResult_Other);
        EXPECT_STREQ(m_delegate.klines[0].pRsp->szError,
                     "local parameters don't match with server response package.");
    }
}

TEST_F(KlineTest, CancellingWithAnyPageKeyDropsTheWholeRequest) {
    const std::uint64_t nKey = IQVProto_Quote_Kline::RequestKline(
        Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 600u)));
    ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(1, 300), true, 301)));
    const vltest::SentPacket second = Sent6161().back();
    ASSERT_NE(second.ReqKey(), nKey);
    EXPECT_TRUE(IQVProto_Quote_Kline::CancelRspPacket(second.ReqKey()));
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
    EXPECT_FALSE(IQVProto_Quote_Kline::CancelRspPacket(nKey));
    {
        vltest::WarnProbe probe;
        EXPECT_FALSE(IQVProto_Quote_Kline::CancelRspPacket(0));
        EXPECT_EQ(probe.Count(), 1);
    }
    ASSERT_TRUE(m_layer.Quote().Reply(second, QV_ProtoRet_SvrReply,
                                      qtest::Bytes(Page(second, Times(301, 300), false, 0))));
    EXPECT_TRUE(m_delegate.klines.empty());
}

TEST_F(KlineTest, BadRequestsAreRefusedWithoutASend) {
    struct Case {
        const char* name;
        Qdt_Quote_KlineReqPacket req;
    };
    const Case cases[] = {
        {"time-share identifier", Qdt_Quote_KlineReqPacket(DayId(QV_Quote_KlineType_TimeShare),
                                                           Qdt_Quote_KlineReqRange(std::uint64_t{1}, 10u))},
        {"begin after end", Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{5}, std::uint64_t{1}, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::WarnProbe probe;
        EXPECT_EQ(IQVProto_Quote_Kline::RequestKline(c.req), 0u);
        EXPECT_GE(probe.Count(), 1);
    }
    m_layer.Quote().SetOnline(false);
    EXPECT_EQ(IQVProto_Quote_Kline::RequestKline(
                  Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 10u))),
              0u);
    EXPECT_EQ(Sent6161().size(), 0u);
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
}

TEST_F(KlineTest, PagingThatNeverEndsIsCappedAsAFailure) {
    IQVProto_Quote_Kline::SetMaxKlinePages(3);
    // Begin-end: the anchor creeps forward by one point per page.
    ASSERT_NE(IQVProto_Quote_Kline::RequestKline(Qdt_Quote_KlineReqPacket(
                  DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, std::uint64_t{1000000}, 0))),
              0u);
    for (std::uint64_t t = 1; m_delegate.klines.empty() && t < 10; ++t)
        ASSERT_TRUE(Answer(Page(Sent6161().back(), {t}, true, t + 1)));
    EXPECT_EQ(Sent6161().size(), 3u);
    ASSERT_EQ(m_delegate.klines.size(), 1u);
    EXPECT_FALSE(m_delegate.klines[0].pRsp->bIsSuccess);
    EXPECT_EQ(m_delegate.klines[0].pRsp->pVectPoints, nullptr);
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
}

TEST_F(KlineTest, AClosedConnectionEndsEveryRequestInFlightAsASendFailure) {
    const std::uint64_t nKline = IQVProto_Quote_Kline::RequestKline(
        Qdt_Quote_KlineReqPacket(DayId(), Qdt_Quote_KlineReqRange(std::uint64_t{1}, 600u)));
    ASSERT_TRUE(Answer(Page(Sent6161().back(), Times(1, 300), true, 301)));
    const std::uint64_t nTimeShare = IQVProto_Quote_Kline::RequestTimeShare(Qdt_Quote_TimeShareReqPacket(
        DayId(QV_Quote_KlineType_TimeShare), Qdt_Quote_TimeShareReqRange(0, -1, 0, 0), QV_TS_Normal));
    ASSERT_NE(nTimeShare, 0u);
    m_layer.Quote().Close();
    ASSERT_EQ(m_delegate.klines.size(), 1u);
    EXPECT_EQ(m_delegate.klines[0].nKey, nKline);
    EXPECT_EQ(m_delegate.klines[0].pRsp->enResult, QV_Quote_KlineResponseResult_NotSent);
    ASSERT_EQ(m_delegate.timeShares.size(), 1u);
    EXPECT_EQ(m_delegate.timeShares[0].nKey, nTimeShare);
    EXPECT_EQ(m_delegate.timeShares[0].pRsp->enResult, QV_Quote_KlineResponseResult_NotSent);
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
}

// ---- Time-share.

class TimeShareTest : public KlineTest {
protected:
    std::uint64_t Request(std::int32_t nBegin, std::int32_t nEnd,
                          QV_Quote_TimeShareReqTradeSection section = QV_TS_Normal) {
        return IQVProto_Quote_Kline::RequestTimeShare(Qdt_Quote_TimeShareReqPacket(
            DayId(QV_Quote_KlineType_TimeShare), Qdt_Quote_TimeShareReqRange(1700000000, nBegin, nEnd, 0), section));
    }
};

TEST_F(TimeShareTest, OffsetsAndSectionsGoOnTheWire) {
    struct Case {
        std::int32_t nBegin, nEnd;
        QV_Quote_TimeShareReqTradeSection section;
        bool bSent;
        std::uint32_t nWireSection;
    };
    const Case cases[] = {
        {-10, 0, QV_TS_Full, true, 1},       {0, 0, QV_TS_PerMarket, true, 2}, {-1, 0, QV_TS_AfterHours, true, 3},
        {-2, 0, QV_TS_Normal, true, 0},      {-11, 0, QV_TS_Normal, false, 0}, {0, -1, QV_TS_Normal, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nBegin << ".." << c.nEnd);
        m_layer.Quote().ClearSent();
        const std::uint64_t nKey = Request(c.nBegin, c.nEnd, c.section);
        EXPECT_EQ(nKey != 0, c.bSent);
        const auto sent = m_layer.Quote().SentWithCmd(6160);
        ASSERT_EQ(sent.size(), c.bSent ? 1u : 0u);
        if (!c.bSent) continue;
        VLCmdKline::TimeShareReq req;
        ASSERT_TRUE(req.ParseFromString(sent[0].body));
        EXPECT_EQ(req.stock_id(), kHK1);
        EXPECT_EQ(req.base_time(), 1700000000u);
        EXPECT_EQ(req.begin_day_offset(), c.nBegin);
        EXPECT_EQ(req.end_day_offset(), c.nEnd);
        EXPECT_EQ(req.trade_section(), c.nWireSection);
        EXPECT_EQ(sent[0].extra, std::string(1, '\x01'));
    }
}

VLCmdKline::TimeShareRsp DayReply(std::uint64_t nStock, std::initializer_list<std::uint32_t> sections) {
    VLCmdKline::TimeShareRsp rsp;
    rsp.set_result(0);
    rsp.set_stock_id(nStock);
    auto* day = rsp.add_days();
    day->set_day_time(1699999200);
    std::uint64_t t = 1700000000;
    for (const std::uint32_t n : sections) {
        auto* s = day->add_sections();
        s->set_section_type(n);
        s->set_last_close_price(9000000000);
        s->set_time_zone(-5);
        for (int i = 0; i < 3; ++i, t += 60) {
            auto* p = s->add_points();
            p->set_time(t);
            p->set_price(10000000000);
            p->set_volume(100);
            p->set_turnover(1000000);
        }
    }
    return rsp;
}

TEST_F(TimeShareTest, RepliesBecomeDaysOrFailures) {
    struct Case {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        bool bSuccess;
        QV_Quote_KlineResponseResult enResult;
        const char* pszText;
    };
    VLCmdKline::TimeShareRsp noDay;
    noDay.set_result(0);
    noDay.set_stock_id(kHK1);
    VLCmdKline::TimeShareRsp undefined;
    undefined.set_result(7);
    const Case cases[] = {
        {"days", QV_ProtoRet_SvrReply, qtest::Bytes(DayReply(kHK1, {2, 3})), true,
         QV_Quote_KlineResponseResult_Success, ""},
        {"no day", QV_ProtoRet_SvrReply, qtest::Bytes(noDay), false, QV_Quote_KlineResponseResult_Ret2000,
         "The server returned successfully, unpack content failed."},
        {"stock 0", QV_ProtoRet_SvrReply, qtest::Bytes(DayReply(0, {2})), false,
         QV_Quote_KlineResponseResult_Ret2000, "The server returned successfully, but the fields were problematic."},
        {"other stock", QV_ProtoRet_SvrReply, qtest::Bytes(DayReply(kHK1 + 1, {2})), false,
         QV_Quote_KlineResponseResult_Ret2000, "The server returned successfully, but the fields were problematic."},
        {"undefined", QV_ProtoRet_SvrReply, qtest::Bytes(undefined), false, QV_Quote_KlineResponseResult_Ret9999,
         "The server returns undefined results."},
        {"no result", QV_ProtoRet_SvrReply, "", false, QV_Quote_KlineResponseResult_Other,
         "The server return, unpack and has no result."},
        {"timeout", QV_ProtoRet_TimeOut, "", false, QV_Quote_KlineResponseResult_TimeOut, "Return timeout."},
        {"send failed", QV_ProtoRet_NetErr, "", false, QV_Quote_KlineResponseResult_NotSent, "Send failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.timeShares.clear();
        const std::uint64_t nKey = Request(-1, 0);
        ASSERT_NE(nKey, 0u);
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(c.enRet, c.body));
        ASSERT_EQ(m_delegate.timeShares.size(), 1u);
        const auto& rsp = *m_delegate.timeShares[0].pRsp;
        EXPECT_EQ(m_delegate.timeShares[0].nKey, nKey);
        EXPECT_EQ(rsp.GetReqKey(), nKey);
        EXPECT_EQ(rsp.bIsSuccess, c.bSuccess);
        EXPECT_EQ(rsp.enResult, c.enResult);
        EXPECT_STREQ(rsp.szError, c.pszText);
        EXPECT_EQ(rsp.pVectDays != nullptr, c.bSuccess);
    }
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
}

TEST_F(TimeShareTest, SectionNumbersBecomeSectionBits) {
    ASSERT_NE(Request(0, 0), 0u);
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(DayReply(kHK1, {2, 3, 0, 11}))));
    ASSERT_EQ(m_delegate.timeShares.size(), 1u);
    const auto* pDays = m_delegate.timeShares[0].pRsp->pVectDays;
    ASSERT_NE(pDays, nullptr);
    ASSERT_EQ(pDays->size(), 1u);
    const Qdt_Quote_TimeShareDay& day = *(*pDays)[0];
    EXPECT_EQ(day.GetTime(), 1699999200u);
    EXPECT_EQ(day.GetTimeZone(), -5);
    std::vector<std::int32_t> bits;
    for (const auto& [nBit, section] : day.GetSectionMap()) bits.push_back(nBit);
    // Numbers 2 and 3 are the morning and afternoon bits; 0 and 11 name none.
    EXPECT_EQ(bits, (std::vector<std::int32_t>{QV_TSSection_Morning, QV_TSSection_Afternoon}));
    ASSERT_EQ(day.GetNormalPoints().size(), 6u);
    EXPECT_DOUBLE_EQ(day.GetNormalPoints()[0]->fPrice, 10.0);
    EXPECT_EQ(day.GetNormalPoints()[0]->GetTimeZone(), -5);
}

TEST_F(TimeShareTest, ACancelledRequestIgnoresItsReply) {
    const std::uint64_t nKey = Request(0, 0);
    EXPECT_TRUE(IQVProto_Quote_Kline::CancelRspPacket(nKey));
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, qtest::Bytes(DayReply(kHK1, {2}))));
    EXPECT_TRUE(m_delegate.timeShares.empty());
}

// ---- Pushes.

std::string KlinePush(std::initializer_list<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t>> pts) {
    VLBitQta::Kline msg;
    for (const auto& [type, exright, time, price] : pts) {
        auto* p = msg.add_points();
        p->set_kline_type(type);
        p->set_exright_type(exright);
        auto* item = p->mutable_kline_item();
        item->set_time(time);
        item->set_close_price(price);
        item->set_open_price(price);
        item->set_high_price(price);
        item->set_low_price(price);
    }
    return qtest::Bytes(msg);
}

// Every server K-line type a push can name lands on the series its requests
// use (the two directions are inverse); unknown types drop the message.
TEST_F(KlineTest, PushedServerTypesMapToTheRequestedSeries) {
    const struct {
        std::uint32_t server;
        QV_Quote_KlineType local;
    } cases[] = {{1, QV_Quote_KlineType_1Min},   {2, QV_Quote_KlineType_Day},      {3, QV_Quote_KlineType_Week},
                 {4, QV_Quote_KlineType_Month},  {5, QV_Quote_KlineType_Year},     {6, QV_Quote_KlineType_5Min},
                 {7, QV_Quote_KlineType_15Min},  {8, QV_Quote_KlineType_30Min},    {9, QV_Quote_KlineType_60Min},
                 {10, QV_Quote_KlineType_3Min},  {11, QV_Quote_KlineType_Quarter}, {14, QV_Quote_KlineType_120Min},
                 {15, QV_Quote_KlineType_240Min}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        m_delegate.klPushes.clear();
        EXPECT_TRUE(IQVProto_Quote_Kline::OnPush_Kline(kHK1, QV_SubscribeBit(21),
                                                       KlinePush({{c.server, 0, 100, 1000000000}})));
        ASSERT_EQ(m_delegate.klPushes.size(), 1u);
        EXPECT_EQ(m_delegate.klPushes[0].first.enKlineType, c.local);
    }
    for (std::uint32_t unknown : {0u, 12u, 13u, 16u}) {
        m_delegate.klPushes.clear();
        IQVProto_Quote_Kline::OnPush_Kline(kHK1, QV_SubscribeBit(21), KlinePush({{unknown, 0, 100, 1000000000}}));
        EXPECT_TRUE(m_delegate.klPushes.empty()) << unknown;
    }
}

TEST_F(KlineTest, KlinePushesDeliverTheLatestPointOfEachSeries) {
    // Server type 2 is Day, 1 is 1Min.
    EXPECT_TRUE(IQVProto_Quote_Kline::OnPush_Kline(
        kHK1, QV_SubscribeBit(21),
        KlinePush({{2, 0, 100, 1000000000}, {1, 1, 60, 3000000000}, {2, 0, 160, 2000000000}, {2, 0, 220, 0}})));
    ASSERT_EQ(m_delegate.klPushes.size(), 2u);
    EXPECT_LT(m_delegate.klPushes[0].first.Hash(), m_delegate.klPushes[1].first.Hash());
    bool bSawDay = false;
    for (const auto& [id, point] : m_delegate.klPushes) {
        EXPECT_EQ(id.nStockID, kHK1);
        EXPECT_FALSE(id.bIsSnapshot);
        if (id.enKlineType == QV_Quote_KlineType_Day) {
            bSawDay = true;
            EXPECT_EQ(point.GetTime(), 160u);  // the zero-price point after it is skipped
            EXPECT_DOUBLE_EQ(point.fClose, 2.0);
        } else {
            EXPECT_EQ(id.enKlineType, QV_Quote_KlineType_1Min);
            EXPECT_EQ(id.enExRightType, QV_Quote_KlineExRightType_Forward);
        }
    }
    EXPECT_TRUE(bSawDay);
}

TEST_F(KlineTest, KlinePushesWithAnUnknownTypeOrBitDeliverNothing) {
    struct Case {
        const char* name;
        int nBit;
        std::string body;
    };
    const Case cases[] = {
        {"server type 12", 21, KlinePush({{2, 0, 100, 1000000000}, {12, 0, 100, 1000000000}})},
        {"ex-right 3", 21, KlinePush({{2, 0, 100, 1000000000}, {2, 3, 160, 1000000000}})},
        {"bit 20", 20, KlinePush({{2, 0, 100, 1000000000}})},
        {"bit 33", 33, KlinePush({{2, 0, 100, 1000000000}})},
        {"empty body", 21, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IQVProto_Quote_Kline::OnPush_Kline(kHK1, QV_SubscribeBit(c.nBit), c.body));
    }
    EXPECT_TRUE(m_delegate.klPushes.empty());
    EXPECT_TRUE(IQVProto_Quote_Kline::OnPush_Kline(kHK1, QV_SubscribeBit(37), KlinePush({{15, 2, 1, 1000000000}})));
    ASSERT_EQ(m_delegate.klPushes.size(), 1u);
    EXPECT_EQ(m_delegate.klPushes[0].first.enKlineType, QV_Quote_KlineType_240Min);
}

TEST_F(KlineTest, TimeSharePushesReachTheDelegateWithValidPrices) {
    VLBitQta::TimeSharingPlans msg;
    auto* p = msg.mutable_time_share_point();
    p->set_time(1700000000);
    p->set_price(10000000000);
    p->set_open_price(10000000000);
    p->set_high_price(11000000000);
    p->set_low_price(9000000000);
    const std::string good = qtest::Bytes(msg);
    EXPECT_FALSE(IQVProto_Quote_Kline::OnPush_TimeShare(kHK1, QV_SubscribeBit(21), good));
    p->clear_low_price();
    EXPECT_FALSE(IQVProto_Quote_Kline::OnPush_TimeShare(kHK1, QV_SubscribeBit(20), qtest::Bytes(msg)));
    EXPECT_TRUE(m_delegate.tsPushes.empty());
    EXPECT_TRUE(IQVProto_Quote_Kline::OnPush_TimeShare(kHK1, QV_SubscribeBit(32), good));
    ASSERT_EQ(m_delegate.tsPushes.size(), 1u);
    EXPECT_EQ(m_delegate.tsPushes[0].first.enKlineType, QV_Quote_KlineType_TimeShare);
    EXPECT_EQ(m_delegate.tsPushes[0].second.GetTimeZone(), 8);
    EXPECT_DOUBLE_EQ(m_delegate.tsPushes[0].second.fHigh, 11.0);
}

// ---- The moving merge.

struct Points {
    explicit Points(std::initializer_list<std::uint64_t> times) {
        for (const std::uint64_t t : times) v.push_back(new Qdt_Quote_KlinePoint(t, 8));
    }
    ~Points() { FreeItemVector(&v); }
    std::vector<std::uint64_t> Times() const {
        std::vector<std::uint64_t> out;
        for (const auto* p : v) out.push_back(p->GetTime());
        return out;
    }
    Qdt_Quote_KlinePointVector v;
};

TEST(KlineMoveMerge, MovesSourcePointsAroundTheTargetWithoutOverwritingIt) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint64_t> target, source;
        bool bOK;
        std::vector<std::uint64_t> result;
        std::size_t nDuplicates;
    };
    const Case cases[] = {
        {"empty target", {}, {1, 2}, true, {1, 2}, 0},
        {"empty source", {1, 2}, {}, true, {1, 2}, 0},
        {"source continues the target", {1, 2, 3}, {3, 4, 5}, true, {1, 2, 3, 4, 5}, 1},
        {"source leads into the target", {3, 4, 5}, {1, 2, 3, 4}, true, {1, 2, 3, 4, 5}, 2},
        {"disjoint older source", {5, 6}, {1, 2}, true, {1, 2, 5, 6}, 0},
        {"disjoint newer source", {1, 2}, {5, 6}, true, {1, 2, 5, 6}, 0},
        {"source covers the target", {2, 3}, {1, 2, 3, 4}, true, {1, 2, 3, 4}, 0},
        {"source spans without the same times", {2, 4}, {1, 3, 5}, false, {2, 4}, 0},
        {"misaligned overlap", {1, 2, 4}, {2, 3}, false, {1, 2, 4}, 0},
        {"unordered source", {1, 2}, {6, 5}, false, {1, 2}, 0},
        {"interleaving without a shared time", {3, 5}, {1, 2, 4}, false, {3, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points target(c.target), source(c.source);
        Qdt_Quote_KlinePointVector duplicates;
        vltest::WarnProbe probe;
        EXPECT_EQ(QVProto_MoveMergeItemVector(&target.v, &source.v, &duplicates), c.bOK);
        EXPECT_EQ(probe.Count() > 0, !c.bOK);
        EXPECT_EQ(target.Times(), c.result);
        EXPECT_EQ(duplicates.size(), c.nDuplicates);
        if (c.bOK) {
            EXPECT_TRUE(source.v.empty());
        }
        FreeItemVector(&duplicates);
    }
}

TEST(KlineMoveMerge, PagesJoinInTimeOrderAndTheLatestPageWinsAnOverlap) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint64_t>> latestFirst;
        bool bOK;
        std::vector<std::uint64_t> result;
    };
    const Case cases[] = {
        {"fetched backwards", {{1, 2}, {3, 4}, {5, 6}}, true, {1, 2, 3, 4, 5, 6}},
        {"fetched forwards", {{5, 6}, {3, 4}, {1, 2}}, true, {1, 2, 3, 4, 5, 6}},
        {"aligned overlap", {{3, 4, 5}, {1, 2, 3}}, true, {1, 2, 3, 4, 5}},
        {"misaligned overlap", {{3, 5}, {1, 2, 4}}, false, {}},
        {"no page", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Qdt_Quote_KlinePointVector*> pages;
        for (const auto& times : c.latestFirst) {
            auto* v = new Qdt_Quote_KlinePointVector;
            // The latest page's points carry zone 1, so the kept copy shows.
            for (const std::uint64_t t : times) v->push_back(new Qdt_Quote_KlinePoint(t, pages.empty() ? 1 : 2));
            pages.push_back(v);
        }
        Qdt_Quote_KlinePointVector* pOut = nullptr;
        vltest::WarnProbe probe;
        EXPECT_EQ(QVProto_JoinPageVectors(pages, &pOut), c.bOK);
        EXPECT_TRUE(pages.empty());
        std::vector<std::uint64_t> times;
        if (pOut) {
            for (const auto* p : *pOut) times.push_back(p->GetTime());
            if (std::string(c.name) == "aligned overlap") {
                EXPECT_EQ((*pOut)[2]->GetTimeZone(), 1);
            }
            FreeItemVector(pOut);
            delete pOut;
        }
        EXPECT_EQ(times, c.result);
    }
}

}  // namespace
