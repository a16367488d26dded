#include <Bedrock/OMLog.h>
#include <Bedrock/OMWarn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Log/OMLogChannel.h"

using vltest::WarnProbe;

namespace fs = std::filesystem;

namespace {

// Holds a channel's thread inside a message until released, so that lines
// queue up behind it; also serves as a barrier behind queued lines.
struct Gate {
    static constexpr std::uint32_t kMsg = 0x7F00;  // not a log line
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false;
    bool open = false;

    static void OnThreadMsg(std::uint64_t, std::uint32_t message, std::uint32_t, void* lParam) {
        if (message != kMsg) return;
        auto* gate = static_cast<Gate*>(lParam);
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->reached = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->open; });
    }
    // Queues the gate on the channel's thread and waits until the thread is in it.
    void Close(OMLog* channel) {
        ASSERT_TRUE(OMMsgThread::SetThreadCallBack(channel->GetThreadID(), &Gate::OnThreadMsg));
        ASSERT_TRUE(OMMsgThread::PostThreadMsg(channel->GetThreadID(), kMsg, 0, this));
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return reached; }));
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// Returns once every line queued on the channel before the call is written.
void Drain(OMLog* channel) {
    Gate gate;
    gate.open = true;
    gate.Close(channel);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::u16string U16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

struct Line {
    unsigned int channel;
    int level;
    std::string text;
};
std::mutex g_linesMutex;
std::vector<Line> g_lines;
void RecordLine(unsigned int channel, int level, const char* text) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back({channel, level, text});
}
std::vector<Line> TakeLines() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return std::exchange(g_lines, {});
}

int TakeWarnCount() {
    OMWarnStatsItem* items = nullptr;
    const int n = OMWarn_GetStatistics_C(&items);
    OMWarn_GetStatistics_C_Delete(items);
    return n;
}

class OMLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/omlog_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        TakeLines();
        TakeWarnCount();
    }
    void TearDown() override {
        OMLog_UnInit();
        fs::remove_all(m_dir);
    }
    std::u16string PathOf(const char* name) const { return U16((m_dir / name).string()); }
    static OMLog* Channel(unsigned int index) { return OMLog::HandleFor(index).GetLog(); }

    fs::path m_dir;
};

TEST_F(OMLogTest, InitTwiceIsRefusedAndKeepsTheChannels) {
    OMLog_Init(3);
    OMLog* first = Channel(2);
    WarnProbe probe;
    OMLog_Init(3);
    OMLog_Init(0);
    EXPECT_EQ(probe.CountFrom("OMLog.cpp"), 2) << "each refusal is reported";
    EXPECT_EQ(Channel(2), first);
    EXPECT_EQ(first->GetIndex(), 2);
    OMLog_SetCallBack(2, RecordLine, true);
    OMLog_Begin(2, 8) << "on two" << OMLog_End;
    const std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, 2u);
    EXPECT_EQ(lines[0].level, 8);
    EXPECT_EQ(lines[0].text, "on two");
}

TEST_F(OMLogTest, ConfiguringAMissingChannelIsRefused) {
    const std::u16string path = PathOf("x.log");
    WarnProbe probe;
    EXPECT_FALSE(OMLog_SetFilePath(0, path.c_str())) << "no channel table yet";
    OMLog_SetCallBack(0, RecordLine, true);
    OMLog_Enable(0, false);
    EXPECT_EQ(probe.CountFrom("OMLog.cpp"), 3);
    OMLog_Init(3);
    EXPECT_FALSE(OMLog_SetFilePath(3, path.c_str()));
    OMLog_SetCallBack(3, RecordLine, true);
    OMLog_Enable(3, false);
    EXPECT_FALSE(OMLog_SetFilePath(0, nullptr));
    EXPECT_FALSE(OMLog_SetFilePath(0, u""));
    EXPECT_FALSE(OMLog_SetFilePath(0, PathOf("no/such/folder/x.log").c_str()));
    const std::u16string broken = PathOf("x") + u'\xD800' + u".log";
    EXPECT_FALSE(OMLog_SetFilePath(0, broken.c_str())) << "not valid UTF-16";
    EXPECT_EQ(probe.CountFrom("OMLog.cpp"), 10);
    // Nothing was configured: channel 0 still writes its lines to the console.
    ::testing::internal::CaptureStdout();
    OMLog_Begin(0, 2) << "still on" << OMLog_End;
    Drain(Channel(0));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("still on\n"), std::string::npos);
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_FALSE(fs::exists(m_dir / "x.log"));
}

