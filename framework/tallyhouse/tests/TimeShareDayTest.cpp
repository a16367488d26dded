#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <Bedrock/OMTime.h>

#include <gtest/gtest.h>

#include <memory>

using namespace klinetest;

namespace {

constexpr std::uint64_t kDay = 1'700'000'000;
constexpr std::uint64_t kOpen = kDay + 3600;  // first regular minute
std::uint64_t Minute(std::size_t i) { return kOpen + 60 * i; }

std::unique_ptr<Qdt_Quote_TimeShareDay> RegularDay(std::size_t count, std::size_t filled) {
    return std::unique_ptr<Qdt_Quote_TimeShareDay>(NewDay(kDay, {{QV_TSSection_Morning, kOpen, count, filled}}));
}

struct AverageCase {
    const char* name;
    bool useClosePrice;
    std::vector<double> prices, volumes, turnovers;
    std::vector<bool> blanks;
    std::vector<double> averages;
};

class TimeShareAverage : public testing::TestWithParam<AverageCase> {};

TEST_P(TimeShareAverage, FollowsPricesOrVolumeWeightedTurnover) {
    const AverageCase& c = GetParam();
    Qdt_Quote_TimeSharePointVector points;
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
        points.push_back(NewMinute(Minute(i), c.prices[i], c.volumes[i], c.turnovers[i], c.blanks[i]));
    }
    Qdt_Quote_TimeShareDay day;
    day.SetTime(kDay, 8);
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_Morning, 9, 8, &points, c.useClosePrice));
    std::vector<double> averages;
    for (const auto* p : day.GetNormalPoints()) averages.push_back(p->fAverage);
    EXPECT_EQ(averages, c.averages);
}

const AverageCase kAverageCases[] = {
    {"VolumeWeighted", false, {9.9, 10, 10, 20}, {0, 0, 100, 100}, {0, 0, 1000, 3000}, {0, 0, 0, 0},
     {9.9, 9.9, 10, 20}},
    {"ClosePriceMean", true, {10, 20, 30}, {5, 5, 5}, {50, 100, 150}, {0, 0, 0}, {10, 15, 20}},
    {"LeadingBlanksSkippedTrailingUntouched", true, {0, 10, 20, 0, 40}, {0, 1, 1, 0, 1}, {0, 1, 1, 0, 1},
     {1, 0, 0, 1, 0}, {0, 10, 15, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimeShareAverage, testing::ValuesIn(kAverageCases),
                         [](const testing::TestParamInfo<AverageCase>& info) { return info.param.name; });

TEST(TimeShareAverage, PreMarketIgnoresClosePriceFlag) {
    Qdt_Quote_TimeSharePointVector points = {NewMinute(kDay, 10, 0, 0), NewMinute(kDay + 60, 20, 100, 1500)};
    Qdt_Quote_TimeShareDay day;
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_PreMarket, 9, 8, &points, true));
    EXPECT_EQ(day.GetPreMarketPoints()[1]->fAverage, 15);
}

TEST(TimeShareDayAppend, RefusesEmptyZeroTypeAndDisorderedPoints) {
    Qdt_Quote_TimeShareDay day;
    Qdt_Quote_TimeSharePointVector empty;
    EXPECT_FALSE(day.AppendSectionWithPoints(QV_TSSection_Morning, 9, 8, &empty, false));
    EXPECT_FALSE(day.AppendSectionWithPoints(QV_TSSection_Morning, 9, 8, nullptr, false));
    Qdt_Quote_TimeSharePointVector points = MinuteGrid(kOpen, 3, 3);
    EXPECT_FALSE(day.AppendSectionWithPoints(0, 9, 8, &points, false));
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_Morning, 9, 8, &points, false));
    // Minutes that overlap the stored ones stay with the caller.
    Qdt_Quote_TimeSharePointVector again = MinuteGrid(kOpen + 120, 3, 3);
    EXPECT_FALSE(day.AppendSectionWithPoints(QV_TSSection_Afternoon, 9, 8, &again, false));
    EXPECT_EQ(day.GetNormalPoints().size(), 3u);
    FreeItemVector(&again);
    EXPECT_EQ(day.GetSectionTypeVector(), std::vector<std::int32_t>{QV_TSSection_Morning});
    EXPECT_EQ(day.GetSectionMap().at(QV_TSSection_Morning).nPointCount, 3);
}

