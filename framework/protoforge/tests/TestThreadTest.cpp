// The event module's self-test thread: its receiver lives on the test
// thread; the repeating timer, the test event and the delayed events it
// schedules each print one line.
#include <Bedrock/OMMsgThread.h>
#include <Protoforge/OMMsgThread_TestThread.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProtoforgeTestSupport.h"

namespace {

// A stream the test thread writes to while the test reads it.
class Lines {
public:
    Lines() { OMMsgThread_TestThread::SetOutputStream(m_out.get()); }
    ~Lines() { OMMsgThread_TestThread::SetOutputStream(nullptr); }
    // Hands the thread a fresh stream (under its output lock), then reads the
    // old one, which nobody writes any more.
    std::vector<std::string> Take() {
        auto old = std::move(m_out);
        m_out = std::make_unique<std::ostringstream>();
        OMMsgThread_TestThread::SetOutputStream(m_out.get());
        m_text += old->str();
        std::vector<std::string> out;
        std::istringstream in(m_text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Moves the clock in the timer threads' 15 ms passes until a line starting
    // with `prefix` appeared `count` times (bounded).
    std::vector<std::string> RunUntil(vltest::FakeClock& clock, const std::string& prefix, int count) {
        std::vector<std::string> found;
        for (int pass = 0; pass < 600 && static_cast<int>(found.size()) < count; ++pass) {
            clock.Advance(15);
            vltest::WaitUntil([] { return false; }, std::chrono::milliseconds(1));
            found.clear();
            for (const std::string& line : Take())
                if (line.rfind(prefix, 0) == 0) found.push_back(line);
        }
        return found;
    }

private:
    std::unique_ptr<std::ostringstream> m_out = std::make_unique<std::ostringstream>();
    std::string m_text;  // everything taken so far
};

}  // namespace

TEST(TestThread, TimerEventAndTriggersPrintTheirLines) {
    vltest::FakeClock clock;
    Lines lines;
    ASSERT_TRUE(OMMsgThread_TestThread::InitTest());
    const std::uint64_t nThread = OMMsgThread_TestThread::TestThreadID();
    ASSERT_NE(nThread, 0u);

    const std::vector<std::string> ticks = lines.RunUntil(clock, "OMTimerTest: ", 3);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[2].substr(ticks[2].find(' ', 13)), " 111 3 abc");

    OMMsgThread_TestThread::NotifyTestEvent();
    const auto first = lines.RunUntil(clock, "Eventideent_Test1: ", 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], "Eventideent_Test1: 12345 111 Eventideent_Test1");
    const auto delayed = lines.RunUntil(clock, "Eventideent_Test2: ", 3);
    ASSERT_EQ(delayed.size(), 3u);
    EXPECT_EQ(delayed[0], "Eventideent_Test2: 1985 " + std::to_string(nThread) + " Trigger");
    EXPECT_EQ(delayed[1], "Eventideent_Test2: 1986 2 Trigger");
    EXPECT_EQ(delayed[2], "Eventideent_Test2: 1987 3 Trigger");

    OMMsgThread_TestThread::UnInitTest();
    EXPECT_EQ(OMMsgThread_TestThread::TestThreadID(), 0u);
}
