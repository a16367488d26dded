// Watches another process from a thread of its own and tells an observer
// when it is gone.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Conductor/ConductorExport.h>
#include <platform/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IALiveMonitorHandle {
public:
    virtual void OnMonitorDead() = 0;
    virtual bool IsAlive() = 0;
    virtual ~IALiveMonitorHandle() = default;
};

class CONDUCTOR_EXPORT CMonitorThread {
public:
    CMonitorThread();
    ~CMonitorThread();
    CMonitorThread(const CMonitorThread&) = delete;
    CMonitorThread& operator=(const CMonitorThread&) = delete;

    // While running only the watched process changes.
    void StartMonitor(std::uint32_t processId);
    // Forgets the observer, asks the thread to stop and waits for it.
    void StopMonitor();
    bool IsMonitorAlive();
    void MonitorDead();

    void SetObserver(IALiveMonitorHandle* observer);
    void SetCheckInterval(std::uint32_t ms);
    void SetProcessId(std::uint32_t processId);
    bool IsRunning();
    void ClearRunning();
    bool IsStopRequested();
    // An observer that restarted the process clears it from OnMonitorDead
    // to keep the watch going.
    void ClearStopAfterDeath();
    bool TakeStopAfterDeath();

private:
    void Loop();

    OMCriticalSection m_lock;
    std::uint32_t m_nProcessId = 0;
    HANDLE m_hProcess;
    std::thread m_thread;
    bool m_bStopRequested = false;
    bool m_bRunning = false;
    bool m_bStopAfterDeath = true;
    std::uint32_t m_nInterval = 500;
    IALiveMonitorHandle* m_pObserver = nullptr;
    // Wakes the loop's sleep when a stop is asked for.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