TEST_F(OMLogTest, ALogFileIsCreatedReadableByItsOwnerOnly) {
    // It used to be created with the umask's mode, readable by every user.
    OMLog_Init(3);
    const mode_t oldMask = ::umask(022);
    const bool set = OMLog_SetFilePath(0, PathOf("private.log").c_str());
    ::umask(oldMask);
    ASSERT_TRUE(set);
    EXPECT_EQ(fs::status(m_dir / "private.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // An existing file is appended to, not replaced.
    std::ofstream(m_dir / "kept.log") << "earlier\n";
    ASSERT_TRUE(OMLog_SetFilePath(1, PathOf("kept.log").c_str()));
    EXPECT_EQ(ReadAll(m_dir / "kept.log"), "earlier\n");
}

TEST_F(OMLogTest, LineForAChannelThatDoesNotExistGoesToStandardOutput) {
    OMLog_Init(3);
    ::testing::internal::CaptureStdout();
    OMLog_Begin(7, 2) << "to the console " << 7 << OMLog_End;
    OMLog* channel = Channel(7);
    Drain(channel);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(channel->GetIndex(), -1);
    EXPECT_NE(channel, Channel(0));
    EXPECT_NE(out.find("to the console 7\n"), std::string::npos) << out;
}

TEST_F(OMLogTest, CallbackModeDecidesWhetherTheFileIsWritten) {
    struct Case {
        const char* name;
        OMLogCallBack callback;
        bool replace;
        bool expectFile;
        bool expectCallback;
    } cases[] = {
        {"callback only", RecordLine, true, false, true},
        {"callback beside the file", RecordLine, false, true, true},
        {"null callback writes the file again", nullptr, true, true, false},
    };
    OMLog_Init(3);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "mode" + std::to_string(n++) + ".log";
        OMLog_SetCallBack(0, c.callback, c.replace);
        ASSERT_TRUE(OMLog_SetFilePath(0, PathOf(name.c_str()).c_str()));
        OMLog_Begin(0, 2) << "line " << c.name << OMLog_End;
        Drain(Channel(0));
        const std::string expected = std::string("line ") + c.name;
        EXPECT_EQ(ReadAll(m_dir / name), c.expectFile ? expected + "\n" : "");
        const std::vector<Line> lines = TakeLines();
        ASSERT_EQ(lines.size(), c.expectCallback ? 1u : 0u);
        if (c.expectCallback) {
            EXPECT_EQ(lines[0].text, expected);
        }
    }
}

TEST_F(OMLogTest, LineLongerThanTheBufferIsKeptWhole) {
    OMLog_Init(1);
    OMLog_SetCallBack(0, RecordLine, false);
    ASSERT_TRUE(OMLog_SetFilePath(0, PathOf("long.log").c_str()));
    std::string expected;
    IOMLog& log = OMLog_Begin(0, 2);
    for (int i = 0; i < 30; ++i) {
        const std::string piece = std::to_string(i) + std::string(250, static_cast<char>('a' + i % 26));
        log << piece;
        expected += piece;
    }
    log << OMLog_End;
    ASSERT_GT(expected.size(), 2048u * 3);
    Drain(Channel(0));
    const std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(ReadAll(m_dir / "long.log"), expected + "\n");
}

TEST_F(OMLogTest, ValuesAreWrittenAsTheirNumbersAndTexts) {
    int object = 0;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&object)));
    struct Case {
        std::function<void(IOMLog&)> put;
        std::string expected;
    } cases[] = {
        {[](IOMLog& l) { l << 'A'; }, "65"},
        {[](IOMLog& l) { l << true << false; }, "10"},
        {[](IOMLog& l) { l << static_cast<short>(-2) << ' ' << INT_MIN; }, "-232-2147483648"},
        {[](IOMLog& l) { l << static_cast<unsigned char>(200) << static_cast<unsigned short>(7); },
         "2007"},
        {[](IOMLog& l) { l << 4294967295u; }, "4294967295"},
        {[](IOMLog& l) { l << static_cast<std::int64_t>(INT64_MIN); }, "-9223372036854775808"},
        {[](IOMLog& l) { l << UINT64_MAX; }, "18446744073709551615"},
        {[](IOMLog& l) { l << 1.5 << ' ' << 100.0 << ' ' << -0.25f; }, "1.532100.032-0.25"},
        {[](IOMLog& l) { l << static_cast<const char*>(nullptr) << "" << std::string("s"); }, "s"},
        {[](IOMLog& l) { l << u"wide" << std::u16string(u" text"); }, "wide text"},
        // The ANSI code page (936): U+4E2D is D6 D0.
        {[](IOMLog& l) { l << u"\u4e2d"; }, "\xD6\xD0"},
        {[&](IOMLog& l) { l << static_cast<const void*>(&object); }, hex},
    };
    OMLog_Init(1);
    OMLog_SetCallBack(0, RecordLine, true);
    for (const Case& c : cases) {
        IOMLog& log = OMLog_Begin(0, 1);
        c.put(log);
        log << OMLog_End;
        const std::vector<Line> lines = TakeLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.expected);
    }
}

