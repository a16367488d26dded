#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/OMMsgThread_TestThread.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <cstring>

namespace {

constexpr unsigned kTestEvent = 1111;
constexpr unsigned kTestEvent2 = 1112;
constexpr unsigned kTimerEvent = 275;
constexpr unsigned kTestTimer = 111;
constexpr char kNotifyText[] = "OMMsgThread_TestThread::NotifyTestEvent";

class TestReceiver : public EventideReceiver {
public:
    TestReceiver() {
        IMgr_Event::AddHandler(kTestEvent, this);
        IMgr_Event::AddHandler(kTestEvent2, this);
    }
    ~TestReceiver() override {
        IMgr_Timer::KillTimer(this, kTestTimer);
        IMgr_Event::RemoveReceiver(this);
    }

    void EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) override {
        if (nEventID == kTimerEvent && nValue != kTestTimer) return;
        const OMLParam empty;
        const OMLParam& p = param ? *param : empty;
        const char* pszExParam = p.GetExParamAsStr();
        QVBase_LogBegin(2, 2, "Test", "OMMsgThread_TestThread", __LINE__)
            << "EventID=" << nEventID << " Value=" << nValue << " P1=" << p.P1 << " P2=" << p.P2
            << " P3=" << p.P3 << " P4=" << p.P4 << " P5=" << p.P5
            << " ExParam=" << (pszExParam ? pszExParam : "") << OMLog_End;
        if (nEventID == kTestEvent) {
            OMLParam timerParam(1, 2, 3, 4, 5);
            timerParam.SetExParam("abc", 4);
            IMgr_Timer::SetTimer(this, kTestTimer, 1000, true, &timerParam);
        }
    }
};

}  // namespace

OMMsgThread_TestThread* OMMsgThread_TestThread::ms_pTestThread = nullptr;

OMMsgThread_TestThread::~OMMsgThread_TestThread() = default;

void OMMsgThread_TestThread::OnCreateThread() {
    m_pReceiver = new TestReceiver;
}

void OMMsgThread_TestThread::OnDeleteThread() {
    delete m_pReceiver;
    m_pReceiver = nullptr;
}

bool OMMsgThread_TestThread::InitTest() {
    if (ms_pTestThread) return true;
    auto* pThread = new OMMsgThread_TestThread;
    if (!OMMsgThread::CreateThread(pThread)) {
        OM_WARN();
        delete pThread;
        return false;
    }
    ms_pTestThread = pThread;
    return true;
}

void OMMsgThread_TestThread::UnInitTest() {
    OMMsgThread_TestThread* pThread = ms_pTestThread;
    ms_pTestThread = nullptr;
    if (!pThread) return;
    OMMsgThread::DeleteThread(pThread);
    delete pThread;
}

void OMMsgThread_TestThread::NotifyTestEvent() {
    OMLParam param(111, 0, 0, 0, 0);
    param.SetExParam(kNotifyText, static_cast<int>(std::strlen(kNotifyText)) + 1);
    IMgr_Event::NotifyEvent(kTestEvent, 12345, param, true);
}

std::uint64_t OMMsgThread_TestThread::TestThreadID() {
    return ms_pTestThread ? ms_pTestThread->GetThreadID() : 0;
}
