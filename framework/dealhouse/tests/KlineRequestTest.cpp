// The scheduler's K-line request operations end to end: through the real
// protocol center to the fake connection layer and back, over the real
// shared K-line store.
#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Bedrock/OMTime.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>
#include <vltesting_dealhouse/RecordingKlineCallback.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/FakeStockHooks.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VLCmdKline.pb.h"

namespace {

constexpr std::uint64_t kStock = 700;
constexpr QV_QuoteMktID kHK = QV_QuoteMktID(1);
constexpr QV_QuoteMktID kUS = QV_QuoteMktID(10);
constexpr std::uint64_t kUsStock = 9001;
constexpr std::uint64_t kDay = 86400;
constexpr std::uint64_t kT0 = 1'700'006'400;  // a day boundary in UTC+8

Qdt_Quote_KlineDataIdentifier DayId() {
    return Qdt_Quote_KlineDataIdentifier(kStock, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false, kHK,
                                         "00700", QV_QuoteSecurityType(3));
}

Qdt_Quote_KlineDataIdentifier MinutesId(std::uint64_t stock, QV_QuoteMktID market) {
    return Qdt_Quote_KlineDataIdentifier(stock, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None, false,
                                         market, "X", QV_QuoteSecurityType(3));
}

struct Req {
    std::uint32_t nRange;
    std::uint64_t nBegin, nEnd;
    std::uint32_t nCount;
    bool operator==(const Req&) const = default;
};

class KlineRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        m_stocks.Add(kStock, u"00700", QV_QuoteMktType_HK).Add(kUsStock, u"AAPL", QV_QuoteMktType_US);
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IDealhouse::InitAll();
        IQVBusiness_Quote_Kline::SetCallBack(&m_cb);
        IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, kT0 + 20 * kDay}});
    }
    void TearDown() override {
        for (auto& u : m_users) {
            IQVBusiness_Quote_Kline::CancelCurrentRequest(u.get());
            IQVBusiness_Quote_Kline::RemoveKlineUser(u.get(), false);
        }
        m_cb.Reset();
        m_users.clear();
        IDealhouse::UnInitAll();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    QVBusiness_Quote_Kline_User* NewUser(std::uint64_t hash, const Qdt_Quote_KlineDataIdentifier& id = DayId()) {
        m_users.push_back(std::make_unique<QVBusiness_Quote_Kline_User>(id, hash));
        EXPECT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(m_users.back().get(), false));
        return m_users.back().get();
    }
    std::vector<Req> Sent() {
        std::vector<Req> out;
        for (const auto& p : m_layer.Quote().SentWithCmd(6161)) {
            VLCmdKline::KlineReq r;
            EXPECT_TRUE(r.ParseFromString(p.body));
            out.push_back({r.range_type(), r.begin_time(), r.end_time(), r.count()});
        }
        return out;
    }
    // Answers the last request with one day point per given day index.
    void AnswerDays(std::uint64_t firstDay, std::uint64_t count) {
        const auto sent = m_layer.Quote().SentWithCmd(6161);
        ASSERT_FALSE(sent.empty());
        VLCmdKline::KlineReq req;
        ASSERT_TRUE(req.ParseFromString(sent.back().body));
        VLCmdKline::KlineRsp rsp;
        rsp.set_result(0);
        rsp.set_stock_id(req.stock_id());
        rsp.set_kline_type(req.kline_type());
        rsp.set_ex_right_type(req.ex_right_type());
        rsp.set_is_snapshot(req.is_snapshot());
        rsp.set_range_type(req.range_type());
        for (std::uint64_t i = 0; i < count; ++i) {
            auto* item = rsp.add_items();
            item->set_time(kT0 + (firstDay + i) * kDay);
            item->set_time_zone(8);
            item->set_close_price(1500000000);
            item->set_open_price(1500000000);
            item->set_high_price(2000000000);
            item->set_low_price(1000000000);
        }
        rsp.set_has_next_page(false);
        rsp.set_has_more_data(true);
        std::string body;
        ASSERT_TRUE(rsp.SerializeToString(&body));
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, body));
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::TableStockInfo m_stocks;
    vltest::RecordingKlineCallback m_cb;
    std::vector<std::unique_ptr<QVBusiness_Quote_Kline_User>> m_users;
};

std::string N(const char* kind, std::uint64_t hash) {
    return std::string(kind) + ":" + std::to_string(hash);
}