TEST_F(OMLogTest, DisabledChannelSwallowsWholeLines) {
    OMLog_Init(1);
    OMLog_SetCallBack(0, RecordLine, true);
    OMLog_Enable(0, false);
    OMLog_Begin(0, 2) << "dropped" << OMLog_End;
    // Switched on mid-line: the line was never started, nothing is ended.
    IOMLog& log = OMLog_Begin(0, 2);
    OMLog_Enable(0, true);
    log << "half" << OMLog_End;
    EXPECT_TRUE(TakeLines().empty());
    // Switched off mid-line: the lock is still released and the line dropped.
    IOMLog& log2 = OMLog_Begin(0, 2);
    log2 << "part";
    OMLog_Enable(0, false);
    log2 << OMLog_End;
    OMLog_Enable(0, true);
    std::thread([] { OMLog_Begin(0, 2) << "other thread" << OMLog_End; }).join();
    const std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "other thread");
}

TEST_F(OMLogTest, NestedLineContinuesAndThreadsNeverInterleave) {
    OMLog_Init(1);
    OMLog_SetCallBack(0, RecordLine, true);
    IOMLog& outer = OMLog_Begin(0, 2);
    outer << "a";
    OMLog_Begin(0, 2) << "b" << OMLog_End;
    outer << "c" << OMLog_End;  // the line already ended: nothing more
    std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ab");

    constexpr int kThreads = 4, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                OMLog_Begin(0, 2) << "t" << t << " " << i << " end" << OMLog_End;
        });
    for (std::thread& th : threads) th.join();
    lines = TakeLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const Line& line : lines) {
        int t = -1, i = -1;
        char end[4] = {};
        ASSERT_EQ(std::sscanf(line.text.c_str(), "t%d %d %3s", &t, &i, end), 3) << line.text;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.text;
        EXPECT_EQ(i, next[t]++) << line.text;
        EXPECT_STREQ(end, "end");
    }
}

TEST_F(OMLogTest, ThirtyThirdPendingLineUsesAOneOffBuffer) {
    OMLog_Init(1);
    ASSERT_TRUE(OMLog_SetFilePath(0, PathOf("pending.log").c_str()));
    OMLog* channel = Channel(0);
    Gate gate;
    gate.Close(channel);
    for (int i = 0; i < 33; ++i) OMLog_Begin(0, 2) << "pending " << i << OMLog_End;
    EXPECT_EQ(channel->PoolBuffersInUse(), 32);
    EXPECT_EQ(channel->OneOffBuffersLive(), 1);
    gate.Open();
    ASSERT_TRUE(vltest::WaitUntil([&] {
        return channel->PoolBuffersInUse() == 0 && channel->OneOffBuffersLive() == 0;
    }));
    std::string expected;
    for (int i = 0; i < 33; ++i) expected += "pending " + std::to_string(i) + "\n";
    EXPECT_EQ(ReadAll(m_dir / "pending.log"), expected);
}

// The channel thread takes queued lines in batches and reuses the one-off
// buffers of a burst for the next: across bursts from several threads, the
// file still holds every line once, each thread's in order, and every buffer
// comes back.
TEST_F(OMLogTest, BurstsFromManyThreadsReachTheFileWholeAndInOrder) {
    OMLog_Init(1);
    ASSERT_TRUE(OMLog_SetFilePath(0, PathOf("burst.log").c_str()));
    OMLog* channel = Channel(0);
    constexpr int kThreads = 4, kLines = 400, kBursts = 3;
    for (int burst = 0; burst < kBursts; ++burst) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, burst] {
                for (int i = 0; i < kLines; ++i)
                    OMLog_Begin(0, 2) << "b" << burst << " t" << t << " " << i << " end" << OMLog_End;
            });
        for (std::thread& th : threads) th.join();
        Drain(channel);
        ASSERT_TRUE(vltest::WaitUntil([&] {
            return channel->PoolBuffersInUse() == 0 && channel->OneOffBuffersLive() == 0;
        }));
    }
    std::istringstream file(ReadAll(m_dir / "burst.log"));
    std::vector<std::vector<int>> next(kBursts, std::vector<int>(kThreads, 0));
    std::string text;
    int count = 0;
    while (std::getline(file, text)) {
        int b = -1, t = -1, i = -1;
        char end[4] = {};
        ASSERT_EQ(std::sscanf(text.c_str(), "b%d t%d %d %3s", &b, &t, &i, end), 4) << text;
        ASSERT_TRUE(b >= 0 && b < kBursts && t >= 0 && t < kThreads) << text;
        EXPECT_EQ(i, next[b][t]++) << text;
        EXPECT_STREQ(end, "end");
        ++count;
    }
    EXPECT_EQ(count, kBursts * kThreads * kLines);
}

