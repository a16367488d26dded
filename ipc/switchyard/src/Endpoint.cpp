#include "Endpoint.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace switchyard {
namespace {

std::atomic<std::uint32_t> g_serial{0};
std::atomic<std::uint64_t> g_connIds{1};

constexpr std::uint32_t kRequestQueueLimit = 9999;
constexpr std::uint32_t kRequestQueueDrop = 1000;
// Idle reaping runs about once a minute (600 ticks), timed on the platform clock.
constexpr std::uint64_t kIdleReapEveryMs = 60000;
constexpr std::uint64_t kIdleReapMs = 300000;
constexpr std::uint32_t kMaxListenBackoff = 5000;
// Worker-pool sizing: a worker idle this long may retire, one busy this long
// counts as held up; at most this many join per tick.
constexpr std::uint64_t kLongIdleMs = 5000;
constexpr std::uint64_t kLongBusyMs = 500;
constexpr std::uint32_t kMaxGrowthPerTick = 2;

std::uint32_t NextSerial() { return ++g_serial; }
std::uint64_t Now() { return GetTickCount64(); }
bool IsEmptyNode(const tagSwitchyardNode* n) { return !n || *n == kEmptyNode; }

std::string Utf8Name(const std::u16string& name) {
    std::string out;
    for (char16_t c : name) {
        // Only plain characters make a file name; the rest cannot steer the path.
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                           (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_' || c == u'.' ||
                           c == u'{' || c == u'}';
        out.push_back(plain ? static_cast<char>(c) : '_');
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

std::string NodeFile(const tagSwitchyardNode& n) {
    return std::to_string(static_cast<std::int32_t>(n.kind)) + "_" +
           std::to_string(static_cast<std::int32_t>(n.processId)) + "_" +
           std::to_string(static_cast<std::int32_t>(n.tag));
}

std::string SocketFolder(const std::u16string& netName) {
    return plat::RuntimeSubdir("pipe/" + Utf8Name(netName));
}

bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// ---------------------------------------------------------------- Conn

Conn::Conn(int fd, bool acc, std::weak_ptr<Endpoint> owner, std::uint32_t maxMessage)
    : id(++g_connIds), accepted(acc), fd_(fd), owner_(std::move(owner)), reader_(maxMessage) {
    lastActivity = Now();
}

Conn::~Conn() {
    if (token_) reactor::Remove(fd_, token_);
    close(fd_);
}

void Conn::Register() {
    std::lock_guard guard(writeLock_);
    token_ = reactor::Add(fd_, weak_from_this(), false);
    if (!token_) closed_ = true;
}

void Conn::Shut() {
    closed_ = true;
    shutdown(fd_, SHUT_RDWR);
}

bool Conn::Send(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard guard(writeLock_);
    if (closed_) return false;
    lastActivity = Now();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    Flush();
    return !closed_;
}

void Conn::Flush() {
    while (outPos_ < out_.size()) {
        const ssize_t n = send(fd_, out_.data() + outPos_, out_.size() - outPos_,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outPos_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wantOut_ && token_) {
                wantOut_ = true;
                reactor::Modify(fd_, token_, true);
            }
            return;
        }
        // The peer is gone: the reactor sees the hang-up and reports it.
        closed_ = true;
        shutdown(fd_, SHUT_RDWR);
        return;
    }
    out_.clear();
    outPos_ = 0;
    if (wantOut_ && token_) {
        wantOut_ = false;
        reactor::Modify(fd_, token_, false);
    }
}

void Conn::Lost() {
    if (lostReported.exchange(true)) return;
    Shut();
    if (token_) reactor::Remove(fd_, token_);
    if (auto owner = owner_.lock()) owner->OnConnLost(shared_from_this());
}

void Conn::OnEvents(std::uint32_t events) {
    if (lostReported) return;
    if (events & EPOLLOUT) {
        std::lock_guard guard(writeLock_);
        Flush();
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        std::uint8_t buffer[65536];
        std::vector<std::vector<std::uint8_t>> messages;
        bool lost = false;
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                lastActivity = Now();
                if (!reader_.Feed(buffer, static_cast<std::size_t>(n), &messages)) {
                    lost = true;  // a bad length: nothing after it counts
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            lost = true;  // 0 bytes: hang-up (Windows reports error 109 here)
            break;
        }
        if (!messages.empty()) {
            if (auto owner = owner_.lock()) owner->OnMessages(shared_from_this(), messages);
        }
        if (lost) Lost();
    }
}

// ---------------------------------------------------------------- Listener

Listener::~Listener() {
    if (token_) reactor::Remove(fd_, token_);
    close(fd_);
}

void Listener::Register(const std::shared_ptr<Listener>& self) {
    token_ = reactor::Add(fd_, self, false);
}

void Listener::OnEvents(std::uint32_t) {
    for (;;) {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            if (auto owner = owner_.lock()) {
                owner->OnAccepted(fd);
            } else {
                close(fd);
            }
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or worse: give the socket up and let the tick
        // make a new one after a back-off, instead of spinning here.
        if (!failed.exchange(true)) {
            if (token_) reactor::Remove(fd_, token_);
            token_ = 0;
            if (auto owner = owner_.lock()) owner->OnListenerFailed();
        }
        return;
    }
}

// ---------------------------------------------------------------- Endpoint

Endpoint::Pending::~Pending() {
    if (handler) handler->Release();
    if (response) response->Release();
    if (event) CloseHandle(event);
}

Endpoint::Endpoint(std::u16string name, tagSwitchyardNode node)
    : netName(std::move(name)), node_(node) {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    threadCount_ = static_cast<std::uint32_t>(std::max<long>(2, cpus));
}

Endpoint::~Endpoint() { Stop(kStateStopped); }

HRESULT Endpoint::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISwitchyard) {
        *object = static_cast<ISwitchyard*>(this);
    } else if (iid == IID_ISwitchyardInit) {
        *object = static_cast<ISwitchyardInit*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG Endpoint::AddRef() { return ++refs_; }

ULONG Endpoint::Release() {
    const ULONG left = --refs_;
    if (left == 0) ManagerForget(this);
    return left;
}

tagSwitchyardNode Endpoint::Node() const {
    std::lock_guard guard(stateLock_);
    return node_;
}

void Endpoint::Retarget(const tagSwitchyardNode& node) {
    std::lock_guard guard(stateLock_);
    const std::uint32_t state = state_.load();
    if (node_ == kAnyNode && state != kStateRunning && state != kStateStarting) node_ = node;
}

HRESULT Endpoint::GetNetName(BSTR* name) {
    if (!name) return E_INVALIDARG;
    *name = SysAllocStringLen(netName.data(), static_cast<UINT>(netName.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}
HRESULT Endpoint::GetNode(tagSwitchyardNode* node) {
    if (!node) return E_INVALIDARG;
    *node = Node();
    return S_OK;
}
HRESULT Endpoint::GetThreadCount(std::uint32_t* count) {
    if (!count) return E_INVALIDARG;
    *count = threadCount_;
    return S_OK;
}
HRESULT Endpoint::GetMaxMessageSize(std::uint32_t* size) {
    if (!size) return E_INVALIDARG;
    *size = maxMessage_;
    return S_OK;
}
HRESULT Endpoint::GetBufferSize(std::uint32_t* size) {
    if (!size) return E_INVALIDARG;
    *size = buffers_.StandardSize();
    return S_OK;
}
HRESULT Endpoint::GetState(std::uint32_t* state) {
    if (!state) return E_INVALIDARG;
    *state = state_;
    return S_OK;
}

// ---- settings

HRESULT Endpoint::SetThreadCount(std::uint32_t n) {
    std::uint32_t count = std::clamp(n, minThreads_.load(), std::max(minThreads_.load(),
                                                                     maxThreads_.load()));
    count = std::max<std::uint32_t>(2, count);
    threadCount_ = count;
    return S_OK;
}
HRESULT Endpoint::SetAutoThreads(std::uint32_t on) {
    autoThreads_ = on;
    return S_OK;
}
HRESULT Endpoint::SetMaxMessageSize(std::uint32_t n) {
    if (n < kMinMaxMessage || n > kMaxMaxMessage) return E_INVALIDARG;
    maxMessage_ = n;
    return S_OK;
}
HRESULT Endpoint::SetBufferSize(std::uint32_t n) {
    if (n < 256 || n > 8192) return E_INVALIDARG;
    buffers_.SetStandardSize(n);
    return S_OK;
}
HRESULT Endpoint::SetNodeFlags(const tagSwitchyardNode* node, std::uint32_t set,
                               std::uint32_t clear, std::uint32_t* result) {
    if (!node) return E_INVALIDARG;
    std::lock_guard guard(flagsLock_);
    std::uint32_t& flags = nodeFlags_[*node];
    flags = (flags | set) & ~clear;
    if (result) *result = flags;
    if (flags == 0) nodeFlags_.erase(*node);
    return S_OK;
}
HRESULT Endpoint::SetMinThreads(std::uint32_t n) {
    minThreads_ = n;
    return S_OK;
}
HRESULT Endpoint::SetMaxThreads(std::uint32_t n) {
    maxThreads_ = n;
    return S_OK;
}

// ---- life cycle

HRESULT Endpoint::Open(void* owner) {
    {
        std::lock_guard guard(stateLock_);
        owners_.insert(owner);
    }
    return Start();
}

HRESULT Endpoint::Close(void* owner) {
    bool last = false;
    {
        std::lock_guard guard(stateLock_);
        if (owners_.erase(owner) == 0) return S_OK;
        last = owners_.empty();
    }
    if (last) Stop(kStateStopped);
    return S_OK;
}

HRESULT Endpoint::Shutdown() {
    Stop(kStateShutDown);
    return S_OK;
}

HRESULT Endpoint::Start() {
    std::lock_guard guard(stateLock_);
    const std::uint32_t state = state_.load();
    if (state == kStateRunning) return S_OK;
    if (state == kStateShutDown || node_.kind == 0) return E_FAIL;
    state_ = kStateStarting;
    nextReap_ = Now() + kIdleReapEveryMs;
    const std::uint32_t workers = std::max<std::uint32_t>(2, threadCount_);
    {
        std::lock_guard queue(queueLock_);
        stopWorkers_ = false;
        retire_ = 0;
        workerEnded_ = false;
        workerCount_ = 0;
        for (std::uint32_t i = 0; i < workers; ++i) StartWorkerLocked();
    }
    reactor::AddTicker(this, weak_from_this());
    // What crashed processes left behind goes when an endpoint starts or stops.
    if (const std::string folder = SocketFolder(netName); !folder.empty()) {
        plat::SweepUnowned(folder);
    }
    if (node_.tag < kNoListenTag) {
        std::lock_guard listen(listenLock_);
        listenWanted_ = true;
        listenBackoff_ = 100;
        nextListenTry_ = 0;
        StartListening();
    }
    state_ = kStateRunning;
    return S_OK;
}

void Endpoint::Stop(std::uint32_t finalState) {
    std::unique_lock guard(stateLock_);
    const std::uint32_t state = state_.load();
    if (state == kStateStopped || state == kStateShutDown) {
        if (finalState == kStateShutDown) state_ = kStateShutDown;
        return;
    }
    state_ = kStateStopping;
    {
        std::lock_guard listen(listenLock_);
        listenWanted_ = false;
        StopListening();
    }
    if (const std::string folder = SocketFolder(netName); !folder.empty()) {
        plat::SweepUnowned(folder);
    }
    reactor::RemoveTicker(this);
    // Pending requests end now: waiters learn the endpoint stopped.
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending;
    {
        std::lock_guard lock(pendingLock_);
        pending.swap(pending_);
    }
    for (auto& [serial, record] : pending) {
        if (record->handler) {
            if (record->response) record->handler->OnResponse(record->response, record->user);
        } else if (record->event) {
            SetEvent(record->event);
        }
    }
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard queue(queueLock_);
        workers.swap(workers_);
        stopWorkers_ = true;
        responses_.clear();
        requests_.clear();
    }
    queueCv_.notify_all();
    guard.unlock();
    for (auto& worker : workers) {
        // The last reference may go inside a handler on a worker.
        if (worker->thread.get_id() == std::this_thread::get_id()) {
            worker->thread.detach();
        } else {
            worker->thread.join();
        }
    }
    std::map<std::uint64_t, std::shared_ptr<Conn>> conns;
    {
        std::lock_guard lock(nodeLock_);
        conns.swap(conns_);
        nodeMap_.clear();
    }
    for (auto& [id, conn] : conns) conn->Shut();
    guard.lock();
    state_ = finalState;
}

void Endpoint::StartListening() {
    if (listener_ || !listenWanted_) return;
    const std::string folder = SocketFolder(netName);
    if (folder.empty()) return;
    const std::string path = folder + "/" + NodeFile(node_);
    sockaddr_un addr{};
    if (!FillAddress(path, &addr)) return;
    const int lockFd = plat::TakeOwnerLock(path + ".lock");
    if (lockFd < 0) return;  // a live endpoint of the same node owns the name
    unlink(path.c_str());   // what a dead owner left
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 128) != 0) {
        if (fd >= 0) close(fd);
        unlink((path + ".lock").c_str());
        close(lockFd);
        return;
    }
    auto listener = std::make_shared<Listener>(fd, weak_from_this());
    listener->Register(listener);
    listener_ = std::move(listener);
    ownerLockFd_ = lockFd;
    socketPath_ = path;
    listenBackoff_ = 100;
}

void Endpoint::StopListening() {
    if (!listener_) return;
    listener_.reset();
    unlink(socketPath_.c_str());
    unlink((socketPath_ + ".lock").c_str());
    close(ownerLockFd_);
    ownerLockFd_ = -1;
}

void Endpoint::OnListenerFailed() {
    std::lock_guard listen(listenLock_);
    StopListening();
    nextListenTry_ = Now() + listenBackoff_;
}

void Endpoint::OnTick() {
    if (!Running()) return;
    const std::uint64_t now = Now();
    {
        std::lock_guard listen(listenLock_);
        if (listenWanted_ && !listener_ && now >= nextListenTry_) {
            StartListening();
            if (!listener_) {
                nextListenTry_ = now + listenBackoff_;
                listenBackoff_ = std::min(kMaxListenBackoff, listenBackoff_ * 2);
            }
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expired;
    bool anyPending = false;
    {
        std::lock_guard lock(pendingLock_);
        anyPending = !pending_.empty();
        for (auto& [serial, record] : pending_) {
            if (record->timeout == INFINITE || record->expiryQueued) continue;
            if (now - record->start > record->timeout) {
                record->expiryQueued = true;
                expired.emplace_back(record->msgId, record->serial);
            }
        }
    }
    for (auto& [msgId, serial] : expired) EnqueueLocalResponse(msgId, serial, OLE_E_ENUM_NOMORE);
    AdjustWorkers();
    if (now < nextReap_.load()) return;
    nextReap_ = now + kIdleReapEveryMs;
    if (anyPending) return;
    // Idle reaping: one opened connection per pass, only to flagged nodes.
    std::shared_ptr<Conn> idle;
    {
        std::lock_guard flags(flagsLock_);
        std::lock_guard lock(nodeLock_);
        for (auto it = nodeMap_.begin(); it != nodeMap_.end(); ++it) {
            auto conn = conns_.find(it->second);
            if (conn == conns_.end() || conn->second->accepted) continue;
            auto flag = nodeFlags_.find(it->first);
            if (flag == nodeFlags_.end() || !(flag->second & 1)) continue;
            if (now - conn->second->lastActivity.load() <= kIdleReapMs) continue;
            idle = conn->second;
            conns_.erase(conn);
            nodeMap_.erase(it);
            break;
        }
    }
    if (idle) {
        idle->lostReported = true;  // closed on purpose: nothing to fail
        idle->Shut();
    }
}

// ---- connections

void Endpoint::OnAccepted(int fd) {
    if (!SameUser(fd) || !Running()) {
        close(fd);  // another user's process never talks to us
        return;
    }
    auto conn = std::make_shared<Conn>(fd, true, weak_from_this(), maxMessage_);
    {
        std::lock_guard lock(nodeLock_);
        conns_.emplace(conn->id, conn);
    }
    conn->Register();
}

std::shared_ptr<Conn> Endpoint::FindOrConnect(const tagSwitchyardNode& node) {
    std::lock_guard lock(nodeLock_);
    std::shared_ptr<Conn> accepted;
    auto [first, last] = nodeMap_.equal_range(node);
    for (auto it = first; it != last; ++it) {
        auto conn = conns_.find(it->second);
        if (conn == conns_.end() || conn->second->Closed()) continue;
        if (!conn->second->accepted) {
            conn->second->lastActivity = Now();
            return conn->second;
        }
        if (!accepted) accepted = conn->second;
    }
    if (accepted) {
        accepted->lastActivity = Now();
        return accepted;
    }
    if (node.tag >= kNoListenTag) return nullptr;
    const std::string folder = SocketFolder(netName);
    sockaddr_un addr{};
    if (folder.empty() || !FillAddress(folder + "/" + NodeFile(node), &addr)) return nullptr;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        const int error = errno;
        close(fd);
        fd = -1;
        // A full backlog is the busy pipe: wait once, then give up.
        if (error != EAGAIN || attempt == 1) return nullptr;
        Sleep(500);
    }
    if (!SameUser(fd)) {
        close(fd);
        return nullptr;
    }
    SetNonBlocking(fd);
    auto conn = std::make_shared<Conn>(fd, false, weak_from_this(), maxMessage_);
    conn->Register();
    if (conn->Closed()) return nullptr;
    conns_.emplace(conn->id, conn);
    if (Running()) nodeMap_.emplace(node, conn->id);
    return conn;
}

std::shared_ptr<Conn> Endpoint::ConnById(UINT_PTR id) {
    std::lock_guard lock(nodeLock_);
    auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : it->second;
}

void Endpoint::OnConnLost(const std::shared_ptr<Conn>& conn) {
    {
        std::lock_guard lock(nodeLock_);
        conns_.erase(conn->id);
        for (auto it = nodeMap_.begin(); it != nodeMap_.end();) {
            it = it->second == conn->id ? nodeMap_.erase(it) : std::next(it);
        }
    }
    if (!Running()) return;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> failed;
    {
        std::lock_guard lock(pendingLock_);
        for (auto& [serial, record] : pending_) {
            if (record->conn == conn->id && !record->expiryQueued) {
                record->expiryQueued = true;
                failed.emplace_back(record->msgId, record->serial);
            }
        }
    }
    for (auto& [msgId, serial] : failed) {
        EnqueueLocalResponse(msgId, serial, OLE_E_ADVISENOTSUPPORTED);
    }
}

void Endpoint::OnMessages(const std::shared_ptr<Conn>& conn,
                          std::vector<std::vector<std::uint8_t>>& messages) {
    for (auto& bytes : messages) {
        const Descriptor d = ReadDescriptor(bytes.data());
        if (!conn->sawFirst) {
            conn->sawFirst = true;
            // An accepted connection becomes reachable by the node that spoke first.
            if (d.kind == kRequest && Running() && !conn->Closed()) {
                std::lock_guard lock(nodeLock_);
                if (conns_.count(conn->id)) {
                    bool known = false;
                    auto [first, last] = nodeMap_.equal_range(d.sender);
                    for (auto it = first; it != last; ++it) known = known || it->second == conn->id;
                    if (!known) nodeMap_.emplace(d.sender, conn->id);
                }
            }
        }
        Enqueue(Item{std::move(bytes), static_cast<UINT_PTR>(conn->id)});
    }
}

// ---- queues and workers

void Endpoint::Enqueue(Item item) {
    {
        std::lock_guard lock(queueLock_);
        if (stopWorkers_) return;
        const Descriptor d = ReadDescriptor(item.bytes.data());
        if (d.kind == kResponse) {
            responses_.push_back(std::move(item));
        } else {
            requests_.push_back(std::move(item));
            if (requests_.size() > kRequestQueueLimit) {
                requests_.erase(requests_.begin(), requests_.begin() + kRequestQueueDrop);
            }
        }
    }
    queueCv_.notify_all();
}

void Endpoint::EnqueueLocalResponse(std::uint32_t msgId, std::uint32_t serial,
                                    std::uint32_t status) {
    Descriptor d;
    d.kind = kResponse;
    d.msgId = msgId;
    d.serial = serial;
    d.status = status;
    std::vector<std::uint8_t> bytes;
    BuildMessage(d, nullptr, 0, kDescriptorSize, &bytes);
    Enqueue(Item{std::move(bytes), kOriginLocal});
}

void Endpoint::StartWorkerLocked() {
    auto worker = std::make_unique<Worker>();
    worker->stamp = Now();
    Worker* raw = worker.get();
    worker->thread = std::thread([this, raw] { WorkerLoop(raw); });
    workers_.push_back(std::move(worker));
    ++workerCount_;
}

void Endpoint::AdjustWorkers() {
    if (!autoThreads_) return;
    std::vector<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard lock(queueLock_);
        if (stopWorkers_) return;
        if (workerEnded_) {
            // A worker retired since the last tick: only collect it this time.
            workerEnded_ = false;
            for (auto it = workers_.begin(); it != workers_.end();) {
                if ((*it)->ended) {
                    finished.push_back(std::move(*it));
                    it = workers_.erase(it);
                } else {
                    ++it;
                }
            }
        } else {
            const std::uint64_t now = Now();
            std::uint32_t longIdle = 0;
            std::uint32_t longBusy = 0;
            for (auto& worker : workers_) {
                if (worker->ended) continue;
                const std::uint64_t limit = worker->busy ? kLongBusyMs : kLongIdleMs;
                if (now - worker->stamp <= limit) continue;
                worker->stamp = now;
                ++(worker->busy ? longBusy : longIdle);
            }
            const std::uint32_t registered = static_cast<std::uint32_t>(workerCount_);
            const std::uint32_t maximum = maxThreads_;
            if (longIdle > 1 && registered > threadCount_) {
                ++retire_;
                queueCv_.notify_all();
            } else if (longBusy + 1 >= registered && registered < maximum) {
                const std::uint32_t add = std::min(maximum - registered, kMaxGrowthPerTick);
                for (std::uint32_t i = 0; i < add; ++i) StartWorkerLocked();
            }
        }
    }
    for (auto& worker : finished) worker->thread.join();
}

void Endpoint::WorkerLoop(Worker* self) {
    std::unique_lock lock(queueLock_);
    for (;;) {
        std::size_t pick = 0;
        bool isRequest = false;
        auto ready = [&] {
            if (stopWorkers_ || retire_ > 0) return true;
            if (!responses_.empty()) {
                isRequest = false;
                return true;
            }
            // One worker always stays free for responses; and the requests of
            // one connection reach their handlers one at a time, in order.
            const std::size_t workers = workerCount_;
            if (workers > 1 && dispatchingRequests_ + 1 >= workers) return false;
            for (std::size_t i = 0; i < requests_.size(); ++i) {
                if (!busyOrigins_.count(requests_[i].origin)) {
                    pick = i;
                    isRequest = true;
                    return true;
                }
                if (i > 64) break;  // a busy head: wait rather than scan a flood
            }
            return false;
        };
        queueCv_.wait(lock, ready);
        if (stopWorkers_) return;
        if (retire_ > 0) {
            --retire_;
            --workerCount_;
            self->ended = true;
            workerEnded_ = true;
            queueCv_.notify_all();  // one worker fewer may change who may dispatch
            return;
        }
        self->busy = true;
        self->stamp = Now();
        Item item;
        if (!isRequest) {
            item = std::move(responses_.front());
            responses_.pop_front();
            lock.unlock();
            Process(item);
            lock.lock();
            self->busy = false;
            self->stamp = Now();
            continue;
        }
        item = std::move(requests_[pick]);
        requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(pick));
        const UINT_PTR origin = item.origin;
        busyOrigins_.insert(origin);
        ++dispatchingRequests_;
        lock.unlock();
        Process(item);
        lock.lock();
        busyOrigins_.erase(origin);
        --dispatchingRequests_;
        self->busy = false;
        self->stamp = Now();
        queueCv_.notify_all();
    }
}

void Endpoint::Process(Item& item) {
    if (ReadDescriptor(item.bytes.data()).kind == kResponse) {
        DeliverResponse(item);
    } else {
        DeliverRequest(item);
    }
}

void Endpoint::DeliverResponse(Item& item) {
    const Descriptor d = ReadDescriptor(item.bytes.data());
    std::shared_ptr<Pending> record;
    {
        std::lock_guard lock(pendingLock_);
        auto it = pending_.find(d.serial);
        if (it == pending_.end() || it->second->msgId != d.msgId) return;
        record = it->second;
        pending_.erase(it);
    }
    // A remote request completed from inside the process: its time-out or
    // the loss of its connection, with nothing to hand to the waiter.
    record->synthetic = item.origin == kOriginLocal && record->conn != kOriginLocal;
    auto* message = new CSwitchyardMessage(std::move(item.bytes), kOriginResponse);
    if (record->response) record->response->Release();
    record->response = message;
    if (record->handler) {
        {
            std::lock_guard lock(handlerLock_);
            inUse_.emplace(record->handler, std::this_thread::get_id());
        }
        record->handler->OnResponse(message, record->user);
        LeaveHandler(record->handler);
    } else if (record->event) {
        SetEvent(record->event);
    }
}

ISwitchyardRequestHandle* Endpoint::EnterHandler(std::uint32_t msgId, bool fallback) {
    std::lock_guard lock(handlerLock_);
    auto it = handlers_.find(msgId);
    if (it == handlers_.end() && fallback) it = handlers_.find(1);
    if (it == handlers_.end()) return nullptr;
    inUse_.emplace(it->second, std::this_thread::get_id());
    return it->second;
}

void Endpoint::LeaveHandler(const void* handler) {
    {
        std::lock_guard lock(handlerLock_);
        auto [first, last] = inUse_.equal_range(handler);
        for (auto it = first; it != last; ++it) {
            if (it->second == std::this_thread::get_id()) {
                inUse_.erase(it);
                break;
            }
        }
    }
    handlerIdle_.notify_all();
}

void Endpoint::WaitHandlerIdle(const void* handler) {
    std::unique_lock lock(handlerLock_);
    handlerIdle_.wait(lock, [&] {
        auto [first, last] = inUse_.equal_range(handler);
        for (auto it = first; it != last; ++it) {
            if (it->second != std::this_thread::get_id()) return false;
        }
        return true;
    });
}

void Endpoint::DeliverRequest(Item& item) {
    const Descriptor d = ReadDescriptor(item.bytes.data());
    HRESULT result = OLE_E_NOCACHE;
    if (ISwitchyardRequestHandle* handler = EnterHandler(d.msgId, d.kind == kRequest)) {
        auto* message = new CSwitchyardMessage(std::move(item.bytes), item.origin);
        result = handler->OnRequest(message);
        message->Release();
        LeaveHandler(handler);
    }
    // A request nobody could take is answered at once, so its sender need
    // not wait for its time-out.
    if (result != S_OK) SendResponse(d, item.origin, static_cast<std::uint32_t>(result), nullptr, 0);
}

HRESULT Endpoint::SendResponse(const Descriptor& request, UINT_PTR origin, std::uint32_t status,
                               const std::uint8_t* data, std::uint32_t length) {
    Descriptor d;
    d.kind = kResponse;
    d.msgId = request.msgId;
    d.serial = request.serial;
    d.status = status;
    if (origin != kOriginLocal && !(request.sender == kEmptyNode)) {
        d.receiver = request.sender;
        d.sender = Node();
    }
    if (origin == kOriginLocal) {
        std::vector<std::uint8_t> bytes;
        if (!BuildMessage(d, data, length, maxMessage_, &bytes)) return OLE_E_ADVF;
        Enqueue(Item{std::move(bytes), kOriginLocal});
        return S_OK;
    }
    std::vector<std::uint8_t> bytes = buffers_.Take(kDescriptorSize + (data ? length : 0));
    if (!BuildMessage(d, data, length, maxMessage_, &bytes)) return OLE_E_ADVF;
    auto conn = ConnById(origin);
    const bool sent = conn && conn->Send(bytes);
    buffers_.Give(std::move(bytes));  // Send copied what it did not write at once
    return sent ? S_OK : OLE_E_ADVISENOTSUPPORTED;
}

// ---- requests

HRESULT Endpoint::BuildAndQueue(const tagSwitchyardNode* target, std::uint32_t msgId,
                                const std::uint8_t* data, std::uint32_t length, bool wait,
                                ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                                std::uint32_t user, HANDLE extraWait,
                                ISwitchyardMessage** response) {
    if (response) *response = nullptr;
    if (!Running()) return OLE_E_NOTRUNNING;
    auto conn = FindOrConnect(*target);
    if (!conn) return OLE_E_NOCONNECTION;
    Descriptor d;
    d.receiver = *target;
    d.sender = Node();
    d.kind = kRequest;
    d.msgId = msgId;
    d.serial = NextSerial();
    std::vector<std::uint8_t> bytes = buffers_.Take(kDescriptorSize + (data ? length : 0));
    if (!BuildMessage(d, data, length, maxMessage_, &bytes)) return OLE_E_ADVF;
    std::shared_ptr<Pending> record;
    if (wait || handler) {
        record = std::make_shared<Pending>();
        record->msgId = msgId;
        record->serial = d.serial;
        record->start = Now();
        record->timeout = timeout;
        record->user = user;
        record->conn = static_cast<UINT_PTR>(conn->id);
        if (handler) {
            handler->AddRef();
            record->handler = handler;
        }
        if (wait) {
            record->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!record->event) return OLE_E_CANT_GETMONIKER;
        }
        std::lock_guard lock(pendingLock_);
        pending_[d.serial] = record;
    }
    const bool sent = conn->Send(bytes);
    buffers_.Give(std::move(bytes));
    if (!sent) {
        if (record) {
            std::lock_guard lock(pendingLock_);
            pending_.erase(d.serial);
        }
        return OLE_E_ADVISENOTSUPPORTED;
    }
    if (!wait) return S_OK;
    return WaitPending(record, extraWait, response);
}

