#include "KlineDiagnostics.h"
#include "KlineTestSupport.h"

#include <gtest/gtest.h>

using namespace klinetest;

namespace {

struct MergeCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, double>> source;  // (time, close)
    bool ok;
    std::vector<std::pair<std::uint64_t, double>> expected;  // target afterwards
    Qdt_Quote_KlineTimeRange range;
};

// Target: times 10..50 step 10, close = time.
const std::vector<std::pair<std::uint64_t, double>> kTarget = {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}};

std::vector<std::pair<std::uint64_t, double>> With(std::vector<std::pair<std::uint64_t, double>> before,
                                                   const std::vector<std::pair<std::uint64_t, double>>& base,
                                                   std::vector<std::pair<std::uint64_t, double>> after = {}) {
    before.insert(before.end(), base.begin(), base.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

class MergeSteadily : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeSteadily, MergesInOrderOrRefusesWithoutWriting) {
    const MergeCase& c = GetParam();
    auto target = Points::Of(kTarget);
    auto source = Points::Of(c.source);
    Qdt_Quote_KlineTimeRange range{1, 1};
    TakeFailedChecks();
    EXPECT_EQ(MergeItemVectorSteadily(&target->v, &source->v, &range), c.ok);
    // A refusal is reported as a failed check; a merge is not.
    EXPECT_EQ(TakeFailedChecks().size(), c.ok ? 0u : 1u);
    std::vector<std::pair<std::uint64_t, double>> got;
    for (const auto* p : target->v) got.emplace_back(p->GetTime(), p->fClose);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(range, c.range) << range.nBeginTime << ".." << range.nEndTime;
    EXPECT_TRUE(IsItemVectorInOrder(&target->v));
    // The source keeps its own items.
    EXPECT_EQ(source->v.size(), c.source.size());
}

const MergeCase kMergeCases[] = {
    {"AppendAfterEnd", {{60, 60}, {70, 70}}, true, With({}, kTarget, {{60, 60}, {70, 70}}), {60, 70}},
    {"InsertBeforeFront", {{1, 1}, {2, 2}}, true, With({{1, 1}, {2, 2}}, kTarget), {1, 2}},
    {"DuplicateTailChangesNothing", {{30, 30}, {40, 40}, {50, 50}}, true, kTarget, {0, 0}},
    {"ChangedLastClose", {{30, 30}, {40, 40}, {50, 55}}, true,
     {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 55}}, {50, 50}},
    {"StartsAtLastAndRunsOn", {{50, 51}, {60, 60}, {70, 70}}, true,
     {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 51}, {60, 60}, {70, 70}}, {50, 70}},
    {"StartsAtLastUnchanged", {{50, 50}, {60, 60}}, true, With({}, kTarget, {{60, 60}}), {60, 60}},
    {"EndsAtFirstStartsEarlier", {{1, 1}, {2, 2}, {10, 10}}, true, With({{1, 1}, {2, 2}}, kTarget), {1, 2}},
    {"EndsAtFirstChanged", {{1, 1}, {10, 11}}, true,
     {{1, 1}, {10, 11}, {20, 20}, {30, 30}, {40, 40}, {50, 50}}, {1, 10}},
    {"SpansAndSharesBothEnds", {{5, 5}, {10, 10}, {30, 30}, {50, 50}, {60, 60}}, true,
     {{5, 5}, {10, 10}, {30, 30}, {50, 50}, {60, 60}}, {5, 60}},
    // The cached items are reused for the source's: the two the source
    // lacks must go, not linger after it.
    {"SpansWithFewerPointsThanTarget", {{5, 5}, {10, 11}, {50, 52}, {60, 60}}, true,
     {{5, 5}, {10, 11}, {50, 52}, {60, 60}}, {5, 60}},
    {"SpansWithoutFirstTimeRefused", {{5, 5}, {20, 20}, {50, 50}, {60, 60}}, false, kTarget, {0, 0}},
    {"PartialOverlapInsideRefused", {{15, 15}, {25, 25}}, false, kTarget, {0, 0}},
    {"PartialOverlapAtEndRefused", {{45, 45}, {55, 55}}, false, kTarget, {0, 0}},
    {"PartialOverlapAtFrontRefused", {{5, 5}, {15, 15}}, false, kTarget, {0, 0}},
    // 40 would be overwritten before the misaligned 45 is met: nothing may be.
    {"MisalignedTimeRefusedBeforeWriting", {{40, 41}, {45, 45}, {50, 50}}, false, kTarget, {0, 0}},
    {"MisalignedBeforeFrontRefused", {{1, 1}, {10, 12}, {15, 15}, {20, 20}}, false, kTarget, {0, 0}},
    {"DisorderedSourceRefused", {{70, 70}, {60, 60}}, false, kTarget, {0, 0}},
    {"EmptySource", {}, true, kTarget, {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MergeSteadily, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST(MergeSteadilyEmptyTarget, CopiesWholeSource) {
    Points target;
    auto source = Points::Series(100, 10, 3);
    Qdt_Quote_KlineTimeRange range;
    ASSERT_TRUE(MergeItemVectorSteadily(&target.v, &source->v, &range));
    EXPECT_EQ(TimesOf(target.v), (std::vector<std::uint64_t>{100, 110, 120}));
    EXPECT_EQ(range, Qdt_Quote_KlineTimeRange(100, 120));
    EXPECT_NE(target.v[0], source->v[0]);  // copies, not shared items
}

TEST(ItemVectorSearch, FindsExactTimesOnlyAndNeverZero) {
    auto points = Points::Series(10, 10, 7);
    for (std::size_t i = 0; i < 7; ++i) {
        std::size_t index = 99;
        EXPECT_TRUE(FindItemIndexByTime(&points->v, 10 + 10 * i, &index));
        EXPECT_EQ(index, i);
    }
    std::size_t index = 0;
    EXPECT_FALSE(FindItemIndexByTime(&points->v, 5, &index));
    EXPECT_FALSE(FindItemIndexByTime(&points->v, 15, &index));
    EXPECT_FALSE(FindItemIndexByTime(&points->v, 75, &index));
    EXPECT_FALSE(FindItemIndexByTime(&points->v, 0, &index));
    EXPECT_FALSE(FindItemIndexByTime<Qdt_Quote_KlinePoint>(nullptr, 10, &index));

    // A first time of 0 is out of order, and 0 is still not found.
    auto zero = Points::Of({{0, 1}, {10, 1}});
    EXPECT_FALSE(IsItemVectorInOrder(&zero->v));
    EXPECT_FALSE(FindItemIndexByTime(&zero->v, 0, &index));
}

TEST(ItemVectorOrder, RefusesRepeatsNullsAndDescents) {
    auto repeat = Points::Of({{10, 1}, {10, 2}});
    EXPECT_FALSE(IsItemVectorInOrder(&repeat->v));
    Points withNull;
    withNull.v.push_back(NewPoint(10, 1));
    withNull.v.push_back(nullptr);
    EXPECT_FALSE(IsItemVectorInOrder(&withNull.v));
    EXPECT_TRUE(IsItemVectorInOrder<Qdt_Quote_KlinePoint>(nullptr));
    Qdt_Quote_KlinePointVector target;
    EXPECT_FALSE(CopyItemVector(&withNull.v, &target));
    EXPECT_TRUE(target.empty());
}

TEST(TimeSharePointEquality, AverageCountsUnlessIgnored) {
    Qdt_Quote_TimeSharePoint a(600, 8);
    a.bBlank = false;
    a.fPrice = 10;
    Qdt_Quote_TimeSharePoint b = a;
    b.fAverage = 9.5;
    EXPECT_TRUE(a.IsEqual(b, true));
    EXPECT_FALSE(a.IsEqual(b, false));
    EXPECT_NE(a, b);
    b.fAverage = a.fAverage;
    b.fIV = 1;
    EXPECT_FALSE(a.IsEqual(b, true));
}

TEST(KlinePointEquality, EveryFieldCounts) {
    Qdt_Quote_KlinePoint base(600, 8);
    double Qdt_Quote_KlinePoint::*fields[] = {
        &Qdt_Quote_KlinePoint::fOpen,   &Qdt_Quote_KlinePoint::fHigh,      &Qdt_Quote_KlinePoint::fLow,
        &Qdt_Quote_KlinePoint::fClose,  &Qdt_Quote_KlinePoint::fLastClose, &Qdt_Quote_KlinePoint::fVolume,
        &Qdt_Quote_KlinePoint::fTurnover, &Qdt_Quote_KlinePoint::fTurnoverRate, &Qdt_Quote_KlinePoint::fPE,
        &Qdt_Quote_KlinePoint::fSV,     &Qdt_Quote_KlinePoint::fSTR,       &Qdt_Quote_KlinePoint::fIV};
    for (auto field : fields) {
        Qdt_Quote_KlinePoint other = base;
        EXPECT_EQ(other, base);
        other.*field = 1;
        EXPECT_NE(other, base);
    }
    Qdt_Quote_KlinePoint zone = base;
    zone.SetTimeZone(9);
    EXPECT_NE(zone, base);
}

}  // namespace
