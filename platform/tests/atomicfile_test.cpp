#include <platform/atomicfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vlatomic_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const std::string& text, mode_t mode) {
        std::ofstream(p, std::ios::binary) << text;
        ::chmod(p.c_str(), mode);
    }
    static mode_t Mode(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // Only the target itself: no temporary file is left behind.
    void ExpectOnly(const fs::path& target) {
        for (const auto& e : fs::directory_iterator(m_dir))
            EXPECT_EQ(e.path(), target) << "left behind: " << e.path();
    }

    fs::path m_dir;
};

TEST_F(AtomicSave, ModesOfNewAndReplacedFiles) {
    const mode_t mask = ::umask(027);
    struct Case {
        const char* name;
        int oldMode;  // -1: no old file
        int mode;
        mode_t expected;
    } cases[] = {
        {"new private", -1, plat::kSaveModeKeepOrPrivate, 0600},
        {"new user file", -1, plat::kSaveModeKeepOrUmask, 0640},
        {"kept", 0604, plat::kSaveModeKeepOrPrivate, 0604},
        {"kept over umask", 0644, plat::kSaveModeKeepOrUmask, 0644},
        {"given over old", 0644, 0600, 0600},
        {"given new", -1, 0640, 0640},
    };
    for (const auto& c : cases) {
        const fs::path target = m_dir / c.name;
        if (c.oldMode >= 0) Write(target, "old content", mode_t(c.oldMode));
        ASSERT_TRUE(plat::SaveFileAtomic(target, "new", 3, c.mode)) << c.name;
        EXPECT_EQ(Read(target), "new") << c.name;
        EXPECT_EQ(Mode(target), c.expected) << c.name;
        fs::remove(target);
    }
    ::umask(mask);
    ExpectOnly(m_dir / "none");
}

TEST_F(AtomicSave, ALinkAtTheTargetIsReplacedNotFollowed) {
    const fs::path victim = m_dir / "victim";
    Write(victim, "precious", 0644);
    const fs::path target = m_dir / "target";
    fs::create_symlink(victim, target);
    ASSERT_TRUE(plat::SaveFileAtomic(target, "saved", 5));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "saved");
    EXPECT_EQ(Mode(target), 0600u);  // a new file, not the link target's mode
    EXPECT_EQ(Read(victim), "precious");
}

TEST_F(AtomicSave, AnEmptySaveTruncatesAndRefusalsChangeNothing) {
    const fs::path target = m_dir / "file";
    Write(target, "old", 0600);
    ASSERT_TRUE(plat::SaveFileAtomic(target, nullptr, 0));
    EXPECT_EQ(Read(target), "");

    Write(target, "old", 0600);
    const plat::SaveResult nullData = plat::SaveFileAtomic(target, nullptr, 4);
    EXPECT_FALSE(nullData);
    EXPECT_STREQ(nullData.step, "path");
    EXPECT_FALSE(plat::SaveFileAtomic(target, "x", 1, 010000));
    EXPECT_FALSE(plat::SaveFileAtomic(fs::path(), "x", 1));
    EXPECT_EQ(Read(target), "old");

    const plat::SaveResult missing = plat::SaveFileAtomic(m_dir / "no" / "file", "x", 1);
    EXPECT_EQ(missing.err, ENOENT);
    EXPECT_STREQ(missing.step, "mkstemp");
    ExpectOnly(target);
}

