#include <Linkhouse/CHttpAsyn.h>

#include <Linkhouse/LinkhouseSettings.h>

#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <platform/kernel.h>
#include <platform/user.h>

#include <atomic>
#include <map>

namespace {

std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

// The task numbering of every object of the process.
std::atomic<int> g_lastTaskId{0};

struct Notice {
    HWND hwnd = nullptr;
    std::uint64_t generation = 0;
    int taskId = 0;
    int kind = 0;
    int code = 0;
    bool hasText = false;
    std::u16string text;
    double percent = 0;
};

// Notices in flight, by id: the posted message carries the id, never a
// pointer, and a notice whose window went is dropped with it.
std::mutex g_noticeLock;
std::map<std::uint64_t, Notice>& Notices() {
    static auto* notices = new std::map<std::uint64_t, Notice>;  // never destroyed: workers may post at exit
    return *notices;
}
std::uint64_t g_lastNotice = 0;  // guarded by g_noticeLock

constexpr const char16_t* kWindowClass = u"http_{A92F34A7-C7FC-433E-B0C9-A7B899AC63DD}";

}  // namespace

// The thread of one object: runs its one task through the pool's task
// procedure.
class CAsynHttpNetworkThread : public CHttpDownloadThread {
public:
    CAsynHttpNetworkThread() : CHttpDownloadThread(nullptr, nullptr) {}
    ~CAsynHttpNetworkThread() override { StopAndWait(); }
    void Stop() override {
        CHttpDownloadThread::Stop();
        std::lock_guard lock(m_taskLock);
        if (m_task) m_task->m_bCancel = true;
    }
    void OnRunning() override {
        std::shared_ptr<DownloadTask> task;
        {
            std::lock_guard lock(m_taskLock);
            task = m_task;
        }
        Client();
        if (task) ExecuteTask(task);
    }
    void SetTask(std::shared_ptr<DownloadTask> task) {
        std::lock_guard lock(m_taskLock);
        m_task = std::move(task);
    }

private:
    std::mutex m_taskLock;
    std::shared_ptr<DownloadTask> m_task;  // guarded by m_taskLock
};

class CAsynHttpNetwork {
public:
    ~CAsynHttpNetwork() { StopThread(); }

    int Start(const std::shared_ptr<DownloadTask>& task) {
        if (!task) {
            OM_WARN();
            return 0;
        }
        if (m_thread && m_thread->IsRunning()) {
            OM_WARN();
            return 0;
        }
        if (task->m_szUrl.empty()) return 0;
        task->m_nTaskId = ++g_lastTaskId;
        if (m_thread) m_thread->WaitForExit(1000);
        if (!m_thread) m_thread = std::make_shared<CAsynHttpNetworkThread>();
        if (!m_proxy.empty())
            m_thread->SetProxy(m_proxy.c_str(), m_proxyUser.c_str(), m_proxyPassword.c_str());
        m_thread->SetTask(task);
        return m_thread->Start() ? task->m_nTaskId : 0;
    }

    void SetProxy(const std::u16string& host, unsigned port, const char16_t* user, const char16_t* password) {
        if (host.empty() || port == 0) return;
        m_proxy = host + u":" + Wide(std::to_string(port));
        if (user) m_proxyUser = user;
        if (password) m_proxyPassword = password;
    }

    // Asks the thread to stop and waits for it: its request aborts at once,
    // so the wait is short.
    void StopThread() {
        if (!m_thread) return;
        m_thread->Stop();
        m_thread->WaitForExit(INFINITE);
        m_thread.reset();
    }

    bool Wait(DWORD ms) { return !m_thread || m_thread->WaitForExit(ms) == 1; }
    bool IsBusy() const { return m_thread && m_thread->IsRunning(); }

private:
    std::shared_ptr<CAsynHttpNetworkThread> m_thread;
    std::u16string m_proxy, m_proxyUser, m_proxyPassword;
};

struct HttpAsynAccess {
    static void Deliver(CHttpAsyn* self, std::uint64_t id) { self->Deliver(id); }
};

namespace {

LRESULT CALLBACK AsynWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == CHttpAsyn::kNoticeMessage) {
        auto* self = reinterpret_cast<CHttpAsyn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) HttpAsynAccess::Deliver(self, static_cast<std::uint64_t>(lParam));
        return 0;
    }
    if (msg == WM_DESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool EnsureClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = AsynWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc);
    }();
    return atom != 0;
}

}  // namespace

