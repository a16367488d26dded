// The data center's own diagnostic lines reach the log channels with their
// fixed prefix. The test program's channels 0-2 exist for its whole run
// (KlineDiagnostics), which captures channel 2; channel 1 is captured here.
#include "KlineDiagnostics.h"
#include "StoreTestSupport.h"

#include <Bedrock/OMLog.h>
#include <Bedrock/OMTime.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <testing/LoopDriver.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<std::pair<unsigned, std::string>> g_lines;

void OnLine(unsigned int index, int, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(index, text);
}

class LogLineTest : public StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_lines.clear();
        }
        OMLog_SetCallBack(1, &OnLine, true);
    }
    void TearDown() override {
        OMLog_SetCallBack(1, nullptr, false);
        StoresTest::TearDown();
    }
    static std::vector<std::pair<unsigned, std::string>> Lines() {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_lines;
    }
};

}  // namespace

TEST_F(StoresTest, RemovingALevelTwoListWritesAWarningLineWithTheServerTime) {
    klinetest::TakeLogLines();
    // 2026-03-04 01:02:03 UTC is 09:02:03 at the hour offset 8 of the prefix.
    OM::SetSvrTimeStamp(1772586123);
    IQVData_Qot_SecQot::SetUSLV2OrderList(5, 3, nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(vltest::WaitUntil([&] {
        for (auto& line : klinetest::TakeLogLines()) lines.push_back(line);
        return !lines.empty();
    }));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "03-04 09:02:03 | K7R | Warning | Quote | SetUSLV2OrderList IsNullPtr nSecID =5 nLv2Type = 3"});
}

// Setting a trade cipher leaves one line on channel 1 that tells whether data
// came and how long it was, never the bytes themselves.
TEST_F(LogLineTest, SettingATradeCipherLogsItsShapeButNotItsBytes) {
    OM::SetSvrTimeStamp(1772586123);
    const char cipher[] = {'s', 'e', 'c', 'r', 'e', 't'};
    const char leadingZero[] = {0, 'k', 'e', 'y'};
    const struct {
        const char* data;
        int len;
        const char* tail;
    } cases[] = {
        {cipher, 6, "nAccID=12 pData.empty=0 DataLen=6"},
        {leadingZero, 4, "nAccID=12 pData.empty=1 DataLen=4"},
        {nullptr, 0, "nAccID=12 pData.empty=1 DataLen=0"},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        IQVData_Trd_AccList::SetAccCipher(12, c.data, c.len);
        ++expected;
        ASSERT_TRUE(vltest::WaitUntil([&] { return Lines().size() == expected; }));
        const auto line = Lines().back();
        EXPECT_EQ(line.first, 1u);
        EXPECT_EQ(line.second,
                  std::string("03-04 09:02:03 | K7R | Warning | Trade | Call_QVData_Trd_AccList_SetAccCipher ") +
                      c.tail);
        EXPECT_EQ(line.second.find("secret"), std::string::npos);
    }
}
