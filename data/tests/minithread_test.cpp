// The worker thread base: one thread per object at a time, cooperative stop.
#include <Ledgerbank/MiniThread.h>
#include <gtest/gtest.h>
#include <platform/kernel.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <atomic>
#include <memory>

namespace {

// Runs until released; counts its runs and the threads they ran on.
class GateWorker : public minilib::CThread {
public:
    GateWorker() : gate(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~GateWorker() override { CloseHandle(gate); }
    void Open() { SetEvent(gate); }
    HANDLE Handle() const { return m_hThread; }

    HANDLE gate;
    std::atomic<int> runs{0};
    std::atomic<bool> inside{false};
    std::atomic<DWORD> lastThread{0};
    std::atomic<bool>* destroyed = nullptr;
    unsigned exitCode = 0;

protected:
    void OnRunning() override {
        ++runs;
        lastThread = GetCurrentThreadId();
        inside = true;
        WaitForSingleObject(gate, INFINITE);
        inside = false;
    }
    unsigned OnAfterRunning() override { return exitCode; }
};

class FlagWatcher : public GateWorker {
public:
    ~FlagWatcher() override {
        if (destroyed) *destroyed = true;
    }
};

TEST(MiniThreadTest, NeverStartedObjectAnswersAtOnceAndKeepsItsFlags) {
    GateWorker w;
    EXPECT_TRUE(w.WaitForExit(0));
    w.Terminate();
    EXPECT_TRUE(w.IsStopped());
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.IsStopRequested());
}

TEST(MiniThreadTest, StartWhileAThreadLivesNeverMakesASecond) {
    GateWorker w;
    // Twice before the first thread can have reached its run: still one.
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(w.Start());
    ASSERT_TRUE(vltest::WaitUntil([&] { return w.inside.load(); }));
    EXPECT_TRUE(w.Start());
    w.Open();
    ASSERT_TRUE(w.WaitForExit(5000));
    EXPECT_EQ(1, w.runs.load());
}

TEST(MiniThreadTest, StartAfterTheRunEndedMakesANewThreadAndClearsTheStopFlag) {
    GateWorker w;
    w.Open();
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.WaitForExit(5000));
    const DWORD first = w.lastThread;
    w.Stop();
    EXPECT_TRUE(w.IsStopRequested());
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.IsStopRequested());
    ASSERT_TRUE(w.WaitForExit(5000));
    EXPECT_EQ(2, w.runs.load());
    EXPECT_NE(first, w.lastThread.load());
}

TEST(MiniThreadTest, StopBeforeStartLeavesTheEventSignalled) {
    GateWorker w;
    EXPECT_NE(0, w.Stop());
    EXPECT_TRUE(w.IsStopRequested());
    w.Open();
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.IsStopRequested());
    ASSERT_TRUE(w.WaitForExit(5000));
    // The run's end signals it again; one wait consumes one signal (auto reset).
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.StopEvent(), 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(w.StopEvent(), 0));
}

TEST(MiniThreadTest, ExitCodeIsTheEndHookResult) {
    for (const unsigned code : {0u, 5u}) {
        GateWorker w;
        w.exitCode = code;
        w.Open();
        ASSERT_TRUE(w.Start());
        ASSERT_TRUE(vltest::WaitUntil([&] { return WaitForSingleObject(w.Handle(), 0) == WAIT_OBJECT_0; }));
        DWORD exit = 99;
        ASSERT_TRUE(GetExitCodeThread(w.Handle(), &exit));
        EXPECT_EQ(code, exit);
        EXPECT_TRUE(w.WaitForExit(0));
    }
}

TEST(MiniThreadTest, WaitForExitTimesOutOnARunningWorker) {
    GateWorker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(vltest::WaitUntil([&] { return w.inside.load(); }));
    EXPECT_FALSE(w.WaitForExit(0));
    EXPECT_FALSE(w.IsStopped());
    w.Open();
    EXPECT_TRUE(w.WaitForExit(5000));
    EXPECT_TRUE(w.IsStopped());
}

TEST(MiniThreadTest, TerminateLetsGoWithoutKillingAndTheSharedObjectOutlivesItsOwner) {
    vltest::WarnProbe probe;
    std::atomic<bool> destroyed{false};
    auto w = std::make_shared<FlagWatcher>();
    w->destroyed = &destroyed;
    ASSERT_TRUE(w->Start());
    ASSERT_TRUE(vltest::WaitUntil([&] { return w->inside.load(); }));
    w->Terminate();
    EXPECT_EQ(1, probe.Count());
    EXPECT_TRUE(w->IsStopped());
    EXPECT_FALSE(w->IsRunning());
    EXPECT_EQ(nullptr, w->Handle());
    // While the let-go run still goes on, no second thread joins it.
    EXPECT_FALSE(w->Start());
    std::weak_ptr<FlagWatcher> weak = w;
    w.reset();  // the owner gives up; the run still holds the object
    EXPECT_FALSE(destroyed.load());
    auto alive = weak.lock();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(alive->inside.load());
    alive->Open();
    alive.reset();
    EXPECT_TRUE(vltest::WaitUntil([&] { return destroyed.load(); }));
}

}  // namespace
