// The shared pool for HTTP work of the whole client: downloads into files,
// GETs answered as text, prepared requests and multipart uploads. Callers
// hand a task to the static facade IHttpDownloadPool, get its id at once
// and receive the outcome later through their callback, on the thread that
// called Init (the user-interface thread). Ten worker threads, each with
// one reusable HTTP client, serve a first-in-first-out queue.
//
// Callback: (task id, value, pointer value, kind, data, code); value and
// pointer value are 0 and null for pool tasks. Kinds:
//   2 cancelled by DeleteTask (data null, code 2)
//   3 progress (data: const double* percentage, code 0)
//   4 finished, no target file (data: const char16_t* text on success, else
//     null; code: the result code)
//   5 finished into a target file (data: const char16_t* path; code)
//   6 the task is over (consumed by the pool, never passed to callers)
// Data is valid only during the callback.
//
// Result codes: 0 success (whatever the HTTP status), 4 the target file
// could not be written, 3 invalid URL / name not resolved / cannot connect,
// 9 time-out, 2 cancelled, 6 response drain overflow, 5 internal error or
// invalid parameter, 7 unrecognised scheme, 29 no error number, any other
// client error as it is.
#pragma once

#include <Linkhouse/LinkhouseExport.h>
#include <Linkhouse/MiniThread.h>

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WinHttpClient;
class CHttpDownloadThread;

// A task as a caller describes it. A time-out of 0 keeps the default.
class LINKHOUSE_EXPORT IHttpTaskInfo {
public:
    IHttpTaskInfo();
    ~IHttpTaskInfo();

    std::u16string m_strUrl;
    std::u16string m_strCookie;    // at most 1023 characters are used
    std::u16string m_strFilePath;  // at most 259 characters
    std::map<std::u16string, std::u16string> m_mapHeader;
    std::u16string m_strMethod = u"GET";
    std::string m_strPostData;
    bool m_bProgress = false;
    std::int32_t m_nResolveTimeout = 10000;
    std::int32_t m_nConnectTimeout = 30000;
    std::int32_t m_nSendTimeout = 60000;
    std::int32_t m_nReceiveTimeout = 60000;
};

using HttpTaskCallback = std::function<void(int taskId, int value, void* pointerValue, int kind,
                                            void* data, int code)>;

enum HttpNoticeKind {
    HTTP_NOTICE_CANCELLED = 2,
    HTTP_NOTICE_PROGRESS = 3,
    HTTP_NOTICE_TEXT = 4,
    HTTP_NOTICE_FILE = 5,
    HTTP_NOTICE_OVER = 6,
};

// The record a worker executes, shared between the queue, the id table and
// the worker running it.
class LINKHOUSE_EXPORT DownloadTask {
public:
    DownloadTask() = default;
    // Copies every field; the time-outs of the source only where non-zero.
    DownloadTask(const DownloadTask& other);
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Fills the record from a description, each text cut to its limit.
    void FillFrom(const IHttpTaskInfo& info);
    void SetUrl(const std::u16string& url);  // cut to 2047 characters

    std::int32_t m_nTaskId = 0;
    std::int32_t m_nParam = 0;
    void* m_pParam = nullptr;
    std::u16string m_szUrl;       // 2047
    std::u16string m_szMethod = u"GET";  // 8
    std::u16string m_szCookie;    // 1023
    std::u16string m_szFilePath;  // 259
    std::u16string m_szCharset;   // 19; empty: "utf-8"
    std::u16string m_szHeader;    // 2047
    bool m_bProgress = false;
    HttpTaskCallback m_fnCallBack;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bInCallBack{false};
    std::int32_t m_nResolveTimeout = 10000;
    std::int32_t m_nConnectTimeout = 30000;
    std::int32_t m_nSendTimeout = 60000;
    std::int32_t m_nReceiveTimeout = 60000;
    std::atomic<CHttpDownloadThread*> m_pThread{nullptr};
    std::string m_pPostData;  // the body; empty: none

    static constexpr std::size_t kMaxUrl = 2047, kMaxMethod = 8, kMaxCookie = 1023,
                                 kMaxFilePath = 259, kMaxCharset = 19, kMaxHeader = 2047;
};

// The result code of a finished request from the client's last error.
LINKHOUSE_EXPORT int MapHttpError(int clientError);

class HttpThreadPool;

// One worker: takes records from its pool (or is handed one), runs them
// through its client and reports through the record's callback.
class LINKHOUSE_EXPORT CHttpDownloadThread : public minilib::CThread {
public:
    CHttpDownloadThread(HANDLE taskEvent, HttpThreadPool* pool);
    ~CHttpDownloadThread() override;

    void Stop() override;  // also aborts the request in progress
    void OnRunning() override;
    DWORD OnExit() override;