HRESULT Endpoint::WaitPending(const std::shared_ptr<Pending>& record, HANDLE extraWait,
                              ISwitchyardMessage** response) {
    HANDLE handles[2] = {record->event, extraWait};
    const DWORD count = extraWait ? 2 : 1;
    const DWORD waited = WaitForMultipleObjects(count, handles, FALSE, record->timeout);
    HRESULT result;
    {
        std::lock_guard lock(pendingLock_);
        if (waited == WAIT_OBJECT_0) {
            std::uint32_t status = 0;
            result = record->response && SUCCEEDED(record->response->GetStatus(&status))
                         ? static_cast<HRESULT>(status)
                         : OLE_E_NOTRUNNING;
        } else if (waited == WAIT_OBJECT_0 + 1 && extraWait) {
            result = OLE_E_BLANK;
        } else if (waited == WAIT_TIMEOUT) {
            result = OLE_E_ENUM_NOMORE;
        } else {
            result = OLE_E_CANT_GETMONIKER;
        }
        auto it = pending_.find(record->serial);
        if (it != pending_.end() && it->second == record) pending_.erase(it);
    }
    // The worker may still be storing the response: it does so before the
    // event is set, so what we see after the wait is complete.
    if (response && waited == WAIT_OBJECT_0 && record->response && !record->synthetic) {
        record->response->AddRef();
        *response = record->response;
    }
    return result;
}

