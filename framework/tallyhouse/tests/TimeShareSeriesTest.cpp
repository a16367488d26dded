#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <Bedrock/OMTime.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include <gtest/gtest.h>

#include <memory>

using namespace klinetest;

namespace {

constexpr std::uint64_t kFirstDay = 1'700'000'000;
std::uint64_t D(std::size_t k) { return kFirstDay + 86400 * k; }
std::uint64_t Pre(std::size_t k) { return D(k) + 600; }
std::uint64_t Regular(std::size_t k) { return D(k) + 3600; }
std::uint64_t After(std::size_t k) { return D(k) + 7200; }

// Day k: 2 pre-market, 5 regular (Morning) and 3 after-hours minutes.
Qdt_Quote_TimeShareDay* FullDay(std::size_t k, std::size_t regularFilled = 5) {
    Qdt_Quote_TimeShareDay* day = NewDay(D(k), {{QV_TSSection_PreMarket, Pre(k), 2, 2},
                                                {QV_TSSection_Morning, Regular(k), 5, regularFilled},
                                                {QV_TSSection_AfterHours, After(k), 3, 3}});
    day->MarkFinishReqStatusForSectionTypes(0x32);
    return day;
}

const Qdt_Quote_KlineDataIdentifier& Id() {
    static const Qdt_Quote_KlineDataIdentifier id = MakeId(800, QV_Quote_KlineType_TimeShare);
    return id;
}

std::unique_ptr<Qdt_Quote_TimeShareRspPacket> DaysResponse(std::size_t firstDay, std::size_t count,
                                                           Qdt_Quote_TimeShareReqRange range) {
    auto* days = new Qdt_Quote_TimeShareDayVector();
    for (std::size_t k = firstDay; k < firstDay + count; ++k) days->push_back(FullDay(k));
    return std::make_unique<Qdt_Quote_TimeShareRspPacket>(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                                          Qdt_Quote_TimeShareReqPacket(Id(), range, QV_TS_Full), days);
}

// A series holding days first..first+count-1.
std::unique_ptr<QVData_Quote_TimeShare> Series(std::size_t first, std::size_t count) {
    auto series = std::make_unique<QVData_Quote_TimeShare>(Id());
    auto rsp = DaysResponse(first, count, {D(first + count - 1), -static_cast<std::int32_t>(count) + 1, 0, 0});
    EXPECT_EQ(series->UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer).enResult,
              QV_Quote_KlineDataUpdate_Changed);
    return series;
}

std::vector<std::uint64_t> Minutes(std::uint64_t first, std::size_t count) {
    std::vector<std::uint64_t> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(first + 60 * i);
    return v;
}

std::vector<std::uint64_t> Join(std::initializer_list<std::vector<std::uint64_t>> parts) {
    std::vector<std::uint64_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ViewInfo {
    std::uint64_t day;
    std::int32_t type;
    bool visible;
};

struct ViewCase {
    const char* name;
    std::size_t base;
    std::int32_t begin, end, invisible;
    QV_Quote_TimeShareReqTradeSection section;
    bool firstDayAfterHoursOnly;
    std::vector<std::uint64_t> points;
    std::vector<ViewInfo> infos;
};

class TimeShareView : public testing::TestWithParam<ViewCase> {};

// Cached: days 0..4.
TEST_P(TimeShareView, BuildsThePointsAndPeriodsOfTheRequest) {
    const ViewCase& c = GetParam();
    auto series = Series(0, 5);
    Qdt_Quote_TimeShareReqPacket request(Id(), {D(c.base), c.begin, c.end, c.invisible}, c.section);
    request.bFirstDayAfterHoursOnly = c.firstDayAfterHoursOnly;
    const Qdt_Quote_TimeShareSectionCacheInfoVector* infos = nullptr;
    const auto& points = series->GetCachePoints(&request, &infos);
    EXPECT_EQ(TimesOf(points), c.points);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), c.infos.size());
    for (std::size_t i = 0; i < c.infos.size(); ++i) {
        const auto& info = (*infos)[i];
        EXPECT_EQ(info.nDayTime, c.infos[i].day) << i;
        EXPECT_EQ(info.enSectionType, c.infos[i].type) << i;
        EXPECT_EQ(info.bIsVisible, c.infos[i].visible) << i;
        // Indexes point at the period's first and last minute in the view.
        ASSERT_GE(info.nFirstPointIndex, 0) << i;
        ASSERT_GE(info.nLastPointIndex, info.nFirstPointIndex) << i;
        EXPECT_EQ(points[static_cast<std::size_t>(info.nFirstPointIndex)]->GetTime(), info.nFirstPointTime);
        EXPECT_EQ(points[static_cast<std::size_t>(info.nLastPointIndex)]->GetTime(), info.nLastPointTime);
    }
}

