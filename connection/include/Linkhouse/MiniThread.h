// Worker-thread base of the connection layer's HTTP, report and probe
// threads: a platform thread, an auto-reset stop event and the flags the
// workers poll. Waits go through the platform clock, so tests drive them
// with the fake clock.
//
// Stopping is cooperative: Stop raises the flag and the event, and every
// worker checks them between steps (its HTTP client aborts through its own
// flag). Nothing is ended by force; an owner that must outlive its thread
// waits for it (WaitForExit) before its members go.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <platform/types.h>

#include <atomic>

namespace minilib {

class LINKHOUSE_EXPORT CThread {
public:
    CThread();
    // Stops the thread and waits for it to end; a derived class whose
    // OnRunning uses its own members calls StopAndWait in its destructor.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Sets the stop event and the stop flag.
    virtual void Stop();
    virtual void OnCreate() {}
    virtual void OnRunning() {}
    virtual DWORD OnExit() { return 0; }

    // Resumes a running thread (true); otherwise clears the flags and starts
    // a new thread, true when it was created.
    bool Start();
    // 1 when there is no thread or it has ended (then stopped and not
    // running), 0 when the wait timed out.
    int WaitForExit(DWORD milliseconds);
    bool IsRunning() const { return m_bRunning.load(); }
    bool IsStopRequested() const { return m_bStop.load(); }

protected:
    // Stop, then wait until the thread has ended, however long it takes.
    void StopAndWait();

    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;  // auto-reset
    int m_nPriority = 0;
    DWORD m_dwThreadId = 0;
    std::atomic<bool> m_bStopped{true};
    std::atomic<bool> m_bSuspended{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
};

}  // namespace minilib
