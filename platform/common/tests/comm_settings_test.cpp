#include <Common/CommSettings.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// Points the store at a fresh folder for one test and back afterwards.
class CommSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vlcommcfgXXXXXX";
        m_folder = mkdtemp(pattern);
        CommSettings::UseFolder(m_folder);
    }
    void TearDown() override {
        CommSettings::UseFolder("");
        fs::remove_all(m_folder);
    }
    // Forgets what was loaded, so the next read comes from the files.
    void Reload() { CommSettings::UseFolder(m_folder); }
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string m_folder;
};

TEST_F(CommSettingsTest, ValuesSurviveAReloadWithAnyBytes) {
    const std::string tricky = "line1\nline2\r\\n [x]\n=y";
    EXPECT_TRUE(CommSettings::SaveCommBlob("Net", "Hosts", tricky));
    EXPECT_TRUE(CommSettings::SaveCommInt("Net", "Port", -443));
    EXPECT_TRUE(CommSettings::SaveCommInt("Other", "Big", INT64_MAX));
    Reload();
    auto blob = CommSettings::GetCommBlob("Net", "Hosts");
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, tricky);
    EXPECT_EQ(CommSettings::GetCommInt("Net", "Port", 0), -443);
    EXPECT_EQ(CommSettings::GetCommInt("Other", "Big", 0), INT64_MAX);
    // An escaped value cannot forge a section or key of its own.
    EXPECT_FALSE(CommSettings::GetCommBlob("x", "y"));
    EXPECT_EQ(CommSettings::GetCommString("Net", "Absent", "dflt"), "dflt");

    EXPECT_TRUE(CommSettings::DeleteComm("Net", "Port"));
    Reload();
    EXPECT_EQ(CommSettings::GetCommInt("Net", "Port", 7), 7);
}

TEST_F(CommSettingsTest, MalformedNumbersAndNamesFallBackOrAreRefused) {
    for (const char* text : {"", "12x", " 12", "0x10", "99999999999999999999", "1.5"}) {
        ASSERT_TRUE(CommSettings::SaveCommBlob("N", "V", text));
        EXPECT_EQ(CommSettings::GetCommInt("N", "V", 42), 42) << text;
    }
    for (const char* name : {"", "a=b", "a]", "[a", "a\nb"}) {
        EXPECT_FALSE(CommSettings::SaveCommInt(name, "k", 1)) << name;
        EXPECT_FALSE(CommSettings::SaveCommInt("s", name, 1)) << name;
        EXPECT_FALSE(CommSettings::GetCommBlob(name, "k")) << name;
    }
    EXPECT_FALSE(CommSettings::SaveCommInt(nullptr, "k", 1));
}

TEST_F(CommSettingsTest, SecretsStayOutOfTheCommonFileAndArePrivate) {
    StoreProxyInfo in;
    in.nType = 3;
    std::strcpy(in.szHost, "proxy.lan");
    in.nPort = 1080;
    std::strcpy(in.szUser, "alice");
    std::strcpy(in.szPassword, "hunter2");
    ASSERT_TRUE(SaveGlobalProxyInfo(in));
    Reload();
    StoreProxyInfo out;
    ASSERT_TRUE(GetGlobalProxyInfo(&out));
    EXPECT_EQ(out.nType, 3);
    EXPECT_STREQ(out.szHost, "proxy.lan");
    EXPECT_EQ(out.nPort, 1080);
    EXPECT_STREQ(out.szUser, "alice");
    EXPECT_STREQ(out.szPassword, "hunter2");

    const fs::path common = fs::path(m_folder) / "common.conf";
    const fs::path secrets = fs::path(m_folder) / "secrets.conf";
    EXPECT_EQ(ReadFile(common).find("hunter2"), std::string::npos);
    EXPECT_NE(ReadFile(secrets).find("hunter2"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(secrets.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CommSettingsTest, AFailedSaveKeepsTheOldValueEverywhere) {
    ASSERT_TRUE(CommSettings::SaveCommInt("S", "K", 1));
    // The folder turns into a file: nothing can be written any more.
    CommSettings::UseFolder(m_folder + "/blocked");
    std::ofstream(m_folder + "/blocked") << "x";
    EXPECT_FALSE(CommSettings::SaveCommInt("S", "K", 2));
    EXPECT_EQ(CommSettings::GetCommInt("S", "K", 0), 0);
    Reload();
    EXPECT_EQ(CommSettings::GetCommInt("S", "K", 0), 1);
}

TEST_F(CommSettingsTest, DeviceIdIsMadeOnceAndKept) {
    char first[33];
    GetDeviceIDEx(first);
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    Reload();
    char again[33];
    GetDeviceIDEx(again);
    EXPECT_STREQ(first, again);
}

TEST(CommProxy, SystemProxyComesFromTheEnvironment) {
    struct Case {
        const char* value;
        bool ok;
        const char16_t* host;
        int port;
    } cases[] = {
        {"http://proxy.lan:3128/", true, u"proxy.lan", 3128},
        {"https://user:pw@secure.lan", true, u"secure.lan", 443},
        {"proxy.lan", true, u"proxy.lan", 80},
        {"http://[::1]:8080", true, u"::1", 8080},
        {"http://proxy.lan:99999", false, u"", 0},
        {"http://proxy.lan:80x", false, u"", 0},
        {"http://[::1", false, u"", 0},
    };
    const char* saved = std::getenv("https_proxy");
    const std::string keep = saved ? saved : "";
    for (const auto& c : cases) {
        setenv("https_proxy", c.value, 1);
        WCHAR host[64] = {};
        int port = 0;
        EXPECT_EQ(GetIEProxySetting(host, 64, &port), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(std::u16string(host), c.host) << c.value;
            EXPECT_EQ(port, c.port) << c.value;
        }
    }
    if (saved)
        setenv("https_proxy", keep.c_str(), 1);
    else
        unsetenv("https_proxy");
}

}  // namespace
