// The failed-check macro reports the place where it is written: the source
// file's name without its folders, and the line, both to the statistics and
// to the report callback.
#include <Bedrock/OMWarn.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include <string>
#include <vector>

namespace {

int g_calls = 0;
std::string g_file;
int g_line = 0;
void Record(const char* file, int line) {
    ++g_calls;
    g_file = file ? file : "(null)";
    g_line = line;
}

TEST(OMWarnMacro, ReportsTheFileNameWithoutFoldersAndTheLineOfTheCall) {
    vltest::WarnProbe probe;
    OMWarn_SetLogIndex(0);
    OMWarn_SetLogCallBack(Record, true);  // the callback only: no log line
    const int line = __LINE__ + 1;
    OM_WARN();
    OMWarn_SetLogCallBack(nullptr, false);
    OMWarn_SetLogIndex(-1);

    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_file, "warn_place_test.cpp");
    EXPECT_EQ(g_line, line);
    EXPECT_EQ(probe.Places(), std::vector<std::string>{"warn_place_test.cpp " + std::to_string(line)});
}

}  // namespace
