#include <AppPreReceiver/EventidePreReceiverImpl.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/OMLParam.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <string>
#include <vector>

#include "vlqv_msg.pb.h"

namespace {

using namespace std::chrono_literals;
using qv_common::IMessageDispatch;
using qv_common::MsgBodyPtr;

class FakeActions : public ICNTradeUnlockActions {
public:
    void LoginOrLogoutCNTrade(std::uint64_t acc, bool login) override {
        calls.push_back("LoginOrLogout(" + std::to_string(acc) + "," + std::to_string(login) + ")");
    }
    void GetAccList() override { calls.push_back("GetAccList"); }
    bool OnLoginOrLogoutCNTrade(std::uint64_t acc, bool login) override {
        calls.push_back("OnLoginOrLogout(" + std::to_string(acc) + "," + std::to_string(login) +
                        ")");
        return answer;
    }
    void ReqAccAllProto(std::uint64_t acc, bool flag) override {
        calls.push_back("ReqAccAll(" + std::to_string(acc) + "," + std::to_string(flag) + ")");
    }
    bool answer = true;
    std::vector<std::string> calls;
};

// What a task function saw; tasks are plain functions, so they report here.
struct TaskRun {
    std::uint64_t handle;
    std::uint64_t taskId;
    std::int64_t p[5];
    std::string exData;
    std::string exParam;
    DWORD thread;
};
std::vector<TaskRun> g_taskRuns;

std::string Block(const char* data, int len) {
    return data ? std::string(data, static_cast<std::size_t>(len)) : std::string();
}

void RecordTask(std::uint64_t handle, std::uint64_t taskId, const OMLParam& param) {
    int dataLen = 0;
    int paramLen = 0;
    const char* data = param.GetExData(&dataLen);
    const char* exParam = param.GetExParam(&paramLen);
    g_taskRuns.push_back({handle,
                          taskId,
                          {param.P1, param.P2, param.P3, param.P4, param.P5},
                          Block(data, dataLen),
                          Block(exParam, paramLen),
                          GetCurrentThreadId()});
}

void NeverHandedOver(std::uint64_t, std::uint64_t, const OMLParam&) {
    g_taskRuns.push_back({0, 0, {}, {}, {}, 0});
}

class PreReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_taskRuns.clear();
        ASSERT_TRUE(IMessageDispatch::Init());
        IEventide::Init();
        impl = std::make_unique<EventidePreReceiverImpl>(&actions);
        IMgr_Event::SetPreReceiver(impl.get());
    }
    void TearDown() override {
        IMgr_Event::SetPreReceiver(nullptr);
        impl.reset();
        IEventide::UnInit();
        IMessageDispatch::UnInit();
    }

    // Bus messages are queued to this (the UI) thread.
    void Drain() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }

    // Moves time on in timer passes, answering the UI queue, until `done`.
    ::testing::AssertionResult RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return ::testing::AssertionSuccess();
            clock.Advance(15);
            (void)vltest::PumpUntil(done, 20ms);
        }
        return ::testing::AssertionFailure() << "condition not reached in 6 s of fake time";
    }

    vltest::FakeClock clock;
    FakeActions actions;
    std::unique_ptr<EventidePreReceiverImpl> impl;
};

TEST_F(PreReceiverTest, TradeUnlockEventsDriveTheUnlockService) {
    struct Case {
        unsigned id;
        unsigned value;  // reaches the handler as the bus code
        std::int64_t p1, p2;
        bool answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {33330, 0, 7, 0, true, {"OnLoginOrLogout(7,0)"}},
        {33330, 5, 7, 0, true, {"OnLoginOrLogout(7,0)"}},
        {33326, 0, 0, 42, true, {"LoginOrLogout(42,0)", "GetAccList"}},
        {33326, 3, 0, 42, true, {}},
        {33329, 0, 0, 42, true, {"OnLoginOrLogout(42,1)", "ReqAccAll(42,1)"}},
        {33329, 0, 0, 42, false, {"OnLoginOrLogout(42,1)"}},
        {33329, 1, 0, 42, true, {}},
    };
    for (const Case& c : cases) {
        actions.calls.clear();
        actions.answer = c.answer;
        IMgr_Event::NotifyEvent(c.id, c.value, OMLParam(c.p1, c.p2, 0, 0, 0), true);
        Drain();
        EXPECT_EQ(actions.calls, c.calls) << c.id << " value " << c.value;
    }
}

TEST_F(PreReceiverTest, EventCopyCarriesValueAndNonEmptyBlocksOnly) {
    std::vector<MsgBodyPtr> bodies;
    int owner = 0;
    for (unsigned ch : {33326u, 14172u})
        IMessageDispatch::Bind(
            ch, [&](unsigned, unsigned, MsgBodyPtr b) { bodies.push_back(b); }, &owner);
    OMLParam p(1, -2, 3, 4, 5);
    p.SetExData("xyz", 3);
    IMgr_Event::NotifyEvent(33326, 0, p, false);
    IMgr_Event::NotifyEvent(14172, 9, p, false);  // not one of the three: no bus copy
    Drain();
    ASSERT_EQ(bodies.size(), 1u);
    const vlqv_msg::msg_body& b = *bodies[0];
    EXPECT_FALSE(b.has_wparam());
    EXPECT_TRUE(b.has_p1());
    EXPECT_EQ(static_cast<std::int64_t>(b.p2()), -2);
    EXPECT_EQ(b.p5(), 5u);
    EXPECT_EQ(b.exdata(), "xyz");
    EXPECT_FALSE(b.has_exparam());
    IMessageDispatch::UnBind(&owner);
}

