// Starts the main program as a user would and checks what it leaves behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(VlqvStart, StartsTheFrameworkBaseLogsThroughLogbookAndExitsCleanly) {
    char tmpl[] = "/tmp/vlqv_start_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string command = "VL_LOG_DIR='" + dir.string() + "' '" VLQV_PATH "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const fs::path log = dir / "vlqv_0.log";
    EXPECT_NE(out.find(log.string()), std::string::npos) << out;
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("DEBUG GID_MAIN MainAppLogCenter:"), std::string::npos) << text;
    EXPECT_NE(text.find("K7RQVLogCallBack | vlqv: framework base started with 3 log channels"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("vlqv: event module, switchboard, data center and protocol center running"),
              std::string::npos)
        << text;
    fs::remove_all(dir);
}

}  // namespace
