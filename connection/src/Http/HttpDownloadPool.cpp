#include <Linkhouse/HttpDownloadPool.h>

#include <Linkhouse/LinkhouseSettings.h>

#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <WinHttp/WinHttpClient.h>
#include <platform/atomicfile.h>
#include <platform/facade.h>
#include <platform/kernel.h>
#include <platform/text.h>
#include <platform/user.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

std::u16string Cut(const std::u16string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string Utf8(const std::u16string& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

}  // namespace

IHttpTaskInfo::IHttpTaskInfo() = default;
IHttpTaskInfo::~IHttpTaskInfo() = default;

DownloadTask::DownloadTask(const DownloadTask& o)
    : m_nTaskId(o.m_nTaskId),
      m_nParam(o.m_nParam),
      m_pParam(o.m_pParam),
      m_szUrl(o.m_szUrl),
      m_szMethod(o.m_szMethod),
      m_szCookie(o.m_szCookie),
      m_szFilePath(o.m_szFilePath),
      m_szCharset(o.m_szCharset),
      m_szHeader(o.m_szHeader),
      m_szConnectTo(o.m_szConnectTo),
      m_bProgress(o.m_bProgress),
      m_fnCallBack(o.m_fnCallBack),
      m_bCancel(o.m_bCancel.load()),
      m_bInCallBack(o.m_bInCallBack.load()),
      m_pThread(o.m_pThread.load()),
      m_pPostData(o.m_pPostData) {
    if (o.m_nResolveTimeout) m_nResolveTimeout = o.m_nResolveTimeout;
    if (o.m_nConnectTimeout) m_nConnectTimeout = o.m_nConnectTimeout;
    if (o.m_nSendTimeout) m_nSendTimeout = o.m_nSendTimeout;
    if (o.m_nReceiveTimeout) m_nReceiveTimeout = o.m_nReceiveTimeout;
}

void DownloadTask::SetUrl(const std::u16string& url) { m_szUrl = Cut(url, kMaxUrl); }

void DownloadTask::FillFrom(const IHttpTaskInfo& info) {
    SetUrl(info.m_strUrl);
    if (!info.m_strMethod.empty()) m_szMethod = Cut(info.m_strMethod, kMaxMethod);
    if (!info.m_strCookie.empty()) m_szCookie = Cut(info.m_strCookie, kMaxCookie);
    if (!info.m_strFilePath.empty()) m_szFilePath = Cut(info.m_strFilePath, kMaxFilePath);
    std::u16string header;
    for (const auto& [name, value] : info.m_mapHeader) header += name + u": " + value + u"\r\n";
    m_szHeader = Cut(header, kMaxHeader);
    m_bProgress = info.m_bProgress;
    m_szConnectTo = info.m_strConnectTo;
    m_pPostData = info.m_strPostData;
    if (info.m_nResolveTimeout) m_nResolveTimeout = info.m_nResolveTimeout;
    if (info.m_nConnectTimeout) m_nConnectTimeout = info.m_nConnectTimeout;
    if (info.m_nSendTimeout) m_nSendTimeout = info.m_nSendTimeout;
    if (info.m_nReceiveTimeout) m_nReceiveTimeout = info.m_nReceiveTimeout;
}

int MapHttpError(int e) {
    switch (e) {
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT: return 3;
        case ERROR_WINHTTP_TIMEOUT: return 9;
        case ERROR_WINHTTP_OPERATION_CANCELLED: return 2;
        case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW: return 6;
        case ERROR_WINHTTP_INTERNAL_ERROR:
        case 87: return 5;
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return 7;
        case 0:
        case -1: return 29;
        default: return e;
    }
}

// ---- worker ----

CHttpDownloadThread::CHttpDownloadThread(HANDLE taskEvent, HttpThreadPool* pool)
    : m_hTaskEvent(taskEvent), m_pPool(pool) {}

CHttpDownloadThread::~CHttpDownloadThread() { StopAndWait(); }

std::shared_ptr<WinHttpClient> CHttpDownloadThread::Client() {
    std::lock_guard lock(m_clientLock);
    if (!m_client) m_client = std::make_shared<WinHttpClient>();
    return m_client;
}

void CHttpDownloadThread::AbortRequest() {
    std::lock_guard lock(m_clientLock);
    if (m_client) m_client->abort = true;
}

int CHttpDownloadThread::Stop() {
    const int signalled = minilib::CThread::Stop();
    AbortRequest();
    return signalled;
}

unsigned CHttpDownloadThread::OnAfterRunning() {
    AbortRequest();
    return 0;
}

void CHttpDownloadThread::SetProxy(const char16_t* proxy, const char16_t* user, const char16_t* password) {
    std::lock_guard lock(m_proxyLock);
    if (proxy) m_strProxy = proxy;
    if (user) m_strProxyUser = user;
    if (password) m_strProxyPassword = password;
}

void CHttpDownloadThread::OnRunning() {
    Client();
    while (!m_bStopRequested && m_pPool) {
        const std::shared_ptr<DownloadTask> task = m_pPool->PopTask();
        if (!task) {
            const HANDLE handles[2] = {m_hStopEvent, m_hTaskEvent};
            WaitForMultipleObjects(2, handles, FALSE, 1000);
            continue;
        }
        if (!task->m_bCancel) {
            ExecuteTask(task);
        } else if (task->m_fnCallBack) {
            // Skipped: its caller heard kind 2 already; the pool still
            // forgets the task's callback.
            task->m_fnCallBack(task->m_nTaskId, task->m_nParam, task->m_pParam, HTTP_NOTICE_OVER, nullptr, 0);
        }
        if (!m_bStopRequested) m_pPool->RemoveTask(task->m_nTaskId);
    }
    std::lock_guard lock(m_clientLock);
    m_client.reset();
}

void CHttpDownloadThread::ExecuteTask(const std::shared_ptr<DownloadTask>& task) {
    const std::shared_ptr<WinHttpClient> client = Client();
    if (!client || !task || !task->m_fnCallBack || task->m_nTaskId == 0) return;
    DownloadTask& t = *task;
    // The client clears its flag only when a request returns, so a late
    // cancel of the previous task may still be raised: drop it before this
    // task can be reached, then take a cancel or stop raised before this
    // point. Nothing here lowers the flag afterwards, so a cancel arriving
    // between these lines is never lost.
    client->abort = false;
    t.m_pThread = this;
    if (t.m_bCancel || m_bStopRequested) client->abort = true;
    client->resolveTimeoutMs = DWORD(t.m_nResolveTimeout);
    client->connectTimeoutMs = DWORD(t.m_nConnectTimeout);
    client->sendTimeoutMs = DWORD(t.m_nSendTimeout);
    client->receiveTimeoutMs = DWORD(t.m_nReceiveTimeout);
    {
        std::lock_guard lock(m_proxyLock);
        if (!m_strProxy.empty()) {
            client->proxy = m_strProxy;
            client->proxyUser = m_strProxyUser;
            client->proxyPassword = m_strProxyPassword;
        }
    }
    client->SetUrl(t.m_szUrl);
    client->charset = t.m_szCharset.empty() ? std::u16string(u"utf-8") : t.m_szCharset;
    client->cookie = t.m_szCookie;
    client->caBundle = linkhouse::CaBundle();
    // The transport writes the body's one Content-Length itself (a caller's
    // own line replaces it).
    if (!t.m_pPostData.empty() && t.m_szMethod == u"POST")
        client->SetPostBody(t.m_pPostData.data(), t.m_pPostData.size());
    else
        client->ClearPostBody();
    client->extraHeaders = t.m_szHeader;
    client->connectTo = t.m_szConnectTo;

    const auto progress = [task](WinHttpClient*, double percent, int) {
        if (task->m_bProgress && task->m_fnCallBack && !task->m_bCancel)
            task->m_fnCallBack(task->m_nTaskId, task->m_nParam, task->m_pParam, HTTP_NOTICE_PROGRESS,
                               &percent, 0);
    };
    const bool ok = client->Request(t.m_szMethod.c_str(), progress);
    if (m_bStopRequested) {
        t.m_pThread = nullptr;
        return;
    }
    int code = ok ? client->lastError : MapHttpError(client->lastError);
    if (ok && !t.m_szFilePath.empty() && !t.m_bCancel && !client->SaveToFile(t.m_szFilePath.c_str()))
        code = 4;
    if (!t.m_bCancel) {
        t.m_bInCallBack = true;
        if (!t.m_szFilePath.empty()) {
            std::u16string path = t.m_szFilePath;
            t.m_fnCallBack(t.m_nTaskId, t.m_nParam, t.m_pParam, HTTP_NOTICE_FILE, path.data(), code);
        } else {
            std::u16string text = ok ? client->GetText() : std::u16string();
            t.m_fnCallBack(t.m_nTaskId, t.m_nParam, t.m_pParam, HTTP_NOTICE_TEXT, ok ? text.data() : nullptr,
                           code);
        }
        t.m_bInCallBack = false;
    }
    t.m_fnCallBack(t.m_nTaskId, t.m_nParam, t.m_pParam, HTTP_NOTICE_OVER, nullptr, 0);
    t.m_pThread = nullptr;
}

// ---- pool ----

HttpThreadPool::HttpThreadPool() : m_hTaskEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    for (int i = 0; i < kWorkers; ++i) {
        auto worker = std::make_shared<CHttpDownloadThread>(m_hTaskEvent, this);
        worker->Start();
        m_workers.push_back(std::move(worker));
    }
}

