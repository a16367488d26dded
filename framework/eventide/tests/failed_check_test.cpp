// Refused calls report a failed check from the refusing module's own source
// file; the documented silent drops report nothing.
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_PreTranslateMsg.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/IMgr_TimerTask.h>
#include <Eventide/IMgr_Trigger.h>

#include <memory>

#include "Event/Handles.h"
#include "EventideTestSupport.h"

namespace {

using namespace evtest;

void Task(std::uint64_t, std::uint64_t, const OMLParam&) {}

class IdleHandler : public OMPreMsgReceiver {
public:
    bool PreTranslateMsg(MSG*) override { return false; }
};

struct Refusal {
    const char* what;
    const char* file;  // where the failed check is reported
    std::function<void()> call;
};

void ExpectEachReports(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        TakeFailedChecks();
        c.call();
        EXPECT_GE(CountIn(TakeFailedChecks(), c.file), 1) << c.what;
    }
}

using FailedCheckTest = EventideFixture;

TEST_F(FailedCheckTest, RefusedArgumentsAreReported) {
    Recorder rec;
    RecordingReceiver r(rec);
    OMLParam p;
    ExpectEachReports({
        {"event id below the range", "Mgr_Event.cpp", [&] { IMgr_Event::AddHandler(1088, &r); }},
        {"null receiver", "Mgr_Event.cpp", [&] { IMgr_Event::AddHandler(5000, nullptr); }},
        {"handler never added", "Mgr_Event.cpp", [&] { IMgr_Event::RemoveHandler(5000, &r); }},
        {"raising event 275", "Mgr_Event.cpp",
         [&] { IMgr_Event::NotifyEvent(275, 0, OMLParam(), true); }},
        {"null length", "OMLParam.cpp", [&] { p.GetExData(nullptr); }},
        {"timer interval 10", "OMTimer.cpp",
         [&] { EXPECT_TRUE(IMgr_Timer::SetTimer(&r, 1, 10, false, nullptr)); }},
        {"timer of no receiver", "OMTimer.cpp",
         [&] { IMgr_Timer::SetTimer(nullptr, 1, 30, false, nullptr); }},
        {"trigger of no receiver", "Mgr_Trigger.cpp",
         [&] { IMgr_Trigger::AddTrigger(nullptr, 5000, 30, 0, nullptr); }},
        {"trigger for event 1036", "Mgr_Trigger.cpp",
         [&] { IMgr_Trigger::AddTrigger(&r, 1036, 30, 0, nullptr); }},
        {"task without function", "Mgr_TimerTask.cpp",
         [&] { IMgr_TimerTask::SetTask(1, 1, 30, nullptr, false, nullptr); }},
        {"kill without function", "Mgr_TimerTask.cpp",
         [&] { IMgr_TimerTask::KillTask(1, 1, nullptr); }},
        {"pre-translate handler null", "Mgr_PreTranslateMsg.cpp",
         [&] { IMgr_PreTranslateMsg::AddHandler(nullptr); }},
        {"raising after the stop", "EventDelivery.cpp",
         [&] {
             ASSERT_TRUE(IMgr_Event::AddHandler(5000, &r));
             IEventide::Stop();
             IMgr_Event::NotifyEvent(5000, 0, OMLParam(), true);
         }},
    });
}

TEST_F(FailedCheckTest, CallsBeforeInitAreReported) {
    Recorder rec;
    RecordingReceiver r(rec);
    MSG msg{};
    std::unique_ptr<IdleHandler> handler;
    IEventide::UnInit();
    ExpectEachReports({
        {"pre-receiver", "Mgr_Event.cpp", [&] { IMgr_Event::SetPreReceiver(nullptr); }},
        {"raise", "Mgr_Event.cpp", [&] { IMgr_Event::NotifyEvent(5000, 0, OMLParam(), true); }},
        {"timer task handover", "Mgr_Event.cpp",
         [&] { IMgr_Event::NotifyTimerTask(&Task, 1, 1, OMLParam()); }},
        {"timer", "Mgr_Timer.cpp", [&] { IMgr_Timer::SetTimer(&r, 1, 30, false, nullptr); }},
        {"timer stop", "Mgr_Timer.cpp", [&] { IMgr_Timer::Stop(); }},
        {"trigger", "Mgr_Trigger.cpp", [&] { IMgr_Trigger::AddTrigger(&r, 5000, 30, 0, nullptr); }},
        {"trigger removal", "Mgr_Trigger.cpp", [&] { IMgr_Trigger::DelReceiverAllTrigger(&r); }},
        {"task", "Mgr_TimerTask.cpp",
         [&] { IMgr_TimerTask::SetTask(1, 1, 30, &Task, false, nullptr); }},
        {"task removal", "Mgr_TimerTask.cpp", [&] { IMgr_TimerTask::KillHandleAllTask(1); }},
        {"translate", "Mgr_PreTranslateMsg.cpp", [&] { IMgr_PreTranslateMsg::TranslateMsg(&msg); }},
        {"pre-translate handler joining", "Mgr_PreTranslateMsg.cpp",
         [&] { handler = std::make_unique<IdleHandler>(); }},
        {"pre-translate handler leaving", "Mgr_PreTranslateMsg.cpp", [&] { handler.reset(); }},
    });
    IEventide::Init();
}

