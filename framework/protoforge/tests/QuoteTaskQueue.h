// A pre-receiver for tests of timer tasks: due tasks are queued and run on
// the test thread by RunDue, as the main program's pre-receiver hands them
// to the main thread.
#pragma once

#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace qtest {

class TaskQueue : public IEventidePreReceiver {
public:
    TaskQueue() { IMgr_Event::SetPreReceiver(this); }
    ~TaskQueue() override { IMgr_Event::SetPreReceiver(nullptr); }
    bool IsEnabled() override { return true; }
    unsigned OnEvent(unsigned, unsigned, const OMLParam&, bool) override { return 0; }
    void OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle, std::uint64_t taskId,
                     const OMLParam& param) override {
        std::lock_guard lock(m_mutex);
        m_due.push_back({func, handle, taskId, param});
    }
    void RunDue() {
        std::vector<Due> due;
        {
            std::lock_guard lock(m_mutex);
            due.swap(m_due);
        }
        for (const Due& d : due) d.func(d.handle, d.taskId, d.param);
    }

private:
    struct Due {
        OMTimerTaskFunc func;
        std::uint64_t handle, taskId;
        OMLParam param;
    };
    std::mutex m_mutex;
    std::vector<Due> m_due;
};

}  // namespace qtest
