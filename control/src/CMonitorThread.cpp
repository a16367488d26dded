#include <Conductor/CMonitorThread.h>

#include <Logbook/Logbook.h>
#include <platform/kernel.h>
#include <platform/process.h>

#include <chrono>

CMonitorThread::CMonitorThread() : m_hProcess(INVALID_HANDLE_VALUE) {}

CMonitorThread::~CMonitorThread() {
    StopMonitor();
    OMCriticalSectionAutoEL guard(&m_lock);
    if (m_hProcess != INVALID_HANDLE_VALUE && m_hProcess) CloseHandle(m_hProcess);
}

void CMonitorThread::SetProcessId(std::uint32_t processId) {
    OMCriticalSectionAutoEL guard(&m_lock);
    if (m_hProcess != INVALID_HANDLE_VALUE && m_hProcess) CloseHandle(m_hProcess);
    m_nProcessId = processId;
    m_hProcess = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!m_hProcess) m_hProcess = INVALID_HANDLE_VALUE;
}

void CMonitorThread::StartMonitor(std::uint32_t processId) {
    SetProcessId(processId);
    OMCriticalSectionAutoEL guard(&m_lock);
    if (m_bRunning) return;
    if (m_thread.joinable()) m_thread.join();
    m_bStopRequested = false;
    try {
        m_thread = std::thread([this] { Loop(); });
        m_bRunning = true;
    } catch (const std::system_error&) {
        // Not running; StartMonitor may be tried again.
    }
}

void CMonitorThread::StopMonitor() {
    {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_pObserver = nullptr;
        m_bStopRequested = true;
    }
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_wake.notify_all();
    }
    // The loop notices the request within one check (200 ms at most) and
    // ends: a thread is never killed, which could leave the monitor's lock
    // or the observer half-updated.
    std::thread done;
    {
        OMCriticalSectionAutoEL guard(&m_lock);
        done = std::move(m_thread);
    }
    if (done.joinable() && done.get_id() != std::this_thread::get_id()) done.join();
    else if (done.joinable()) done.detach();
}

bool CMonitorThread::IsMonitorAlive() {
    OMCriticalSectionAutoEL guard(&m_lock);
    DWORD error = 0;
    if (m_hProcess == INVALID_HANDLE_VALUE) {
        m_hProcess = OpenProcess(SYNCHRONIZE, FALSE, m_nProcessId);
        if (!m_hProcess) m_hProcess = INVALID_HANDLE_VALUE;
        error = GetLastError();
    }
    if (m_hProcess != INVALID_HANDLE_VALUE && m_hProcess) {
        const DWORD wait = WaitForSingleObject(m_hProcess, 200);
        const bool alive = wait == WAIT_TIMEOUT;
        if (!alive && Logbook::IsLevelEnable(3))
            Logbook(3, "COMMON", "CMonitorThread", "CMonitorThread::IsMonitorAlive", __LINE__)
                << "CEFLOG:IsMonitorAlive, Check ProcessHandle, bAilve = 0 dwWaitObj = " << wait;
        return alive;
    }
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "COMMON", "CMonitorThread", "CMonitorThread::IsMonitorAlive", __LINE__)
            << "CEFLOG:OpenProcess Failed, nErrcode = " << error;
    return false;
}

void CMonitorThread::MonitorDead() {
    OMCriticalSectionAutoEL guard(&m_lock);
    if (m_pObserver) m_pObserver->OnMonitorDead();
}

void CMonitorThread::Loop() {
    for (;;) {
        if (!IsMonitorAlive()) {
            MonitorDead();
            if (TakeStopAfterDeath()) break;
        }
        if (IsStopRequested()) break;
        std::uint32_t interval;
        {
            OMCriticalSectionAutoEL guard(&m_lock);
            interval = m_nInterval;
        }
        std::unique_lock<std::mutex> wake(m_wakeLock);
        m_wake.wait_for(wake, std::chrono::milliseconds(interval), [this] { return IsStopRequested(); });
        if (IsStopRequested()) break;
    }
    ClearRunning();
}

void CMonitorThread::SetObserver(IALiveMonitorHandle* observer) {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_pObserver = observer;
}
void CMonitorThread::SetCheckInterval(std::uint32_t ms) {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_nInterval = ms;
}
bool CMonitorThread::IsRunning() {
    OMCriticalSectionAutoEL guard(&m_lock);
    return m_bRunning;
}
void CMonitorThread::ClearRunning() {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_bRunning = false;
}
bool CMonitorThread::IsStopRequested() {
    OMCriticalSectionAutoEL guard(&m_lock);
    return m_bStopRequested;
}
void CMonitorThread::ClearStopAfterDeath() {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_bStopAfterDeath = false;
}
bool CMonitorThread::TakeStopAfterDeath() {
    OMCriticalSectionAutoEL guard(&m_lock);
    const bool was = m_bStopAfterDeath;
    m_bStopAfterDeath = true;
    return was;
}
