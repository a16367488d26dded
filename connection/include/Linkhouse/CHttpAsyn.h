// One HTTP request at a time on a thread of its own, apart from the shared
// pool. The request runs as a pool task record (same time-outs, notice
// kinds and result codes as IHttpDownloadPool), but every notice is posted
// to a hidden window of the thread that built the object and reaches the
// completion function there, later; kind 6 (the task is over) included.
//
// Start, Stop, Wait, IsBusy and SetProxy are called on the owner's thread.
// After Stop, UnregisterCallBack or destruction nothing more is delivered,
// not even a notice that was already on its way.
#pragma once

#include <Linkhouse/HttpDownloadPool.h>
#include <Linkhouse/LinkhouseExport.h>

#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CAsynHttpNetwork;

class LINKHOUSE_EXPORT CHttpAsyn {
public:
    // (task id, kind, data, code); data as in IHttpDownloadPool, valid only
    // during the call.
    using Completion = std::function<void(int taskId, int kind, void* data, int code)>;

    // Creates the window and takes the user's proxy setting.
    CHttpAsyn();
    virtual ~CHttpAsyn();
    CHttpAsyn(const CHttpAsyn&) = delete;
    CHttpAsyn& operator=(const CHttpAsyn&) = delete;

    // Stores fn (replacing the previous one) and starts the task: its id
    // (one process-wide numbering from 1), or 0 while a task runs, without
    // a window or for an empty URL.
    int Start(const IHttpTaskInfo* info, Completion fn);
    // Aborts the running task; nothing more of it is delivered.
    void Stop();
    // True when the thread has ended within the time.
    bool Wait(DWORD milliseconds);
    bool IsBusy() const;
    // Non-null texts replace the stored ones; used from the next Start on.
    void SetProxy(const char16_t* host, unsigned port, const char16_t* user, const char16_t* password);
    void UnregisterCallBack();

    static constexpr UINT kNoticeMessage = 1026;

protected:
    int Start(const IHttpTaskInfo* info);
    // Delivers one notice to the completion function.
    virtual void _call(int taskId, int kind, void* data, int code);

private:
    friend struct HttpAsynAccess;
    void Deliver(std::uint64_t noticeId);

    std::shared_ptr<CAsynHttpNetwork> m_network;
    std::mutex m_fnLock;
    Completion m_fn;  // guarded by m_fnLock
    HWND m_hwnd = nullptr;
    std::u16string m_proxyHost, m_proxyUser, m_proxyPassword;
    unsigned m_proxyPort = 0;
    // Raised by Stop: notices of earlier tasks still in the queue are stale.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
};
