#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <Tabrelay/ITabIPCShareCommon.h>
#include <platform/process.h>
#include <vlqv_msg.pb.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "CTabIPCMsgHandler.h"
#include "TabLog.h"

using tabrelay::CTabIPCMsgHandler;

namespace {

constexpr std::uint32_t kPeerKind = 3;
constexpr std::uint32_t kPeerTag = 80;
constexpr unsigned kExitDelayMs = 5000;
constexpr unsigned kWatchPeriodMs = 1000;
constexpr int kWatchWaitMs = 200;
constexpr auto kWatchStopLimit = std::chrono::milliseconds(2000);

tagSwitchyardNode PeerNode(std::uint32_t pid) { return {kPeerKind, pid, kPeerTag}; }

std::string& TabProgram() {
    static auto* path = new std::string;
    return *path;
}

// Watches processes on its own thread and hands each one that ended to the
// user-interface thread. Its state outlives the object when the thread must
// be left behind.
class CCheckAliveThread {
public:
    using Callback = std::function<void(std::uint32_t)>;

    explicit CCheckAliveThread(Callback callback) : state_(std::make_shared<State>()) {
        state_->callback = std::move(callback);
        auto state = state_;
        state_->thread = std::thread([state] { Run(state); });
    }
    ~CCheckAliveThread() { Stop(); }

    void Add(std::uint32_t pid, bool isParent) {
        std::lock_guard guard(state_->lock);
        state_->watched.emplace(pid, Watched{nullptr, isParent});
    }
    void ClearCallback() {
        std::lock_guard guard(state_->lock);
        state_->callback = nullptr;
    }
    void Stop() {
        if (!state_) return;
        qv_common::IMessageDispatch::UnBind(state_.get());
        {
            std::lock_guard guard(state_->lock);
            state_->stop = true;
            state_->callback = nullptr;
        }
        state_->wake.notify_all();
        std::unique_lock guard(state_->lock);
        const bool ended = state_->wake.wait_for(guard, kWatchStopLimit, [&] { return state_->done; });
        guard.unlock();
        if (ended) {
            state_->thread.join();
        } else {
            OM_WARN();  // the watch hangs: leave it, never kill a thread
            state_->thread.detach();
        }
        state_.reset();
    }

private:
    struct Watched {
        HANDLE handle;
        bool isParent;
    };
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
        bool done = false;
        Callback callback;
        std::map<std::uint32_t, Watched> watched;
        std::thread thread;
        ~State() {
            for (auto& [pid, w] : watched) {
                if (w.handle) CloseHandle(w.handle);
            }
        }
    };

    static void Run(std::shared_ptr<State> state) {
        std::unique_lock guard(state->lock);
        while (!state->stop) {
            state->wake.wait_for(guard, std::chrono::milliseconds(kWatchPeriodMs),
                                 [&] { return state->stop; });
            if (state->stop) break;
            std::vector<std::uint32_t> ended;
            for (auto it = state->watched.begin(); it != state->watched.end();) {
                const std::uint32_t pid = it->first;
                Watched& w = it->second;
                bool gone = false;
                if (!w.handle) {
                    // The main process is our parent: a new parent means it died
                    // before we looked, and its id may already belong to another.
                    if (w.isParent && getppid() != static_cast<pid_t>(pid)) {
                        gone = true;
                    } else {
                        w.handle = OpenProcess(SYNCHRONIZE, FALSE, pid);
                        if (!w.handle) {
                            TABLOG(3) << "CCheckAliveThread OpenProcess Failed, ProcessId = " << pid
                                      << " nErrcode = " << GetLastError();
                            gone = true;
                        }
                    }
                }
                if (!gone) {
                    HANDLE handle = w.handle;
                    guard.unlock();
                    const DWORD waited = WaitForSingleObject(handle, kWatchWaitMs);
                    guard.lock();
                    if (waited != WAIT_TIMEOUT) {
                        TABLOG(3) << "CCheckAliveThread Check ProcessHandle bAilve = 0, ProcessId = "
                                  << pid << " dwWaitObj = " << waited;
                        gone = true;
                    }
                }
                if (gone) {
                    if (w.handle) CloseHandle(w.handle);
                    ended.push_back(pid);
                    it = state->watched.erase(it);
                } else {
                    ++it;
                }
            }
            for (std::uint32_t pid : ended) {
                Callback callback = state->callback;
                if (!callback) continue;
                qv_common::IMessageDispatch::Asyn(
                    [callback, pid](qv_common::MsgBodyPtr) { callback(pid); }, state.get());
            }
        }
        state->done = true;
        state->wake.notify_all();
    }