TEST(TimeShareDayAppend, PeriodsJoinTheRegularMinutesInTimeOrder) {
    // A night session sent after the day sessions it precedes.
    Qdt_Quote_TimeShareDay day;
    Qdt_Quote_TimeSharePointVector morning = MinuteGrid(kOpen, 2, 2, 10);
    Qdt_Quote_TimeSharePointVector afternoon = MinuteGrid(kOpen + 600, 2, 2, 30);
    Qdt_Quote_TimeSharePointVector night = MinuteGrid(kOpen - 600, 2, 2, 20);
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_Morning, 9, 8, &morning, true));
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_Afternoon, 9, 8, &afternoon, true));
    ASSERT_TRUE(day.AppendSectionWithPoints(QV_TSSection_Night, 9, 8, &night, true));
    EXPECT_EQ(TimesOf(day.GetNormalPoints()), (std::vector<std::uint64_t>{kOpen - 600, kOpen - 540, kOpen, kOpen + 60,
                                                                          kOpen + 600, kOpen + 660}));
    // The average runs over the whole vector in time order.
    std::vector<double> averages;
    for (const auto* p : day.GetNormalPoints()) averages.push_back(p->fAverage);
    EXPECT_EQ(averages, (std::vector<double>{20, 20, 50.0 / 3, 15, 18, 20}));
}

TEST(TimeShareDayLatest, IndexOfNewestMinuteWithData) {
    auto day = RegularDay(331, 120);
    EXPECT_EQ(Qdt_Quote_TimeShareDay::GetLatestNotBlankPointIndex(day->GetNormalPoints()), 119u);
    EXPECT_EQ(Qdt_Quote_TimeShareDay::GetLatestNotBlankPointIndex({}), ~std::size_t{0});
}

struct PushCase {
    const char* name;
    std::uint64_t time;
    bool blank;
    double price;
    QV_Quote_KlineDataUpdateResult result;
};

class TimeShareDayPush : public testing::TestWithParam<PushCase> {};

// A regular day of 331 minutes, the first 120 with data at price 10.
TEST_P(TimeShareDayPush, MergesOnlyAtTheLiveEdge) {
    const PushCase& c = GetParam();
    auto day = RegularDay(331, 120);
    std::unique_ptr<Qdt_Quote_TimeSharePoint> push(NewMinute(c.time, c.price, 100, 100 * c.price, c.blank));
    Qdt_Quote_TimeSharePoint out;
    EXPECT_EQ(day->UpdateWithPushPoint(push.get(), out, false), c.result);
    if (c.result != QV_Quote_KlineDataUpdate_Changed) return;
    const auto& points = day->GetNormalPoints();
    const std::size_t i = (c.time - kOpen) / 60;
    EXPECT_EQ(points[i]->fPrice, c.price);
    EXPECT_EQ(out, *points[i]);
    // Volume-weighted: 119 minutes at 10 and one at the new price.
    EXPECT_DOUBLE_EQ(points[i]->fAverage, (119 * 1000 + 100 * c.price) / 12000);
    EXPECT_EQ(points[i - 1]->fAverage, 10);
    EXPECT_EQ(points[i + 1]->fAverage, 0);
}

const PushCase kPushCases[] = {
    {"NewestMinuteNewPrice", Minute(119), false, 12, QV_Quote_KlineDataUpdate_Changed},
    {"OlderMinuteDiscarded", Minute(100), false, 12, QV_Quote_KlineDataUpdate_NoChange},
    {"BlankInMiddle", Minute(125), false, 12, QV_Quote_KlineDataUpdate_BlankBefore},
    {"BetweenMinutes", Minute(119) + 30, false, 12, QV_Quote_KlineDataUpdate_TimeNotFound},
    {"OutsideEveryPeriod", Minute(400), false, 12, QV_Quote_KlineDataUpdate_TimeNotFound},
    {"SameValues", Minute(119), false, 10, QV_Quote_KlineDataUpdate_NoChange},
    {"BlankPush", Minute(119), true, 0, QV_Quote_KlineDataUpdate_InvalidInput},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimeShareDayPush, testing::ValuesIn(kPushCases),
                         [](const testing::TestParamInfo<PushCase>& info) { return info.param.name; });

