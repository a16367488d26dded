// The event module's self-test thread: its receiver lives on the test
// thread, takes event 1111 there and answers with a one-shot timer 111.
#include <Protoforge/OMMsgThread_TestThread.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include "ProtoforgeTestSupport.h"

TEST(TestThread, TheTestEventArmsTimer111OnTheTestThread) {
    vltest::FakeClock clock;
    ASSERT_TRUE(OMMsgThread_TestThread::InitTest());
    ASSERT_NE(OMMsgThread_TestThread::TestThreadID(), 0u);
    pftest::TakeLogLines();
    OMMsgThread_TestThread::NotifyTestEvent();
    EXPECT_NE(pftest::WaitForLineWith(2,
                                      "EventID=1111 Value=12345 P1=111 P2=0 P3=0 P4=0 P5=0 "
                                      "ExParam=OMMsgThread_TestThread::NotifyTestEvent"),
              "");
    // The timer thread counts 15 ms passes; run its clock past one second.
    std::string timerLine;
    for (int pass = 0; pass < 200 && timerLine.empty(); ++pass) {
        clock.Advance(15);
        vltest::WaitUntil(
            [&] {
                for (const pftest::LogLine& line : pftest::TakeLogLines())
                    if (line.text.find("EventID=275") != std::string::npos) timerLine = line.text;
                return !timerLine.empty();
            },
            std::chrono::milliseconds(5));
    }
    EXPECT_NE(timerLine.find("EventID=275 Value=111 P1=1 P2=2 P3=3 P4=4 P5=5 ExParam=abc"),
              std::string::npos)
        << timerLine;
    OMMsgThread_TestThread::UnInitTest();
    EXPECT_EQ(OMMsgThread_TestThread::TestThreadID(), 0u);
}
