// The event form of a report record: what each argument list builds.
#include <Ledgerbank/ConfigLedgerbank.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

namespace {

using Keys = std::map<std::string, std::string>;

TEST(ReportEvent, EventFormFillsTypeTimeAndTextsUpToTheFirstNull) {
    struct Case {
        const char* name;
        std::int64_t eventId;
        const char* ext[4];
        Keys keys;
    } cases[] = {
        {"no texts", 10311, {}, {{"net", "lan"}, {"event_id", "10311"}}},
        {"one text", 7, {"a"}, {{"net", "lan"}, {"event_id", "7"}, {"ext1", "a"}}},
        {"all four", 123456789012,
         {"one", "two", "", "four"},
         {{"net", "lan"},
          {"event_id", "123456789012"},
          {"ext1", "one"},
          {"ext2", "two"},
          {"ext3", ""},
          {"ext4", "four"}}},
        {"null ends the list", 9, {"x", nullptr, "dropped", "dropped"},
         {{"net", "lan"}, {"event_id", "9"}, {"ext1", "x"}}},
        {"negative id", -5, {"y"}, {{"net", "lan"}, {"event_id", "-5"}, {"ext1", "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = std::int64_t(std::time(nullptr));
        const CReportData r(c.eventId, c.ext[0], c.ext[1], c.ext[2], c.ext[3]);
        const std::int64_t after = std::int64_t(std::time(nullptr));
        EXPECT_EQ(r.m_nReportType, 4);
        EXPECT_EQ(r.m_mapKeys, c.keys);
        EXPECT_GE(r.m_nTime, before);
        EXPECT_LE(r.m_nTime, after);
    }
}

TEST(ReportEvent, EventZeroKeepsTheDefaultRecord) {
    const CReportData fresh;
    const CReportData zero(0, "ignored", "ignored");
    EXPECT_EQ(zero.m_nReportType, 0);
    EXPECT_EQ(zero.m_nTime, 0);
    EXPECT_EQ(zero.m_mapKeys, fresh.m_mapKeys);
    EXPECT_EQ(zero.m_mapKeys, (Keys{{"net", "lan"}}));
}

}  // namespace