HRESULT Endpoint::PostRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                              const std::uint8_t* data, std::uint32_t length,
                              ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                              std::uint32_t user) {
    if (!Running()) return OLE_E_NOTRUNNING;
    if (IsEmptyNode(target) || *target == Node()) {
        return PostLocalRequest(msgId, data, length, handler, timeout, user);
    }
    return BuildAndQueue(target, msgId, data, length, false, handler, timeout, user, nullptr,
                         nullptr);
}

HRESULT Endpoint::SendRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                              const std::uint8_t* data, std::uint32_t length,
                              std::uint32_t timeout, HANDLE extraWait,
                              ISwitchyardMessage** response) {
    if (response) *response = nullptr;
    if (!Running()) return OLE_E_NOTRUNNING;
    if (IsEmptyNode(target) || *target == Node()) {
        return SendLocalRequest(msgId, data, length, timeout, extraWait, response);
    }
    return BuildAndQueue(target, msgId, data, length, true, nullptr, timeout, 0, extraWait,
                         response);
}

namespace {
// A local request of id 1 whose payload starts with a u32 goes straight to
// the handler of that id.
void DirectRule(std::uint32_t& msgId, const std::uint8_t*& data, std::uint32_t& length,
                std::uint16_t& kind) {
    kind = kRequest;
    if (msgId == 1 && data && length >= 4) {
        std::memcpy(&msgId, data, 4);
        data += 4;
        length -= 4;
        kind = kDirectRequest;
    }
}
}  // namespace