const ViewCase kViewCases[] = {
    {"NormalWithOneInvisibleDay", 4, -2, 0, 1, QV_TS_Normal, false,
     Join({Minutes(Regular(1), 5), Minutes(Regular(2), 5), Minutes(Regular(3), 5), Minutes(Regular(4), 5)}),
     {{D(1), 0x2, false}, {D(2), 0x2, true}, {D(3), 0x2, true}, {D(4), 0x2, true}}},
    {"FullOneDayAfterHoursOnly", 2, 0, 0, 0, QV_TS_Full, true, Minutes(After(2), 3), {}},
    {"FullTwoDaysFirstAfterHoursOnly", 2, 0, 1, 0, QV_TS_Full, true,
     Join({Minutes(After(2), 3), Minutes(Pre(3), 2), Minutes(Regular(3), 5)}),
     {{D(2), 0x20, true}, {D(3), 0x10, true}, {D(3), 0x2, true}}},
    {"FullTwoDays", 3, -1, 0, 0, QV_TS_Full, false,
     Join({Minutes(Pre(2), 2), Minutes(Regular(2), 5), Minutes(After(2), 3), Minutes(Pre(3), 2),
           Minutes(Regular(3), 5)}),
     {{D(2), 0x10, true}, {D(2), 0x2, true}, {D(2), 0x20, true}, {D(3), 0x10, true}, {D(3), 0x2, true}}},
    {"AfterHoursOnly", 1, -1, 0, 0, QV_TS_AfterHours, false, Join({Minutes(After(0), 3), Minutes(After(1), 3)}),
     {{D(0), 0x20, true}, {D(1), 0x20, true}}},
    // The invisible days reach before the oldest cached day: the walk starts there.
    {"InvisibleDaysBeforeOldest", 1, 0, 0, 3, QV_TS_Normal, false,
     Join({Minutes(Regular(0), 5), Minutes(Regular(1), 5)}), {{D(0), 0x2, false}, {D(1), 0x2, true}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimeShareView, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

TEST(TimeShareView, SameRequestKeepsTheViewAndBadRequestsEmptyIt) {
    auto series = Series(0, 5);
    Qdt_Quote_TimeShareReqPacket request(Id(), {D(4), -1, 0, 0}, QV_TS_Normal);
    EXPECT_EQ(series->GetCacheDataStructureSequence(), 0u);
    EXPECT_EQ(series->GetCachePoints(&request, nullptr).size(), 10u);
    // A rebuild moves both view sequences once; the same request again moves neither.
    EXPECT_EQ(series->GetCacheDataStructureSequence(), 1u);
    EXPECT_EQ(series->GetCacheDataValueSequence(), 1u);
    EXPECT_EQ(series->GetCachePoints(&request, nullptr).size(), 10u);
    EXPECT_EQ(series->GetCacheDataStructureSequence(), 1u);
    EXPECT_EQ(series->GetCacheDataValueSequence(), 1u);

    // Base day not cached, or offsets outside the cache: the view stays.
    Qdt_Quote_TimeShareReqPacket unknown(Id(), {D(9), 0, 0, 0}, QV_TS_Normal);
    EXPECT_EQ(series->GetCachePoints(&unknown, nullptr).size(), 10u);
    Qdt_Quote_TimeShareReqPacket outside(Id(), {D(4), 0, 1, 0}, QV_TS_Normal);
    EXPECT_EQ(series->GetCachePoints(&outside, nullptr).size(), 10u);

    // An invalid request empties it.
    Qdt_Quote_TimeShareReqPacket badSection(Id(), {D(4), -1, 0, 0}, QV_Quote_TimeShareReqTradeSection(4));
    EXPECT_TRUE(series->GetCachePoints(&badSection, nullptr).empty());
    EXPECT_EQ(series->GetCachePoints(&request, nullptr).size(), 10u);
    Qdt_Quote_TimeShareReqPacket tooLong(Id(), {D(4), -10, 0, 0}, QV_TS_Normal);
    EXPECT_TRUE(series->GetCachePoints(&tooLong, nullptr).empty());
    EXPECT_TRUE(series->GetCachePoints(nullptr, nullptr).empty());
}

TEST(TimeShareView, RefusalsAreLoggedAndInvalidRequestsReported) {
    struct Case {
        const char* name;
        bool emptySeries;
        Qdt_Quote_TimeShareReqRange range;
        std::int32_t section;
        std::string text;  // the warning line's text
        std::size_t failedChecks;
    };
    const Case cases[] = {
        {"BadSection", false, {D(4), 0, 0, 0}, 7, "requestTradeSection invalid:7", 1},
        {"AllOnesBase", false, {QV_KLINE_TIME_ALL_ONES, 0, 0, 0}, QV_TS_Normal,
         "requestRange invalid:" + Qdt_Quote_TimeShareReqRange(QV_KLINE_TIME_ALL_ONES, 0, 0, 0).Description(), 1},
        {"Backwards", false, {D(4), 0, -1, 0}, QV_TS_Normal,
         "requestRange invalid:" + Qdt_Quote_TimeShareReqRange(D(4), 0, -1, 0).Description(), 1},
        {"NoDays", true, {D(4), 0, 0, 0}, QV_TS_Normal, "m_vectDays.empty()", 0},
        {"BaseNotCached", false, {D(9), 0, 0, 0}, QV_TS_Normal, "nBaseTime not found:" + std::to_string(D(9)), 0},
    };
    for (const Case& c : cases) {
        auto series = c.emptySeries ? std::make_unique<QVData_Quote_TimeShare>(Id()) : Series(0, 5);
        Qdt_Quote_TimeShareReqPacket request(Id(), c.range, QV_Quote_TimeShareReqTradeSection(c.section));
        TakeLogLines();
        TakeFailedChecks();
        EXPECT_TRUE(series->GetCachePoints(&request, nullptr).empty()) << c.name;
        EXPECT_EQ(TakeFailedChecks().size(), c.failedChecks) << c.name;
        const auto lines = TakeLogLines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(" | K7R | Warning | KlineDMTS | QVData_Quote_TimeShare::GetCachePoints "),
                  std::string::npos)
            << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - c.text.size()), c.text) << c.name;
    }
}

