// The K-line user over the real shared K-line store: its cache window, how it
// applies answers and pushes, and its request state.
#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Protoforge/IProtoforge.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Bedrock/OMLog.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_dealhouse/RecordingKlineCallback.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VLCmdKline.pb.h"

namespace {

constexpr QV_QuoteMktID kHK = QV_QuoteMktID(1);
constexpr std::uint64_t kStock = 700;
constexpr std::uint64_t kDay = 86400;
constexpr std::uint64_t kT0 = 1'700'006'400;

std::uint64_t T(std::int64_t day) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(kT0) + day * static_cast<std::int64_t>(kDay));
}

Qdt_Quote_KlineDataIdentifier DayId() {
    return Qdt_Quote_KlineDataIdentifier(kStock, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false, kHK,
                                         "00700", QV_QuoteSecurityType(3));
}

Qdt_Quote_KlineDataIdentifier MinutesId() {
    return Qdt_Quote_KlineDataIdentifier(kStock, QV_Quote_KlineType_TimeShare, QV_Quote_KlineExRightType_None, false,
                                         kHK, "00700", QV_QuoteSecurityType(3));
}

Qdt_Quote_KlinePoint* DayPoint(std::int64_t day) {
    auto* p = new Qdt_Quote_KlinePoint(T(day), 8);
    p->bBlank = false;
    p->fOpen = p->fHigh = p->fLow = p->fClose = 10;
    p->fLastClose = 1000.0 + static_cast<double>(day);
    return p;
}

// An answer of days [first, first + count) to the given request.
Qdt_Quote_KlineRspPacket* DaysAnswer(const Qdt_Quote_KlineReqPacket& request, std::int64_t first, std::int64_t count,
                                     bool bSuccess = true) {
    auto* points = new Qdt_Quote_KlinePointVector;
    for (std::int64_t d = first; d < first + count; ++d) points->push_back(DayPoint(d));
    return new Qdt_Quote_KlineRspPacket(request.stDataIdentifier, bSuccess,
                                        bSuccess ? QV_Quote_KlineResponseResult_Success
                                                 : QV_Quote_KlineResponseResult_NotSent,
                                        bSuccess ? "" : "Send Failed.", request, true, points);
}