CHttpAsyn::CHttpAsyn() : m_generation(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    if (EnsureClass()) {
        // The window lives on this thread; only this thread destroys it, so
        // the object pointer in its user data is good while it exists.
        m_hwnd = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (m_hwnd) SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    StoreProxyInfo proxy;
    if (GetGlobalProxyInfo(&proxy)) {
        if (proxy.nType == 4) {
            m_proxyHost = Wide(proxy.szHost);
            m_proxyPort = unsigned(proxy.nPort);
            m_proxyUser = Wide(proxy.szUser);
            m_proxyPassword = Wide(proxy.szPassword);
        } else if (proxy.nType == 11) {
            m_proxyHost = Wide(linkhouse::RelayProxyHost());
            m_proxyPort = 80;
        } else if (proxy.nType == 5) {
            WCHAR host[260] = {};
            int port = 0;
            if (GetIEProxySetting(host, 260, &port) && port > 0 && host[0]) {
                m_proxyHost = host;
                m_proxyPort = unsigned(port);
            }
        }
    }
}

CHttpAsyn::~CHttpAsyn() {
    ++*m_generation;
    if (m_hwnd) {
        DestroyWindow(m_hwnd);
        std::lock_guard lock(g_noticeLock);
        for (auto it = Notices().begin(); it != Notices().end();)
            it = it->second.hwnd == m_hwnd ? Notices().erase(it) : std::next(it);
    }
    {
        std::lock_guard lock(m_fnLock);
        m_fn = nullptr;
    }
    m_network.reset();  // stops the thread and waits for it
}

int CHttpAsyn::Start(const IHttpTaskInfo* info, Completion fn) {
    if (!m_hwnd) {
        OM_WARN();
        return 0;
    }
    {
        std::lock_guard lock(m_fnLock);
        m_fn = std::move(fn);
    }
    return Start(info);
}

int CHttpAsyn::Start(const IHttpTaskInfo* info) {
    if (!info || !m_hwnd) return 0;
    if (!m_network) {
        m_network = std::make_shared<CAsynHttpNetwork>();
    } else if (m_network->IsBusy()) {
        OM_WARN();
        return 0;
    }
    if (!m_proxyHost.empty())
        m_network->SetProxy(m_proxyHost, m_proxyPort, m_proxyUser.c_str(), m_proxyPassword.c_str());
    auto task = std::make_shared<DownloadTask>();
    task->FillFrom(*info);
    const HWND hwnd = m_hwnd;
    const auto generation = m_generation;
    const std::uint64_t current = generation->load();
    // Posts one notice to the window and returns at once.
    task->m_fnCallBack = [hwnd, generation, current](int id, int, void*, int kind, void* data, int code) {
        if (generation->load() != current) return;
        Notice n;
        n.hwnd = hwnd;
        n.generation = current;
        n.taskId = id;
        n.kind = kind;
        n.code = code;
        if (kind == HTTP_NOTICE_PROGRESS && data) n.percent = *static_cast<const double*>(data);
        if ((kind == HTTP_NOTICE_TEXT || kind == HTTP_NOTICE_FILE) && data) {
            n.hasText = true;
            n.text = static_cast<const char16_t*>(data);
        }
        std::uint64_t noticeId = 0;
        {
            std::lock_guard lock(g_noticeLock);
            noticeId = ++g_lastNotice;
            Notices().emplace(noticeId, std::move(n));
        }
        if (!PostMessageW(hwnd, CHttpAsyn::kNoticeMessage, 0, static_cast<LPARAM>(noticeId))) {
            std::lock_guard lock(g_noticeLock);
            Notices().erase(noticeId);
        }
    };
    return m_network->Start(task);
}

void CHttpAsyn::Deliver(std::uint64_t noticeId) {
    Notice n;
    {
        std::lock_guard lock(g_noticeLock);
        const auto it = Notices().find(noticeId);
        if (it == Notices().end()) return;
        n = std::move(it->second);
        Notices().erase(it);
    }
    if (n.taskId <= 0) {
        OM_WARN();
        return;
    }
    if (n.generation != m_generation->load()) return;  // stopped since
    void* data = nullptr;
    if (n.kind == HTTP_NOTICE_PROGRESS) data = &n.percent;
    else if (n.hasText) data = n.text.data();
    _call(n.taskId, n.kind, data, n.code);
}

void CHttpAsyn::_call(int taskId, int kind, void* data, int code) {
    Completion fn;
    {
        std::lock_guard lock(m_fnLock);
        fn = m_fn;
    }
    if (fn) fn(taskId, kind, data, code);
}

void CHttpAsyn::Stop() {
    ++*m_generation;
    if (m_network) m_network->StopThread();
}

bool CHttpAsyn::Wait(DWORD milliseconds) { return !m_network || m_network->Wait(milliseconds); }

bool CHttpAsyn::IsBusy() const { return m_network && m_network->IsBusy(); }

void CHttpAsyn::SetProxy(const char16_t* host, unsigned port, const char16_t* user, const char16_t* password) {
    if (host) m_proxyHost = host;
    m_proxyPort = port;
    if (user) m_proxyUser = user;
    if (password) m_proxyPassword = password;
}

void CHttpAsyn::UnregisterCallBack() {
    std::lock_guard lock(m_fnLock);
    m_fn = nullptr;
}
