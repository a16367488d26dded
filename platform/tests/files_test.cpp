#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/files.h>
#include <platform/kernel.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileCalls : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        WriteFile(m_root / "a.txt", "alpha");
        fs::create_directory(m_root / "dir");
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_root / "locked", fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }
    // The root in Windows form, '\' between every part.
    std::u16string Win(const std::string& relative) const {
        std::u16string out = Wide(m_root.string() + "/" + relative);
        for (char16_t& c : out)
            if (c == u'/') c = u'\\';
        return out;
    }
    fs::path m_root;
};

struct Outcome {
    BOOL result;
    DWORD error;  // checked only on failure
};

void ExpectOutcome(BOOL result, Outcome want, const std::string& what) {
    const DWORD error = GetLastError();
    EXPECT_EQ(result != FALSE, want.result != FALSE) << what;
    if (!want.result) {
        EXPECT_EQ(error, want.error) << what;
    }
}

TEST_F(FileCalls, CreateDirectoryOneLevelWithWindowsErrors) {
    struct Case {
        const char* path;
        Outcome want;
    } cases[] = {
        {"new", {TRUE, 0}},
        {"new", {FALSE, ERROR_ALREADY_EXISTS}},
        {"a.txt", {FALSE, ERROR_ALREADY_EXISTS}},
        {"missing/child", {FALSE, ERROR_PATH_NOT_FOUND}},
        {"a.txt/child", {FALSE, ERROR_PATH_NOT_FOUND}},
        {"dir/sub\\", {TRUE, 0}},
    };
    for (const Case& c : cases)
        ExpectOutcome(CreateDirectoryW(Win(c.path).c_str(), nullptr), c.want, c.path);
    EXPECT_TRUE(fs::is_directory(m_root / "new"));
    EXPECT_TRUE(fs::is_directory(m_root / "dir" / "sub"));
    ExpectOutcome(CreateDirectoryW(u"", nullptr), {FALSE, ERROR_PATH_NOT_FOUND}, "empty");
    ExpectOutcome(CreateDirectoryW(nullptr, nullptr), {FALSE, ERROR_INVALID_PARAMETER}, "null");
}

TEST_F(FileCalls, DeleteFileRemovesFilesOnly) {
    struct Case {
        const char* path;
        Outcome want;
    } cases[] = {
        {"a.txt", {TRUE, 0}},
        {"a.txt", {FALSE, ERROR_FILE_NOT_FOUND}},
        {"missing/a.txt", {FALSE, ERROR_PATH_NOT_FOUND}},
        {"dir", {FALSE, ERROR_ACCESS_DENIED}},
    };
    for (const Case& c : cases) ExpectOutcome(DeleteFileW(Win(c.path).c_str()), c.want, c.path);
    EXPECT_FALSE(fs::exists(m_root / "a.txt"));
    EXPECT_TRUE(fs::is_directory(m_root / "dir"));
}