// Puts days [0, count) into the shared store (which keeps only series that
// were copied out).
void FillStore(std::int64_t count) {
    QVData_Quote_KlineBase* pHold = IQVData_Quote_Kline::CopyData(DayId());
    const Qdt_Quote_KlineReqPacket request(DayId(), Qdt_Quote_KlineReqRange(T(0), static_cast<std::uint32_t>(count)));
    std::unique_ptr<Qdt_Quote_KlineRspPacket> answer(DaysAnswer(request, 0, count));
    IQVData_Quote_Kline::UpdateWithResponsePacket(answer.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
    IQVData_Quote_Kline::DeleteCopiedData(pHold);
}

Qdt_Quote_KlineReqPacket Packet(const Qdt_Quote_KlineReqRange& range) {
    return Qdt_Quote_KlineReqPacket(DayId(), range);
}

Qdt_Quote_KlineReqRange EndCount(std::uint64_t end, std::uint32_t count, std::int32_t offset = 0,
                                 std::int32_t invisible = 0) {
    Qdt_Quote_KlineReqRange r(count, end, offset);
    r.nInvisible = invisible;
    return r;
}

Qdt_Quote_KlineReqRange BeginCount(std::uint64_t begin, std::uint32_t count) {
    return Qdt_Quote_KlineReqRange(begin, count);
}

Qdt_Quote_KlineReqRange BeginEnd(std::uint64_t begin, std::uint64_t end) {
    return Qdt_Quote_KlineReqRange(QV_Quote_KlineReqRangeType_BeginEnd, begin, end, 0, 0);
}

// Reaches the operations the scheduler uses, to set up a user's packets as
// its requests would.
class TestUser : public QVBusiness_Quote_Kline_User {
public:
    using QVBusiness_Quote_Kline_User::QVBusiness_Quote_Kline_User;
    using QVBusiness_Quote_Kline_User::CreateData;
    using QVBusiness_Quote_Kline_User::GetSecuritySubscribe;
    using QVBusiness_Quote_Kline_User::SetCurrentReqKey;
    using QVBusiness_Quote_Kline_User::SetKlineRequestWithCenterTimeTypeForCache;
    using QVBusiness_Quote_Kline_User::SetLastReqPacketForCache;
    using QVBusiness_Quote_Kline_User::UpdateKlineCacheRange;
    using QVBusiness_Quote_Kline_User::UpdateKlineCacheRangeForCenterRequest;

    std::pair<int, int> Window() {
        int b = 0, e = 0;
        GetCacheKlinePoints(b, e);
        return {b, e};
    }
};

std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void OnLogLine(unsigned int, int, const char* text) {
    std::lock_guard lock(g_logMutex);
    g_logLines.emplace_back(text ? text : "");
}

// Captures the lines of log channel 2 while it lives.
class LogCapture {
public:
    LogCapture() {
        OMLog_Init(3);
        OMLog_SetCallBack(2, &OnLogLine, true);
    }
    ~LogCapture() {
        OMLog_SetCallBack(2, nullptr, false);
        OMLog_UnInit();
        std::lock_guard lock(g_logMutex);
        g_logLines.clear();
    }
    // Waits for a line holding every one of the texts; "" when none came.
    std::string WaitFor(std::initializer_list<const char*> texts) {
        std::string found;
        vltest::WaitUntil([&] {
            std::lock_guard lock(g_logMutex);
            for (const std::string& line : g_logLines) {
                bool bAll = true;
                for (const char* t : texts) bAll = bAll && line.find(t) != std::string::npos;
                if (bAll) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
};

class KlineUser : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IDealhouse::InitAll();
        IQVBusiness_Quote_Kline::SetCallBack(&m_cb);
        IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, T(1000)}});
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
    // A registered user whose copy holds what the store holds now.
    TestUser* NewUser(const Qdt_Quote_KlineDataIdentifier& id = DayId()) {
        m_users.push_back(std::make_unique<TestUser>(id, ++m_nHash));
        EXPECT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(m_users.back().get(), false));
        return m_users.back().get();
    }
    // The last notice's packet as a K-line answer (the recorder keeps it).
    const Qdt_Quote_KlineRspPacket* LastAnswer() const {
        const auto notices = m_cb.Notices();
        return notices.empty() ? nullptr : dynamic_cast<const Qdt_Quote_KlineRspPacket*>(notices.back().pRsp);
    }
    // Answers the last 6161 sent with days [first, first + count).
    void AnswerDays(std::int64_t first, std::int64_t count) {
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
        for (std::int64_t d = first; d < first + count; ++d) {
            auto* item = rsp.add_items();
            item->set_time(T(d));
            item->set_time_zone(8);
            item->set_close_price(1500000000);
            item->set_open_price(1500000000);
            item->set_high_price(2000000000);
            item->set_low_price(1000000000);
        }
        rsp.set_has_more_data(true);
        std::string body;
        ASSERT_TRUE(rsp.SerializeToString(&body));
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, body));
    }
    VLCmdKline::KlineReq LastSent() {
        VLCmdKline::KlineReq req;
        const auto sent = m_layer.Quote().SentWithCmd(6161);
        if (!sent.empty()) {
            EXPECT_TRUE(req.ParseFromString(sent.back().body));
        }
        return req;
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::RecordingKlineCallback m_cb;
    std::vector<std::unique_ptr<TestUser>> m_users;
    std::uint64_t m_nHash = 0;
};