struct EnoughCase {
    const char* name;
    std::size_t cachedFrom, cachedCount;
    Qdt_Quote_TimeShareReqRange in;
    QV_Quote_TimeShareReqTradeSection section;
    bool enough;
    Qdt_Quote_TimeShareReqRange out;
    QV_Quote_TimeShareReqTradeSection outSection;
};

class TimeShareHasEnough : public testing::TestWithParam<EnoughCase> {};

TEST_P(TimeShareHasEnough, AnswersOrAsksForMissingDays) {
    const EnoughCase& c = GetParam();
    auto series = Series(c.cachedFrom, c.cachedCount);
    Qdt_Quote_TimeShareReqPacket request(Id(), c.in, c.section);
    EXPECT_EQ(series->HasEnoughForRequest(request), c.enough);
    EXPECT_EQ(request.stReqRange, c.out) << request.stReqRange.nBaseTime << " " << request.stReqRange.nBeginOffset
                                         << " " << request.stReqRange.nEndOffset;
    EXPECT_EQ(request.enTradeSection, c.outSection);
}

const EnoughCase kEnoughCases[] = {
    {"AllDaysCached", 0, 5, {D(3), -2, 0, 0}, QV_TS_Full, true, {D(3), -2, 0, 0}, QV_TS_Full},
    {"OlderDaysMissing", 0, 3, {D(2), -4, 0, 0}, QV_TS_Normal, false, {D(0), -2, -1, 0}, QV_TS_Normal},
    {"NewerDaysMissing", 0, 3, {D(1), 0, 3, 0}, QV_TS_Normal, false, {D(2), 1, 2, 0}, QV_TS_Normal},
    {"BaseUnknownPreMarketBecomesFull", 0, 3, {D(7), -1, 0, 0}, QV_TS_PerMarket, false, {D(7), -1, 0, 0},
     QV_TS_Full},
    {"BaseUnknownForwardOffsetsReset", 0, 3, {D(7), 1, 2, 0}, QV_TS_Normal, false, {D(7), 0, 2, 0}, QV_TS_Normal},
    {"BaseUnknownBackwardEndReset", 0, 3, {D(7), -3, -1, 0}, QV_TS_AfterHours, false, {D(7), -3, 0, 0},
     QV_TS_Full},
    {"NeitherEndCached", 2, 1, {D(2), -3, 3, 0}, QV_TS_Normal, false, {D(2), -3, 3, 0}, QV_TS_Normal},
    {"InvalidRange", 0, 3, {D(2), -10, 0, 0}, QV_TS_Normal, false, {D(2), -10, 0, 0}, QV_TS_Normal},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimeShareHasEnough, testing::ValuesIn(kEnoughCases),
                         [](const testing::TestParamInfo<EnoughCase>& info) { return info.param.name; });

