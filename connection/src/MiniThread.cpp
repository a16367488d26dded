#include <Linkhouse/MiniThread.h>

#include <platform/kernel.h>

namespace minilib {

CThread::CThread() : m_hStopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CThread::~CThread() {
    StopAndWait();
    if (m_hThread) CloseHandle(m_hThread);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CThread::Stop() {
    m_bStop = true;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
}

void CThread::StopAndWait() {
    CThread::Stop();
    if (m_hThread) WaitForSingleObject(m_hThread, INFINITE);
    m_bRunning = false;
    m_bStopped = true;
}

bool CThread::Start() {
    if (m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT) {
        m_bSuspended = false;
        return true;
    }
    if (m_hThread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // Cleared here, not on the new thread: a Stop that comes before the
    // thread runs must not be lost.
    m_bStop = false;
    m_bStopped = false;
    m_bSuspended = false;
    m_bRunning = true;
    m_hThread = CreateThread(nullptr, 0, &CThread::ThreadProc, this, 0, &m_dwThreadId);
    if (!m_hThread) {
        m_bRunning = false;
        m_bStopped = true;
    }
    return m_hThread != nullptr;
}

int CThread::WaitForExit(DWORD milliseconds) {
    if (m_hThread && WaitForSingleObject(m_hThread, milliseconds) == WAIT_TIMEOUT) return 0;
    m_bStopped = true;
    m_bRunning = false;
    return 1;
}

DWORD WINAPI CThread::ThreadProc(LPVOID param) {
    auto* self = static_cast<CThread*>(param);
    if (self->m_nPriority != 0) SetThreadPriority(GetCurrentThread(), self->m_nPriority);
    self->OnCreate();
    self->OnRunning();
    const DWORD code = self->OnExit();
    if (self->m_hStopEvent) SetEvent(self->m_hStopEvent);
    self->m_bRunning = false;
    return code;
}

}  // namespace minilib