TEST_F(KlineUser, WindowOfTheLastRequestOverTheCachedPoints) {
    struct Case {
        const char* name;
        std::int64_t nPoints;
        Qdt_Quote_KlineReqRange range;
        int nBegin, nEnd;
        int nWarnings;
    };
    const std::uint64_t kHalf = kDay / 2;
    const Case cases[] = {
        {"latest 100 of 500", 500, EndCount(QV_KLINE_TIME_ALL_ONES, 100), 399, 499, 0},
        // Invisible points are asked for but not shown.
        {"latest with invisible points", 500, EndCount(QV_KLINE_TIME_ALL_ONES, 100, 0, 50), 399, 499, 0},
        {"end time between points takes the one after", 500, EndCount(T(30) + kHalf, 10), 21, 31, 0},
        {"count back past the first point", 500, EndCount(T(30), 100), 0, 100, 0},
        {"begin time between points takes the one before", 500, BeginCount(T(10) + kHalf, 20), 10, 30, 0},
        {"begin time before the first point", 500, BeginCount(T(-5), 20), 0, 20, 0},
        {"begin count past the last point", 500, BeginCount(T(490), 20), 490, 499, 0},
        {"time range", 500, BeginEnd(T(5) + kHalf, T(9) + kHalf), 5, 10, 0},
        // Not found: the newest count + 1 points before the offset.
        {"time range past the last point falls back", 500, BeginEnd(T(5), T(600)), 499, 499, 0},
        {"end after the last point falls back", 50, EndCount(T(60), 100), 0, 49, 0},
        {"fallback keeps the offset", 500, EndCount(T(600), 100, 20), 379, 479, 0},
        {"invalid becomes the latest 101 points", 300, EndCount(T(400), 100, 400), 199, 299, 1},
        {"invalid on a short cache takes it whole", 60, EndCount(T(400), 100, 100), 0, 59, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQVData_Quote_Kline::RemoveAllData();
        FillStore(c.nPoints);
        TestUser* u = NewUser();
        EXPECT_EQ(u->Window(), std::make_pair(-1, -1));  // no request yet
        u->SetLastReqPacketForCache(Packet(c.range));
        vltest::WarnProbe warn;
        u->UpdateKlineCacheRange();
        EXPECT_EQ(u->Window(), std::make_pair(c.nBegin, c.nEnd));
        EXPECT_EQ(warn.CountFrom("QVBusiness_Quote_Kline_User.cpp"), c.nWarnings);
    }
}

TEST_F(KlineUser, WindowAndRegistrationLinesCarryTheirTagsAndPlaces) {
    FillStore(300);
    LogCapture log;
    TestUser* u = NewUser();
    EXPECT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(u, false));
    u->SetLastReqPacketForCache(Packet(EndCount(T(400), 100, 400)));
    {
        vltest::WarnProbe warn;
        u->UpdateKlineCacheRange();
    }
    EXPECT_NE(log.WaitFor({" | K7R | Warning | KlineBL__ | QVBusiness_Quote_Kline::AddKlineUser ",
                           "AddKlineUser more than once."}),
              "");
    EXPECT_NE(log.WaitFor({"| KlineBLUS | QVBusiness_Quote_Kline_User::UpdateKlineCacheRange ",
                           "Invalid! cacheRange=[0~-101], adjust to latest count(100)"}),
              "");
    EXPECT_NE(log.WaitFor({"| KlineBLUS | ", "cacheRange=[199~299]"}), "");
    // The cache dump names the user and every cached point, without a place.
    u->LogCachePoints();
    EXPECT_NE(log.WaitFor({" | K7R | Warning | Kline | Begin dump klineUser cache points. klineUserHash=",
                           std::to_string(u->Hash()).c_str()}),
              "");
    EXPECT_NE(log.WaitFor({" | K7R | Warning | Kline | End dump klineUser cache points"}), "");
}

