#include <Logbook/Logbook.h>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/logbook_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        CVLLogManager::SetLogFolder(U16((m_dir / "Logs").string()).c_str());
        CVLLogManager::SetLogFilePrefix(u"run", 2);
    }
    void TearDown() override {
        CVLLogManager::Release();
        CVLLogManager::SetLogFolder(nullptr);
        CVLLogManager::SetLogFilePrefix(nullptr, 0);
        fs::remove_all(m_dir);
    }
    fs::path File() const { return m_dir / "Logs" / "run_2.log"; }

    fs::path m_dir;
};

TEST_F(LogbookTest, RecordReachesFileWithLevelCategoryPlaceAndValues) {
    EXPECT_EQ(CVLLogManager::GetLogFilePath(), U16(File().string()));
    ASSERT_TRUE(CVLLogManager::Create());
    ASSERT_TRUE(Logbook::IsLevelEnable(3));
    {
        Logbook(3, "MAIN", "MainApp", "CMainApp::InitInstance", 42)
            << "n=" << -5 << " u=" << std::numeric_limits<std::uint64_t>::max() << " b=" << true
            << " d=" << 1.5 << " c=" << 'x' << " i8=" << static_cast<std::int8_t>(-3)
            << " u8=" << static_cast<std::uint8_t>(200) << " w=" << u"\u4e2d\u6587"
            << " s=" << std::string("str") << " null=" << static_cast<const char*>(nullptr)
            << "|";
    }
    CVLLogManager::SyncFlushLog();
    std::string text = ReadAll(File());
    EXPECT_NE(text.find("INFO  MAIN MainApp:42 CMainApp::InitInstance | n=-5 "
                        "u=18446744073709551615 b=1 d=1.5 c=x i8=-3 u8=200 "
                        "w=\xE4\xB8\xAD\xE6\x96\x87 s=str null=|\n"),
              std::string::npos)
        << text;
}

TEST_F(LogbookTest, LevelFilterDropsRecordsBelowTheManagersLevel) {
    EXPECT_FALSE(Logbook::IsLevelEnable(5)) << "no manager, no records";
    ASSERT_TRUE(CVLLogManager::Create());
    CVLLogManager* manager = CVLLogManager::GetInstance(false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetLogLevel(), 2);
    EXPECT_FALSE(Logbook::IsLevelEnable(1));
    EXPECT_TRUE(Logbook::IsLevelEnable(2));
    manager->SetLogLevel(4);
    struct Case {
        int level;
        bool enabled;
    } cases[] = {{1, false}, {3, false}, {4, true}, {5, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Logbook::IsLevelEnable(c.level), c.enabled) << c.level;
        Logbook(c.level, "QT", "F", "Fn", c.level) << "level" << c.level;
    }
    CVLLogManager::SyncFlushLog();
    std::string text = ReadAll(File());
    EXPECT_EQ(text.find("level1"), std::string::npos);
    EXPECT_EQ(text.find("level3"), std::string::npos);
    EXPECT_NE(text.find("ERROR QT F:4 Fn | level4"), std::string::npos) << text;
    EXPECT_NE(text.find("FATAL QT F:5 Fn | level5"), std::string::npos) << text;
    manager->SetLogLevel(2);
}

TEST_F(LogbookTest, SyncFlushPutsEveryEarlierRecordInTheFileInOrder) {
    ASSERT_TRUE(CVLLogManager::Create());
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) Logbook(3, "QT", "F", "Fn", 1) << "rec " << i << ';';
    CVLLogManager::SyncFlushLog();
    std::string text = ReadAll(File());
    std::size_t pos = 0;
    for (int i = 0; i < kCount; ++i) {
        pos = text.find("rec " + std::to_string(i) + ";", pos);
        ASSERT_NE(pos, std::string::npos) << "record " << i << " missing or out of order";
    }
}

TEST_F(LogbookTest, ReleaseWritesPendingRecordsAndStopsLogging) {
    ASSERT_TRUE(CVLLogManager::Create());
    Logbook(3, "MAIN", "F", "Fn", 1) << "before release";
    CVLLogManager::Release();
    EXPECT_EQ(CVLLogManager::GetInstance(false), nullptr);
    EXPECT_FALSE(Logbook::IsLevelEnable(4));
    Logbook(4, "MAIN", "F", "Fn", 1) << "after release";
    std::string text = ReadAll(File());
    EXPECT_NE(text.find("before release"), std::string::npos);
    EXPECT_EQ(text.find("after release"), std::string::npos);

    // A new manager appends to the same file.
    ASSERT_NE(CVLLogManager::GetInstance(true), nullptr);
    Logbook(3, "MAIN", "F", "Fn", 1) << "second run";
    CVLLogManager::SyncFlushLog();
    text = ReadAll(File());
    EXPECT_NE(text.find("before release"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
}

TEST_F(LogbookTest, UnopenableFolderFailsCreateAndDropsRecords) {
    std::ofstream(m_dir / "plain").put('x');
    CVLLogManager::SetLogFolder(U16((m_dir / "plain" / "sub").string()).c_str());
    EXPECT_FALSE(CVLLogManager::Create());
    EXPECT_FALSE(Logbook::IsLevelEnable(5));
    Logbook(5, "MAIN", "F", "Fn", 1) << "dropped";
    CVLLogManager::SyncFlushLog();  // returns at once without a file
}

TEST(LogbookPath, FolderGetsOneTrailingSeparator) {
    struct Case {
        const char16_t* folder;
        const char16_t* path;
    } cases[] = {{u"/var/log/vl", u"/var/log/vl/"}, {u"/var/log/vl/", u"/var/log/vl/"},
                 {u"C:\\Logs\\Logbook", u"C:/Logs/Logbook/"}};
    for (const Case& c : cases) {
        CVLLogManager::SetLogFolder(c.folder);
        EXPECT_EQ(CVLLogManager::GetLogPath(), c.path);
    }
    CVLLogManager::SetLogFolder(nullptr);
}

}  // namespace

namespace {

// Sets or clears an environment variable for one scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(LogbookTest, FoldersItCreatesAre0700AndItsFilesAre0600) {
    // Logs were created 0644 in 0755 folders, readable by every user.
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const mode_t oldMask = ::umask(022);
    CVLLogManager::SetLogFolder(U16((m_dir / "Logs" / "deeper").string()).c_str());
    const bool created = CVLLogManager::Create();
    ::umask(oldMask);
    ASSERT_TRUE(created);
    Logbook(5, "MAIN", "F", "Fn", 1) << "private";
    CVLLogManager::SyncFlushLog();

    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(m_dir / "Logs"), fs::perms::owner_all);
    EXPECT_EQ(mode(m_dir / "Logs" / "deeper"), fs::perms::owner_all);
    const fs::path file = m_dir / "Logs" / "deeper" / "run_2.log";
    EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(file).find("private"), std::string::npos);
    // A folder that was there already keeps its mode.
    EXPECT_EQ(mode(m_dir), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

TEST(LogbookPath, WithoutHomeTheFolderComesFromThePasswordDatabase) {
    // It used to fall back to /tmp, a folder every user shares.
    EnvScope logDir("VL_LOG_DIR", nullptr);
    EnvScope state("XDG_STATE_HOME", nullptr);
    EnvScope home("HOME", nullptr);
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(CVLLogManager::GetLogPath(), U16(std::string(pw->pw_dir) + "/.local/state/vlclient/Logs/"));

    EnvScope homeSet("HOME", "/home/someone");
    EXPECT_EQ(CVLLogManager::GetLogPath(), u"/home/someone/.local/state/vlclient/Logs/");
}

}  // namespace