HttpThreadPool::~HttpThreadPool() {
    Stop();
    // Each worker ends at its next step. A running worker keeps itself alive
    // until its run is over, so dropping it would not wait: wait here, before
    // the pool its run reads goes.
    for (const auto& worker : m_workers) worker->WaitForExit(INFINITE);
    m_workers.clear();
    CloseHandle(m_hTaskEvent);
}

int HttpThreadPool::AddTask(const std::shared_ptr<DownloadTask>& task, const std::function<void(int)>& beforeQueue) {
    if (!task || task->m_szUrl.empty()) return 0;
    int id = 0;
    {
        std::lock_guard lock(m_lock);
        id = ++m_nLastTaskId;
        task->m_nTaskId = id;
        if (beforeQueue) beforeQueue(id);
        m_queue.push_back(task);
        m_tasks[id] = task;
    }
    SetEvent(m_hTaskEvent);
    return id;
}

int HttpThreadPool::AddTask(const DownloadTask& task) { return AddTask(std::make_shared<DownloadTask>(task)); }

std::shared_ptr<DownloadTask> HttpThreadPool::PopTask() {
    std::lock_guard lock(m_lock);
    if (m_queue.empty()) return nullptr;
    auto task = m_queue.front();
    m_queue.pop_front();
    return task;
}

