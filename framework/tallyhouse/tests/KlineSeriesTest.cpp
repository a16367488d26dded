#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace klinetest;

namespace {

constexpr std::uint64_t kAllOnes = QV_KLINE_TIME_ALL_ONES;
std::uint64_t T(std::size_t i) { return 1000 + 10 * i; }

// A series of `count` points at T(0).., the last `blankTail` of them blank.
std::unique_ptr<QVData_Quote_Kline> MakeSeries(std::size_t count, std::size_t blankTail = 0,
                                               QV_Quote_KlineType type = QV_Quote_KlineType_Day) {
    const auto id = MakeId(700, type);
    auto series = std::make_unique<QVData_Quote_Kline>(id);
    Points points;
    for (std::size_t i = 0; i < count; ++i) points.v.push_back(NewPoint(T(i), 10.0 + i, i + blankTail >= count));
    auto response = KlineResponse(id, Qdt_Quote_KlineReqRange(T(0), count), &points);
    EXPECT_EQ(series->UpdateWithResponsePacket(response.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer).enResult,
              QV_Quote_KlineDataUpdate_Changed);
    return series;
}

struct ResponseCase {
    const char* name;
    std::uint64_t first;  // response times first, first + 10, ...
    std::size_t count;
    QV_Quote_KlineDataUpdateStrategy strategy;
    QV_Quote_KlineDataUpdateResult result;
    const char* text;
    std::uint64_t cachedFirst;
    std::size_t cachedCount;
};

class KlineResponseMerge : public testing::TestWithParam<ResponseCase> {};

// Cache: T(0)..T(9).
TEST_P(KlineResponseMerge, ReplacesMergesOrKeeps) {
    const ResponseCase& c = GetParam();
    auto series = MakeSeries(10);
    const auto structureBefore = series->GetDataStructureSequence();
    auto points = Points::Series(c.first, 10, c.count);
    auto response = KlineResponse(series->DataIdentifier(), Qdt_Quote_KlineReqRange(c.first, c.count), points.get());
    const Qdt_Quote_KlineUpdateResult r = series->UpdateWithResponsePacket(response.get(), c.strategy);
    EXPECT_EQ(r.enResult, c.result);
    EXPECT_STREQ(r.szText, c.text);
    const auto& cached = series->GetAllKlinePoints();
    ASSERT_EQ(cached.size(), c.cachedCount);
    EXPECT_EQ(cached.front()->GetTime(), c.cachedFirst);
    EXPECT_TRUE(IsItemVectorInOrder(&cached));
    EXPECT_EQ(series->GetDataStructureSequence() != structureBefore, c.cachedCount != 10 || c.cachedFirst != T(0));
}

const ResponseCase kResponseCases[] = {
    {"NewerReplacesWithStrategy0", T(20), 3, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer,
     QV_Quote_KlineDataUpdate_Changed, "", T(20), 3},
    {"NewerLongerReplacesWithStrategy0", T(20), 15, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer,
     QV_Quote_KlineDataUpdate_Changed, "", T(20), 15},
    {"OlderKeptWithStrategy0", 100, 3, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer,
     QV_Quote_KlineDataUpdate_NoChange, "rspPacket->vectPoints is older than existed one.", T(0), 10},
    {"OlderReplacesWithStrategy1", 100, 3, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace,
     QV_Quote_KlineDataUpdate_Changed, "", 100, 3},
    {"UnknownStrategyKeeps", T(20), 3, QV_Quote_KlineDataUpdateStrategy(7), QV_Quote_KlineDataUpdate_NoChange,
     "rspPacket->vectPoints is older than existed one.", T(0), 10},
    {"OverlapMerges", T(8), 4, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer, QV_Quote_KlineDataUpdate_Changed, "",
     T(0), 12},
    {"PartialOverlapFails", T(8) + 5, 2, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer,
     QV_Quote_KlineDataUpdate_Failure, "MergeItemVectorSteadily failed.", T(0), 10},
    {"EmptySuccessChangesNothing", T(20), 0, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer,
     QV_Quote_KlineDataUpdate_NoChange, "rspPacket->vectPoints is empty.", T(0), 10},
};

INSTANTIATE_TEST_SUITE_P(Cases, KlineResponseMerge, testing::ValuesIn(kResponseCases),
                         [](const testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

TEST(KlineResponseMerge, RefusesWrongOrBrokenResponses) {
    auto series = MakeSeries(10);
    const auto id = series->DataIdentifier();
    EXPECT_EQ(series->UpdateWithResponsePacket(nullptr, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace).enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);

    Qdt_Quote_TimeShareRspPacket timeShare(id, true, QV_Quote_KlineResponseResult_Success, "",
                                           Qdt_Quote_TimeShareReqPacket(id, {}, QV_TS_Normal), nullptr);
    const auto r = series->UpdateWithResponsePacket(&timeShare, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
    EXPECT_EQ(r.enResult, QV_Quote_KlineDataUpdate_InvalidInput);
    EXPECT_STREQ(r.szText, "rspPacket is nullptr.");

    auto failedEmpty = KlineResponse(id, Qdt_Quote_KlineReqRange(T(0), 3), nullptr, true, false);
    EXPECT_EQ(series->UpdateWithResponsePacket(failedEmpty.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace).enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);

    // A disordered answer never reaches the cache, not even by replacing it.
    auto disordered = Points::Of({{T(30), 1}, {T(20), 1}});
    auto bad = KlineResponse(id, Qdt_Quote_KlineReqRange(T(20), 2), disordered.get());
    EXPECT_EQ(series->UpdateWithResponsePacket(bad.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace).enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);
    EXPECT_EQ(TimesOf(series->GetAllKlinePoints()).front(), T(0));
    EXPECT_EQ(series->GetAllKlinePoints().size(), 10u);
}

struct SequenceCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, double>> points;  // (time, close) of the response
    QV_Quote_KlineDataUpdateStrategy strategy;
    Qdt_Quote_KlineTimeRange range;
    std::uint64_t structureStep;
    std::uint64_t valueStep;
};

class KlineSequences : public testing::TestWithParam<SequenceCase> {};

// Cache: T(0)..T(9), close 10 + i. A structure change moves both sequences;
// a merge whose range is valid moves the value sequence once more.
TEST_P(KlineSequences, StepByWhatChanged) {
    const SequenceCase& c = GetParam();
    auto series = MakeSeries(10);
    const auto structure = series->GetDataStructureSequence();
    const auto value = series->GetDataValueSequence();
    auto points = Points::Of(c.points);
    auto response = KlineResponse(series->DataIdentifier(), Qdt_Quote_KlineReqRange(c.points.front().first, 2u),
                                  points.get());
    const auto result = series->UpdateWithResponsePacket(response.get(), c.strategy);
    EXPECT_EQ(result.enResult, QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(result.stRange, c.range);
    EXPECT_EQ(series->GetDataStructureSequence() - structure, c.structureStep);
    EXPECT_EQ(series->GetDataValueSequence() - value, c.valueStep);
}

const SequenceCase kSequenceCases[] = {
    {"EqualPointsChangeNothing", {{T(8), 18}, {T(9), 19}}, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer, {0, 0},
     0, 0},
    {"ValueChanged", {{T(8), 18}, {T(9), 99}}, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer, {T(9), T(9)}, 0, 1},
    {"PointAppended", {{T(9), 19}, {T(10), 20}}, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer, {T(10), T(10)}, 1,
     2},
    {"Replaced", {{T(20), 1}, {T(21), 2}}, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer, {T(20), T(21)}, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, KlineSequences, testing::ValuesIn(kSequenceCases),
                         [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(KlineRemoteOldest, EndCountWithoutOlderMarksTheStart) {
    const auto id = MakeId(700);
    QVData_Quote_Kline series(id);
    auto points = Points::Series(T(5), 10, 3);
    auto response = KlineResponse(id, Qdt_Quote_KlineReqRange(100u, T(7), 0), points.get(), false);
    series.UpdateWithResponsePacket(response.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
    EXPECT_FALSE(series.IsRemoteHasOlderPoint());
    EXPECT_EQ(series.GetRemoteOldestTime(), T(5));

    // An interval that ends before the server's oldest point is never asked for.
    Qdt_Quote_KlineReqPacket before(id, Qdt_Quote_KlineReqRange(T(0), T(4), 0));
    EXPECT_FALSE(series.HasEnoughForRequest(before));
    EXPECT_EQ(before.stReqRange.nBeginTime, T(0));
    // One that starts before it is answered from the oldest point on.
    Qdt_Quote_KlineReqPacket across(id, Qdt_Quote_KlineReqRange(T(0), T(7), 0));
    EXPECT_TRUE(series.HasEnoughForRequest(across));
    EXPECT_EQ(across.stReqRange.nBeginTime, T(5));
    // Asking for more than the server holds, ending at its oldest point: enough.
    Qdt_Quote_KlineReqPacket tail(id, Qdt_Quote_KlineReqRange(50u, T(6), 0));
    EXPECT_TRUE(series.HasEnoughForRequest(tail));
}

TEST(KlineRemoteOldest, FailedRequestsTellNothingAboutTheServer) {
    const auto id = MakeId(700);
    QVData_Quote_Kline series(id);
    // A timed-out end-count request comes back unsuccessful, without points
    // and without the has-older flag.
    Qdt_Quote_KlineRspPacket timedOut(Qdt_Quote_KlineReqPacket(id, Qdt_Quote_KlineReqRange(100u, T(7), 0)));
    EXPECT_EQ(series.UpdateWithResponsePacket(&timedOut, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer).enResult,
              QV_Quote_KlineDataUpdate_InvalidInput);
    EXPECT_TRUE(series.IsRemoteHasOlderPoint());
    EXPECT_EQ(series.GetRemoteOldestTime(), 0u);

    // A successful empty answer does mark the start of the server's data.
    auto empty = KlineResponse(id, Qdt_Quote_KlineReqRange(100u, T(7), 0), nullptr, false);
    EXPECT_EQ(series.UpdateWithResponsePacket(empty.get(), QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer).enResult,
              QV_Quote_KlineDataUpdate_NoChange);
    EXPECT_FALSE(series.IsRemoteHasOlderPoint());
    EXPECT_EQ(series.GetRemoteOldestTime(), T(7));
}

struct EnoughCase {
    const char* name;
    std::size_t blankTail;
    Qdt_Quote_KlineReqRange in;
    bool enough;
    Qdt_Quote_KlineReqRange out;
};

class KlineHasEnough : public testing::TestWithParam<EnoughCase> {};

// Cache: 200 Day points T(0)..T(199).
TEST_P(KlineHasEnough, AnswersOrAsksForWhatIsMissing) {
    const EnoughCase& c = GetParam();
    auto series = MakeSeries(200, c.blankTail);
    Qdt_Quote_KlineReqPacket request(series->DataIdentifier(), c.in);
    EXPECT_EQ(series->HasEnoughForRequest(request), c.enough);
    const Qdt_Quote_KlineReqRange& got = request.stReqRange;
    EXPECT_EQ(got.enRangeType, c.out.enRangeType);
    EXPECT_EQ(got.nBeginTime, c.out.nBeginTime);
    EXPECT_EQ(got.nEndTime, c.out.nEndTime);
    EXPECT_EQ(got.nCount, c.out.nCount);
}

using R = Qdt_Quote_KlineReqRange;
const EnoughCase kEnoughCases[] = {
    {"BeginCountInside", 0, R(T(10), 5u), true, R(T(10), 5u)},
    {"BeginCountPastEndAsksOnePage", 0, R(T(9), 1000u), false, R(T(199), 299u)},
    {"BeginCountShortOverrun", 0, R(T(195), 10u), false, R(T(199), 5u)},
    {"BeginCountFromNewestNonBlank", 3, R(T(9), 1000u), false, R(T(196), 300u)},
    {"BeginCountAllOnes", 0, R(kAllOnes, 5u), false, R(kAllOnes, 5u)},
    {"BeginCountUnknownTime", 0, R(T(10) + 1, 5u), false, R(T(10) + 1, 5u)},
    {"EndCountInside", 0, R(100u, T(150), 0), true, R(100u, T(150), 0)},
    {"EndCountShortAsksOlder", 0, R(100u, T(19), 0), false, R(500u, T(0), 0)},
    {"EndCountUnknownTime", 0, R(100u, T(19) + 1, 0), false, R(100u, T(19) + 1, 0)},
    {"EndCountAllOnes", 0, R(100u, kAllOnes, 0), false, R(100u, kAllOnes, 0)},
    {"BeginEndInside", 0, R(T(10), T(20), 0), true, R(T(10), T(20), 0)},
    {"BeginEndOnlyBegin", 0, R(T(10), T(199) + 5, 0), false, R(T(199), T(199) + 5, 0)},
    {"BeginEndOnlyEnd", 0, R(std::uint64_t{5}, T(20), 0), false, R(std::uint64_t{5}, T(0), 0)},
    {"BeginEndNeither", 0, R(std::uint64_t{5}, std::uint64_t{7}, 0), false, R(std::uint64_t{5}, std::uint64_t{7}, 0)},
    {"BeginEndOpenEnd", 0, R(T(10), kAllOnes, 0), false, R(T(10), kAllOnes, 0)},
    {"UnknownRangeType", 0, R(QV_Quote_KlineReqRangeType(9), T(1), T(2), 0, 0), false,
     R(QV_Quote_KlineReqRangeType(9), T(1), T(2), 0, 0)},
};

INSTANTIATE_TEST_SUITE_P(Cases, KlineHasEnough, testing::ValuesIn(kEnoughCases),
                         [](const testing::TestParamInfo<EnoughCase>& info) { return info.param.name; });

TEST(KlineHasEnough, RefusesTimeShareRequests) {
    auto series = MakeSeries(10);
    Qdt_Quote_TimeShareReqPacket request(series->DataIdentifier(), {T(0), 0, 0, 0}, QV_TS_Normal);
    EXPECT_FALSE(series->HasEnoughForRequest(request));
}

struct PushCase {
    const char* name;
    std::uint64_t time;
    double close;
    double lastClose;
    QV_Quote_KlineDataUpdateResult result;
};

class KlinePush : public testing::TestWithParam<PushCase> {};

// Cache: 50 points, T(0)..T(44) with close 10 + i, T(45)..T(49) blank.
TEST_P(KlinePush, MergesOnlyTheNewestPoint) {
    const PushCase& c = GetParam();
    auto series = MakeSeries(50, 5);
    const auto value = series->GetDataValueSequence();
    std::unique_ptr<Qdt_Quote_KlinePoint> push(NewPoint(c.time, c.close));
    push->fLastClose = c.lastClose;
    Qdt_Quote_KlinePoint out;
    EXPECT_EQ(series->UpdateWithPushItem(*push, out), c.result);
    EXPECT_EQ(series->GetDataValueSequence() != value, c.result == QV_Quote_KlineDataUpdate_Changed);
    if (c.result != QV_Quote_KlineDataUpdate_Changed) return;
    std::size_t index = 0;
    ASSERT_TRUE(FindItemIndexByTime(&series->GetAllKlinePoints(), c.time, &index));
    const Qdt_Quote_KlinePoint& merged = *series->GetAllKlinePoints()[index];
    EXPECT_EQ(out, merged);
    EXPECT_EQ(merged.fClose, c.close);
}

const PushCase kPushCases[] = {
    {"NewestNonBlankChanged", T(44), 99, 0, QV_Quote_KlineDataUpdate_Changed},
    {"FirstBlankFilled", T(45), 77, 0, QV_Quote_KlineDataUpdate_Changed},
    {"OlderThanNewestDiscarded", T(43), 99, 0, QV_Quote_KlineDataUpdate_NoChange},
    {"BlankBeforeRefused", T(48), 99, 0, QV_Quote_KlineDataUpdate_BlankBefore},
    {"UnknownTime", T(44) + 1, 99, 0, QV_Quote_KlineDataUpdate_TimeNotFound},
    {"EqualPointUnchanged", T(44), 10 + 44, 0, QV_Quote_KlineDataUpdate_NoChange},
};

INSTANTIATE_TEST_SUITE_P(Cases, KlinePush, testing::ValuesIn(kPushCases),
                         [](const testing::TestParamInfo<PushCase>& info) { return info.param.name; });

TEST(KlinePush, DiscardedAndUnanchoredPushesAreLogged) {
    auto series = MakeSeries(50, 5);
    Qdt_Quote_KlinePoint out;
    std::unique_ptr<Qdt_Quote_KlinePoint> old(NewPoint(T(43), 99));
    TakeLogLines();
    ASSERT_EQ(series->UpdateWithPushItem(*old, out), QV_Quote_KlineDataUpdate_NoChange);
    auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | K7R | Warning | KlineDMKL | QVData_Quote_Kline::UpdateWithPushItem "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(" | kline discard old pushPointTime:" + std::to_string(T(43)) +
                            " pNextPoint:" + std::to_string(T(44))),
              std::string::npos)
        << lines[0];

    // The first point has no point before it to take a last close from.
    auto blankStart = MakeSeries(3, 3);
    std::unique_ptr<Qdt_Quote_KlinePoint> first(NewPoint(T(0), 5));
    first->fLastClose = 4;
    ASSERT_EQ(blankStart->UpdateWithPushItem(*first, out), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(out.fLastClose, 4);
    lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | 补点超出范围且没有数据 0|:" + std::to_string(T(0))), std::string::npos) << lines[0];
}

TEST(KlinePush, LastCloseComesFromStoredOrPreviousPoint) {
    auto series = MakeSeries(50, 5);
    Qdt_Quote_KlinePoint out;
    // The stored point has no last close: the previous point's close is used.
    std::unique_ptr<Qdt_Quote_KlinePoint> push(NewPoint(T(44), 99));
    push->fLastClose = 1;
    ASSERT_EQ(series->UpdateWithPushItem(*push, out), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(out.fLastClose, 10 + 43);
    // Now it has one: it is kept whatever the push says.
    push->fClose = 98;
    push->fLastClose = 2;
    ASSERT_EQ(series->UpdateWithPushItem(*push, out), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_EQ(out.fLastClose, 10 + 43);
    EXPECT_EQ(out.fClose, 98);
}

struct IncrementalCase {
    const char* name;
    QV_Quote_KlineType type;
    std::int32_t offset;
    Qdt_Quote_KlineReqRange out;
};

class KlineIncremental : public testing::TestWithParam<IncrementalCase> {};

// Cache: 50 points, the newest non-blank at index 40.
TEST_P(KlineIncremental, RefreshesTheNewestTradeDay) {
    const IncrementalCase& c = GetParam();
    auto series = MakeSeries(50, 9, c.type);
    Qdt_Quote_KlineReqPacket request(series->DataIdentifier(), R(100u, T(3), c.offset));
    ASSERT_TRUE(series->GetIncrementalRequestForLatestTradeDay(0, request));
    EXPECT_EQ(request.stReqRange.enRangeType, c.out.enRangeType);
    EXPECT_EQ(request.stReqRange.nBeginTime, c.out.nBeginTime);
    EXPECT_EQ(request.stReqRange.nEndTime, c.out.nEndTime);
    EXPECT_EQ(request.stReqRange.nCount, c.out.nCount);
    EXPECT_EQ(request.stReqRange.nOffset, c.out.nOffset);
}

const IncrementalCase kIncrementalCases[] = {
    {"MinuteSeriesFromPreviousPoint", QV_Quote_KlineType_5Min, 3,
     R(QV_Quote_KlineReqRangeType_BeginEnd, T(39), kAllOnes, 0, 3)},
    {"DaySeriesNewestPointOnly", QV_Quote_KlineType_Day, 3,
     R(QV_Quote_KlineReqRangeType_BeginCount, T(40), 0, 1, 3)},
    {"OffsetCappedAtPage", QV_Quote_KlineType_Day, 5000,
     R(QV_Quote_KlineReqRangeType_BeginCount, T(40), 0, 1, 300)},
};

INSTANTIATE_TEST_SUITE_P(Cases, KlineIncremental, testing::ValuesIn(kIncrementalCases),
                         [](const testing::TestParamInfo<IncrementalCase>& info) { return info.param.name; });

TEST(KlineIncremental, EmptyCacheHasNothingToRefresh) {
    QVData_Quote_Kline series(MakeId(700));
    Qdt_Quote_KlineReqPacket request(series.DataIdentifier(), R(100u, T(3), 0));
    EXPECT_FALSE(series.GetIncrementalRequestForLatestTradeDay(0, request));
    EXPECT_EQ(series.GetLatestNotBlankPointIndex(), -1);
    EXPECT_EQ(series.GetBlankPointCount(), 0);
}

TEST(KlineBlankTail, CountsFromNewestNonBlankPoint) {
    EXPECT_EQ(MakeSeries(10, 0)->GetBlankPointCount(), 1);
    EXPECT_EQ(MakeSeries(10, 3)->GetBlankPointCount(), 4);
    EXPECT_EQ(MakeSeries(10, 3)->GetLatestNotBlankPointIndex(), 6);
    EXPECT_EQ(MakeSeries(10, 10)->GetBlankPointCount(), 10);
    EXPECT_EQ(MakeSeries(10, 10)->GetLatestNotBlankPointIndex(), 0);
}

TEST(KlineCopy, CopyOwnsItsPointsAndStartsUnused) {
    auto series = MakeSeries(10);
    series->IncreaseUsageCount();
    std::unique_ptr<QVData_Quote_KlineBase> copy(series->Clone());
    auto* kline = dynamic_cast<QVData_Quote_Kline*>(copy.get());
    ASSERT_NE(kline, nullptr);
    EXPECT_EQ(kline->GetUsageCount(), 0);
    EXPECT_EQ(kline->GetDataValueSequence(), series->GetDataValueSequence());
    ASSERT_EQ(kline->GetAllKlinePoints().size(), 10u);
    EXPECT_NE(kline->GetAllKlinePoints()[0], series->GetAllKlinePoints()[0]);
    EXPECT_EQ(*kline->GetAllKlinePoints()[0], *series->GetAllKlinePoints()[0]);
}

}  // namespace

namespace {

TEST(KlineFailedChecks, RefusalsAreReportedOnce) {
    auto kline = MakeSeries(10);
    const auto tsId = MakeId(700, QV_Quote_KlineType_TimeShare);
    QVData_Quote_TimeShare timeShare(tsId);
    Qdt_Quote_TimeShareReqPacket tsRequest(tsId, {T(0), -10, 0, 0}, QV_TS_Normal);
    Qdt_Quote_TimeShareReqPacket allOnes(tsId, {}, QV_TS_Normal);
    Qdt_Quote_KlineReqPacket oddRange(kline->DataIdentifier(), R(QV_Quote_KlineReqRangeType(5), 1, 2, 3, 0));
    Qdt_Quote_TimeShareRspPacket tsResponse(tsId, false, QV_Quote_KlineResponseResult_TimeOut, "", tsRequest, nullptr);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::size_t reports;
    };
    const Case cases[] = {
        {"KlineSeriesOfTimeShareId", [&] { QVData_Quote_Kline series(tsId); }, 1},
        {"TimeShareSeriesOfKlineId", [&] { QVData_Quote_TimeShare series(kline->DataIdentifier()); }, 1},
        {"KlineQueryRequest", [&] { EXPECT_EQ(kline->QueryRequest(oddRange), nullptr); }, 1},
        {"TimeShareQueryRequest", [&] { EXPECT_EQ(timeShare.QueryRequest(tsRequest), nullptr); }, 1},
        {"KlineOddRangeType", [&] { EXPECT_FALSE(kline->HasEnoughForRequest(oddRange)); }, 1},
        {"KlineGivenTimeShareResponse",
         [&] { kline->UpdateWithResponsePacket(&tsResponse, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace); }, 1},
        {"TimeShareFailedResponse",
         [&] { timeShare.UpdateWithResponsePacket(&tsResponse, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace); }, 1},
        {"TimeShareTooManyDays", [&] { EXPECT_FALSE(timeShare.HasEnoughForRequest(tsRequest)); }, 1},
        {"TimeShareNoBaseTimeYet", [&] { EXPECT_FALSE(timeShare.HasEnoughForRequest(allOnes)); }, 0},
        {"TimeShareKlineRequest", [&] { EXPECT_FALSE(timeShare.HasEnoughForRequest(oddRange)); }, 1},
        {"SectionTypesOfDayZero", [&] { EXPECT_EQ(timeShare.GetSectionTypesInDay(0), nullptr); }, 1},
        {"SectionTypesOfUnknownDay", [&] { EXPECT_EQ(timeShare.GetSectionTypesInDay(T(3)), nullptr); }, 1},
        {"NextDayOfUnknownDay", [&] { EXPECT_EQ(timeShare.GetNextTradeDayTime(T(3)), 0u); }, 0},
    };
    for (const Case& c : cases) {
        TakeFailedChecks();
        c.call();
        EXPECT_EQ(TakeFailedChecks().size(), c.reports) << c.name;
    }
}

}  // namespace
