#include "MainAppLogCenter.h"

#include <Logbook/Logbook.h>

#include <gtest/gtest.h>
#include <testing/FakeClock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class MainAppLogCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/logcenter_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        const std::string folder = m_dir.string();
        CVLLogManager::SetLogFolder(std::u16string(folder.begin(), folder.end()).c_str());
        CVLLogManager::SetLogFilePrefix(u"center", 0);
        ASSERT_TRUE(CVLLogManager::Create());
        CVLLogManager::GetInstance(false)->SetLogLevel(1);
    }
    void TearDown() override {
        CVLLogManager::Release();
        fs::remove_all(m_dir);
    }
    std::string Log() const {
        CVLLogManager::SyncFlushLog();
        std::ifstream in(m_dir / "center_0.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path m_dir;
};

TEST_F(MainAppLogCenterTest, FrameworkLinesGetTheirChannelsCategoryAndMappedLevel) {
    struct Case {
        unsigned int channel;
        int level;
        const char* expected;
    } cases[] = {
        {0, 1, "TRACE GID_ASSERT MainAppLogCenter:"}, {1, 2, "DEBUG GID_MAIN MainAppLogCenter:"},
        {2, 8, "ERROR GID_QT MainAppLogCenter:"},     {3, 16, "FATAL Common MainAppLogCenter:"},
        {1, 4, "INFO  GID_MAIN MainAppLogCenter:"},
    };
    for (const Case& c : cases) {
        const std::string text = "line " + std::to_string(c.channel) + "/" + std::to_string(c.level);
        MainAppLogCenter::K7RQVLogCallBack(c.channel, c.level, text.c_str());
        MainAppLogCenter::K7RQVLogCallBack(c.channel, c.level, nullptr);
        const std::string log = Log();
        const std::size_t at = log.find(" K7RQVLogCallBack | " + text + "\n");
        ASSERT_NE(at, std::string::npos) << log;
        const std::size_t lineStart = log.rfind('\n', at) + 1;
        EXPECT_NE(log.substr(lineStart, at - lineStart).find(c.expected), std::string::npos)
            << log.substr(lineStart, at - lineStart);
    }
}

TEST_F(MainAppLogCenterTest, FailedChecksAreLoggedBareAndAtMostOncePerSecond) {
    vltest::FakeClock clock;
    clock.Advance(5000);  // well past any earlier report
    MainAppLogCenter::OMAssertLogCallBackFunc("C:\\src\\Quote\\Data_Quote.cpp", 41);
    clock.Advance(500);
    MainAppLogCenter::OMAssertLogCallBackFunc("Dropped.cpp", 1);
    clock.Advance(600);
    MainAppLogCenter::OMAssertLogCallBackFunc(nullptr, 2);
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR ASSERT MainAppLogCenter:"), std::string::npos) << log;
    EXPECT_NE(log.find("| Assert File: Data_Quote line=41\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("| null\n"), std::string::npos) << log;
}

}  // namespace