    // Runs one record: the request, then kind 4 or 5 (unless cancelled) and
    // kind 6 (always, unless the worker is stopping).
    void ExecuteTask(const std::shared_ptr<DownloadTask>& task);
    // Each non-null text replaces the stored one.
    void SetProxy(const char16_t* proxy, const char16_t* user, const char16_t* password);
    // Raises the abort flag of the request in progress.
    void AbortRequest();

protected:
    std::shared_ptr<WinHttpClient> Client();

    std::mutex m_proxyLock;
    std::u16string m_strProxy;          // guarded by m_proxyLock
    std::u16string m_strProxyUser;      // guarded by m_proxyLock
    std::u16string m_strProxyPassword;  // guarded by m_proxyLock
    HANDLE m_hTaskEvent;
    HttpThreadPool* m_pPool;
    std::mutex m_clientLock;
    std::shared_ptr<WinHttpClient> m_client;  // guarded by m_clientLock
};

class LINKHOUSE_EXPORT HttpThreadPool {
public:
    static constexpr int kWorkers = 10;

    HttpThreadPool();
    // Stops every worker and waits for each to end (they stop between steps
    // and their requests abort).
    ~HttpThreadPool();
    HttpThreadPool(const HttpThreadPool&) = delete;
    HttpThreadPool& operator=(const HttpThreadPool&) = delete;

    // Queues the record (the second form a copy of it) and returns its id,
    // 0 for an empty URL. beforeQueue runs with the id before any worker
    // can see the record, so whatever it registers is there for the first
    // notice.
    int AddTask(const std::shared_ptr<DownloadTask>& task,
                const std::function<void(int)>& beforeQueue = {});
    int AddTask(const DownloadTask& task);
    std::shared_ptr<DownloadTask> PopTask();
    // Cancels a queued or running task: true when the id was known. The
    // kind-2 notice goes out after the pool lock is released.
    bool DeleteTask(int taskId);
    void RemoveTask(int taskId);
    void SetProxy(const char16_t* host, unsigned port, const char16_t* user, const char16_t* password);
    void Stop();
    bool IsKnown(int taskId);

private:
    std::mutex m_lock;
    int m_nLastTaskId = 0;  // guarded by m_lock
    HANDLE m_hTaskEvent;
    std::vector<std::shared_ptr<CHttpDownloadThread>> m_workers;
    std::deque<std::shared_ptr<DownloadTask>> m_queue;          // guarded by m_lock
    std::map<int, std::shared_ptr<DownloadTask>> m_tasks;       // guarded by m_lock
};

class HttpPoolWindow;

class LINKHOUSE_EXPORT IHttpDownloadPool {
public:
    static void Init();
    static void Uninit();
    static void Stop();
    static int AddTask(const IHttpTaskInfo* info, HttpTaskCallback callback, void* owner);
    static int AddDownloadTask(const char16_t* url, const char16_t* filePath, const char16_t* cookie,
                               HttpTaskCallback callback, void* owner);
    static int AddGetTask(const char16_t* url, const char16_t* cookie, HttpTaskCallback callback,
                          void* owner);
    using FieldMap = std::map<std::shared_ptr<std::string>, std::shared_ptr<std::string>>;
    // Multipart POST of an image (field "file_content") and the text fields.
    static int PostImage(const char16_t* url, std::shared_ptr<FieldMap> fields,
                         const char16_t* contentType, const char16_t* filePath,
                         HttpTaskCallback callback, void* owner);
    // Multipart POST of a file (field "file", application/octet-stream).
    static int PostFile(const char16_t* url, std::shared_ptr<FieldMap> fields,
                        const char16_t* extra, const char16_t* filePath, HttpTaskCallback callback,
                        void* owner);
    static bool DeleteTask(int taskId);
    static void UnregisterCallback(void* owner);
    static void SetProxy(const char16_t* host, unsigned port, const char16_t* user,
                         const char16_t* password);

    static constexpr UINT kNoticeMessage = 1025;
    static constexpr std::int64_t kMaxUploadBytes = 10240000;
};

// The multipart body of an upload, for the pool and its tests. Empty when
// the file cannot be read, is empty, is over kMaxUploadBytes, or holds the
// boundary (it would end the part early). Names and the file name have
// '"', CR and LF escaped (%22, %0D, %0A); a value holding the boundary is
// refused. Fields that do not fit into the file size plus 10240 bytes are
// left out (a failed check); the closing delimiter is always written.
namespace linkhouse {
enum class UploadKind { Image, File };
LINKHOUSE_EXPORT std::string BuildMultipartBody(UploadKind kind, const std::string& fileBytes,
                                                const std::u16string& filePath,
                                                const std::u16string& contentType,
                                                const IHttpDownloadPool::FieldMap* fields);
LINKHOUSE_EXPORT const char* MultipartBoundary(UploadKind kind);
}  // namespace linkhouse