TEST_F(PreReceiverTest, RunOnceTimerTaskRunsOnceOnTheUiThread) {
    OMLParam p(10, 20, 30, 40, 50);  // blocks left empty
    ASSERT_TRUE(IMgr_TimerTask::SetTask(0x77, 3, 30, &RecordTask, true, &p));
    ASSERT_TRUE(RunUntil([] { return !g_taskRuns.empty(); }));
    // Handed over once, then gone: nothing is left that could run it again.
    EXPECT_FALSE(IMgr_TimerTask::KillTask(0x77, 3, &RecordTask));
    Drain();
    ASSERT_EQ(g_taskRuns.size(), 1u);
    const TaskRun& r = g_taskRuns[0];
    EXPECT_EQ(r.handle, 0x77u);
    EXPECT_EQ(r.taskId, 3u);
    EXPECT_EQ((std::vector<std::int64_t>(r.p, r.p + 5)),
              (std::vector<std::int64_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(r.exData, "");
    EXPECT_EQ(r.thread, GetCurrentThreadId());
}

// The bus message of a due task: p1 the function, p2 the handle, p3 the task
// id, ExData the parameter as an envelope of its own whose five values are
// always present and whose blocks travel only when they hold bytes.
TEST_F(PreReceiverTest, DueTaskTravelsAsItsEnvelopeAndRunsWithItsParameter) {
    struct Case {
        std::int64_t p1;
        std::string exData, exParam;
    };
    const Case cases[] = {
        {0, "", ""},
        {-7, std::string("data\0", 5), "param"},
        {9, "", "only the parameter block"},
    };
    std::vector<MsgBodyPtr> bodies;
    int observer = 0;
    IMessageDispatch::Bind(
        EventidePreReceiverImpl::kTimerTaskMsg,
        [&](unsigned, unsigned, MsgBodyPtr b) { bodies.push_back(b); }, &observer);
    for (const Case& c : cases) {
        g_taskRuns.clear();
        bodies.clear();
        OMLParam p(c.p1, 0, 0, 0, -1);
        p.SetExData(c.exData.data(), static_cast<int>(c.exData.size()));
        p.SetExParam(c.exParam.data(), static_cast<int>(c.exParam.size()));
        ASSERT_TRUE(IMgr_TimerTask::SetTask(0x55, 6, 30, &RecordTask, true, &p));
        ASSERT_TRUE(RunUntil([] { return !g_taskRuns.empty(); }));

        const TaskRun& r = g_taskRuns[0];
        EXPECT_EQ(r.handle, 0x55u);
        EXPECT_EQ(r.taskId, 6u);
        EXPECT_EQ(r.p[0], c.p1);
        EXPECT_EQ(r.p[4], -1);
        EXPECT_EQ(r.exData, c.exData);
        EXPECT_EQ(r.exParam, c.exParam);

        ASSERT_EQ(bodies.size(), 1u);
        const vlqv_msg::msg_body& b = *bodies[0];
        EXPECT_EQ(b.p1(),
                  static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&RecordTask)));
        EXPECT_EQ(b.p2(), 0x55u);
        EXPECT_EQ(b.p3(), 6u);
        vlqv_msg::msg_body inner;
        ASSERT_TRUE(inner.ParseFromString(b.exdata()));
        EXPECT_TRUE(inner.has_p1() && inner.has_p2() && inner.has_p3() && inner.has_p4() &&
                    inner.has_p5());
        EXPECT_EQ(static_cast<std::int64_t>(inner.p1()), c.p1);
        EXPECT_EQ(inner.has_exdata(), !c.exData.empty());
        EXPECT_EQ(inner.has_exparam(), !c.exParam.empty());
    }
    IMessageDispatch::UnBind(&observer);
}

// Bus message 5325 may also arrive from elsewhere (another process forwards
// bus messages): only functions that timer tasks handed over are run.
TEST_F(PreReceiverTest, TaskMessageNamingAnUnknownFunctionIsIgnored) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&NeverHandedOver)));
    body->set_p2(1);
    IMessageDispatch::Send(EventidePreReceiverImpl::kTimerTaskMsg, body, true);
    body->set_p1(0);
    IMessageDispatch::Send(EventidePreReceiverImpl::kTimerTaskMsg, body, true);
    IMessageDispatch::Send(EventidePreReceiverImpl::kTimerTaskMsg, nullptr, true);
    EXPECT_TRUE(g_taskRuns.empty());
}

TEST_F(PreReceiverTest, UnparsableInnerParameterLeavesItEmpty) {
    OMLParam warmup;
    impl->OnTimerTask(&RecordTask, 1, 2, warmup);  // makes the function known
    Drain();
    g_taskRuns.clear();
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&RecordTask)));
    body->set_p2(5);
    body->set_exdata("\xff\xff\xff");
    IMessageDispatch::Send(EventidePreReceiverImpl::kTimerTaskMsg, body, true);
    ASSERT_EQ(g_taskRuns.size(), 1u);
    EXPECT_EQ(g_taskRuns[0].handle, 5u);
    EXPECT_EQ(g_taskRuns[0].p[0], 0);
}

}  // namespace
