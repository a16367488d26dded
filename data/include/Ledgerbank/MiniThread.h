// The base of the data center's background workers: one operating-system
// thread at a time per object, running OnBeforeRunning, OnRunning and
// OnAfterRunning and then ending. The owner starts it, asks it to stop,
// waits with a time-out and, as a last resort, lets go of it.
//
// Stopping is cooperative only. Terminate never kills a thread (that would
// leave its locks, its transaction and its database connection half done):
// it records a failed check and detaches the thread, which finishes its run
// on its own. An object held by a std::shared_ptr stays alive until its run
// ends, even when its owner drops it meanwhile, so everything the run uses
// (its members, its own connection) stays valid; workers whose owner may
// give up on them are therefore made with std::make_shared.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <atomic>
#include <memory>

namespace minilib {

class LEDGERBANK_EXPORT CThread : public std::enable_shared_from_this<CThread> {
public:
    CThread();
    // Closes the stop event and lets go of a thread handle still held; it
    // neither stops nor waits for a thread.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Sets the stop-requested flag, then signals the stop event; non-zero
    // when the event was signalled. Does not wait.
    virtual int Stop();

    // True when a thread exists afterwards. A thread of this object that has
    // been started and not yet ended is never doubled: it is resumed when
    // suspended and the call returns true; one that Terminate let go of and
    // that is still finishing makes the call fail (false).
    bool Start();
    // False only when the thread still runs after the time-out.
    bool WaitForExit(DWORD milliseconds);
    // Lets go of a thread that still runs (failed check, no kill) and marks
    // the object stopped; the thread ends its run by itself.
    void Terminate();

    // The thread entry; its argument is the launch block Start made.
    static DWORD WINAPI ThreadProc(LPVOID launch);

    bool IsRunning() const { return m_bRunning.load() != 0; }
    bool IsStopRequested() const { return m_bStopRequested.load() != 0; }
    bool IsStopped() const { return m_bStopped.load() != 0; }
    // A thread of this object exists and has not finished its run (also one
    // that Terminate let go of).
    bool IsAlive() const { return m_bStarted.load(); }
    HANDLE StopEvent() const { return m_hStopEvent; }
    DWORD ThreadId() const { return m_uThreadId.load(); }
    void SetPriority(int priority) { m_nPriority = priority; }

protected:
    // Stop, then wait until the thread has ended, however long it takes: for
    // workers whose run uses members of a derived class, called from that
    // class's destructor. On the worker's own thread it only stops.
    void StopAndWait();

    virtual void OnBeforeRunning() {}
    virtual void OnRunning() = 0;
    virtual unsigned OnAfterRunning() { return 0; }

    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    int m_nPriority = 0;
    std::atomic<DWORD> m_uThreadId{0};
    std::atomic<int> m_bStopped{1};
    std::atomic<int> m_bSuspended{1};
    std::atomic<int> m_bRunning{0};
    std::atomic<int> m_bStopRequested{0};

private:
    void ReleaseHandle();

    // Set by Start when it makes a thread, cleared by that thread as its last
    // touch of the object: the one test that keeps a second thread out.
    std::atomic<bool> m_bStarted{false};
    // The thread of the current run was let go of by Terminate.
    std::atomic<bool> m_bDetached{false};
};

}  // namespace minilib