TEST_F(OMLogTest, WriterDropsNullAndReportsUnownedBuffers) {
    OMLog_Init(1);
    ASSERT_TRUE(OMLog_SetFilePath(0, PathOf("stray.log").c_str()));
    OMLog* channel = Channel(0);
    OMLogLine stray;  // not taken from the pool: its in-use flag is clear
    char text[] = "stray";
    stray.pText = text;
    stray.nCapacity = sizeof text;
    stray.nLength = 5;
    WarnProbe probe;
    ASSERT_TRUE(OMMsgThread::PostThreadMsg(channel->GetThreadID(), OMLog::kMsgWriteLine, 0, nullptr));
    ASSERT_TRUE(OMMsgThread::PostThreadMsg(channel->GetThreadID(), OMLog::kMsgWriteLine, 0, &stray));
    OMLog_Begin(0, 2) << "real" << OMLog_End;
    Drain(channel);
    EXPECT_EQ(probe.CountFrom("OMLog.cpp"), 1) << "only the unowned buffer is a failed check";
    EXPECT_EQ(ReadAll(m_dir / "stray.log"), "real\n");
    EXPECT_EQ(channel->PoolBuffersInUse(), 0);
}

TEST_F(OMLogTest, StoppedChannelGivesEveryBufferBack) {
    // Never started: each line comes straight back.
    OMLog idle(5);
    for (int i = 0; i < 40; ++i) {
        idle.BeginLine(2);
        idle.Append("x", 1);
        idle.EndLine();
    }
    EXPECT_EQ(idle.PoolBuffersInUse(), 0);
    EXPECT_EQ(idle.OneOffBuffersLive(), 0);

    // Stopped with lines queued behind a busy thread: the queued lines are
    // dropped and their buffers come back, the one-off one freed.
    OMLog busy(6);
    ASSERT_TRUE(OMMsgThread::CreateThread(&busy));
    Gate gate;
    gate.Close(&busy);
    for (int i = 0; i < 33; ++i) {
        busy.BeginLine(2);
        busy.Append("y", 1);
        busy.EndLine();
    }
    ASSERT_EQ(busy.OneOffBuffersLive(), 1);
    std::thread stopper([&] { OMMsgThread::DeleteThread(&busy); });
    ASSERT_TRUE(vltest::WaitUntil([&] { return busy.IsQuit(); }));
    gate.Open();
    stopper.join();
    EXPECT_EQ(busy.PoolBuffersInUse(), 0);
    EXPECT_EQ(busy.OneOffBuffersLive(), 0);
}

}  // namespace

namespace {

// OMLog_UnInit used to delete the channels while other threads were writing
// lines through handles they had just looked up (a use after free under the
// address checker). Channels now stay for the process; a retired one drops
// its lines and comes back with the next OMLog_Init.
TEST_F(OMLogTest, UnInitWhileOtherThreadsLog) {
    WarnProbe probe;
    std::atomic<bool> stop{false};
    static std::atomic<int> delivered{0};
    delivered = 0;
    auto work = [&] {
        while (!stop) OMLog_Begin(1, 2) << "racing line " << 7 << OMLog_End;
    };
    // While the channel is down its lines go to the default channel, which
    // writes to standard output: send that to /dev/null meanwhile.
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    ASSERT_GE(savedOut, 0);
    ASSERT_GE(devNull, 0);
    dup2(devNull, STDOUT_FILENO);
    OMLog_Init(2);
    OMLog_SetCallBack(
        1, [](unsigned int, int, const char*) { ++delivered; }, true);
    std::thread workers[] = {std::thread(work), std::thread(work)};
    // Enough cycles to race the writers, however slow the machine: at least
    // 20 and a fifth of a second's worth, bounded by a generous deadline.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    int cycles = 0;
    for (; std::chrono::steady_clock::now() < deadline &&
           (cycles < 20 || std::chrono::steady_clock::now() < start + std::chrono::milliseconds(200));
         ++cycles) {
        OMLog_UnInit();
        std::this_thread::yield();
        OMLog_Init(2);
        OMLog_SetCallBack(
            1, [](unsigned int, int, const char*) { ++delivered; }, true);
    }
    stop = true;
    for (std::thread& t : workers) t.join();
    OMLog_UnInit();  // every channel thread has ended
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    close(devNull);
    EXPECT_GE(cycles, 20);
    EXPECT_GT(delivered.load(), 0);

    // A revived channel is a whole channel again.
    OMLog_Init(2);
    OMLog_SetCallBack(1, RecordLine, true);
    OMLog_Begin(1, 2) << "after" << OMLog_End;
    const std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "after");
}

}  // namespace