bool HttpThreadPool::DeleteTask(int taskId) {
    std::shared_ptr<DownloadTask> cancelled;
    bool found = false;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end()) return false;
        found = true;
        std::shared_ptr<DownloadTask> task = it->second;
        m_tasks.erase(it);
        if (!task->m_bCancel && !task->m_bInCallBack) {
            task->m_bCancel = true;
            if (CHttpDownloadThread* worker = task->m_pThread.load()) worker->AbortRequest();
            task->m_bInCallBack = true;
            cancelled = task;
        }
    }
    // Outside the pool lock: the notice may wait for the window's thread.
    if (cancelled) {
        if (cancelled->m_fnCallBack)
            cancelled->m_fnCallBack(taskId, cancelled->m_nParam, cancelled->m_pParam, HTTP_NOTICE_CANCELLED,
                                    nullptr, 2);
        cancelled->m_bInCallBack = false;
    }
    return found;
}

void HttpThreadPool::RemoveTask(int taskId) {
    std::lock_guard lock(m_lock);
    m_tasks.erase(taskId);
}

bool HttpThreadPool::IsKnown(int taskId) {
    std::lock_guard lock(m_lock);
    return m_tasks.count(taskId) != 0;
}

void HttpThreadPool::SetProxy(const char16_t* host, unsigned port, const char16_t* user, const char16_t* password) {
    std::u16string address = host ? std::u16string(host) : std::u16string();
    address += u":" + Wide(std::to_string(port));
    address = Cut(address, 2047);
    for (const auto& worker : m_workers) worker->SetProxy(address.c_str(), user, password);
}

void HttpThreadPool::Stop() {
    std::lock_guard lock(m_lock);
    for (const auto& worker : m_workers) worker->Stop();
}

// ---- facade ----

