#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

namespace vltest {

namespace {

std::mutex g_doubleMutex;
NotifyEventDouble* g_pDouble = nullptr;  // under g_doubleMutex

RecordedEvent Record(unsigned nEventID, unsigned nValue, const OMLParam& param) {
    RecordedEvent event;
    event.nEventID = nEventID;
    event.nValue = nValue;
    event.p[0] = param.P1;
    event.p[1] = param.P2;
    event.p[2] = param.P3;
    event.p[3] = param.P4;
    event.p[4] = param.P5;
    int nLen = 0;
    if (const char* pData = param.GetExData(&nLen); pData && nLen > 0)
        event.exData.assign(pData, static_cast<std::size_t>(nLen));
    event.nThreadID = static_cast<unsigned>(GetCurrentThreadId());
    return event;
}

}  // namespace

NotifyEventDouble::NotifyEventDouble() {
    {
        std::lock_guard lock(g_doubleMutex);
        EXPECT_EQ(g_pDouble, nullptr) << "one NotifyEventDouble at a time";
        g_pDouble = this;
    }
    m_previous = IProtoforge::SwapNotifyEventForTesting(&NotifyEventDouble::OnNotify);
}

NotifyEventDouble::~NotifyEventDouble() {
    IProtoforge::SwapNotifyEventForTesting(m_previous);
    std::lock_guard lock(g_doubleMutex);
    g_pDouble = nullptr;
}

std::vector<RecordedEvent> NotifyEventDouble::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void NotifyEventDouble::OnNotify(unsigned nEventID, unsigned nValue, const OMLParam& param,
                                 bool bAsync) {
    {
        std::lock_guard lock(g_doubleMutex);
        if (g_pDouble) {
            RecordedEvent event = Record(nEventID, nValue, param);
            event.bAsync = bAsync;
            std::lock_guard own(g_pDouble->m_mutex);
            g_pDouble->m_calls.push_back(std::move(event));
        }
    }
    IMgr_Event::NotifyEvent(nEventID, nValue, param, bAsync);
}

EventRecorder::EventRecorder(std::initializer_list<unsigned> events) {
    for (unsigned nEventID : events) Listen(nEventID);
}

EventRecorder::~EventRecorder() {
    IMgr_Event::RemoveReceiver(this);
}

void EventRecorder::Listen(unsigned nEventID) {
    EXPECT_TRUE(IMgr_Event::AddHandler(nEventID, this)) << "event " << nEventID;
}

std::vector<RecordedEvent> EventRecorder::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<RecordedEvent> EventRecorder::EventsOf(unsigned nEventID) const {
    std::vector<RecordedEvent> out;
    for (RecordedEvent& event : Events())
        if (event.nEventID == nEventID) out.push_back(std::move(event));
    return out;
}

void EventRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

::testing::AssertionResult EventRecorder::PumpUntilCount(std::size_t n) {
    return PumpUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_events.size() >= n;
    });
}

void EventRecorder::EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) {
    OMLParam empty;
    RecordedEvent event = Record(nEventID, nValue, param ? *param : empty);
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
}

}  // namespace vltest