    std::shared_ptr<State> state_;
};

class CTabIPCMgr {
public:
    ~CTabIPCMgr() { qv_common::IMessageDispatch::UnBind(this); }

    void Init() {
        if (started) return;
        TABLOG(3) << "CTabIPCMgr::Init() u64TabProcessWndKey = " << wndKey
                  << " u8TabId = " << static_cast<unsigned>(tabId)
                  << " uMainProcessId = " << mainProcessId;
        started = true;
        const bool isTab = wndKey != 0;
        ITabIPCShareCommon::Init(mainProcessId);
        CTabIPCMsgHandler::Create();
        CTabIPCMsgHandler::Instance()->Start(isTab);
        ITabIPCMsgDispatch::Init(isTab);
        if (isTab) AddPeer(mainProcessId);
        ITabIPCMsgWrapper::CreateInstance(isTab);
        ITabIPCMsgWrapper::T2MLogin();
        ITabIPCMsgDispatch::Bind(3, [this](unsigned, TabMsgBody body, TabMsgBody*) {
            RemovePeer(body ? body->wparam() : 0);
            if (mainExitAnnounced && peers.empty()) SendExit(2);
            return true;
        }, this);
        ITabIPCMsgDispatch::Bind(21, [this](unsigned, TabMsgBody, TabMsgBody*) {
            toldToExit = true;
            SendExit(1);
            return true;
        }, this);
    }

    void Uninit() {
        TABLOG(3) << "CTabIPCMgr::Uninit()";
        if (watch) {
            watch->ClearCallback();
            watch.reset();
        }
        ITabIPCMsgWrapper::Uninit();
        ITabIPCMsgDispatch::Uninit();
        if (auto* transport = CTabIPCMsgHandler::Instance()) {
            transport->Stop();
            CTabIPCMsgHandler::Destroy();
        }
        ITabIPCShareCommon::Uninit();
        qv_common::IMessageDispatch::UnBind(this);
    }

    static void SendExit(unsigned code) {
        qv_common::IMessageDispatch::Send(ITabIPCMgr::kExitChannel, code, nullptr, false);
    }

    void AddPeer(std::uint32_t pid) {
        if (std::find(peers.begin(), peers.end(), pid) != peers.end()) return;
        CTabIPCMsgHandler::Instance()->AddPeer(PeerNode(pid));
        peers.push_back(pid);
        if (wndKey == 0) ITabIPCShareCommon::SetTabProcessIds(peers);
        if (!watch) {
            watch = std::make_unique<CCheckAliveThread>([this](std::uint32_t gone) { PeerGone(gone); });
        }
        watch->Add(pid, wndKey != 0);
    }

    void RemovePeer(std::uint32_t pid) {
        auto it = std::find(peers.begin(), peers.end(), pid);
        if (it == peers.end()) return;
        if (auto* transport = CTabIPCMsgHandler::Instance()) transport->RemovePeer(PeerNode(pid));
        peers.erase(it);
        if (wndKey == 0) {
            tabIds.erase(pid);
            ITabIPCShareCommon::SetTabProcessIds(peers);
        }
    }

    void PeerGone(std::uint32_t pid) {
        RemovePeer(pid);
        if (wndKey != 0) {
            if (peers.empty()) SendExit(1);
        } else if (mainExitAnnounced && peers.empty()) {
            SendExit(2);
        }
    }