namespace {

// One notice on its way to the window. It owns copies of its data, so it
// stays readable however late the window's thread takes it.
struct Notice {
    int taskId = 0;
    int value = 0;
    void* pointerValue = nullptr;
    int kind = 0;
    int code = 0;
    bool hasText = false;
    std::u16string text;
    double percent = 0;
};

}  // namespace

class HttpPoolWindow {
public:
    std::atomic<HWND> hwnd{nullptr};  // read by the workers, cleared by Stop
    std::unique_ptr<HttpThreadPool> pool;
    std::atomic<bool> stopped{false};

    std::mutex tableLock;
    std::map<int, std::pair<HttpTaskCallback, void*>> table;  // guarded by tableLock

    std::mutex noticeLock;
    std::uint64_t lastNotice = 0;                                // guarded by noticeLock
    std::map<std::uint64_t, std::shared_ptr<Notice>> notices;  // guarded by noticeLock
};

namespace {

plat::FacadeSlot<HttpPoolWindow> g_pool;
constexpr const char16_t* kWindowClass = u"{639C60F2-C3B5-4E09-928B-EAEFCC9ADDFB}";

void OnNotice(std::uint64_t noticeId) {
    std::shared_ptr<Notice> notice;
    HttpTaskCallback fn;
    {
        const auto hold = g_pool.Get();
        if (!hold || hold->stopped) return;
        {
            std::lock_guard lock(hold->noticeLock);
            const auto it = hold->notices.find(noticeId);
            if (it == hold->notices.end()) return;
            notice = it->second;
            hold->notices.erase(it);
        }
        if (notice->taskId <= 0) return;
        std::lock_guard lock(hold->tableLock);
        const auto it = hold->table.find(notice->taskId);
        if (it == hold->table.end()) return;
        if (notice->kind == HTTP_NOTICE_OVER) {
            hold->table.erase(it);
            return;
        }
        fn = it->second.first;
    }
    if (!fn) return;
    void* data = nullptr;
    if (notice->kind == HTTP_NOTICE_PROGRESS) data = &notice->percent;
    else if (notice->hasText) data = notice->text.data();
    fn(notice->taskId, notice->value, notice->pointerValue, notice->kind, data, notice->code);
}

LRESULT CALLBACK PoolWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == IHttpDownloadPool::kNoticeMessage) {
        OnNotice(static_cast<std::uint64_t>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Every pool task's sink: the notice goes to the window's thread, and the
// worker waits up to 5000 ms for it to be handled (never holding a lock).
void DeliverToWindow(int taskId, int value, void* pointerValue, int kind, void* data, int code) {
    HWND hwnd = nullptr;
    std::uint64_t id = 0;
    {
        const auto hold = g_pool.Get();
        if (!hold || hold->stopped || !hold->hwnd) return;
        auto n = std::make_shared<Notice>();
        n->taskId = taskId;
        n->value = value;
        n->pointerValue = pointerValue;
        n->kind = kind;
        n->code = code;
        if (kind == HTTP_NOTICE_PROGRESS && data) n->percent = *static_cast<const double*>(data);
        if ((kind == HTTP_NOTICE_TEXT || kind == HTTP_NOTICE_FILE) && data) {
            n->hasText = true;
            n->text = static_cast<const char16_t*>(data);
        }
        std::lock_guard lock(hold->noticeLock);
        id = ++hold->lastNotice;
        hold->notices[id] = n;
        hwnd = hold->hwnd;
    }
    // The hold is released first: the window's thread may be shutting the
    // pool down and waiting for its holders.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, IHttpDownloadPool::kNoticeMessage, 0, static_cast<LPARAM>(id), SMTO_NORMAL, 5000,
                        &result);
}

bool EnsureClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PoolWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc);
    }();
    return atom != 0;
}

int Queue(HttpPoolWindow& impl, const std::shared_ptr<DownloadTask>& task, HttpTaskCallback callback,
          void* owner) {
    if (impl.stopped || !impl.hwnd || !impl.pool) return 0;
    task->m_fnCallBack = DeliverToWindow;
    // The callback is in the table before a worker can see the task.
    return impl.pool->AddTask(task, [&](int id) {
        std::lock_guard lock(impl.tableLock);
        impl.table[id] = {std::move(callback), owner};
    });
}

}  // namespace

