#include <Conductor/QotSubPull.h>

#include <Common/IMessageDispatch.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using QotSub::CQotSubReportCenter;
using QotSub::IQotSubPullHelper;

struct Pull {
    char kind;  // 'M' most, 'P' primary
    std::vector<std::uint64_t> ids;
};

class QotSubPullTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IQotSubPullHelper::SetPullsForTesting(Recorder('M'), Recorder('P'));
    }
    void TearDown() override {
        // Drain what is pending so the next case starts empty.
        for (int i = 0; i < 20; ++i) Step(512);
        IQotSubPullHelper::SetPullsForTesting({}, {});
        qv_common::IMessageDispatch::UnInit();
    }
    IQotSubPullHelper::PullFn Recorder(char kind) {
        return [this, kind](const std::uint64_t* ids, int n, unsigned param) {
            EXPECT_EQ(param, 0u);
            pulls.push_back({kind, std::vector<std::uint64_t>(ids, ids + n)});
            return true;
        };
    }
    // Moves the clock and runs whatever became due.
    void Step(std::uint64_t ms) {
        clock.Advance(ms);
        MSG m;
        for (int round = 0; round < 3; ++round)
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }

    vltest::FakeClock clock;
    std::vector<Pull> pulls;
};

TEST_F(QotSubPullTest, ABacklogLeavesTwentyStocksPerPassEvery512Ms) {
    std::vector<std::uint64_t> ids(45);
    std::iota(ids.begin(), ids.end(), 1000);
    ASSERT_TRUE(IQotSubPullHelper::PullStockListOnce(ids.data(), 45, CEnumSet{2, 3}));
    ASSERT_TRUE(IQotSubPullHelper::PullStockOnce(1000, CEnumSet{4}));  // already queued: once
    const std::size_t sizes[] = {20, 20, 5};
    std::vector<std::uint64_t> all;
    for (std::size_t pass = 0; pass < 3; ++pass) {
        Step(511);
        EXPECT_EQ(pulls.size(), pass) << pass;
        Step(1);
        ASSERT_EQ(pulls.size(), pass + 1) << pass;
        EXPECT_EQ(pulls[pass].kind, 'M');
        EXPECT_EQ(pulls[pass].ids.size(), sizes[pass]);
        all.insert(all.end(), pulls[pass].ids.begin(), pulls[pass].ids.end());
    }
    EXPECT_EQ(all, ids);  // ascending, each once
    Step(2000);
    EXPECT_EQ(pulls.size(), 3u);
}

TEST_F(QotSubPullTest, FieldSetsPickTheirGroup) {
    // Types 0 and 1 share type 1 with the most field set.
    EXPECT_TRUE(IQotSubPullHelper::PullStockOnce(7, CEnumSet{0, 1}));
    EXPECT_TRUE(IQotSubPullHelper::PullStockOnce(8, CEnumSet{0}));
    // Type 3 alone matches neither, yet a pass is scheduled.
    EXPECT_FALSE(IQotSubPullHelper::PullStockOnce(9, CEnumSet{3}));
    EXPECT_FALSE(IQotSubPullHelper::PullStockOnce(9, CEnumSet{}));
    EXPECT_FALSE(IQotSubPullHelper::PullStockListOnce(nullptr, 1, CEnumSet{1}));
    Step(512);
    ASSERT_EQ(pulls.size(), 2u);
    std::map<char, std::vector<std::uint64_t>> byKind;
    for (const auto& p : pulls) byKind[p.kind] = p.ids;
    EXPECT_EQ(byKind['M'], std::vector<std::uint64_t>{7});
    EXPECT_EQ(byKind['P'], std::vector<std::uint64_t>{8});

    // A refused set alone still schedules a pass, which then sends nothing.
    pulls.clear();
    EXPECT_FALSE(IQotSubPullHelper::PullStockOnce(9, CEnumSet{3}));
    EXPECT_TRUE(IQotSubPullHelper::PullStockOnce(10, CEnumSet{16}));
    Step(512);
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0].ids, std::vector<std::uint64_t>{10});
}

TEST(QotSubReport, RecordsUpToTheFirstWithNegativeDelaysOrNoTicks) {
    Qdt_QotPushMonitorInfo infos[3] = {};
    for (auto& info : infos) {
        info.nSubType = 0xFFFFFFFEu;
        for (std::uint32_t k = 0; k < 7; ++k) info.arrDelayCount[k] = 10 + k;
    }
    infos[0].nTotalCount = 5;
    infos[1].nTotalCount = 0;
    infos[2].nTotalCount = 7;
    auto reports = CQotSubReportCenter::BuildReports(infos, 3, -12);
    ASSERT_EQ(reports.size(), 1u);
    const auto& r = reports[0];
    EXPECT_EQ(r.size(), 24u);
    const std::pair<const char*, const char*> expected[] = {
        {"cost_20ms", "10"},           {"ui_cost_20ms", "10"},       {"cost_20_50ms", "11"},
        {"ui_cost_50_100ms", "12"},    {"cost_100_500ms", "13"},     {"ui_cost_500_1000ms", "14"},
        {"server_cost_1000_2000ms", "15"}, {"ui_cost_1000_2000ms", "15"}, {"cost_1000_2000ms", "0"},
        {"cost_2000ms", "16"},         {"ui_cost_2000ms", "16"},     {"server_cost_20ms", "0"},
        {"server_cost_2000ms", "0"},   {"all_tick_count", "5"},      {"net_alive_cost", "-12"},
        {"subscribe_type", "-2"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(r.at(key), value) << key;

    infos[1].nTotalCount = 3;
    EXPECT_EQ(CQotSubReportCenter::BuildReports(infos, 3, 0).size(), 3u);
    infos[0].nNegativeDelayCount = 1;
    EXPECT_TRUE(CQotSubReportCenter::BuildReports(infos, 3, 0).empty());
    EXPECT_TRUE(CQotSubReportCenter().ReportQotPushMonitorInfo(QV_MonitorMktType_None, infos, 3));
}

}  // namespace