TEST_F(KlineUser, NoPointsNoPacketOrNoKlineCopyGiveNoWindow) {
    TestUser* empty = NewUser();
    empty->SetLastReqPacketForCache(Packet(EndCount(QV_KLINE_TIME_ALL_ONES, 100)));
    empty->UpdateKlineCacheRange();
    EXPECT_EQ(empty->Window(), std::make_pair(-1, -1));

    TestUser* minutes = NewUser(MinutesId());
    vltest::WarnProbe warn;
    int b = 0, e = 0;
    EXPECT_TRUE(minutes->GetCacheKlinePoints(b, e).empty());
    EXPECT_EQ(std::make_pair(b, e), std::make_pair(-1, -1));
    double fClose = 1;
    const QVBusiness_Quote_Kline_User::SectionInfoVector* pSections = nullptr;
    EXPECT_TRUE(empty->GetCacheTimeSharePoints(fClose, &pSections).empty());
    ASSERT_NE(pSections, nullptr);
    EXPECT_TRUE(pSections->empty());
    EXPECT_EQ(fClose, 0);
    EXPECT_EQ(warn.Count(), 2);
}

TEST_F(KlineUser, CentreWindowJoinsBothHalvesAtTheCentrePoint) {
    struct Case {
        const char* name;
        std::uint64_t nCentre;
        std::uint32_t nRight;
        int nBegin, nEnd;
    };
    const Case cases[] = {
        // Left 30 back to day 200, right 40 on: one count back from day 240.
        {"both halves inside", T(200), 40, 169, 240},
        {"right half past the last point", T(200), 400, 169, 499},
        // No point at the centre: the left half alone, ending at the point after it.
        {"centre between points", T(200) + 1, 40, 171, 201},
    };
    FillStore(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestUser* u = NewUser();
        u->SetKlineRequestWithCenterTimeTypeForCache(Packet(EndCount(c.nCentre, 30)),
                                                     Packet(BeginCount(c.nCentre, c.nRight)));
        u->UpdateKlineCacheRangeForCenterRequest();
        EXPECT_EQ(u->Window(), std::make_pair(c.nBegin, c.nEnd));
    }
}

TEST_F(KlineUser, LatestAnswerIsMergedAndTheMissingOlderPartBecomesPhase2) {
    TestUser* u = NewUser();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(u, 100, 0, 0), QV_Kline_RequestResult_Sent);
    EXPECT_TRUE(u->IsRequesting());
    const std::uint64_t nStructure = u->GetCacheDataStructureSequence();
    AnswerDays(40, 60);  // days 40..99: 60 of the 100 asked for
    const Qdt_Quote_KlineRspPacket* pRsp = LastAnswer();
    ASSERT_NE(pRsp, nullptr);
    bool bPhase2 = false;
    Qdt_Quote_KlineTimeRange changed;
    EXPECT_EQ(u->OnResponseKlineLatest(QV_Kline_RequestResult_Sent, pRsp, bPhase2, changed),
              QV_Quote_KlineUserUpdate_Changed);
    EXPECT_FALSE(u->IsRequesting());
    EXPECT_EQ(changed, Qdt_Quote_KlineTimeRange(T(40), T(99)));
    EXPECT_GT(u->GetCacheDataStructureSequence(), nStructure);
    EXPECT_EQ(u->Window(), std::make_pair(0, 59));
    ASSERT_TRUE(bPhase2);

    // Phase 2 asks for what lies before the oldest point received.
    m_cb.Reset();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatestPhase2(u), QV_Kline_RequestResult_Sent);
    const VLCmdKline::KlineReq sent = LastSent();
    EXPECT_EQ(sent.end_time(), T(40));
    AnswerDays(0, 41);
    EXPECT_EQ(u->OnResponseKlineLatest(QV_Kline_RequestResult_Sent, LastAnswer(), bPhase2, changed),
              QV_Quote_KlineUserUpdate_Changed);
    EXPECT_FALSE(bPhase2);
    EXPECT_EQ(changed, Qdt_Quote_KlineTimeRange(T(0), T(39)));
    // The window is still the latest 100 of the 100 days now cached.
    EXPECT_EQ(u->Window(), std::make_pair(0, 99));
    int b = 0, e = 0;
    const auto& points = u->GetCacheKlinePoints(b, e);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points[static_cast<std::size_t>(e)]->GetTime(), T(99));
}

