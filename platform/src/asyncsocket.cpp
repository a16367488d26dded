#include <platform/asyncsocket.h>
#include <platform/kernel.h>
#include <platform/user.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

int WSAGetLastError() { return int(GetLastError()); }
void WSASetLastError(int error) { SetLastError(DWORD(error)); }

namespace plat {

int WsaErrorFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        case ENOTSOCK: return WSAENOTSOCK;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTUNREACH:
        case EHOSTDOWN: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

}  // namespace plat

namespace {

constexpr UINT kMsgEvents = WM_USER + 1;    // wParam: reported EPOLLIN/EPOLLOUT bits
constexpr UINT kMsgResolved = WM_USER + 2;  // the resolver filled in the entry
constexpr UINT kMsgFailed = WM_USER + 3;    // wParam: connect error to report
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr const char16_t* kClassName = u"VLAsyncSocketExWindow";

int ResolveError(int gai) {
    switch (gai) {
        case EAI_AGAIN: return WSATRY_AGAIN;
        case EAI_NODATA: return WSANO_DATA;
        default: return WSAHOST_NOT_FOUND;
    }
}

}  // namespace

struct CAsyncSocketEx::Entry {
    std::mutex mu;
    int fd = -1;            // owner thread only
    HWND hwnd = nullptr;    // fixed once made
    std::uint64_t id = 0;   // fixed once made
    std::uint32_t want = 0;      // events the owner waits for (guarded by mu)
    std::uint32_t inflight = 0;  // reported, message not yet handled (guarded by mu)
    // Filled by the resolver under mu, read by the owner after kMsgResolved.
    int resolveError = 0;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    std::uint32_t targetIPv4 = 0;
};

namespace {

using Entry = CAsyncSocketEx::Entry;

// The epoll thread. Each registration is one-shot; the owner re-arms after
// it has handled an event, so an event is never reported twice before the
// owner saw it (Winsock's re-enabling rule).
class Reactor {
public:
    // Made on first use and never destroyed: a socket held by some static
    // may still close after this file's statics are gone. The thread sleeps
    // in epoll_wait when the process ends.
    static Reactor& Get() {
        static Reactor& reactor = *new Reactor;
        return reactor;
    }

    bool Add(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(m_mu);
        entry->id = ++m_nextId;
        epoll_event ev{};
        ev.events = EPOLLONESHOT;
        ev.data.u64 = entry->id;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, entry->fd, &ev) != 0) return false;
        m_entries[entry->id] = entry;
        return true;
    }

    void Remove(Entry& entry) {
        std::lock_guard lock(m_mu);
        if (entry.fd >= 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, entry.fd, nullptr);
        m_entries.erase(entry.id);
    }

    // Caller holds entry.mu.
    void Rearm(Entry& entry) {
        epoll_event ev{};
        ev.events = (entry.want & ~entry.inflight) | EPOLLONESHOT;
        ev.data.u64 = entry.id;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, entry.fd, &ev);
    }

private:
    Reactor() {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        epoll_event events[64];
        for (;;) {
            const int n = epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                std::shared_ptr<Entry> entry;
                {
                    std::lock_guard lock(m_mu);
                    auto it = m_entries.find(events[i].data.u64);
                    if (it != m_entries.end()) entry = it->second.lock();
                }
                if (!entry) continue;
                std::uint32_t bits = 0;
                const std::uint32_t got = events[i].events;
                if (got & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) bits |= EPOLLIN;
                if (got & (EPOLLOUT | EPOLLHUP | EPOLLERR)) bits |= EPOLLOUT;
                {
                    std::lock_guard lock(entry->mu);
                    bits &= entry->want | EPOLLIN;  // a close is news even unasked
                    entry->inflight |= bits;
                    entry->want &= ~std::uint32_t(EPOLLOUT & bits);
                }
                if (bits) PostMessageW(entry->hwnd, kMsgEvents, bits, 0);
            }
        }
    }

    int m_epoll = -1;
    std::mutex m_mu;
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, std::weak_ptr<Entry>> m_entries;
};