TEST(TimeShareDayPush, EveryOutcomeIsLogged) {
    auto day = RegularDay(331, 120);
    Qdt_Quote_TimeSharePoint out;
    const std::string place = " | KlineDMTD | Qdt_Quote_TimeShareDay::UpdateWithPushPoint ";
    struct Case {
        std::uint64_t time;
        bool blank;
        QV_Quote_KlineDataUpdateResult result;
        std::size_t lines;  // results 2 and 3 add the push's and the day's descriptions
    };
    const Case cases[] = {
        {Minute(119), false, QV_Quote_KlineDataUpdate_NoChange, 1},
        {Minute(119), true, QV_Quote_KlineDataUpdate_InvalidInput, 1},
        {Minute(125), false, QV_Quote_KlineDataUpdate_BlankBefore, 3},
        {Minute(400), false, QV_Quote_KlineDataUpdate_TimeNotFound, 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Qdt_Quote_TimeSharePoint> push(NewMinute(c.time, 10, 100, 1000, c.blank));
        TakeLogLines();
        EXPECT_EQ(day->UpdateWithPushPoint(push.get(), out, false), c.result);
        const auto lines = TakeLogLines();
        ASSERT_EQ(lines.size(), c.lines) << c.result;
        const std::string& last = c.lines == 1 ? lines.back() : lines[c.lines - 2];
        EXPECT_NE(last.find(" | updateResult: " + std::to_string(c.result) + ", "), std::string::npos) << last;
        EXPECT_NE(last.find(place), std::string::npos) << last;
    }
    TakeLogLines();
    EXPECT_EQ(day->UpdateWithPushPoint(nullptr, out, false), QV_Quote_KlineDataUpdate_InvalidInput);
    const auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | updateResult: 5, "), std::string::npos) << lines[0];
}

TEST(TimeShareDayMerge, RefusesMismatchedDayWithoutTouchingPoints) {
    auto mine = RegularDay(331, 120);
    // Another pre-market period lines up; the regular one is a minute short.
    std::unique_ptr<Qdt_Quote_TimeShareDay> other(
        NewDay(kDay, {{QV_TSSection_PreMarket, kDay, 3, 3}, {QV_TSSection_Morning, kOpen, 330, 200}}));
    Qdt_Quote_TimeSharePointVector pre = MinuteGrid(kDay, 3, 3, 7);
    ASSERT_TRUE(mine->AppendSectionWithPoints(QV_TSSection_PreMarket, 9, 8, &pre, false));
    Qdt_Quote_KlineTimeRange range;
    TakeLogLines();
    EXPECT_EQ(mine->UpdateWithDay(*other, range), QV_Quote_KlineDataUpdate_NotFit);
    EXPECT_FALSE(range.IsValid());
    const auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 2u);  // the outcome, then the refused day
    EXPECT_NE(lines[0].find(" | KlineDMTD | Qdt_Quote_TimeShareDay::UpdateWithDay "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" | updateResult: 4, failed on vector size not equal, 331 != 330."), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(other->Description()), std::string::npos);
    EXPECT_EQ(mine->GetPreMarketPoints()[0]->fPrice, 7);
    EXPECT_TRUE(mine->GetNormalPoints()[120]->bBlank);

    std::unique_ptr<Qdt_Quote_TimeShareDay> otherDay(NewDay(kDay + 86400, {{QV_TSSection_Morning, kOpen, 331, 120}}));
    EXPECT_EQ(mine->UpdateWithDay(*otherDay, range), QV_Quote_KlineDataUpdate_InvalidInput);
}

TEST(TimeShareDayMerge, FillsNewMinutesAndAddsMissingPeriods) {
    auto mine = RegularDay(331, 120);
    std::unique_ptr<Qdt_Quote_TimeShareDay> other(NewDay(
        kDay, {{QV_TSSection_Morning, kOpen, 331, 125}, {QV_TSSection_AfterHours, kOpen + 331 * 60, 4, 4}}));
    other->MarkFinishReqStatusForSectionTypes(0x22);
    Qdt_Quote_KlineTimeRange range;
    ASSERT_EQ(mine->UpdateWithDay(*other, range), QV_Quote_KlineDataUpdate_Changed);
    EXPECT_FALSE(mine->GetNormalPoints()[124]->bBlank);
    EXPECT_TRUE(mine->GetNormalPoints()[125]->bBlank);
    EXPECT_EQ(mine->GetAfterHoursPoints().size(), 4u);
    EXPECT_EQ(range.nBeginTime, Minute(120));  // averages of 0..119 were already equal
    EXPECT_EQ(range.nEndTime, kOpen + 334 * 60);
    EXPECT_EQ(mine->GetFinishedSectionTypes(), 0x22);
    EXPECT_TRUE(mine->ContainsSection(QV_TS_AfterHours));

    // The same day again changes nothing.
    EXPECT_EQ(mine->UpdateWithDay(*other, range), QV_Quote_KlineDataUpdate_NoChange);
    EXPECT_FALSE(range.IsValid());
}