TEST(TimeShareMerge, CachedDayMergesNewDayIsInsertedInOrder) {
    auto series = Series(0, 2);
    series->GetCachePoints(std::make_unique<Qdt_Quote_TimeShareReqPacket>(
                               Id(), Qdt_Quote_TimeShareReqRange{D(1), -1, 0, 0}, QV_TS_Normal)
                               .get(),
                           nullptr);
    const auto structure = series->GetDataStructureSequence();
    const auto cacheValue = series->GetCacheDataValueSequence();

    // Day 1 again with one more regular minute filled, and the new day 2.
    auto* days = new Qdt_Quote_TimeShareDayVector{FullDay(1), FullDay(2)};
    Qdt_Quote_TimeSharePoint* minute = const_cast<Qdt_Quote_TimeSharePoint*>((*days)[0]->GetNormalPoints()[4]);
    minute->fPrice = 11;
    Qdt_Quote_TimeShareRspPacket rsp(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                     Qdt_Quote_TimeShareReqPacket(Id(), {D(1), 0, 1, 0}, QV_TS_Full), days);
    const auto r = series->UpdateWithResponsePacket(&rsp, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(r.stRange, Qdt_Quote_KlineTimeRange(Regular(1) + 240, After(2) + 120));
    EXPECT_EQ(TimesOf(series->GetDays()), (std::vector<std::uint64_t>{D(0), D(1), D(2)}));
    EXPECT_GT(series->GetDataStructureSequence(), structure);
    // The view shows day 1's minute 4: its value changed in place.
    EXPECT_GT(series->GetCacheDataValueSequence(), cacheValue);
    Qdt_Quote_TimeShareReqPacket same(Id(), {D(1), -1, 0, 0}, QV_TS_Normal);
    EXPECT_EQ(series->GetCachePoints(&same, nullptr)[9]->fPrice, 11);
}

TEST(TimeShareMerge, SequencesStepByWhatChanged) {
    auto series = Series(0, 2);
    Qdt_Quote_TimeShareReqPacket view(Id(), {D(1), -1, 0, 0}, QV_TS_Normal);
    series->GetCachePoints(&view, nullptr);
    const auto structure = series->GetDataStructureSequence();
    const auto value = series->GetDataValueSequence();
    const auto cacheValue = series->GetCacheDataValueSequence();

    // Day 1 again with one regular minute changed: the value sequence only.
    auto* changed = new Qdt_Quote_TimeShareDayVector{FullDay(1)};
    const_cast<Qdt_Quote_TimeSharePoint*>((*changed)[0]->GetNormalPoints()[1])->fPrice = 11;
    Qdt_Quote_TimeShareRspPacket sameDay(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                         Qdt_Quote_TimeShareReqPacket(Id(), {D(1), 0, 0, 0}, QV_TS_Full), changed);
    auto r = series->UpdateWithResponsePacket(&sameDay, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(r.stRange, Qdt_Quote_KlineTimeRange(Regular(1) + 60, Regular(1) + 60));
    EXPECT_EQ(series->GetDataStructureSequence(), structure);
    EXPECT_EQ(series->GetDataValueSequence(), value + 1);
    EXPECT_EQ(series->GetCacheDataValueSequence(), cacheValue + 1);

    // The next day, asked for as one day after day 1, joins the cache instead of replacing it.
    auto next = DaysResponse(2, 1, {D(1), 1, 1, 0});
    r = series->UpdateWithResponsePacket(next.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(r.stRange, Qdt_Quote_KlineTimeRange(Pre(2), After(2) + 120));
    EXPECT_EQ(TimesOf(series->GetDays()), (std::vector<std::uint64_t>{D(0), D(1), D(2)}));
    EXPECT_EQ(series->GetDataStructureSequence(), structure + 1);
    EXPECT_EQ(series->GetDataValueSequence(), value + 2);
    // The view ends before the new day.
    EXPECT_EQ(series->GetCacheDataValueSequence(), cacheValue + 1);
}

TEST(TimeShareMerge, FarDaysReplaceOnlyWhenNewerAndBadAnswersAreRefused) {
    auto series = Series(3, 2);
    auto older = DaysResponse(0, 1, {D(0), 0, 0, 0});
    auto r = series->UpdateWithResponsePacket(older.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_NoChange);
    EXPECT_STREQ(r.szText, "rspPacket points is older than existed one.");
    auto newer = DaysResponse(8, 1, {D(8), 0, 0, 0});
    r = series->UpdateWithResponsePacket(newer.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(r.stRange, Qdt_Quote_KlineTimeRange(Pre(8), After(8) + 120));
    EXPECT_EQ(TimesOf(series->GetDays()), std::vector<std::uint64_t>{D(8)});

    auto* disordered = new Qdt_Quote_TimeShareDayVector{FullDay(6), FullDay(5)};
    Qdt_Quote_TimeShareRspPacket bad(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                     Qdt_Quote_TimeShareReqPacket(Id(), {D(6), -1, 0, 0}, QV_TS_Full), disordered);
    EXPECT_EQ(series->UpdateWithResponsePacket(&bad, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace).enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);
    EXPECT_EQ(TimesOf(series->GetDays()), std::vector<std::uint64_t>{D(8)});
}

TEST(TimeSharePush, ChangesTheDayAndTheViewShowingIt) {
    auto series = std::make_unique<QVData_Quote_TimeShare>(Id());
    auto* days = new Qdt_Quote_TimeShareDayVector{FullDay(0), FullDay(1, 2)};
    Qdt_Quote_TimeShareRspPacket rsp(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                     Qdt_Quote_TimeShareReqPacket(Id(), {D(1), -1, 0, 0}, QV_TS_Full), days);
    series->UpdateWithResponsePacket(&rsp, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    Qdt_Quote_TimeShareReqPacket request(Id(), {D(1), 0, 0, 0}, QV_TS_Normal);
    series->GetCachePoints(&request, nullptr);
    const auto value = series->GetDataValueSequence();
    const auto cacheValue = series->GetCacheDataValueSequence();

    std::unique_ptr<Qdt_Quote_TimeSharePoint> push(NewMinute(Regular(1) + 120, 12, 100, 1200));
    Qdt_Quote_TimeSharePoint out;
    EXPECT_EQ(series->UpdateWithPushItem(*push, out), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(series->GetDataValueSequence(), value + 1);
    EXPECT_EQ(series->GetCacheDataValueSequence(), cacheValue + 1);
    EXPECT_EQ(series->GetCachePoints(&request, nullptr)[2]->fPrice, 12);

    // A minute of a day the view does not show.
    std::unique_ptr<Qdt_Quote_TimeSharePoint> old(NewMinute(Regular(0) + 240, 13, 100, 1300));
    EXPECT_EQ(series->UpdateWithPushItem(*old, out), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(series->GetCacheDataValueSequence(), cacheValue + 1);
    std::unique_ptr<Qdt_Quote_TimeSharePoint> nowhere(NewMinute(D(5), 13));
    EXPECT_EQ(series->UpdateWithPushItem(*nowhere, out), QV_Quote_KlineDataUpdate_TimeNotFound);
}

TEST(TimeShareIncremental, RefreshesTheNewestDayOnlyWhileItMayRun) {
    OM::SetSvrTimeStamp(static_cast<std::int64_t>(Regular(4)) + 240 + 60);
    auto series = Series(0, 5);  // periods stored a minute after day 4's newest minute
    Qdt_Quote_TimeShareReqPacket request(Id(), {D(3), -2, 1, 0}, QV_TS_Normal);
    // The end offset leads to day 4, whose period was stored too recently to have moved on.
    EXPECT_TRUE(series->GetIncrementalRequestForLatestTradeDay(D(3), request));
    EXPECT_EQ(request.stReqRange, Qdt_Quote_TimeShareReqRange(D(4), 0, 0, 0));

    Qdt_Quote_TimeShareReqPacket unknown(Id(), {D(9), 0, 0, 0}, QV_TS_Normal);
    EXPECT_FALSE(series->GetIncrementalRequestForLatestTradeDay(D(9), unknown));
    Qdt_Quote_KlineReqPacket kline(Id(), Qdt_Quote_KlineReqRange(D(0), 1u));
    EXPECT_FALSE(series->GetIncrementalRequestForLatestTradeDay(D(0), kline));

    // Day 0's periods were stored long after its minutes, and only 30 s ago.
    OM::SetSvrTimeStamp(static_cast<std::int64_t>(Regular(4)) + 240 + 60 + 30);
    Qdt_Quote_TimeShareReqPacket old(Id(), {D(0), 0, 0, 0}, QV_TS_Normal);
    EXPECT_FALSE(series->GetIncrementalRequestForLatestTradeDay(D(0), old));
    EXPECT_EQ(old.stReqRange, Qdt_Quote_TimeShareReqRange(D(0), 0, 0, 0));
}

TEST(TimeShareDays, NextTradeDayAndSectionTypes) {
    auto series = Series(0, 3);
    EXPECT_EQ(series->GetNextTradeDayTime(D(0)), D(1));
    EXPECT_EQ(series->GetNextTradeDayTime(D(2)), 0u);
    EXPECT_EQ(series->GetNextTradeDayTime(D(7)), 0u);
    ASSERT_NE(series->GetSectionTypesInDay(D(1)), nullptr);
    EXPECT_EQ(*series->GetSectionTypesInDay(D(1)), (std::vector<std::int32_t>{0x2, 0x10, 0x20}));
    EXPECT_EQ(series->GetSectionTypesInDay(0), nullptr);
}

}  // namespace
