// Two processes saving logins into the same user.db at the same moment.
#include <Ledgerbank/IData_Https_Login.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::string& folder, const char* prefix, int count) {
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "vl_login_writer").string();
    const std::string n = std::to_string(count);
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                    const_cast<char*>(prefix), const_cast<char*>(n.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
    return pid;
}

TEST(LoginGroupE2E, TwoProcessesSavingAtOnceBothSucceed) {
    const fs::path root =
        fs::temp_directory_path() / ("vl_login_e2e_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    constexpr int kEach = 40;
    const pid_t a = Spawn(root.string(), "alpha", kEach);
    const pid_t b = Spawn(root.string(), "beta", kEach);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const std::string folder = root.string();
    IData_Https_Login::SetFolderForTesting(std::u16string(folder.begin(), folder.end()) + u"/");
    IData_Https_Login::Init();
    const auto rows = IData_Https_Login::GetUserInfoList();
    std::set<std::string> accounts;
    for (const auto& r : *rows) {
        std::string a8;
        for (const WCHAR* p = r->account; *p; ++p) a8 += static_cast<char>(*p);
        accounts.insert(a8);
        EXPECT_STREQ(r->user_tgtgt_base64, "VElDS0VU");
    }
    EXPECT_EQ(accounts.size(), 2u * kEach);
    EXPECT_TRUE(accounts.count("alpha0") && accounts.count("beta39"));
    IData_Https_Login::Uninit();
    IData_Https_Login::SetFolderForTesting({});
    fs::remove_all(root);
}

}  // namespace
