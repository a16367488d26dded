#include <Bedrock/OMMsgThread.h>
#include <Bedrock/OMWarn.h>
#include <platform/windows.h>

#include <chrono>
#include <thread>

std::map<std::uint64_t, OMMsgThread*>& OMMsgThread::ms_mapAllThread =
    *new std::map<std::uint64_t, OMMsgThread*>;
OMCriticalSection& OMMsgThread::ms_safeAllThread = *new OMCriticalSection;

std::uint64_t OMThread_GetCurrentID() {
    const DWORD id = ::GetCurrentThreadId();
    if (id == 0) OM_WARN();
    return id;
}

std::uint32_t OMThread_GetCurrent() { return ::GetCurrentThreadId(); }

std::uint64_t OMThread_GetID(const DWORD& id) {
    if (id == 0) OM_WARN();
    return id;
}

bool OMThread_Create(OMThreadEntry entry, void* argument, DWORD* id) {
    DWORD tid = 0;
    HANDLE handle = ::CreateThread(nullptr, 0, entry, argument, 0, &tid);
    if (!handle) {
        OM_WARN();
        return false;
    }
    ::CloseHandle(handle);
    if (id) *id = tid;
    return true;
}

OMMsgThread::OMMsgThread()
    : m_hGo(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hDone(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!m_hGo || !m_hDone) OM_WARN();
}

OMMsgThread::~OMMsgThread() {
    for (HANDLE event : {m_hGo, m_hDone}) {
        if (event) {
            ::CloseHandle(event);
        } else {
            OM_WARN();
        }
    }
}

bool OMMsgThread::CreateThread(OMMsgThread* thread) {
    if (!thread || thread->m_u64ThreadId != 0 || !thread->m_hGo || !thread->m_hDone) {
        OM_WARN();
        return false;
    }
    DWORD tid = 0;
    HANDLE handle = ::CreateThread(nullptr, 0, &OMMsgThread::CreateThread_Run, thread, 0, &tid);
    if (!handle) {
        OM_WARN();
        return false;
    }
    ::CloseHandle(handle);
    thread->m_dwThreadId = tid;
    if (!CreateThread_Inner(thread)) {
        OM_WARN();
        return false;
    }
    return true;
}

bool OMMsgThread::CreateThread_Inner(OMMsgThread* thread) {
    ::WaitForSingleObject(thread->m_hDone, INFINITE);  // started
    const std::uint64_t id = OMThread_GetID(thread->m_dwThreadId);
    thread->m_u64ThreadId = id;
    if (id == 0 || !RegisterThread(thread)) {
        OM_WARN();
        // Release the new thread with the quit flag still set: it ends without
        // running anything, and the object is idle again (a later DeleteThread
        // returns at once).
        thread->m_u64ThreadId = 0;
        ::SetEvent(thread->m_hGo);
        ::WaitForSingleObject(thread->m_hDone, INFINITE);  // finished
        return false;
    }
    thread->m_bQuit = false;
    ::SetEvent(thread->m_hGo);
    ::WaitForSingleObject(thread->m_hDone, INFINITE);  // ready
    return true;
}

DWORD OMMsgThread::CreateThread_Run(void* argument) {
    if (!argument) {
        OM_WARN();
        return 0;
    }
    return RunThread(static_cast<OMMsgThread*>(argument));
}

DWORD OMMsgThread::RunThread(OMMsgThread* thread) {
    ::SetEvent(thread->m_hDone);  // started
    ::WaitForSingleObject(thread->m_hGo, INFINITE);
    if (thread->m_bQuit) {  // the creator gave up
        ::SetEvent(thread->m_hDone);
        return 0;
    }
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, WM_USER, PM_NOREMOVE);
    thread->OnCreateThread();
    ::SetEvent(thread->m_hDone);  // ready

    if (!thread->CustomLoop() && !thread->m_bQuit) {
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            const auto wParam = static_cast<std::uint32_t>(msg.wParam);
            auto* lParam = reinterpret_cast<void*>(msg.lParam);
            if (!thread->PreThreadMsg(msg.message, wParam, lParam)) {
                if (OMThreadCallBack callback = thread->m_pCallBack) {
                    callback(thread->m_u64ThreadId, msg.message, wParam, lParam);
                }
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            if (thread->m_bQuit) break;
        }
    }
    thread->OnDeleteThread();
    ::SetEvent(thread->m_hDone);  // finished
    return 0;
}