TEST_F(FailedCheckTest, ReceiverDestroyedOnAForeignThreadIsReported) {
    Recorder rec;
    LoopThread t;
    std::unique_ptr<RecordingReceiver> r;
    t.Run([&] { r = std::make_unique<RecordingReceiver>(rec); });
    TakeFailedChecks();
    r.reset();
    EXPECT_GE(CountIn(TakeFailedChecks(), "EventideReceiver.cpp"), 1);
}

// A thread's window destroyed behind the module's back: the next receiver
// reports it and gets a new window; a timer or trigger of the receiver left
// on the dead window is dropped without a report.
TEST_F(FailedCheckTest, LostWindowIsReplacedAndItsExpiriesDroppedSilently) {
    Recorder rec;
    RecordingReceiver orphan(rec);
    ASSERT_TRUE(DestroyWindow(eventide::ToHwnd(orphan.GetWindow())));
    EXPECT_FALSE(orphan.IsOK());

    TakeFailedChecks();
    RecordingReceiver fresh(rec);
    EXPECT_GE(CountIn(TakeFailedChecks(), "ReceiverRegistry.cpp"), 1);
    EXPECT_TRUE(fresh.IsOK());
    EXPECT_NE(fresh.GetWindow(), orphan.GetWindow());

    ASSERT_TRUE(IMgr_Timer::SetTimer(&orphan, 1, 0, true, nullptr));
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(&orphan, 5000, 30, 0, nullptr));
    RunPasses(eventide::PollingThread::Timers, 2);
    RunPasses(eventide::PollingThread::Triggers, 2);
    Drain();
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(TakeFailedChecks(), std::vector<std::string>{});
}

LRESULT CALLBACK RefuseCreation(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Receivers whose window cannot be created, for the life of the object.
class WindowsRefused {
public:
    WindowsRefused() {
        IEventide::UnInit();  // the timer-task manager's window goes too
        UnregisterClassW(u"EventideReceiver", nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &RefuseCreation;
        wc.lpszClassName = u"EventideReceiver";
        EXPECT_NE(RegisterClassExW(&wc), 0);
        IEventide::Init();
    }
    ~WindowsRefused() {
        IEventide::UnInit();
        EXPECT_TRUE(UnregisterClassW(u"EventideReceiver", nullptr));
        IEventide::Init();
    }
};

using UnboundReceiverTest = EventideFixture;

// A receiver that got no window is refused as a handler and reached by
// nothing; timers and triggers set for it all the same leave with it.
TEST_F(UnboundReceiverTest, StaysUnreachedAndTakesItsTimersAlong) {
    WindowsRefused refused;
    Recorder rec;
    auto r = std::make_unique<RecordingReceiver>(rec);
    EXPECT_FALSE(r->IsOK());
    EXPECT_EQ(r->GetWindow(), 0u);
    EXPECT_FALSE(IMgr_Event::AddHandler(5000, r.get()));

    ASSERT_TRUE(IMgr_Timer::SetTimer(r.get(), 1, 0, false, nullptr));
    ASSERT_TRUE(IMgr_Trigger::AddTrigger(r.get(), 5000, 30, 0, nullptr));
    RunPasses(eventide::PollingThread::Timers, 1);
    r.reset();
    TakeFailedChecks();
    // An item left behind would now read the destroyed receiver.
    RunPasses(eventide::PollingThread::Timers, 2);
    RunPasses(eventide::PollingThread::Triggers, 3);
    Drain();
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(CountIn(TakeFailedChecks(), "Mgr_Trigger.cpp"), 0);
}

}  // namespace