void IHttpDownloadPool::Init() {
    g_pool.Create([] {
        auto* impl = new HttpPoolWindow;
        if (EnsureClass())
            impl->hwnd = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                     nullptr);
        impl->pool = std::make_unique<HttpThreadPool>();
        StoreProxyInfo proxy;
        if (GetGlobalProxyInfo(&proxy)) {
            if (proxy.nType == 4 && proxy.szHost[0]) {
                const std::u16string host = Wide(proxy.szHost), user = Wide(proxy.szUser),
                                     password = Wide(proxy.szPassword);
                impl->pool->SetProxy(host.c_str(), unsigned(proxy.nPort), user.c_str(), password.c_str());
            } else if (proxy.nType == 11) {
                const std::u16string host = Wide(linkhouse::RelayProxyHost());
                impl->pool->SetProxy(host.c_str(), 80, nullptr, nullptr);
            } else if (proxy.nType == 5) {
                WCHAR host[260] = {};
                int port = 0;
                if (GetIEProxySetting(host, 260, &port) && port > 0 && host[0])
                    impl->pool->SetProxy(host, unsigned(port), nullptr, nullptr);
            }
        }
        return impl;
    });
}

void IHttpDownloadPool::Stop() {
    const auto hold = g_pool.Get();
    if (!hold) return;
    hold->stopped = true;
    if (const HWND hwnd = hold->hwnd.exchange(nullptr)) {
        DestroyWindow(hwnd);
        // Workers already waiting on the window are answered now (with
        // nothing), not after their 5-second time-out.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    if (hold->pool) hold->pool->Stop();
}

void IHttpDownloadPool::Uninit() {
    // The window goes first, so no worker waits for it while the workers end.
    Stop();
    g_pool.Destroy();
}

int IHttpDownloadPool::AddTask(const IHttpTaskInfo* info, HttpTaskCallback callback, void* owner) {
    const auto hold = g_pool.Get();
    if (!hold || !info) return 0;
    auto task = std::make_shared<DownloadTask>();
    task->FillFrom(*info);
    return Queue(*hold, task, std::move(callback), owner);
}

int IHttpDownloadPool::AddDownloadTask(const char16_t* url, const char16_t* filePath, const char16_t* cookie,
                                       HttpTaskCallback callback, void* owner) {
    if (!url) return 0;
    IHttpTaskInfo info;
    info.m_strUrl = url;
    info.m_strMethod = u"GET";
    if (filePath) info.m_strFilePath = filePath;
    if (cookie) info.m_strCookie = cookie;
    return AddTask(&info, std::move(callback), owner);
}

int IHttpDownloadPool::AddGetTask(const char16_t* url, const char16_t* cookie, HttpTaskCallback callback,
                                  void* owner) {
    if (!url) return 0;
    IHttpTaskInfo info;
    info.m_strUrl = url;
    info.m_strMethod = u"GET";
    if (cookie) info.m_strCookie = cookie;
    return AddTask(&info, std::move(callback), owner);
}

namespace {

constexpr const char* kImageBoundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
constexpr const char* kFileBoundary = "PMJpQZeyoDmDx2MULhWeQ6kbIaargADa";

bool ReadUpload(const char16_t* filePath, std::string* bytes) {
    const std::filesystem::path p = plat::FsPathFromWide(filePath);
    if (p.empty()) return false;
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > IHttpDownloadPool::kMaxUploadBytes) return false;
    bytes->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes->data(), size));
}

int PostMultipart(linkhouse::UploadKind kind, const char16_t* url, const std::shared_ptr<IHttpDownloadPool::FieldMap>& fields,
                  const char16_t* contentType, const char16_t* filePath, HttpTaskCallback callback, void* owner) {
    std::string bytes;
    if (!ReadUpload(filePath, &bytes)) return 0;
    IHttpTaskInfo info;
    info.m_strPostData = linkhouse::BuildMultipartBody(kind, bytes, filePath, contentType ? contentType : u"",
                                                       fields.get());
    if (info.m_strPostData.empty()) return 0;
    info.m_strUrl = url;
    info.m_strMethod = u"POST";
    // Both forms name their boundary: without it no server can split the body.
    info.m_mapHeader[u"Content-Type"] =
        u"multipart/form-data; boundary=" + Wide(linkhouse::MultipartBoundary(kind));
    return IHttpDownloadPool::AddTask(&info, std::move(callback), owner);
}