TEST_F(KlineRequests, RefusalsGiveTheirCodeAndNoticeAndSendNothing) {
    QVBusiness_Quote_Kline_User* u = NewUser(1);
    {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(nullptr, kT0, 5, 0),
                  QV_Kline_RequestResult_NotProcessed);
        // Phase 2 with nothing prepared: invalid, without a notice.
        EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatestPhase2(u), QV_Kline_RequestResult_Invalid);
        EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(u), QV_Kline_RequestResult_Invalid);
        EXPECT_EQ(warn.Count(), 3);
    }
    EXPECT_TRUE(m_cb.Notices().empty());

    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(u, 0, 5, 0), QV_Kline_RequestResult_Invalid);
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithEndTime(u, QV_KLINE_TIME_ALL_ONES, 5, 0),
              QV_Kline_RequestResult_Invalid);
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(u, kT0, 0, 0, 0, 0), QV_Kline_RequestResult_Invalid);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineRequestResult", 1), N("OnKlineRequestResult", 1),
                                                        N("OnKlineCenterRequestResult", 1)}));
    EXPECT_TRUE(Sent().empty());

    // One request in flight: the next is refused with 4.
    m_cb.Reset();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(u, 10, 0, 0), QV_Kline_RequestResult_Sent);
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(u, kT0, 5, 0), QV_Kline_RequestResult_Busy);
    ASSERT_EQ(m_cb.Notices().size(), 1u);
    EXPECT_EQ(m_cb.Notices()[0].enResult, QV_Kline_RequestResult_Busy);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(KlineRequests, WithoutATradeTimeForTheMarketNothingIsAsked) {
    QVBusiness_Quote_Kline_User* u = NewUser(1);
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, 0}});
    m_cb.Reset();
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(u, 10, 0, 0), QV_Kline_RequestResult_NoTradeTime);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineLatestRequestResult", 1)}));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(KlineRequests, LatestOnAnEmptyCacheSendsTheNetworkFormAndTheAnswerComesBackAsLatest) {
    QVBusiness_Quote_Kline_User* u = NewUser(1);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(u, 10, 0, 5), QV_Kline_RequestResult_Sent);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCount, 15u);  // invisible points join the count on the wire
    AnswerDays(5, 15);
    ASSERT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineLatestRequestResult", 1)}));
    const auto n = m_cb.Notices()[0];
    EXPECT_EQ(n.enResult, QV_Kline_RequestResult_Sent);
    ASSERT_NE(n.pRsp, nullptr);
    EXPECT_TRUE(n.pRsp->bIsSuccess);
}

TEST_F(KlineRequests, CachedRangesAreServedAndMissingOnesNarrowed) {
    QVBusiness_Quote_Kline_User* filler = NewUser(1);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(filler, kT0, 10, 0), QV_Kline_RequestResult_Sent);
    AnswerDays(0, 10);
    m_cb.Reset();
    m_layer.Quote().ClearSent();

    // A user registered now copies the stored days 0..9.
    QVBusiness_Quote_Kline_User* u = NewUser(2);
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(u, kT0 + 2 * kDay, 5, 0),
              QV_Kline_RequestResult_Cached);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineRequestResult", 2)}));
    EXPECT_EQ(m_cb.Notices()[0].pRsp, nullptr);
    EXPECT_TRUE(Sent().empty());

    // Days 5..14: only what lies past the cache goes out.
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(u, kT0 + 5 * kDay, 10, 0),
              QV_Kline_RequestResult_Sent);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GT(sent[0].nBegin, kT0 + 5 * kDay);
}

TEST_F(KlineRequests, CentreWithOneEmptySideIsTheBeginOrEndForm) {
    QVBusiness_Quote_Kline_User* a = NewUser(1);
    QVBusiness_Quote_Kline_User* b = NewUser(2);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(a, kT0, 0, 7, 0, 3), QV_Kline_RequestResult_Sent);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(b, kT0, 7, 3), QV_Kline_RequestResult_Sent);
    IQVBusiness_Quote_Kline::CancelCurrentRequest(a);
    IQVBusiness_Quote_Kline::CancelCurrentRequest(b);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(a, kT0, 6, 0, 2, 0), QV_Kline_RequestResult_Sent);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithEndTime(b, kT0, 6, 2), QV_Kline_RequestResult_Sent);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[2], sent[3]);
    EXPECT_EQ(sent[0].nCount, 10u);
    EXPECT_EQ(sent[2].nCount, 8u);
}

TEST_F(KlineRequests, CentreSendsTheRightSideFirstAndKeepsTheLeftForPhase2) {
    QVBusiness_Quote_Kline_User* u = NewUser(1);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(u, kT0 + 10 * kDay, 4, 3, 0, 0),
              QV_Kline_RequestResult_Sent);
    AnswerDays(10, 3);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineCenterRequestResult", 1)}));
    // The user would clear its key when it applies the answer.
    IQVBusiness_Quote_Kline::CancelCurrentRequest(u);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(u), QV_Kline_RequestResult_Sent);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].nEnd, kT0 + 10 * kDay);
    EXPECT_EQ(sent[1].nCount, 4u);
    // The prepared packet is used once.
    IQVBusiness_Quote_Kline::CancelCurrentRequest(u);
    vltest::WarnProbe warn;
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(u), QV_Kline_RequestResult_Invalid);
}

