// The K-line scheduler over the real protocol center and the real shared
// K-line store: users, routing of answers and pushes, and cache drops.
#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>
#include <vltesting_dealhouse/RecordingKlineCallback.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr QV_QuoteMktID kHK = QV_QuoteMktID(1);
constexpr QV_QuoteMktID kUS = QV_QuoteMktID(10);

Qdt_Quote_KlineDataIdentifier Id(std::uint64_t stock, QV_QuoteMktID market = kHK,
                                 QV_Quote_KlineType type = QV_Quote_KlineType_Day) {
    return Qdt_Quote_KlineDataIdentifier(stock, type, QV_Quote_KlineExRightType_None, false, market, "X",
                                         QV_QuoteSecurityType(3));
}

// A successful day-line answer holding one point per given time.
Qdt_Quote_KlineRspPacket* Answer(const Qdt_Quote_KlineDataIdentifier& id, std::vector<std::uint64_t> times,
                                 bool bSuccess = true) {
    auto* points = new Qdt_Quote_KlinePointVector;
    for (const std::uint64_t t : times) {
        auto* p = new Qdt_Quote_KlinePoint(t, 8);
        p->bBlank = false;
        p->fOpen = p->fHigh = p->fLow = p->fClose = 10;
        p->fVolume = 100;
        points->push_back(p);
    }
    return new Qdt_Quote_KlineRspPacket(id, bSuccess, QV_Quote_KlineResponseResult_Success, "",
                                        Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(times.front(), static_cast<std::uint32_t>(times.size()))),
                                        true, points);
}

std::vector<std::uint64_t> StoredTimes(const Qdt_Quote_KlineDataIdentifier& id) {
    std::vector<std::uint64_t> out;
    QVData_Quote_KlineBase* copy = IQVData_Quote_Kline::CopyData(id);
    if (const auto* k = dynamic_cast<QVData_Quote_Kline*>(copy))
        for (const auto* p : k->GetAllKlinePoints())
            if (!p->bBlank) out.push_back(p->GetTime());
    IQVData_Quote_Kline::DeleteCopiedData(copy);
    return out;
}

std::string N(const char* kind, std::uint64_t hash) {
    return std::string(kind) + ":" + std::to_string(hash);
}

class KlineScheduler : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IDealhouse::InitAll();
        IQVBusiness_Quote_Kline::SetCallBack(&m_cb);
    }
    void TearDown() override {
        for (auto& u : m_users) IQVBusiness_Quote_Kline::RemoveKlineUser(u.get(), false);
        m_cb.Reset();
        m_users.clear();
        IDealhouse::UnInitAll();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    QVBusiness_Quote_Kline_User* User(const Qdt_Quote_KlineDataIdentifier& id, std::uint64_t hash) {
        m_users.push_back(std::make_unique<QVBusiness_Quote_Kline_User>(id, hash));
        EXPECT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(m_users.back().get(), false));
        return m_users.back().get();
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::RecordingKlineCallback m_cb;
    std::vector<std::unique_ptr<QVBusiness_Quote_Kline_User>> m_users;
};

TEST_F(KlineScheduler, UsersAreKeptByHashAndOneHashNamesOneSeries) {
    QVBusiness_Quote_Kline_User* a = User(Id(700), 11);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(11), a);
    // The same user again is accepted; another series under its hash is not.
    EXPECT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(a, false));
    QVBusiness_Quote_Kline_User other(Id(701), 11);
    {
        vltest::WarnProbe warn;
        EXPECT_FALSE(IQVBusiness_Quote_Kline::AddKlineUser(&other, false));
        EXPECT_FALSE(IQVBusiness_Quote_Kline::AddKlineUser(nullptr, false));
        EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(0), nullptr);
        EXPECT_EQ(warn.Count(), 3);
    }
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(11), a);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(12), nullptr);

    EXPECT_TRUE(IQVBusiness_Quote_Kline::RemoveKlineUser(a, false));
    EXPECT_FALSE(IQVBusiness_Quote_Kline::RemoveKlineUser(a, false));
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(11), nullptr);
}