// Name resolution off the owner thread: getaddrinfo blocks.
class Resolver {
public:
    // Never destroyed, like the reactor; a look-up still running at exit
    // only posts to a window that is gone.
    static Resolver& Get() {
        static Resolver& resolver = *new Resolver;
        return resolver;
    }
    void Submit(std::function<void()> job) {
        {
            std::lock_guard lock(m_mu);
            m_jobs.push_back(std::move(job));
        }
        m_cv.notify_one();
    }

private:
    Resolver() { std::thread([this] { Run(); }).detach(); }
    void Run() {
        std::unique_lock lock(m_mu);
        for (;;) {
            m_cv.wait(lock, [this] { return !m_jobs.empty(); });
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
};

bool NumericAddress(const std::string& host, std::uint16_t port, sockaddr_storage& out,
                    socklen_t& len) {
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Returns 0 or a Winsock number.
int Lookup(const std::string& host, std::uint16_t port, int family, sockaddr_storage& out,
           socklen_t& len) {
    if (NumericAddress(host, port, out, len) && (family == AF_UNSPEC || out.ss_family == family))
        return 0;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || !result) return ResolveError(rc);
    std::memcpy(&out, result->ai_addr, result->ai_addrlen);
    len = result->ai_addrlen;
    freeaddrinfo(result);
    if (out.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&out)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6*>(&out)->sin6_port = htons(port);
    return 0;
}

void EnsureClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return DefWindowProcW(h, m, w, l);
        };
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
}

}  // namespace

CAsyncSocketEx::CAsyncSocketEx() = default;

CAsyncSocketEx::~CAsyncSocketEx() { Close(); }

bool CAsyncSocketEx::IsCreated() const { return m_entry != nullptr; }

LRESULT CALLBACK CAsyncSocketEx::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CAsyncSocketEx*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || self->m_hwnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case kMsgEvents: self->HandleEvents(std::uint32_t(wParam)); return 0;
        case kMsgResolved: self->HandleResolved(); return 0;
        case kMsgFailed: self->ConnectDone(int(wParam)); return 0;
        case WM_TIMER:
            if (wParam == kDeadlineTimer) {
                self->KillDeadline();
                if (self->m_state == State::Resolving || self->m_state == State::Connecting ||
                    self->m_state == State::Handshaking)
                    self->ConnectDone(WSAETIMEDOUT);
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL CAsyncSocketEx::Create() {
    Close();
    EnsureClass();
    auto entry = std::make_shared<Entry>();
    entry->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (entry->fd < 0) {
        WSASetLastError(plat::WsaErrorFromErrno(errno));
        return FALSE;
    }
    m_hwnd = CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    if (!m_hwnd) {
        close(entry->fd);
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CAsyncSocketEx::WndProc));
    entry->hwnd = m_hwnd;
    if (!Reactor::Get().Add(entry)) {
        const int err = plat::WsaErrorFromErrno(errno);
        close(entry->fd);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
        WSASetLastError(err);
        return FALSE;
    }
    m_entry = std::move(entry);
    m_state = State::Created;
    m_proxyError = plat::proxy::Error::None;
    m_closeReported = false;
    return TRUE;
}

void CAsyncSocketEx::SetProxy(const plat::proxy::Settings& settings) { m_proxy = settings; }

void CAsyncSocketEx::Arm(std::uint32_t want, std::uint32_t handled) {
    if (!m_entry || m_entry->fd < 0) return;
    std::lock_guard lock(m_entry->mu);
    m_entry->want |= want;
    m_entry->inflight &= ~handled;
    Reactor::Get().Rearm(*m_entry);
}

void CAsyncSocketEx::KillDeadline() {
    if (m_hwnd) KillTimer(m_hwnd, kDeadlineTimer);
}

BOOL CAsyncSocketEx::Connect(const char* host, UINT port) {
    if (!m_entry) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (m_state != State::Created) {
        WSASetLastError(m_state == State::Connected ? WSAEISCONN : WSAEALREADY);
        return FALSE;
    }
    if (!host || !*host || port == 0 || port > 65535) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    m_targetHost = host;
    m_targetPort = std::uint16_t(port);
    m_proxyError = plat::proxy::Error::None;
    m_handshake.reset();
    m_pending.clear();
    const bool proxied = m_proxy.type != plat::proxy::Type::None && !m_proxy.host.empty();
    if (proxied && m_proxy.port == 0) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    std::string dialHost = proxied ? m_proxy.host : m_targetHost;
    std::uint16_t dialPort = proxied ? m_proxy.port : m_targetPort;
    const bool needTargetV4 = proxied && m_proxy.type == plat::proxy::Type::Socks4;

    m_state = State::Resolving;
    SetTimer(m_hwnd, kDeadlineTimer, std::max<UINT>(m_connectTimeoutMs, 10), nullptr);
    std::shared_ptr<Entry> entry = m_entry;
    std::string target = m_targetHost;
    std::uint16_t targetPort = m_targetPort;
    auto resolve = [entry, dialHost, dialPort, needTargetV4, target, targetPort] {
        sockaddr_storage addr{};
        socklen_t len = 0;
        int err = Lookup(dialHost, dialPort, AF_UNSPEC, addr, len);
        std::uint32_t v4 = 0;
        if (err == 0 && needTargetV4) {
            sockaddr_storage t{};
            socklen_t tlen = 0;
            err = Lookup(target, targetPort, AF_INET, t, tlen);
            if (err == 0) v4 = reinterpret_cast<sockaddr_in*>(&t)->sin_addr.s_addr;
        }
        {
            std::lock_guard lock(entry->mu);
            entry->resolveError = err;
            entry->addr = addr;
            entry->addrLen = len;
            entry->targetIPv4 = v4;
        }
        PostMessageW(entry->hwnd, kMsgResolved, 0, 0);
    };
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (NumericAddress(dialHost, dialPort, addr, len) && !needTargetV4) {
        resolve();  // nothing to look up: posts at once, no thread hop
    } else {
        Resolver::Get().Submit(std::move(resolve));
    }
    WSASetLastError(0);
    return TRUE;
}

