#include <Bedrock/OMLog.h>
#include <Bedrock/OMWarn.h>

#include <Bedrock/OMHash.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Reads and empties the statistics table, as place text -> count.
std::map<std::string, int> TakeStatistics() {
    OMWarnStatsItem* items = nullptr;
    const int n = OMWarn_GetStatistics_C(&items);
    std::map<std::string, int> out;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(items[i].nReserved, 0);
        out[items[i].szPlace] = items[i].nCount;
    }
    OMWarn_GetStatistics_C_Delete(items);
    return out;
}

struct Report {
    const char* file;
    std::string fileText;  // a copy: the pointer itself is compared too
    int line;
};
std::vector<Report> g_reports;
void RecordReport(const char* file, int line) {
    g_reports.push_back({file, file ? file : "", line});
}

struct Record {
    unsigned int channel;
    int level;
    std::string text;
};
std::vector<Record> g_records;
void RecordLine(unsigned int channel, int level, const char* text) {
    g_records.push_back({channel, level, text});
}

class OMWarnTest : public ::testing::Test {
protected:
    void SetUp() override {
        TakeStatistics();
        g_reports.clear();
        g_records.clear();
    }
    void TearDown() override {
        OMWarn_SetLogCallBack(nullptr, false);
        OMWarn_SetLogIndex(-1);
        OMLog_UnInit();
    }
    // One channel whose lines land in g_records and nowhere else.
    static void RouteChannelZero() {
        OMLog_Init(1);
        OMLog_SetCallBack(0, RecordLine, true);
    }
};

TEST_F(OMWarnTest, CountsEachPlaceAndEmptiesTheTableOnRead) {
    for (int i = 0; i < 3; ++i) OMWarn_WriteLog("A.cpp", 7);
    OMWarn_WriteLog("A.cpp", 8);
    EXPECT_EQ(OMWarn_Win32("A.cpp", -1), 0);

    OMWarnStatsItem* items = nullptr;
    ASSERT_EQ(OMWarn_GetStatistics_C(&items), 3);
    std::map<std::string, int> counts;
    for (int i = 0; i < 3; ++i) {
        counts[items[i].szPlace] = items[i].nCount;
        if (i > 0) {
            EXPECT_LT(OM::HashStrToUInt64(items[i - 1].szPlace), OM::HashStrToUInt64(items[i].szPlace))
                << "items come in ascending key order";
        }
    }
    OMWarn_GetStatistics_C_Delete(items);
    EXPECT_EQ(counts, (std::map<std::string, int>{{"A.cpp 7", 3}, {"A.cpp 8", 1}, {"A.cpp -1", 1}}));

    OMWarnStatsItem* untouched = reinterpret_cast<OMWarnStatsItem*>(&counts);
    OMWarnStatsItem* second = untouched;
    EXPECT_EQ(OMWarn_GetStatistics_C(&second), 0);
    EXPECT_EQ(second, untouched);
    OMWarn_GetStatistics_C_Delete(nullptr);
}

TEST_F(OMWarnTest, NullOrEmptyFileIsNotCountedButStillReported) {
    RouteChannelZero();
    OMWarn_SetLogIndex(0);
    OMWarn_SetLogCallBack(RecordReport, false);
    const char* empty = "";
    OMWarn_WriteLog(nullptr, 5);
    OMWarn_WriteLog(empty, 6);

    EXPECT_TRUE(TakeStatistics().empty());
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].file, nullptr);
    EXPECT_EQ(g_reports[0].line, 5);
    EXPECT_EQ(g_reports[1].file, empty);
    EXPECT_EQ(g_reports[1].line, 6);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].text, " 5");
    EXPECT_EQ(g_records[1].text, " 6");
}

TEST_F(OMWarnTest, LogIndexAndCallbackOnlyDecideWhereReportsGo) {
    struct Case {
        const char* name;
        int index;
        bool withCallback;
        bool callbackOnly;
        bool expectRecord;
        bool expectCallback;
    } cases[] = {
        {"initial settings", -1, false, false, false, false},
        {"callback only, index 0", 0, true, true, false, true},
        {"callback only, index -1", -1, true, true, false, false},
        {"callback and record", 0, true, false, true, true},
        {"null callback clears callback-only", 0, false, true, true, false},
    };
    RouteChannelZero();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_reports.clear();
        g_records.clear();
        OMWarn_SetLogIndex(c.index);
        OMWarn_SetLogCallBack(c.withCallback ? RecordReport : nullptr, c.callbackOnly);
        OMWarn_WriteLog("B.cpp", 12);
        EXPECT_EQ(TakeStatistics(), (std::map<std::string, int>{{"B.cpp 12", 1}}));
        EXPECT_EQ(g_reports.size(), c.expectCallback ? 1u : 0u);
        ASSERT_EQ(g_records.size(), c.expectRecord ? 1u : 0u);
        if (c.expectRecord) {
            EXPECT_EQ(g_records[0].channel, 0u);
            EXPECT_EQ(g_records[0].level, 4);
            EXPECT_EQ(g_records[0].text, "B.cpp 12");
        }
    }
}

TEST_F(OMWarnTest, LongPlaceIsCutTo259AndTheCutIsReportedToo) {
    const std::string file(300, 'f');
    // The second report finds the item by the full text's key: no new cut.
    OMWarn_WriteLog(file.c_str(), 9);
    OMWarn_WriteLog(file.c_str(), 9);
    const std::map<std::string, int> counts = TakeStatistics();
    ASSERT_EQ(counts.size(), 2u);
    const std::string cut = (file + " 9").substr(0, 259);
    ASSERT_EQ(counts.count(cut), 1u);
    EXPECT_EQ(counts.at(cut), 2);
    for (const auto& [place, count] : counts) {
        if (place != cut) {
            EXPECT_EQ(count, 1) << "the bounded copy's own report: " << place;
        }
    }
}

TEST_F(OMWarnTest, NullStatisticsPointerKeepsTheCounts) {
    OMWarn_WriteLog("C.cpp", 1);
    EXPECT_EQ(OMWarn_GetStatistics_C(nullptr), 0);
    const std::map<std::string, int> counts = TakeStatistics();
    EXPECT_EQ(counts.count("C.cpp 1"), 1u);
    EXPECT_EQ(counts.size(), 2u) << "the refused call reports itself";
}

}  // namespace
