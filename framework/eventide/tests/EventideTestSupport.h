// Threads with message loops, recording receivers and time driven in timer
// passes, for the event module's tests.
#pragma once

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Timer/OMTimer.h"
#include "Timer/TimerThreads.h"

namespace evtest {

using namespace std::chrono_literals;

// Dispatches whatever the calling thread's queue holds now.
inline void Drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// A thread running a message loop; Run executes a function on it and waits.
class LoopThread {
public:
    LoopThread() {
        m_thread = std::thread([this] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
            m_id = GetCurrentThreadId();
            while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                if (m.hwnd == nullptr && m.message == kRunMsg) {
                    auto* fn = reinterpret_cast<std::function<void()>*>(m.lParam);
                    (*fn)();
                    m_done.fetch_add(1);
                } else {
                    DispatchMessageW(&m);
                }
            }
        });
        EXPECT_TRUE(vltest::WaitUntil([this] { return m_id.load() != 0; }));
    }
    ~LoopThread() {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    DWORD Id() const { return m_id; }

    void Run(std::function<void()> fn) {
        const int before = m_done.load();
        PostThreadMessageW(m_id, kRunMsg, 0, reinterpret_cast<LPARAM>(&fn));
        EXPECT_TRUE(vltest::WaitUntil([&] { return m_done.load() > before; }));
    }

private:
    static constexpr UINT kRunMsg = WM_APP + 77;
    std::thread m_thread;
    std::atomic<DWORD> m_id{0};
    std::atomic<int> m_done{0};
};

using vltest::TakeFailedChecks;

// How many of `places` lie in the source file `file`.
inline int CountIn(const std::vector<std::string>& places, const std::string& file) {
    int n = 0;
    for (const std::string& p : places) n += p.rfind(file + " ", 0) == 0 ? 1 : 0;
    return n;
}

struct Hit {
    const EventideReceiver* receiver;
    unsigned eventId;
    unsigned value;
    std::int64_t p1;
    std::string exData;
    DWORD thread;
    const OMLParam* copy;
};

class Recorder {
public:
    void Add(Hit h) {
        std::lock_guard<std::mutex> g(m_lock);
        m_hits.push_back(std::move(h));
    }
    std::vector<Hit> Hits() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_hits;
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_hits.size();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Hit> m_hits;
};

class RecordingReceiver : public EventideReceiver {
public:
    explicit RecordingReceiver(Recorder& rec) : m_rec(rec) {}
    std::function<void(unsigned eventId)> onEvent;

    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override {
        int len = 0;
        const char* data = param ? param->GetExData(&len) : nullptr;
        m_rec.Add({this, eventId, value, param ? param->P1 : 0,
                   data ? std::string(data, static_cast<std::size_t>(len)) : std::string(),
                   GetCurrentThreadId(), param});
        if (onEvent) onEvent(eventId);
    }

private:
    Recorder& m_rec;
};

// A recording receiver created, set up and destroyed on a LoopThread.
class RemoteReceiver {
public:
    RemoteReceiver(LoopThread& thread, Recorder& rec,
                   const std::function<void(RecordingReceiver&)>& setup = {})
        : m_thread(thread) {
        m_thread.Run([&] {
            m_receiver = std::make_unique<RecordingReceiver>(rec);
            if (setup) setup(*m_receiver);
        });
    }
    ~RemoteReceiver() {
        m_thread.Run([this] { m_receiver.reset(); });
    }
    RecordingReceiver* get() const { return m_receiver.get(); }
    RecordingReceiver* operator->() const { return m_receiver.get(); }

private:
    LoopThread& m_thread;
    std::unique_ptr<RecordingReceiver> m_receiver;
};

// The module with a manual clock; the stopped flag is process-wide and
// never cleared by the module, so each test starts afresh.
class EventideFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eventide::ClearStoppedForTesting();
        IEventide::Init();
    }
    void TearDown() override {
        IEventide::UnInit();
        eventide::ClearStoppedForTesting();
    }

    // Lets a polling thread make `passes` more passes (15 ms of its time
    // each). One clock step never gives more than one pass.
    void RunPasses(eventide::PollingThread timer, int passes) {
        auto count = [timer] { return eventide::PassCountForTesting(timer); };
        ASSERT_GE(count(), 0) << "no such polling thread";
        const std::int64_t target = count() + passes;
        for (int guard = 0; count() < target; ++guard) {
            ASSERT_LT(guard, 100 * passes + 100) << "timer thread stalled";
            const std::int64_t before = count();
            clock.Advance(OMTimer::kPassMs);
            (void)vltest::WaitUntil([&] { return count() > before; }, 200ms);
        }
    }

    vltest::FakeClock clock;
};

}  // namespace evtest