TEST_F(KlineUser, CentreAnswersFetchTheRightHalfThenTheLeftAndShowBoth) {
    TestUser* u = NewUser();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(u, T(100), 30, 40, 0, 0),
              QV_Kline_RequestResult_Sent);
    VLCmdKline::KlineReq sent = LastSent();
    EXPECT_EQ(sent.begin_time(), T(100));
    EXPECT_EQ(sent.count(), 40u);
    AnswerDays(100, 40);
    ASSERT_EQ(m_cb.Notices().size(), 1u);
    EXPECT_EQ(m_cb.Notices()[0].strKind, "OnKlineCenterRequestResult");
    bool bPhase2 = false;
    Qdt_Quote_KlineTimeRange changed;
    EXPECT_EQ(u->OnResponseKlineCenter(QV_Kline_RequestResult_Sent, LastAnswer(), bPhase2, changed),
              QV_Quote_KlineUserUpdate_Changed);
    // The left half is missing: the window waits for it.
    ASSERT_TRUE(bPhase2);
    EXPECT_EQ(u->Window(), std::make_pair(-1, -1));

    m_cb.Reset();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(u), QV_Kline_RequestResult_Sent);
    sent = LastSent();
    EXPECT_EQ(sent.end_time(), T(100));
    AnswerDays(30, 71);  // an end-count answer holds its end point
    EXPECT_EQ(u->OnResponseKlineCenter(QV_Kline_RequestResult_Sent, LastAnswer(), bPhase2, changed),
              QV_Quote_KlineUserUpdate_Changed);
    EXPECT_FALSE(bPhase2);
    // Days 30..139 cached; the centre (day 100) is point 70: the window runs
    // from 31 points before it to the 40th point after it.
    EXPECT_EQ(u->Window(), std::make_pair(39, 109));
    EXPECT_FALSE(u->IsRequesting());
}

TEST_F(KlineUser, AnswerServedFromTheCacheShowsThePromotedRequest) {
    FillStore(50);
    TestUser* u = NewUser();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(u, T(10), 5, 0), QV_Kline_RequestResult_Cached);
    // The request is the current one until its notice is applied.
    EXPECT_EQ(u->Window(), std::make_pair(-1, -1));
    Qdt_Quote_KlineTimeRange changed;
    EXPECT_EQ(u->OnResponseKline(QV_Kline_RequestResult_Cached, nullptr, changed), QV_Quote_KlineUserUpdate_NoChange);
    EXPECT_EQ(u->Window(), std::make_pair(10, 15));
    EXPECT_FALSE(changed.IsValid());
}