void CAsyncSocketEx::HandleResolved() {
    if (m_state != State::Resolving || !m_entry) return;
    int err;
    {
        std::lock_guard lock(m_entry->mu);
        err = m_entry->resolveError;
    }
    if (err != 0) {
        ConnectDone(err);
        return;
    }
    StartConnect();
}

void CAsyncSocketEx::StartConnect() {
    sockaddr_storage addr;
    socklen_t len;
    {
        std::lock_guard lock(m_entry->mu);
        addr = m_entry->addr;
        len = m_entry->addrLen;
    }
    if (addr.ss_family != AF_INET) {
        // The socket was made for IPv4; swap it for one of the right family.
        const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ConnectDone(plat::WsaErrorFromErrno(errno));
            return;
        }
        Reactor::Get().Remove(*m_entry);
        close(m_entry->fd);
        m_entry->fd = fd;
        if (!Reactor::Get().Add(m_entry)) {
            ConnectDone(plat::WsaErrorFromErrno(errno));
            return;
        }
    }
    const int one = 1;
    setsockopt(m_entry->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_state = State::Connecting;
    if (connect(m_entry->fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 && errno != EINPROGRESS) {
        // Reported like any other outcome: through OnConnect, never from Connect.
        PostMessageW(m_hwnd, kMsgFailed, WPARAM(plat::WsaErrorFromErrno(errno)), 0);
        return;
    }
    Arm(EPOLLOUT);
}

void CAsyncSocketEx::ConnectDone(int error) {
    KillDeadline();
    if (error != 0) {
        if (m_entry) {
            Reactor::Get().Remove(*m_entry);
            if (m_entry->fd >= 0) close(m_entry->fd);
            m_entry->fd = -1;
        }
        m_handshake.reset();
        m_state = State::Closed;
        OnConnect(error);
        return;
    }
    m_state = State::Connected;
    m_handshake.reset();
    m_proxyOut.clear();
    // Winsock reports writability right after the connect.
    Arm(EPOLLIN | EPOLLOUT);
    if (!m_pending.empty()) PostMessageW(m_hwnd, kMsgEvents, EPOLLIN, 0);
    OnConnect(0);
}

bool CAsyncSocketEx::ProxyWrite() {
    while (!m_proxyOut.empty()) {
        const ssize_t n = send(m_entry->fd, m_proxyOut.data(), m_proxyOut.size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Arm(EPOLLOUT);
                return true;
            }
            if (errno == EINTR) continue;
            ConnectDone(plat::WsaErrorFromErrno(errno));
            return false;
        }
        m_proxyOut.erase(m_proxyOut.begin(), m_proxyOut.begin() + n);
    }
    return true;
}

void CAsyncSocketEx::ProxyRead() {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = recv(m_entry->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Arm(EPOLLIN);
                return;
            }
            ConnectDone(plat::WsaErrorFromErrno(errno));
            return;
        }
        std::vector<std::uint8_t> out;
        plat::proxy::Handshake::Step step;
        if (n == 0) {
            m_handshake->OnClosed();
            step = plat::proxy::Handshake::Step::Failed;
        } else {
            step = m_handshake->Feed(buffer, std::size_t(n), out);
        }
        if (step == plat::proxy::Handshake::Step::Failed) {
            m_proxyError = m_handshake->error();
            ConnectDone(WSAECONNABORTED);
            return;
        }
        if (!out.empty()) {
            m_proxyOut.insert(m_proxyOut.end(), out.begin(), out.end());
            if (!ProxyWrite()) return;
        }
        if (step == plat::proxy::Handshake::Step::Done) {
            m_pending = m_handshake->TakeLeftover();
            ConnectDone(0);
            return;
        }
    }
}

