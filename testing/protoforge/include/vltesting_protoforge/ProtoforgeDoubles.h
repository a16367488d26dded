// The control center's side of the protocol center for tests: the event
// callback it installs (raise through IMgr_Event::NotifyEvent, here also
// recorded), and a receiver that records the events that reach a thread.
#pragma once

#include <Eventide/EventideReceiver.h>
#include <Protoforge/IProtoforge.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace vltest {

struct RecordedEvent {
    unsigned nEventID = 0;
    unsigned nValue = 0;
    std::int64_t p[5] = {};  // P1 to P5
    std::string exData;      // exactly the attached bytes
    unsigned nThreadID = 0;  // the thread the event reached (the recorder's)
    bool bAsync = false;     // NotifyEventDouble only
};

// Installs the control center's event callback while it lives (the callback
// installed before comes back when it ends); one at a time. Every call is
// recorded on the raising thread and then raised in this process with
// IMgr_Event::NotifyEvent, with the same id, value, parameter and flag.
class NotifyEventDouble {
public:
    NotifyEventDouble();
    ~NotifyEventDouble();
    NotifyEventDouble(const NotifyEventDouble&) = delete;
    NotifyEventDouble& operator=(const NotifyEventDouble&) = delete;

    std::vector<RecordedEvent> Calls() const;

private:
    static void OnNotify(unsigned nEventID, unsigned nValue, const OMLParam& param, bool bAsync);

    QVProto_NotifyEventFunc m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_calls;
};

// An event receiver of the thread that constructs it (and must destroy it),
// listening to the events given. Events are recorded as they reach it.
class EventRecorder : public EventideReceiver {
public:
    explicit EventRecorder(std::initializer_list<unsigned> events = {});
    ~EventRecorder() override;
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    void Listen(unsigned nEventID);

    std::vector<RecordedEvent> Events() const;
    std::vector<RecordedEvent> EventsOf(unsigned nEventID) const;
    void Clear();
    // Runs the calling thread's queue until at least n events are recorded
    // (bounded in real time).
    ::testing::AssertionResult PumpUntilCount(std::size_t n);

    void EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) override;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

}  // namespace vltest