TEST_F(KlineUser, ResponseCheckOutcomes) {
    FillStore(50);
    struct Case {
        const char* name;
        QV_Kline_RequestResult enResult;
        int nPacket;  // 0 none, 1 the request's own key, 2 another key, 3 failed answer
        QV_Quote_KlineUserUpdateResultType enType;
        bool bStillRequesting;
    };
    const Case cases[] = {
        {"answer of another request", QV_Kline_RequestResult_Sent, 2, QV_Quote_KlineUserUpdate_Failed, true},
        {"failed answer ends the request", QV_Kline_RequestResult_Sent, 3, QV_Quote_KlineUserUpdate_Failed, false},
        {"sent without a packet", QV_Kline_RequestResult_Sent, 0, QV_Quote_KlineUserUpdate_Failed, true},
        {"send failure notice", QV_Kline_RequestResult_SendFailed, 0, QV_Quote_KlineUserUpdate_Failed, true},
        {"busy notice", QV_Kline_RequestResult_Busy, 0, QV_Quote_KlineUserUpdate_Failed, true},
        {"served from the cache", QV_Kline_RequestResult_Cached, 0, QV_Quote_KlineUserUpdate_NoChange, true},
        {"answer of the request", QV_Kline_RequestResult_Sent, 1, QV_Quote_KlineUserUpdate_Changed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestUser* u = NewUser();
        const Qdt_Quote_KlineReqPacket request = Packet(BeginCount(T(40), 20));
        u->SetLastReqPacketForCache(request);
        u->SetCurrentReqKey(77, QV_Kline_RequestResult_Sent);
        std::unique_ptr<Qdt_Quote_KlineRspPacket> pRsp;
        if (c.nPacket != 0) {
            Qdt_Quote_KlineReqPacket answered(request);
            answered.SetReqKey(c.nPacket == 2 ? 78 : 77);
            pRsp.reset(DaysAnswer(answered, 40, 10, c.nPacket != 3));
        }
        Qdt_Quote_KlineTimeRange changed;
        EXPECT_EQ(u->OnResponseKline(c.enResult, pRsp.get(), changed), c.enType);
        EXPECT_EQ(u->IsRequesting(), c.bStillRequesting);
        // The window is recomputed whatever the outcome.
        EXPECT_EQ(u->Window(), std::make_pair(40, 49));
    }
}

TEST_F(KlineUser, PushesMergeIntoTheCopyOfTheirKindOnly) {
    FillStore(50);
    TestUser* u = NewUser();
    const std::uint64_t nValue = u->GetCacheDataValueSequence();
    const std::uint64_t nStructure = u->GetCacheDataStructureSequence();
    std::unique_ptr<Qdt_Quote_KlinePoint> pushed(DayPoint(49));
    pushed->fClose = 12;
    Qdt_Quote_KlinePoint merged;
    EXPECT_EQ(u->OnPushKline(*pushed, merged), QV_Quote_KlineUserUpdate_Changed);
    EXPECT_EQ(merged.fClose, 12);
    EXPECT_GT(u->GetCacheDataValueSequence(), nValue);
    EXPECT_EQ(u->GetCacheDataStructureSequence(), nStructure);
    // The same point again changes nothing; an older one with a later cached
    // point is discarded; one with no place in the cache changes nothing.
    EXPECT_EQ(u->OnPushKline(*pushed, merged), QV_Quote_KlineUserUpdate_NoChange);
    std::unique_ptr<Qdt_Quote_KlinePoint> older(DayPoint(20));
    older->fClose = 13;
    EXPECT_EQ(u->OnPushKline(*older, merged), QV_Quote_KlineUserUpdate_NoChange);
    std::unique_ptr<Qdt_Quote_KlinePoint> later(DayPoint(60));
    EXPECT_EQ(u->OnPushKline(*later, merged), QV_Quote_KlineUserUpdate_NoChange);

    Qdt_Quote_TimeSharePoint tsMerged;
    EXPECT_EQ(u->OnPushTimeShare(Qdt_Quote_TimeSharePoint(T(49), 8), tsMerged), QV_Quote_KlineUserUpdate_NoData);
    TestUser* minutes = NewUser(MinutesId());
    EXPECT_EQ(minutes->OnPushKline(*pushed, merged), QV_Quote_KlineUserUpdate_NoData);
}

TEST_F(KlineUser, TimeShareAnswerBuildsTheViewOfTheLatestDay) {
    constexpr std::uint64_t kDayTime = 1'699'999'200;
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kHK, kDayTime}});
    TestUser* u = NewUser(MinutesId());
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestTimeShare(u, 1, QV_KLINE_TIME_ALL_ONES, QV_TS_Normal, 0, 0),
              QV_Kline_RequestResult_Sent);
    VLCmdKline::TimeShareRsp rsp;
    rsp.set_result(0);
    rsp.set_stock_id(kStock);
    auto* day = rsp.add_days();
    day->set_day_time(kDayTime);
    const std::uint32_t sections[] = {2, 3};  // morning, afternoon
    std::uint64_t t = 1'700'000'000;
    for (const std::uint32_t n : sections) {
        auto* s = day->add_sections();
        s->set_section_type(n);
        s->set_last_close_price(9'000'000'000 + n);
        s->set_time_zone(8);
        for (int i = 0; i < 3; ++i, t += 60) {
            auto* p = s->add_points();
            p->set_time(t);
            p->set_price(10'000'000'000);
            p->set_open_price(10'000'000'000);
            p->set_high_price(10'000'000'000);
            p->set_low_price(10'000'000'000);
            p->set_volume(100);
        }
    }
    std::string body;
    ASSERT_TRUE(rsp.SerializeToString(&body));
    ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, body));
    const auto notices = m_cb.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].strKind, "OnTimeShareRequestResult");
    const auto* pRsp = dynamic_cast<const Qdt_Quote_TimeShareRspPacket*>(notices[0].pRsp);
    ASSERT_NE(pRsp, nullptr);

    Qdt_Quote_KlineTimeRange changed;
    vltest::WarnProbe warn;
    EXPECT_EQ(u->OnResponseTimeShare(QV_Kline_RequestResult_Sent, pRsp, changed), QV_Quote_KlineUserUpdate_Changed);
    EXPECT_EQ(warn.CountFrom("QVBusiness_Quote_Kline_User.cpp"), 0);  // the view stays where the copy keeps it
    EXPECT_FALSE(u->IsRequesting());
    double fLastClose = 0;
    const QVBusiness_Quote_Kline_User::SectionInfoVector* pInfos = nullptr;
    const auto& points = u->GetCacheTimeSharePoints(fLastClose, &pInfos);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points.front()->GetTime(), 1'700'000'000u);
    ASSERT_NE(pInfos, nullptr);
    ASSERT_EQ(pInfos->size(), 2u);
    // The reference close is the first section's.
    EXPECT_DOUBLE_EQ(fLastClose, (*pInfos)[0].fLastClose);
    EXPECT_DOUBLE_EQ(fLastClose, 9.000000002);
    const std::uint64_t nValue = u->GetCacheDataValueSequence();
    EXPECT_GT(nValue, 0u);

    // A push of a shown minute changes its value in the view.
    Qdt_Quote_TimeSharePoint pushed(*points.back());
    pushed.fPrice = 11;
    Qdt_Quote_TimeSharePoint merged;
    EXPECT_EQ(u->OnPushTimeShare(pushed, merged), QV_Quote_KlineUserUpdate_Changed);
    EXPECT_DOUBLE_EQ(merged.fPrice, 11);
    EXPECT_GT(u->GetCacheDataValueSequence(), nValue);
}

TEST_F(KlineUser, SubscriptionRecordsFollowTheSeries) {
    TestUser* minutes = NewUser(MinutesId());
    EXPECT_EQ(minutes->GetCacheDataValueSequence(), 0u);
    const Qdt_Quote_KlineDataIdentifier forwardDay(kStock, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_Forward,
                                                   false, kHK, "00700", QV_QuoteSecurityType(3));
    TestUser day(forwardDay, 99);
    using Items = std::vector<std::pair<int, std::uint64_t>>;
    const auto& ts = minutes->GetSecuritySubscribe();
    EXPECT_EQ(Items(ts.items.begin(), ts.items.end()), (Items{{20, 0}, {32, 0}}));
    const auto& kl = day.GetSecuritySubscribe();
    EXPECT_EQ(Items(kl.items.begin(), kl.items.end()), (Items{{27, 2}}));
    EXPECT_EQ(kl.nSecID, kStock);
    EXPECT_EQ(kl.nMktType, 1);
}

}  // namespace