TEST_F(FileCalls, ExistenceAndAttributes) {
    EXPECT_TRUE(PathFileExistsW(Win("a.txt").c_str()));
    EXPECT_TRUE(PathFileExistsW(Win("dir\\").c_str()));
    ExpectOutcome(PathFileExistsW(Win("none.txt").c_str()), {FALSE, ERROR_FILE_NOT_FOUND}, "none");
    ExpectOutcome(PathFileExistsW(Win("no\\none.txt").c_str()), {FALSE, ERROR_PATH_NOT_FOUND},
                  "no/none");
    EXPECT_FALSE(PathFileExistsW(nullptr));

    std::string big(70000, 'x');
    WriteFile(m_root / "big.bin", big);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_root / "big.bin").c_str(), times, 0), 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(Win("big.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    // 1700000000 s after 1970 is 133444736000000005 ticks of 100 ns after 1601.
    const std::uint64_t ticks = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks, 133444736000000005ull);

    ASSERT_TRUE(GetFileAttributesExW(Win("dir").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    fs::permissions(m_root / "a.txt", fs::perms::owner_read);
    ASSERT_TRUE(GetFileAttributesExW(Win("a.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY);

    ExpectOutcome(GetFileAttributesExW(Win("none").c_str(), GetFileExInfoStandard, &data),
                  {FALSE, ERROR_FILE_NOT_FOUND}, "attributes of none");
    ExpectOutcome(GetFileAttributesExW(Win("a.txt").c_str(), GetFileExMaxInfoLevel, &data),
                  {FALSE, ERROR_INVALID_PARAMETER}, "level");
}

TEST_F(FileCalls, CopyFileReplacesOrRefusesAndLeavesNoTemporaries) {
    WriteFile(m_root / "old.txt", "old bytes");
    fs::permissions(m_root / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
    const timespec written[2] = {{1500000000, 0}, {1600000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_root / "a.txt").c_str(), written, 0), 0);
    struct Case {
        const char* from;
        const char* to;
        BOOL failIfExists;
        Outcome want;
        const char* targetAfter;  // null: not checked
    } cases[] = {
        {"a.txt", "copy.txt", TRUE, {TRUE, 0}, "alpha"},
        {"a.txt", "old.txt", TRUE, {FALSE, ERROR_FILE_EXISTS}, "old bytes"},
        {"a.txt", "old.txt", FALSE, {TRUE, 0}, "alpha"},
        {"none.txt", "x.txt", FALSE, {FALSE, ERROR_FILE_NOT_FOUND}, nullptr},
        {"dir", "x.txt", FALSE, {FALSE, ERROR_ACCESS_DENIED}, nullptr},
        {"a.txt", "dir", FALSE, {FALSE, ERROR_ACCESS_DENIED}, nullptr},
        {"a.txt", "missing\\x.txt", FALSE, {FALSE, ERROR_PATH_NOT_FOUND}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.from) + " -> " + c.to;
        ExpectOutcome(CopyFileW(Win(c.from).c_str(), Win(c.to).c_str(), c.failIfExists), c.want,
                      what);
        if (c.targetAfter) {
            EXPECT_EQ(ReadAll(m_root / c.to), c.targetAfter) << what;
        }
    }
    EXPECT_FALSE(fs::exists(m_root / "x.txt"));
    EXPECT_EQ(fs::status(m_root / "copy.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    struct stat copied {};
    ASSERT_EQ(::stat((m_root / "copy.txt").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_root)) ++entries;
    EXPECT_EQ(entries, 4);  // a.txt, dir, old.txt, copy.txt
}

TEST_F(FileCalls, CopyIntoAFolderWithoutWriteAccessKeepsTheTarget) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    fs::create_directory(m_root / "locked");
    WriteFile(m_root / "locked" / "t.txt", "kept");
    fs::permissions(m_root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    ExpectOutcome(CopyFileW(Win("a.txt").c_str(), Win("locked\\t.txt").c_str(), FALSE),
                  {FALSE, ERROR_ACCESS_DENIED}, "locked");
    EXPECT_EQ(ReadAll(m_root / "locked" / "t.txt"), "kept");
}

class SpecialFolders : public FileCalls {
protected:
    void SetUp() override {
        FileCalls::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        FileCalls::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(SpecialFolders, FoldersFollowTheUserSettings) {
    const std::string home = m_root.string() + "/home";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    struct Case {
        int csidl;
        BOOL create;
        std::string want;
    } cases[] = {
        {CSIDL_APPDATA, FALSE, home + "/.config"},
        {CSIDL_LOCAL_APPDATA, TRUE, home + "/.local/share"},
        {CSIDL_PERSONAL | CSIDL_FLAG_CREATE, FALSE, home},
    };
    for (const Case& c : cases) {
        WCHAR path[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, c.create)) << c.csidl;
        EXPECT_EQ(std::u16string(path), Wide(c.want)) << c.csidl;
    }
    EXPECT_FALSE(fs::exists(home + "/.config"));  // not asked to make it
    EXPECT_TRUE(fs::is_directory(home + "/.local/share"));
    EXPECT_EQ(fs::status(home + "/.local").permissions() & fs::perms::all, fs::perms::owner_all);

    const std::string config = m_root.string() + "/conf/";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::u16string(path), Wide(m_root.string() + "/conf"));
    EXPECT_TRUE(fs::is_directory(config));

    ExpectOutcome(SHGetSpecialFolderPathW(nullptr, path, 0x0027, FALSE),
                  {FALSE, ERROR_INVALID_PARAMETER}, "unknown id");
    const std::string longHome = "/" + std::string(300, 'h');
    setenv("HOME", longHome.c_str(), 1);
    ExpectOutcome(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE),
                  {FALSE, ERROR_FILENAME_EXCED_RANGE}, "too long");
    unsetenv("HOME");
    ExpectOutcome(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE),
                  {FALSE, ERROR_PATH_NOT_FOUND}, "no home");
}

}  // namespace