HRESULT Endpoint::PostLocalRequest(std::uint32_t msgId, const std::uint8_t* data,
                                   std::uint32_t length, ISwitchyardResponseHandle* handler,
                                   std::uint32_t timeout, std::uint32_t user) {
    if (!Running()) return OLE_E_NOTRUNNING;
    Descriptor d;
    DirectRule(msgId, data, length, d.kind);
    d.msgId = msgId;
    d.serial = NextSerial();
    std::vector<std::uint8_t> bytes;
    if (!BuildMessage(d, data, length, maxMessage_, &bytes)) return OLE_E_ADVF;
    if (handler) {
        auto record = std::make_shared<Pending>();
        record->msgId = msgId;
        record->serial = d.serial;
        record->start = Now();
        record->timeout = timeout;
        record->user = user;
        record->conn = kOriginLocal;
        handler->AddRef();
        record->handler = handler;
        std::lock_guard lock(pendingLock_);
        pending_[d.serial] = record;
    }
    Enqueue(Item{std::move(bytes), kOriginLocal});
    return S_OK;
}

HRESULT Endpoint::SendLocalRequest(std::uint32_t msgId, const std::uint8_t* data,
                                   std::uint32_t length, std::uint32_t timeout,
                                   HANDLE extraWait, ISwitchyardMessage** response) {
    if (response) *response = nullptr;
    if (!Running()) return OLE_E_NOTRUNNING;
    Descriptor d;
    DirectRule(msgId, data, length, d.kind);
    d.msgId = msgId;
    d.serial = NextSerial();
    std::vector<std::uint8_t> bytes;
    if (!BuildMessage(d, data, length, maxMessage_, &bytes)) return OLE_E_ADVF;
    auto record = std::make_shared<Pending>();
    record->msgId = msgId;
    record->serial = d.serial;
    record->start = Now();
    record->timeout = timeout;
    record->conn = kOriginLocal;
    record->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!record->event) return OLE_E_CANT_GETMONIKER;
    {
        std::lock_guard lock(pendingLock_);
        pending_[d.serial] = record;
    }
    HRESULT result = OLE_E_NOCACHE;
    if (ISwitchyardRequestHandle* handler = EnterHandler(msgId, false)) {
        auto* message = new CSwitchyardMessage(std::move(bytes), kOriginLocal);
        result = handler->OnRequest(message);
        message->Release();
        LeaveHandler(handler);
    }
    if (result != S_OK) {
        std::lock_guard lock(pendingLock_);
        pending_.erase(d.serial);
        return result;
    }
    return WaitPending(record, extraWait, response);
}