TEST(TimeShareDaySections, ContainsSectionByStoredOrFinishedPeriods) {
    auto day = RegularDay(10, 10);
    EXPECT_TRUE(day->ContainsSection(QV_TS_Normal));
    EXPECT_FALSE(day->ContainsSection(QV_TS_Full));
    EXPECT_FALSE(day->ContainsSection(QV_TS_PerMarket));
    day->MarkFinishReqStatusForSectionTypes(0x30);
    EXPECT_TRUE(day->ContainsSection(QV_TS_Full));
    EXPECT_TRUE(day->ContainsSection(QV_TS_PerMarket));
    EXPECT_TRUE(day->ContainsSection(QV_TS_AfterHours));
    EXPECT_FALSE(day->ContainsSection(QV_Quote_TimeShareReqTradeSection(4)));
    Qdt_Quote_TimeShareDay empty;
    EXPECT_FALSE(empty.ContainsSection(QV_TS_Normal));
}

TEST(TimeShareDayFind, FindsTheDayHoldingAMinute) {
    std::unique_ptr<Qdt_Quote_TimeShareDay> first(NewDay(kDay, {{QV_TSSection_Morning, kOpen, 10, 10}}));
    std::unique_ptr<Qdt_Quote_TimeShareDay> second(
        NewDay(kDay + 86400, {{QV_TSSection_PreMarket, kDay + 86400, 5, 5}, {QV_TSSection_Morning, kOpen + 86400, 10, 2}}));
    const std::vector<Qdt_Quote_TimeShareDay*> days = {first.get(), second.get()};
    EXPECT_EQ(Qdt_Quote_TimeShareDay::FindTimeShareDayByPointTime(kOpen + 540, days), first.get());
    EXPECT_EQ(Qdt_Quote_TimeShareDay::FindTimeShareDayByPointTime(kDay + 86400 + 240, days), second.get());
    EXPECT_EQ(Qdt_Quote_TimeShareDay::FindTimeShareDayByPointTime(kOpen + 600, days), nullptr);
    EXPECT_EQ(second->FrontPoint()->GetTime(), kDay + 86400);
    EXPECT_EQ(second->BackPoint()->GetTime(), kOpen + 86400 + 540);
}

TEST(TimeShareDayRefresh, IncrementalOnlyWhileThePeriodMayRun) {
    const std::int64_t stored = 1'800'000'000;
    OM::SetSvrTimeStamp(stored);
    // Newest minute 10 minutes before the period was stored.
    std::unique_ptr<Qdt_Quote_TimeShareDay> late(
        NewDay(kDay, {{QV_TSSection_Morning, static_cast<std::uint64_t>(stored) - 600 - 60 * 9, 12, 10}}));
    // Newest minute 2 minutes before.
    std::unique_ptr<Qdt_Quote_TimeShareDay> live(
        NewDay(kDay, {{QV_TSSection_Morning, static_cast<std::uint64_t>(stored) - 120 - 60 * 9, 12, 10}}));
    const std::int32_t regular = QV_Quote_TimeShareSectionTypeFromReqSection(QV_TS_Normal);
    OM::SetSvrTimeStamp(stored + 30);
    TakeLogLines();
    EXPECT_FALSE(late->ShouldUpdateIncrementally(regular));
    const auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | KlineDMTD | Qdt_Quote_TimeShareDay::ShouldUpdateIncrementally "), std::string::npos)
        << lines[0];
    char updated[OM::OM_TIME_STR_CAPACITY] = {};
    char newest[OM::OM_TIME_STR_CAPACITY] = {};
    ASSERT_TRUE(OM::TimeStampToTimeStr(stored, updated, OM::OMTimeFmt_YMD_HMS, "-", 8));
    ASSERT_TRUE(OM::TimeStampToTimeStr(stored - 600, newest, OM::OMTimeFmt_YMD_HMS, "-", 8));
    EXPECT_NE(lines[0].find(std::string(" | Should not update incremental(normal section): lastUpdateTime:") + updated +
                            " nonBlankPointTime:" + newest),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(live->ShouldUpdateIncrementally(regular));
    EXPECT_FALSE(late->ShouldUpdateIncrementally(QV_TSSection_PreMarket));
    OM::SetSvrTimeStamp(stored + 61);
    EXPECT_TRUE(late->ShouldUpdateIncrementally(regular));
}

}  // namespace