TEST_F(KlineScheduler, AnswersGoToTheNoticeOfTheirRequestKindAndIntoTheStore) {
    QVBusiness_Quote_Kline_User* plain = User(Id(700), 1);
    QVBusiness_Quote_Kline_User* latest = User(Id(701), 2);
    QVBusiness_Quote_Kline_User* centre = User(Id(702), 3);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(plain, 100, 0);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(latest, 200, 1);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(centre, 300, 2);
    QVProto_Quote_Kline_Delegate* d = IQVBusiness_Quote_Kline::DelegateForTesting();
    d->OnKlineResponse(300, Answer(Id(702), {1'700'000'000}));
    d->OnKlineResponse(200, Answer(Id(701), {1'700'000'000}));
    d->OnKlineResponse(100, Answer(Id(700), {1'700'000'000, 1'700'086'400}));
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineCenterRequestResult", 3),
                                                        N("OnKlineLatestRequestResult", 2),
                                                        N("OnKlineRequestResult", 1)}));
    for (const auto& n : m_cb.Notices()) {
        EXPECT_EQ(n.enResult, QV_Kline_RequestResult_Sent);
        EXPECT_NE(n.pRsp, nullptr);
    }
    EXPECT_EQ(StoredTimes(Id(700)), (std::vector<std::uint64_t>{1'700'000'000, 1'700'086'400}));
    // The user applies the answer itself, so its key stays until then.
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(1), plain);

    // A failed answer reaches the user but leaves the store alone.
    m_cb.Reset();
    QVBusiness_Quote_Kline_User* failed = User(Id(703), 4);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(failed, 400, 0);
    d->OnKlineResponse(400, Answer(Id(703), {1'700'000'000}, false));
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineRequestResult", 4)}));
    EXPECT_TRUE(StoredTimes(Id(703)).empty());
}

TEST_F(KlineScheduler, AnswersNoUserWaitsForAreDroppedWithoutNotice) {
    QVBusiness_Quote_Kline_User* u = User(Id(700), 1);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(u, 100, 1);
    QVProto_Quote_Kline_Delegate* d = IQVBusiness_Quote_Kline::DelegateForTesting();
    d->OnKlineResponse(999, Answer(Id(700), {1'700'000'000}));
    IQVBusiness_Quote_Kline::CancelCurrentRequest(u);
    d->OnKlineResponse(100, Answer(Id(700), {1'700'000'000}));
    EXPECT_TRUE(m_cb.Notices().empty());
    EXPECT_TRUE(StoredTimes(Id(700)).empty());
    {
        vltest::WarnProbe warn;
        d->OnKlineResponse(0, Answer(Id(700), {1'700'000'000}));
        d->OnKlineResponse(5, nullptr);
        EXPECT_EQ(warn.Count(), 2);
    }
    EXPECT_TRUE(m_cb.Notices().empty());
}

TEST_F(KlineScheduler, PushesReachEveryUserOfTheirSeriesAndOnlyHeldSeriesAreStored) {
    User(Id(700), 1);
    User(Id(700), 2);
    User(Id(701), 3);
    QVProto_Quote_Kline_Delegate* d = IQVBusiness_Quote_Kline::DelegateForTesting();
    Qdt_Quote_KlinePoint point(1'700'000'000, 8);
    point.bBlank = false;
    point.fOpen = point.fHigh = point.fLow = point.fClose = 10;
    d->OnKlinePush(Id(700), point);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlinePushItem", 1), N("OnKlinePushItem", 2)}));
    EXPECT_EQ(m_cb.Notices()[0].nItemTime, 1'700'000'000u);

    m_cb.Reset();
    const std::int32_t nSeries = IQVData_Quote_Kline::GetSeriesCount();
    d->OnKlinePush(Id(799), point);
    EXPECT_EQ(IQVData_Quote_Kline::GetSeriesCount(), nSeries);
    {
        // A K-line push for a time-share series and the reverse are refused.
        vltest::WarnProbe warn;
        d->OnKlinePush(Id(700, kHK, QV_Quote_KlineType_TimeShare), point);
        d->OnTimeSharePush(Id(700), Qdt_Quote_TimeSharePoint(1'700'000'000, 8));
        EXPECT_EQ(warn.Count(), 2);
    }
    EXPECT_TRUE(m_cb.Notices().empty());
}

TEST_F(KlineScheduler, ChangedTradeTimesDropTheDataOfTheirMarketOnly) {
    User(Id(700), 1);
    User(Id(700), 2);
    User(Id(9001, kUS), 3);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(kHK), QV_KLINE_TIME_ALL_ONES);
    QVBusiness_Quote_Kline_User* held = IQVBusiness_Quote_Kline::GetKlineUser(1);
    IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(held, 100, 0);
    IQVBusiness_Quote_Kline::DelegateForTesting()->OnKlineResponse(100, Answer(Id(700), {1'700'000'000}));
    m_cb.Reset();

    // First sight of a market counts as a change.
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, 1'700'000'000}});
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(kHK), 1'700'000'000u);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnBeforeReloadData", 1), N("OnBeforeReloadData", 2),
                                                        N("OnAfterReloadData", 1), N("OnAfterReloadData", 2)}));
    EXPECT_TRUE(StoredTimes(Id(700)).empty());

    m_cb.Reset();
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, 1'700'000'000}});
    EXPECT_TRUE(m_cb.Notices().empty());
}

TEST_F(KlineScheduler, UsMarketStateChangesReloadUsUsersOnce) {
    User(Id(700), 1);
    User(Id(9001, kUS), 2);
    IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType_HK, 3);
    EXPECT_TRUE(m_cb.Notices().empty());
    IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType_US, 3);
    IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType_US, 3);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnBeforeReloadData", 2), N("OnAfterReloadData", 2)}));
}

TEST_F(KlineScheduler, LoginDropsEverythingUnderTheLargeCacheAndAsksForLatestDataOtherwise) {
    User(Id(700), 1);
    User(Id(701), 2);
    IQVBusiness_Quote_Kline::ConfigCacheStrategy(2);
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnBeforeReloadData", 1), N("OnBeforeReloadData", 2),
                                                        N("OnAfterReloadData", 1), N("OnAfterReloadData", 2)}));
    m_cb.Reset();
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(false);
    EXPECT_TRUE(m_cb.Notices().empty());
    IQVBusiness_Quote_Kline::ConfigCacheStrategy(1);
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnRequestLatestData", 1), N("OnRequestLatestData", 2)}));
}

TEST_F(KlineScheduler, TimeShareViewsOfferTheSectionsOfTheMarketState) {
    struct Case {
        QV_Quote_MarketState state;
        bool bExtended;
        std::vector<std::pair<int, int>> sections;  // (section, day type)
    };
    const Case cases[] = {
        {0, false, {{0, 1}, {1, 0}}},
        {3, true, {{2, 1}, {0, 1}, {3, 2}, {1, 0}}},
        {5, true, {{2, 1}, {0, 1}, {3, 2}, {1, 0}}},
        {8, true, {{2, 1}, {0, 2}, {3, 2}, {1, 0}}},
        {9, true, {{2, 1}, {0, 2}, {3, 2}, {1, 0}}},
        {1, true, {{2, 1}, {0, 1}, {3, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType_US, c.state);
        const auto info = IQVBusiness_Quote_Kline::GetTimeShareViewTradeSections(
            Id(9001, kUS, QV_Quote_KlineType_TimeShare), c.bExtended);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < info.nCount; ++i)
            got.emplace_back(info.arrSections[i].enTradeSection, info.arrSections[i].enNaturalDayType);
        EXPECT_EQ(got, c.sections) << c.state << " " << c.bExtended;
    }
    const auto hk = IQVBusiness_Quote_Kline::GetTimeShareViewTradeSections(
        Id(700, kHK, QV_Quote_KlineType_TimeShare), true);
    ASSERT_EQ(hk.nCount, 1);
    EXPECT_EQ(hk.arrSections[0].enTradeSection, QV_TS_Normal);
    EXPECT_EQ(hk.arrSections[0].enNaturalDayType, 0);
}

TEST(KlineSchedulerFacade, CallsBeforeInitAreFailedChecksWithNeutralResults) {
    ASSERT_FALSE(IQVBusiness_Quote_Kline::IsInited());
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVBusiness_Quote_Kline::AddKlineUser(nullptr, true));
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(kHK), QV_KLINE_TIME_ALL_ONES);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetTimeShareViewTradeSections(Id(700), false).nCount, 0);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetCriticalSection(), nullptr);
    EXPECT_EQ(warn.Count(), 4);
}

}  // namespace