HRESULT Endpoint::PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                               const std::uint8_t* data, std::uint32_t length) {
    if (!Running()) return OLE_E_ADVISENOTSUPPORTED;
    if (!request) return E_INVALIDARG;
    Descriptor d;
    UINT_PTR origin = 0;
    if (FAILED(request->GetSender(&d.sender)) || FAILED(request->GetSerial(&d.serial)) ||
        FAILED(request->GetMsgId(&d.msgId)) || FAILED(request->GetOrigin(&origin))) {
        return E_INVALIDARG;
    }
    if (origin == kOriginResponse) return E_INVALIDARG;
    if (origin == kOriginLocal) {
        if (!(d.sender == kEmptyNode)) return E_INVALIDARG;
    } else if (d.sender == kEmptyNode || d.sender == Node()) {
        return E_INVALIDARG;
    }
    return SendResponse(d, origin, status, data, length);
}

HRESULT Endpoint::CancelResponseHandler(ISwitchyardResponseHandle* handler) {
    std::vector<std::shared_ptr<Pending>> dropped;
    {
        std::lock_guard lock(pendingLock_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (handler && it->second->handler == handler) {
                dropped.push_back(it->second);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& record : dropped) {
        if (record->response) handler->OnResponse(record->response, record->user);
    }
    WaitHandlerIdle(handler);
    return S_OK;
}

HRESULT Endpoint::RegisterHandler(std::uint32_t msgId, ISwitchyardRequestHandle* handler) {
    if (!handler) return E_INVALIDARG;
    std::lock_guard lock(handlerLock_);
    if (handlers_.count(msgId)) return E_FAIL;
    handler->AddRef();
    handlers_.emplace(msgId, handler);
    return S_OK;
}

HRESULT Endpoint::UnregisterHandler(ISwitchyardRequestHandle* handler) {
    std::vector<ISwitchyardRequestHandle*> released;
    {
        std::lock_guard lock(handlerLock_);
        for (auto it = handlers_.begin(); it != handlers_.end();) {
            if (it->second == handler) {
                released.push_back(it->second);
                it = handlers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto* h : released) h->Release();
    WaitHandlerIdle(handler);
    return S_OK;
}

}  // namespace switchyard
