// Worker threads that own a message queue, reachable by their 64-bit thread
// id through a process-wide registry, and the thread id helpers.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <Bedrock/OMCriticalSection.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <map>

// Receives the thread messages that PreThreadMsg did not consume.
using OMThreadCallBack = void (*)(std::uint64_t threadId, std::uint32_t message,
                                  std::uint32_t wParam, void* lParam);
using OMThreadEntry = DWORD (*)(void* argument);

BEDROCK_EXPORT std::uint64_t OMThread_GetCurrentID();
BEDROCK_EXPORT std::uint32_t OMThread_GetCurrent();
BEDROCK_EXPORT std::uint64_t OMThread_GetID(const DWORD& id);
// Starts `entry(argument)` at once and lets it run on its own (the handle is
// closed); writes the new thread's id.
BEDROCK_EXPORT bool OMThread_Create(OMThreadEntry entry, void* argument, DWORD* id);

class BEDROCK_EXPORT OMMsgThread {
public:
    OMMsgThread();
    virtual ~OMMsgThread();
    // Two objects would share, and both close, the same kernel events.
    OMMsgThread(const OMMsgThread&) = delete;
    OMMsgThread& operator=(const OMMsgThread&) = delete;

    // Runs on the new thread once its queue exists, before CreateThread returns.
    virtual void OnCreateThread() = 0;
    // Runs on the thread after its loop, before DeleteThread returns.
    virtual void OnDeleteThread() = 0;
    // The thread's own loop; true means it ran and the standard loop is
    // skipped. It must return once IsQuit() turns true.
    virtual bool CustomLoop() { return false; }
    // True when the message was consumed.
    virtual bool PreThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam) {
        return false;
    }

    static bool CreateThread(OMMsgThread* thread);
    static bool DeleteThread(OMMsgThread* thread);
    static bool RegisterThread(OMMsgThread* thread);
    static bool UnRegisterThread(OMMsgThread* thread);
    static bool IsRegisteredThread(std::uint64_t id);
    // The calls by id below find the target under the registry lock. A post
    // is queued under it; a send and a callback change hold the object (a use
    // count that UnRegisterThread waits for), so DeleteThread and the owner's
    // delete never free it under the caller. A handler must not delete the
    // thread it was sent to.
    // Runs the target's handlers on the calling thread.
    static bool SendThreadMsg(std::uint64_t id, std::uint32_t message, std::uint32_t wParam,
                              void* lParam);
    // Queues the message for the target thread's loop.
    static bool PostThreadMsg(std::uint64_t id, std::uint32_t message, std::uint32_t wParam,
                              void* lParam);
    static bool SetThreadCallBack(std::uint64_t id, OMThreadCallBack callback);

    // 0 while the thread is not running.
    std::uint64_t GetThreadID() const { return m_u64ThreadId; }
    bool IsQuit() const { return m_bQuit; }

protected:
    bool SendThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam);
    bool PostThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam);
    void SetThreadCallBack(OMThreadCallBack callback);

    template <class Use>
    static bool WithThread(std::uint64_t id, bool underLock, Use use);
    static bool CreateThread_Inner(OMMsgThread* thread);
    static bool DeleteThread_Inner(OMMsgThread* thread);
    static DWORD RunThread(OMMsgThread* thread);
    static DWORD CreateThread_Run(void* argument);

    OMCriticalSection m_lock;
    HANDLE m_hGo;
    HANDLE m_hDone;
    std::atomic<bool> m_bQuit{true};
    DWORD m_dwThreadId = 0;
    std::atomic<std::uint64_t> m_u64ThreadId{0};
    std::atomic<OMThreadCallBack> m_pCallBack{nullptr};
    // Callers by id that found the object and still use it.
    std::atomic<int> m_nUsers{0};

    // Created on first use and never destroyed: threads may still call in
    // while the process exits.
    static std::map<std::uint64_t, OMMsgThread*>& ms_mapAllThread;
    static OMCriticalSection& ms_safeAllThread;
};