    bool started = false;
    bool mainExitAnnounced = false;
    bool toldToExit = false;
    std::uint64_t wndKey = 0;
    std::uint32_t mainProcessId = 0;
    std::uint32_t mainRunTime = 0;
    std::list<std::uint32_t> peers;
    std::map<std::uint32_t, std::uint8_t> tabIds;
    std::uint8_t tabId = 0;
    std::unique_ptr<CCheckAliveThread> watch;
};

CTabIPCMgr* ms_pImpl = nullptr;
std::uint8_t g_lastTabId = 0;

CTabIPCMgr& Impl() {
    if (!ms_pImpl) ms_pImpl = new CTabIPCMgr;
    return *ms_pImpl;
}

// Starts the running program (or the one set for tests) as a tab.
std::uint32_t StartTabProcess(std::uint8_t tabId, std::uint32_t mainRunTime, std::uint64_t wndKey) {
    std::u16string program;
    if (!TabProgram().empty()) {
        program.assign(TabProgram().begin(), TabProgram().end());
    } else {
        WCHAR path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        program.assign(path, path + std::min<DWORD>(n, MAX_PATH - 1));
    }
    const auto cut = program.find_last_of(u"/\\");
    const std::u16string folder = cut == std::u16string::npos ? u"" : program.substr(0, cut + 1);
    char keys[160];
    std::snprintf(keys, sizeof keys, " -tab_process=%llu -tab_id=%d -main_processid=%u -main_processruntime=%u",
                  static_cast<unsigned long long>(wndKey), static_cast<int>(tabId),
                  static_cast<unsigned>(GetCurrentProcessId()), static_cast<unsigned>(mainRunTime));
    // The program path is quoted, so a folder with blanks still names one file.
    std::u16string line = plat::JoinCommandLine({program});
    for (const char* k = keys; *k; ++k) line.push_back(static_cast<char16_t>(*k));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = 1;  // SW_SHOWNORMAL
    PROCESS_INFORMATION info{};
    std::uint32_t id = 0;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        id = info.dwProcessId;
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    TABLOG(3) << "CTabProcessCreate::CreateTabProcess CreateProcess ProcessId = " << id
              << " WndKey=" << wndKey << " TabId=" << static_cast<unsigned>(tabId);
    return id;
}

}  // namespace

void ITabIPCMgr::SetInitInfo(std::uint64_t wndKey, std::uint8_t tabId, std::uint32_t mainProcessId,
                             std::uint32_t mainRunTime) {
    CTabIPCMgr& impl = Impl();
    impl.wndKey = wndKey;
    impl.tabId = tabId;
    impl.mainProcessId = mainProcessId;
    impl.mainRunTime = mainRunTime;
    if (wndKey == 0) {
        impl.mainProcessId = GetCurrentProcessId();
        impl.mainRunTime = static_cast<std::uint32_t>(std::time(nullptr));
    }
}

void ITabIPCMgr::Init() { Impl().Init(); }