// A source that hands out `content` in pieces of at most `piece` bytes.
plat::SaveSource PiecesOf(const std::string& content, std::size_t piece) {
    auto at = std::make_shared<std::size_t>(0);
    return [content, piece, at](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min({piece, capacity, content.size() - *at});
        std::memcpy(buffer, content.data() + *at, n);
        *at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

TEST_F(AtomicSave, AStreamedSaveWritesEveryPieceWithTheGivenModeAndTimes) {
    // Larger than any one read, in pieces that do not divide it evenly.
    std::string content;
    for (int i = 0; content.size() < 300 * 1024; ++i) content += std::to_string(i) + ',';
    const fs::path target = m_dir / "streamed";
    Write(target, "old", 0600);
    const timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    plat::SaveOptions options;
    options.mode = 0640;
    options.times = times;
    ASSERT_TRUE(plat::SaveFileAtomic(target, PiecesOf(content, 7001), options));
    EXPECT_EQ(Read(target), content);
    EXPECT_EQ(Mode(target), 0640u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    ExpectOnly(target);
}

TEST_F(AtomicSave, AFailingSourceLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = m_dir / "file";
    Write(target, "old", 0644);
    int calls = 0;
    const plat::SaveSource failsLater = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (++calls == 1) {
            std::memcpy(buffer, "part", 4);
            return 4;
        }
        errno = EIO;
        return -1;
    };
    const plat::SaveSource overruns = [](char*, std::size_t capacity) -> std::ptrdiff_t {
        return static_cast<std::ptrdiff_t>(capacity) + 1;
    };
    for (const plat::SaveSource* source : {&failsLater, &overruns}) {
        const plat::SaveResult r = plat::SaveFileAtomic(target, *source);
        EXPECT_EQ(r.err, EIO);
        EXPECT_STREQ(r.step, "read");
        EXPECT_EQ(Read(target), "old");
        EXPECT_EQ(Mode(target), 0644u);
        ExpectOnly(target);
    }
    EXPECT_EQ(plat::SaveFileAtomic(target, plat::SaveSource()).err, EINVAL);
}

TEST_F(AtomicSave, NoReplaceRefusesAnyExistingEntryAndLeavesBothIntact) {
    const fs::path victim = m_dir / "victim";
    Write(victim, "precious", 0644);
    plat::SaveOptions noReplace;
    noReplace.noReplace = true;

    const fs::path fresh = m_dir / "fresh";
    ASSERT_TRUE(plat::SaveFileAtomic(fresh, "new", 3, noReplace));
    EXPECT_EQ(Read(fresh), "new");

    const fs::path file = m_dir / "file";
    Write(file, "theirs", 0604);
    const fs::path link = m_dir / "link";
    fs::create_symlink(victim, link);
    const fs::path dangling = m_dir / "dangling";
    fs::create_symlink(m_dir / "nowhere", dangling);
    for (const fs::path& target : {file, link, dangling}) {
        const plat::SaveResult r = plat::SaveFileAtomic(target, "mine", 4, noReplace);
        EXPECT_EQ(r.err, EEXIST) << target;
        EXPECT_STREQ(r.step, "rename") << target;
    }
    EXPECT_EQ(Read(file), "theirs");
    EXPECT_EQ(Mode(file), 0604u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 5);
}

TEST_F(AtomicSave, NoReplaceLetsATargetMadeDuringTheSaveWin) {
    const fs::path target = m_dir / "target";
    bool first = true;
    const plat::SaveSource source = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (!first) return 0;
        first = false;
        Write(target, "made meanwhile", 0600);  // another writer gets there first
        std::memcpy(buffer, "mine", 4);
        return 4;
    };
    plat::SaveOptions options;
    options.noReplace = true;
    const plat::SaveResult r = plat::SaveFileAtomic(target, source, options);
    EXPECT_EQ(r.err, EEXIST);
    EXPECT_EQ(Read(target), "made meanwhile");
    ExpectOnly(target);

    // Without the flag the same save replaces it.
    first = true;
    ASSERT_TRUE(plat::SaveFileAtomic(target, source));
    EXPECT_EQ(Read(target), "mine");
}

TEST(FsPathFromWide, SeparatorsAndInvalidText) {
    EXPECT_EQ(plat::FsPathFromWide(u"C:\\a\\b/\u00e9.txt"), fs::path("C:/a/b/\xC3\xA9.txt"));
    EXPECT_EQ(plat::FsPathFromWide(u"\U0001F600"), fs::path("\xF0\x9F\x98\x80"));
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_TRUE(plat::FsPathFromWide(lone).empty());
    EXPECT_TRUE(plat::FsPathFromWide(nullptr).empty());
    EXPECT_TRUE(plat::FsPathFromWide(u"").empty());
}

}  // namespace