bool OMMsgThread::DeleteThread(OMMsgThread* thread) {
    if (!thread) {
        OM_WARN();
        return false;
    }
    // The thread would wait for itself for ever.
    if (thread->m_u64ThreadId != 0 && thread->m_dwThreadId == ::GetCurrentThreadId()) {
        OM_WARN();
        return false;
    }
    return DeleteThread_Inner(thread);
}

bool OMMsgThread::DeleteThread_Inner(OMMsgThread* thread) {
    thread->m_bQuit = true;
    const bool running = thread->m_u64ThreadId != 0;
    if (!running) return false;
    UnRegisterThread(thread);
    const bool posted = ::PostThreadMessageW(thread->m_dwThreadId, WM_QUIT, 0, 0) != FALSE;
    ::WaitForSingleObject(thread->m_hDone, INFINITE);  // finished
    thread->m_u64ThreadId = 0;
    return posted;
}

bool OMMsgThread::RegisterThread(OMMsgThread* thread) {
    if (!thread || thread->m_u64ThreadId == 0) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&ms_safeAllThread);
    if (!ms_mapAllThread.emplace(thread->m_u64ThreadId, thread).second) {
        OM_WARN();
        return false;
    }
    return true;
}

bool OMMsgThread::UnRegisterThread(OMMsgThread* thread) {
    if (!thread || thread->m_u64ThreadId == 0) {
        OM_WARN();
        return false;
    }
    {
        OMCriticalSectionAutoEL guard(&ms_safeAllThread);
        auto it = ms_mapAllThread.find(thread->m_u64ThreadId);
        if (it == ms_mapAllThread.end() || it->second != thread) {
            OM_WARN();
            return false;
        }
        ms_mapAllThread.erase(it);
    }
    // No caller can find the object any more; wait for those that did.
    for (int spins = 0; thread->m_nUsers.load() != 0; ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

bool OMMsgThread::IsRegisteredThread(std::uint64_t id) {
    if (id == 0) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&ms_safeAllThread);
    return ms_mapAllThread.contains(id);
}

// Runs `use(thread)` on the registered thread `id`; a failed check and false
// for id 0 or an unknown id. With `underLock` the registry stays locked during
// the call (it must not wait); otherwise the thread is held by its use count.
template <class Use>
bool OMMsgThread::WithThread(std::uint64_t id, bool underLock, Use use) {
    if (id == 0) {
        OM_WARN();
        return false;
    }
    OMMsgThread* thread = nullptr;
    {
        OMCriticalSectionAutoEL guard(&ms_safeAllThread);
        auto it = ms_mapAllThread.find(id);
        if (it == ms_mapAllThread.end()) {
            OM_WARN();
            return false;
        }
        thread = it->second;
        if (underLock) return use(thread);
        thread->m_nUsers.fetch_add(1);
    }
    const bool result = use(thread);
    thread->m_nUsers.fetch_sub(1);
    return result;
}

bool OMMsgThread::SendThreadMsg(std::uint64_t id, std::uint32_t message, std::uint32_t wParam,
                                void* lParam) {
    return WithThread(id, false, [&](OMMsgThread* thread) {
        return thread->SendThreadMsg(message, wParam, lParam);
    });
}

bool OMMsgThread::PostThreadMsg(std::uint64_t id, std::uint32_t message, std::uint32_t wParam,
                                void* lParam) {
    // Posting never waits, so it runs under the registry lock.
    return WithThread(id, true, [&](OMMsgThread* thread) {
        return thread->PostThreadMsg(message, wParam, lParam);
    });
}

bool OMMsgThread::SetThreadCallBack(std::uint64_t id, OMThreadCallBack callback) {
    return WithThread(id, true, [&](OMMsgThread* thread) {
        thread->SetThreadCallBack(callback);
        return true;
    });
}

bool OMMsgThread::SendThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam) {
    const std::uint64_t id = m_u64ThreadId;
    if (id == 0) return false;
    if (!PreThreadMsg(message, wParam, lParam)) {
        if (OMThreadCallBack callback = m_pCallBack) callback(id, message, wParam, lParam);
    }
    return true;
}

bool OMMsgThread::PostThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam) {
    if (m_u64ThreadId == 0) return false;
    return ::PostThreadMessageW(m_dwThreadId, message, wParam, reinterpret_cast<LPARAM>(lParam)) !=
           FALSE;
}

void OMMsgThread::SetThreadCallBack(OMThreadCallBack callback) { m_pCallBack = callback; }