void CAsyncSocketEx::HandleEvents(std::uint32_t events) {
    if (!m_entry) return;
    // One-shot registration: the event disarmed every interest, so re-arm
    // what is still wanted. A read stays in flight until the owner's
    // handler ran, so it is not reported twice for the same bytes.
    const std::uint32_t readLater = m_state == State::Connected ? (events & EPOLLIN) : 0;
    Arm(0, events & ~readLater);
    switch (m_state) {
        case State::Connecting: {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(m_entry->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0 && !(events & EPOLLOUT)) {
                Arm(EPOLLOUT);
                return;
            }
            if (err != 0) {
                ConnectDone(plat::WsaErrorFromErrno(err));
                return;
            }
            if (m_proxy.type == plat::proxy::Type::None || m_proxy.host.empty()) {
                ConnectDone(0);
                return;
            }
            std::uint32_t v4;
            {
                std::lock_guard lock(m_entry->mu);
                v4 = m_entry->targetIPv4;
            }
            m_handshake =
                std::make_unique<plat::proxy::Handshake>(m_proxy, m_targetHost, m_targetPort, v4);
            m_proxyOut = m_handshake->Start();
            if (m_handshake->Failed()) {
                m_proxyError = m_handshake->error();
                ConnectDone(WSAECONNABORTED);
                return;
            }
            m_state = State::Handshaking;
            if (ProxyWrite()) Arm(EPOLLIN);
            return;
        }
        case State::Handshaking:
            if ((events & EPOLLOUT) && !ProxyWrite()) return;
            if (events & EPOLLIN) ProxyRead();
            return;
        case State::Connected: {
            if (events & EPOLLOUT) {
                OnSend(0);
                if (m_state != State::Connected) return;
            }
            if (!(events & EPOLLIN)) return;
            if (!m_pending.empty()) {
                OnReceive(0);
                if (m_state == State::Connected) Arm(EPOLLIN, EPOLLIN);
                return;
            }
            char probe;
            const ssize_t n = recv(m_entry->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                OnReceive(0);
                if (m_state == State::Connected) Arm(EPOLLIN, EPOLLIN);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                Arm(EPOLLIN, EPOLLIN);
            } else if (!m_closeReported) {
                m_closeReported = true;
                m_state = State::Closed;
                OnClose(n == 0 ? 0 : plat::WsaErrorFromErrno(errno));
            }
            return;
        }
        default: return;
    }
}

int CAsyncSocketEx::Send(const void* data, int size) {
    if (!m_entry || m_state != State::Connected) {
        WSASetLastError(WSAENOTCONN);
        return SOCKET_ERROR;
    }
    if (size < 0 || (size > 0 && !data)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    for (;;) {
        const ssize_t n = send(m_entry->fd, data, std::size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        const int err = plat::WsaErrorFromErrno(errno);
        if (err == WSAEWOULDBLOCK) Arm(EPOLLOUT);
        WSASetLastError(err);
        return SOCKET_ERROR;
    }
}

int CAsyncSocketEx::Receive(void* buffer, int size) {
    if (!m_entry || m_entry->fd < 0 || (m_state != State::Connected && m_state != State::Closed)) {
        WSASetLastError(WSAENOTCONN);
        return SOCKET_ERROR;
    }
    if (size < 0 || (size > 0 && !buffer)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (!m_pending.empty()) {
        const std::size_t n = std::min(m_pending.size(), std::size_t(size));
        std::memcpy(buffer, m_pending.data(), n);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(n));
        return int(n);
    }
    for (;;) {
        const ssize_t n = recv(m_entry->fd, buffer, std::size_t(size), MSG_DONTWAIT);
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        WSASetLastError(plat::WsaErrorFromErrno(errno));
        return SOCKET_ERROR;
    }
}

BOOL CAsyncSocketEx::ShutDown(int how) {
    if (!m_entry || m_entry->fd < 0) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    const int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (shutdown(m_entry->fd, mode) != 0) {
        WSASetLastError(plat::WsaErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

void CAsyncSocketEx::Close() {
    KillDeadline();
    if (m_entry) {
        Reactor::Get().Remove(*m_entry);
        if (m_entry->fd >= 0) close(m_entry->fd);
        m_entry->fd = -1;
        m_entry.reset();
    }
    if (m_hwnd) {
        // Destroying the window drops the events still queued for it.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    m_handshake.reset();
    m_proxyOut.clear();
    m_pending.clear();
    m_state = State::None;
}

void CAsyncSocketEx::OnConnect(int) {}
void CAsyncSocketEx::OnReceive(int) {}
void CAsyncSocketEx::OnSend(int) {}
void CAsyncSocketEx::OnClose(int) {}
