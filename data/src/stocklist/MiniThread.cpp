#include <Bedrock/OMWarn.h>
#include <Ledgerbank/MiniThread.h>
#include <platform/kernel.h>

namespace minilib {

namespace {

// What a new thread receives: the object and, when the object is shared, a
// reference that keeps it alive until the run is over.
struct Launch {
    CThread* self;
    std::shared_ptr<CThread> keep;
};

}  // namespace

CThread::CThread() : m_hStopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CThread::~CThread() {
    ReleaseHandle();
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CThread::ReleaseHandle() {
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
}

int CThread::Stop() {
    // The flag goes first: a worker woken by the event (or one that resets
    // the event and then looks at the flag) must find the request.
    m_bStopRequested = 1;
    return m_hStopEvent ? SetEvent(m_hStopEvent) : FALSE;
}

bool CThread::Start() {
    m_bStopRequested = 0;
    if (m_bStarted.load()) {
        if (m_bDetached.load()) {
            // The previous run was given up on and has not ended yet: a new
            // thread would work beside it on the same members.
            OM_WARN();
            return false;
        }
        if (m_bSuspended.load()) {
            if (m_hThread == nullptr || ResumeThread(m_hThread) == static_cast<DWORD>(-1))
                return false;
            m_bSuspended = 0;
        }
        return true;
    }
    ReleaseHandle();  // an earlier thread that has ended
    m_bStopped = 0;
    m_bSuspended = 0;
    m_bDetached = false;
    auto* launch = new Launch{this, weak_from_this().lock()};
    m_bStarted = true;
    DWORD id = 0;
    const DWORD flags = m_nPriority != 0 ? CREATE_SUSPENDED : 0;
    m_hThread = CreateThread(nullptr, 0, &CThread::ThreadProc, launch, flags, &id);
    if (m_hThread == nullptr) {
        m_bStarted = false;
        delete launch;
        return false;
    }
    m_uThreadId = id;
    if (m_nPriority != 0) {
        SetThreadPriority(m_hThread, m_nPriority);
        ResumeThread(m_hThread);
    }
    return true;
}

DWORD WINAPI CThread::ThreadProc(LPVOID arg) {
    auto* launch = static_cast<Launch*>(arg);
    CThread* self = launch->self;
    std::shared_ptr<CThread> keep = std::move(launch->keep);
    delete launch;
    if (self->m_nPriority != 0) SetThreadPriority(GetCurrentThread(), self->m_nPriority);
    self->m_bRunning = 1;
    // The stop flag was cleared by Start: a Stop that came before this
    // thread ran must still count.
    self->OnBeforeRunning();
    self->OnRunning();
    const unsigned code = self->OnAfterRunning();
    if (self->m_hStopEvent) SetEvent(self->m_hStopEvent);
    self->m_bRunning = 0;
    self->m_bStarted = false;  // the last touch of the object's state
    keep.reset();              // may destroy the object, on this thread
    return code;
}

bool CThread::WaitForExit(DWORD milliseconds) {
    if (m_hThread == nullptr) return true;
    DWORD code = 0;
    if (GetExitCodeThread(m_hThread, &code) && code != STILL_ACTIVE) {
        ReleaseHandle();
        m_bStopped = 1;
        m_bRunning = 0;
        return true;
    }
    if (WaitForSingleObject(m_hThread, milliseconds) == WAIT_TIMEOUT) return false;
    m_bStopped = 1;
    m_bRunning = 0;
    return true;
}

void CThread::StopAndWait() {
    CThread::Stop();
    if (m_hThread == nullptr || GetCurrentThreadId() == m_uThreadId.load()) return;
    WaitForSingleObject(m_hThread, INFINITE);
    m_bRunning = 0;
    m_bStopped = 1;
}

void CThread::Terminate() {
    if (m_hThread == nullptr) return;
    DWORD code = 0;
    if (GetExitCodeThread(m_hThread, &code) && code == STILL_ACTIVE) {
        // Never killed: the run may hold a transaction, a named mutex or a
        // connection. It is let go of and ends by itself.
        OM_WARN();
        m_bDetached = true;
        ReleaseHandle();
    }
    m_bRunning = 0;
    m_bStopped = 1;
}

}  // namespace minilib