std::string EscapeQuoted(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

}  // namespace

const char* linkhouse::MultipartBoundary(UploadKind kind) {
    return kind == UploadKind::Image ? kImageBoundary : kFileBoundary;
}

std::string linkhouse::BuildMultipartBody(UploadKind kind, const std::string& fileBytes, const std::u16string& filePath,
                                          const std::u16string& contentType, const IHttpDownloadPool::FieldMap* fields) {
    if (fileBytes.empty() || std::int64_t(fileBytes.size()) > IHttpDownloadPool::kMaxUploadBytes) return {};
    const std::string delimiter = std::string("--") + MultipartBoundary(kind);
    if (fileBytes.find(delimiter) != std::string::npos) {
        OM_WARN();
        return {};
    }
    std::u16string name = filePath;
    const auto slash = name.find_last_of(u'/');
    const auto cut = slash != std::u16string::npos ? slash : name.find_last_of(u'\\');
    if (cut != std::u16string::npos) name = name.substr(cut + 1);
    const std::string fileName = EscapeQuoted(Utf8(name));

    const std::size_t reserved = fileBytes.size() + 10240;
    std::string body;
    body.reserve(reserved);
    body += delimiter + "\r\n";
    if (kind == UploadKind::Image) {
        body += "Content-Disposition: form-data; name=\"file_content\"; filename=\"" + fileName + "\"\r\n";
        std::string type = Utf8(contentType);
        type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == '\r' || c == '\n'; }),
                   type.end());
        body += "Content-Type:" + type + "\r\n\r\n";
    } else {
        body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n";
        body += "Content-Type:application/octet-stream\r\n";
        body += "Content-Transfer-Encoding: binary\r\n\r\n";
    }
    body += fileBytes;
    body += "\r\n";
    const std::string closing = delimiter + "--\r\n";
    if (fields) {
        for (const auto& [key, value] : *fields) {
            if (!key || !value) continue;
            if (value->find(delimiter) != std::string::npos) {
                OM_WARN();
                continue;
            }
            const std::string line = delimiter + "\r\nContent-Disposition: form-data; name=\"" + EscapeQuoted(*key) +
                                     "\"\r\n\r\n" + *value + "\r\n";
            if (body.size() + line.size() + closing.size() > reserved) {
                OM_WARN();
                break;
            }
            body += line;
        }
    }
    body += closing;
    return body;
}

int IHttpDownloadPool::PostImage(const char16_t* url, std::shared_ptr<FieldMap> fields, const char16_t* contentType,
                                 const char16_t* filePath, HttpTaskCallback callback, void* owner) {
    if (!g_pool.Exists()) return 0;
    if (!url || !contentType || !filePath) {
        OM_WARN();
        return 0;
    }
    return PostMultipart(linkhouse::UploadKind::Image, url, fields, contentType, filePath, std::move(callback), owner);
}

int IHttpDownloadPool::PostFile(const char16_t* url, std::shared_ptr<FieldMap> fields, const char16_t* extra,
                                const char16_t* filePath, HttpTaskCallback callback, void* owner) {
    if (!g_pool.Exists()) return 0;
    if (!url || !extra || !filePath) {
        OM_WARN();
        return 0;
    }
    return PostMultipart(linkhouse::UploadKind::File, url, fields, nullptr, filePath, std::move(callback), owner);
}

bool IHttpDownloadPool::DeleteTask(int taskId) {
    const auto hold = g_pool.Get();
    if (!hold || !hold->pool) return false;
    {
        std::lock_guard lock(hold->tableLock);
        if (!hold->table.count(taskId)) return false;
    }
    return hold->pool->DeleteTask(taskId);
}

void IHttpDownloadPool::UnregisterCallback(void* owner) {
    if (!owner) return;
    const auto hold = g_pool.Get();
    if (!hold) return;
    std::lock_guard lock(hold->tableLock);
    for (auto it = hold->table.begin(); it != hold->table.end();) {
        if (it->second.second == owner) it = hold->table.erase(it);
        else ++it;
    }
}

void IHttpDownloadPool::SetProxy(const char16_t* host, unsigned port, const char16_t* user, const char16_t* password) {
    const auto hold = g_pool.Get();
    if (hold && hold->pool) hold->pool->SetProxy(host, port, user, password);
}