void ITabIPCMgr::Uninit() {
    if (!ms_pImpl) return;
    ms_pImpl->Uninit();
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

bool ITabIPCMgr::IsTab() { return ms_pImpl && ms_pImpl->wndKey != 0; }
bool ITabIPCMgr::IsMain() { return !IsTab(); }
std::uint32_t ITabIPCMgr::GetMainProcessId() { return ms_pImpl ? ms_pImpl->mainProcessId : 0; }
std::uint32_t ITabIPCMgr::GetMainProcessRunTime() { return ms_pImpl ? ms_pImpl->mainRunTime : 0; }
std::uint8_t ITabIPCMgr::GetCurTabId() { return ms_pImpl ? ms_pImpl->tabId : 0; }
std::uint64_t ITabIPCMgr::GetTabProcessWndKey() { return ms_pImpl ? ms_pImpl->wndKey : 0; }
bool ITabIPCMgr::IsMainProcessExit() { return ms_pImpl && ms_pImpl->mainExitAnnounced; }
bool ITabIPCMgr::IsM2TExitApp() { return ms_pImpl && ms_pImpl->toldToExit; }

std::shared_ptr<std::list<std::uint32_t>> ITabIPCMgr::GetTabProcessIds() {
    if (!ms_pImpl) return nullptr;
    if (ms_pImpl->wndKey != 0) {
        auto ids = ITabIPCShareCommon::GetTabProcessIds();
        return ids ? ids : std::make_shared<std::list<std::uint32_t>>();
    }
    return std::make_shared<std::list<std::uint32_t>>(ms_pImpl->peers);
}

std::uint8_t ITabIPCMgr::NextTabId(std::uint8_t last, const std::set<std::uint8_t>& inUse) {
    std::uint8_t candidate = last == 255 ? 1 : static_cast<std::uint8_t>(last + 1);
    for (std::uint8_t id : inUse) {  // ascending
        if (candidate == id) candidate = static_cast<std::uint8_t>(candidate + 1);
    }
    return candidate;
}

bool ITabIPCMgr::CreateTabProcess(std::uint64_t wndKey) {
    if (!ms_pImpl || !ms_pImpl->started || ms_pImpl->wndKey != 0) return false;
    if (wndKey == 0) {
        TABLOG(4) << "CTabIPCMgr::CreateTabProcess u64TabProcessWndKey == 0";
        return false;
    }
    std::set<std::uint8_t> inUse;
    for (auto& [pid, id] : ms_pImpl->tabIds) inUse.insert(id);
    g_lastTabId = NextTabId(g_lastTabId, inUse);
    const std::uint32_t pid = StartTabProcess(g_lastTabId, ms_pImpl->mainRunTime, wndKey);
    if (pid == 0) return false;
    ms_pImpl->AddPeer(pid);
    ms_pImpl->tabIds[pid] = g_lastTabId;
    return true;
}

bool ITabIPCMgr::MainProcessExit() {
    if (!ms_pImpl || ms_pImpl->wndKey != 0) return false;
    ms_pImpl->mainExitAnnounced = true;
    const bool sent = ITabIPCMsgWrapper::M2TExitApp(false);
    if (sent) {
        qv_common::IMessageDispatch::Delay(
            kExitDelayMs,
            [](qv_common::MsgBodyPtr) {
                TABLOG(4) << "CTabIPCMgr::MainProcessExit Timeout!";
                CTabIPCMgr::SendExit(2);
            },
            ms_pImpl, nullptr);
    }
    return sent;
}

bool ITabIPCMgr::ParseCommandLine(const std::vector<std::string>& args, std::uint64_t* wndKey,
                                  std::uint8_t* tabId, std::uint32_t* mainProcessId,
                                  std::uint32_t* mainRunTime) {
    std::map<std::string, std::string> keys;
    for (const auto& arg : args) {
        const auto eq = arg.find('=');
        if (arg.size() < 2 || arg[0] != '-' || eq == std::string::npos) continue;
        keys[arg.substr(1, eq - 1)] = arg.substr(eq + 1);
    }
    auto number = [&](const char* key, unsigned long long max, unsigned long long* out) {
        auto it = keys.find(key);
        if (it == keys.end() || it->second.empty() || it->second.size() > 20) return false;
        unsigned long long v = 0;
        for (char c : it->second) {
            if (c < '0' || c > '9') return false;
            if (v > (max - static_cast<unsigned>(c - '0')) / 10) return false;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        *out = v;
        return true;
    };
    unsigned long long key = 0, id = 0, pid = 0, run = 0;
    if (!number("tab_process", ~0ull, &key) || !number("tab_id", 255, &id) ||
        !number("main_processid", 0xFFFFFFFFull, &pid) ||
        !number("main_processruntime", 0xFFFFFFFFull, &run) || key == 0) {
        return false;
    }
    *wndKey = key;
    *tabId = static_cast<std::uint8_t>(id);
    *mainProcessId = static_cast<std::uint32_t>(pid);
    *mainRunTime = static_cast<std::uint32_t>(run);
    return true;
}

void ITabIPCMgr::SetTabProgram(const std::string& path) { TabProgram() = path; }

void ITabIPCMgr::SetMessageKeyConstant(const std::string& guidText) {
    CTabIPCMsgHandler::SetKeyConstant(guidText);
}
