#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/IMgr_Trigger.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/OMMsgThread_TestThread.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace {

constexpr unsigned kTestEvent = 1111;
constexpr unsigned kTestEvent2 = 1112;
constexpr unsigned kTimerEvent = 275;
constexpr unsigned kTestTimer = 111;
constexpr char kNotifyText[] = "Eventideent_Test1";
constexpr char kTriggerText[] = "Trigger";

std::mutex g_outMutex;
std::ostream* g_pOut = nullptr;        // under g_outMutex; null: std::cout
std::atomic<std::uint32_t> g_nTimerCount{0};  // never reset

// The parameter block's text up to its zero byte; "" when absent.
std::string BlockText(const OMLParam* param) {
    if (!param) return {};
    int nLen = 0;
    const char* p = param->GetExParam(&nLen);
    if (!p || nLen <= 0) return {};
    return std::string(p, strnlen(p, static_cast<std::size_t>(nLen)));
}

// One line of the given items, each after a blank but the first.
template <typename... Items>
void PrintLine(const char* pszHead, const Items&... items) {
    std::lock_guard lock(g_outMutex);
    std::ostream& out = g_pOut ? *g_pOut : std::cout;
    out << pszHead;
    const char* sep = "";
    ((out << sep << items, sep = " "), ...);
    out << '\n';
    out.flush();
}

class TestReceiver : public EventideReceiver {
public:
    TestReceiver() {
        IMgr_Event::AddHandler(kTestEvent, this);
        IMgr_Event::AddHandler(kTestEvent2, this);
        OMLParam timerParam(1, 2, 3, 4, 5);
        timerParam.SetExParam("abc", 4);
        IMgr_Timer::SetTimer(this, kTestTimer, 1000, false, &timerParam);
    }
    ~TestReceiver() override {
        IMgr_Timer::KillTimer(this, kTestTimer);
        IMgr_Trigger::DelReceiverAllTrigger(this);
        IMgr_Event::RemoveReceiver(this);
    }

    void EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) override {
        const OMLParam empty;
        const OMLParam& p = param ? *param : empty;
        if (nEventID == kTimerEvent) {
            const std::uint32_t nCount = ++g_nTimerCount;
            PrintLine("OMTimerTest: ", nCount, nValue, p.P3, BlockText(param));
        } else if (nEventID == kTestEvent) {
            PrintLine("Eventideent_Test1: ", nValue, p.P1, BlockText(param));
            const struct {
                unsigned nDelay, nValue;
                std::int64_t nP1;
            } triggers[] = {{3000, 1985, static_cast<std::int64_t>(OMThread_GetCurrentID())},
                            {3100, 1986, 2},
                            {3200, 1987, 3}};
            for (const auto& t : triggers) {
                OMLParam trigger(t.nP1, 0, 0, 0, 0);
                trigger.SetExParam(kTriggerText, static_cast<int>(sizeof(kTriggerText)));
                IMgr_Trigger::AddTrigger(this, kTestEvent2, t.nDelay, t.nValue, &trigger);
            }
        } else if (nEventID == kTestEvent2) {
            PrintLine("Eventideent_Test2: ", nValue, p.P1, BlockText(param));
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
    param.SetExParam(kNotifyText, static_cast<int>(sizeof(kNotifyText)));
    IMgr_Event::NotifyEvent(kTestEvent, 12345, param, true);
}

std::uint64_t OMMsgThread_TestThread::TestThreadID() {
    return ms_pTestThread ? ms_pTestThread->GetThreadID() : 0;
}

void OMMsgThread_TestThread::SetOutputStream(std::ostream* pStream) {
    std::lock_guard lock(g_outMutex);
    g_pOut = pStream;
}