TEST_F(KlineRequests, AClosedQuoteConnectionEndsTheRequestInFlightWithAFailedAnswer) {
    QVBusiness_Quote_Kline_User* u = NewUser(1);
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(u, 10, 0, 0), QV_Kline_RequestResult_Sent);
    m_layer.Quote().Close();
    ASSERT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineLatestRequestResult", 1)}));
    ASSERT_NE(m_cb.Notices()[0].pRsp, nullptr);
    EXPECT_FALSE(m_cb.Notices()[0].pRsp->bIsSuccess);
}

TEST_F(KlineRequests, TimeShareDaysAreCountedBackFromTheEndOffsetAndExtraDaysGoOnTheWire) {
    QVBusiness_Quote_Kline_User* u = NewUser(1, MinutesId(kStock, kHK));
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestTimeShare(u, 5, QV_KLINE_TIME_ALL_ONES, QV_TS_Normal, 0, 2),
              QV_Kline_RequestResult_Sent);
    const auto* p = dynamic_cast<const Qdt_Quote_TimeShareReqPacket*>(IQVBusiness_Quote_Kline::CurrentRequestForTesting(u));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stReqRange, Qdt_Quote_TimeShareReqRange(kT0 + 20 * kDay, -4, 0, 2));
    const auto sent = m_layer.Quote().SentWithCmd(6160);
    ASSERT_EQ(sent.size(), 1u);
    VLCmdKline::TimeShareReq req;
    ASSERT_TRUE(req.ParseFromString(sent[0].body));
    EXPECT_EQ(req.base_time(), kT0 + 20 * kDay);
    EXPECT_EQ(req.begin_day_offset(), -6);
    EXPECT_EQ(req.end_day_offset(), 0);
    // A second request while this one is in flight: its notice is the time-share one.
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestTimeShareLatestIncrementally(u, QV_TS_Normal),
              QV_Kline_RequestResult_Busy);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnTimeShareRequestResult", 1)}));
}

TEST_F(KlineRequests, SingleDayTimeShareSectionsMoveWithTheUsMarketState) {
    struct Case {
        const char* name;
        QV_Quote_TimeShareReqTradeSection section;
        QV_Quote_MarketState state;
        std::int64_t nAge;  // server time minus the latest trade time
        std::int32_t nBegin, nEnd;
        bool bFlag;
    };
    const Case cases[] = {
        {"full, state 3", QV_TS_Full, 3, 2 * 86400, -1, 0, true},
        {"full, state 8, old trade day", QV_TS_Full, 8, 2 * 86400, 0, 1, true},
        {"full, state 9 counts as 8, recent", QV_TS_Full, 9, 3600, -1, 0, true},
        {"after-hours, state 5", QV_TS_AfterHours, 5, 3600, -1, -1, false},
        {"after-hours, state 1", QV_TS_AfterHours, 1, 3600, 0, 0, false},
        {"pre-market, state 8, old trade day", QV_TS_PerMarket, 8, 2 * 86400, 1, 1, false},
        {"pre-market, state 8, recent", QV_TS_PerMarket, 8, 3600, 0, 0, false},
    };
    const std::uint64_t nTrade = kT0 + 20 * kDay;
    const std::int64_t nSavedNow = OM::GetSvrTimeStamp();
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kUS, nTrade}});
    std::uint64_t hash = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OM::SetSvrTimeStamp(static_cast<std::int64_t>(nTrade) + c.nAge);
        IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType_US, c.state);
        QVBusiness_Quote_Kline_User* u = NewUser(++hash, MinutesId(kUsStock, kUS));
        IQVBusiness_Quote_Kline::RequestTimeShare(u, 1, QV_KLINE_TIME_ALL_ONES, c.section, 0, 0);
        const auto* p =
            dynamic_cast<const Qdt_Quote_TimeShareReqPacket*>(IQVBusiness_Quote_Kline::CurrentRequestForTesting(u));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->stReqRange.nBeginOffset, c.nBegin);
        EXPECT_EQ(p->stReqRange.nEndOffset, c.nEnd);
        EXPECT_EQ(p->bFirstDayAfterHoursOnly, c.bFlag);
    }
    OM::SetSvrTimeStamp(nSavedNow);
    // Extended sections of a stock without them: invalid, and no notice.
    m_cb.Reset();
    QVBusiness_Quote_Kline_User* hk = NewUser(++hash, MinutesId(kStock, kHK));
    vltest::WarnProbe warn;
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestTimeShare(hk, 1, QV_KLINE_TIME_ALL_ONES, QV_TS_Full, 0, 0),
              QV_Kline_RequestResult_Invalid);
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_TRUE(m_cb.Notices().empty());
    EXPECT_EQ(m_layer.Quote().SentWithCmd(6160).size(), std::size(cases));
}

}  // namespace
