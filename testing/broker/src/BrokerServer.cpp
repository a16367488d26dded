#include <vltesting_broker/BrokerServer.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "VLCmdLogin.pb.h"

namespace brokertest {

namespace {

constexpr std::size_t kHeader = 32;
constexpr std::uint32_t kMaxBody = 0x100000;

void PutBE(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint64_t GetBE(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// A cursor over a body; every read fails once the bytes run out.
struct Reader {
    const Bytes& b;
    std::size_t pos = 0;
    bool ok = true;
    std::uint64_t Int(int n) {
        if (!ok || pos + std::size_t(n) > b.size()) {
            ok = false;
            return 0;
        }
        const std::uint64_t v = GetBE(b.data() + pos, n);
        pos += std::size_t(n);
        return v;
    }
    Bytes Raw(std::size_t n) {
        if (!ok || pos + n > b.size()) {
            ok = false;
            return {};
        }
        Bytes out(b.begin() + long(pos), b.begin() + long(pos + n));
        pos += n;
        return out;
    }
};

bool IsLoginCommand(std::uint16_t c) { return c == 1001 || c == 2001 || c == 4001 || c == 6001; }
bool IsRenewal(std::uint16_t c) { return c == 1004 || c == 2004 || c == 6004; }
bool IsKeepAlive(std::uint16_t c) { return c == 1003 || c == 2003 || c == 4003 || c == 6003; }

}  // namespace

struct BrokerServer::Conn {
    int fd = -1;
    int serial = 0;
    Bytes in;
    Bytes out;
    Bytes held;
};

BrokerServer::BrokerServer(Options options) : m_options(std::move(options)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::fcntl(m_listen, F_SETFL, O_NONBLOCK);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { Run(); });
}

BrokerServer::~BrokerServer() {
    m_stop = true;
    Wake();
    m_thread.join();
    for (auto& c : m_conns) ::close(c->fd);
    if (m_listen >= 0) ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void BrokerServer::Wake() {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
}

Bytes BrokerServer::Frame(bool push, std::uint32_t session, std::uint16_t command,
                          const Bytes& body) const {
    Bytes out = ServerHeader(m_options.clientVersion, push, session, command,
                             std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool BrokerServer::IsEnciphered(std::uint16_t command) const {
    const auto& t = ServerEncipheredCommands();
    return std::find(t.begin(), t.end(), command) != t.end();
}

void BrokerServer::On(std::uint16_t command, Handler handler) {
    std::lock_guard<std::mutex> g(m_lock);
    m_handlers[command] = std::move(handler);
}

void BrokerServer::SetLogin(LoginScript script) {
    std::lock_guard<std::mutex> g(m_lock);
    m_login = std::move(script);
}

void BrokerServer::SetMode(Mode mode) {
    std::lock_guard<std::mutex> g(m_lock);
    m_mode = mode;
}

void BrokerServer::SetWriteChunk(std::size_t bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_chunk = bytes;
}

void BrokerServer::HoldWrites(bool hold) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hold = hold;
}

void BrokerServer::FlushHeld() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_actions.push_back([this] {
            for (auto& c : m_conns) {
                c->out.insert(c->out.end(), c->held.begin(), c->held.end());
                c->held.clear();
            }
        });
    }
    Wake();
}

void BrokerServer::Withhold(std::uint16_t command, bool withhold) {
    std::lock_guard<std::mutex> g(m_lock);
    m_withhold[command] = withhold;
}

void BrokerServer::WrongKeyFor(std::uint16_t command, bool wrong) {
    std::lock_guard<std::mutex> g(m_lock);
    m_wrongKey[command] = wrong;
}

void BrokerServer::Park(std::uint16_t command, bool park) {
    std::lock_guard<std::mutex> g(m_lock);
    m_park[command] = park;
}

void BrokerServer::ReleaseParked() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_actions.push_back([this] {
            for (auto& [serial, frame] : m_parked) {
                for (auto& c : m_conns)
                    if (c->serial == serial) QueueOut(*c, frame);
            }
            m_parked.clear();
        });
    }
    Wake();
}

void BrokerServer::UseKey(const Key& key) {
    std::lock_guard<std::mutex> g(m_lock);
    m_key = key;
    m_hasOldKey = false;
}

void BrokerServer::Enqueue(std::function<void()> action) {
    if (std::this_thread::get_id() == m_runner.load()) {
        // A handler: m_lock is held by Run, which runs the queue before it
        // polls again.
        m_actions.push_back(std::move(action));
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_actions.push_back(std::move(action));
    }
    Wake();
}

void BrokerServer::Push(std::uint16_t command, const Bytes& plain) {
    Enqueue([this, command, plain] {
        const Bytes body = IsEnciphered(command) ? Encipher(m_key, plain) : plain;
        const Bytes frame = Frame(true, 0, command, body);
        for (auto& c : m_conns) QueueOut(*c, frame);
    });
}

void BrokerServer::PushTo(int connection, std::uint16_t command, const Bytes& plain) {
    Enqueue([this, connection, command, plain] {
        for (auto& c : m_conns)
            if (c->serial == connection) {
                const Bytes body = IsEnciphered(command) ? Encipher(m_key, plain) : plain;
                QueueOut(*c, Frame(true, 0, command, body));
            }
    });
}

void BrokerServer::SendRaw(const Bytes& bytes) {
    Enqueue([this, bytes] {
        for (auto& c : m_conns) QueueOut(*c, bytes);
    });
}

void BrokerServer::RecordRequests(bool record) {
    std::lock_guard<std::mutex> g(m_lock);
    m_record = record;
}

void BrokerServer::DropAll() {
    std::unique_lock<std::mutex> lock(m_lock);
    bool done = false;
    m_actions.push_back([this, &done] {
        for (auto& c : m_conns) ::close(c->fd);
        m_conns.clear();
        done = true;
    });
    Wake();
    m_changed.wait(lock, [&] { return done; });
}

void BrokerServer::StopListening() {
    std::unique_lock<std::mutex> lock(m_lock);
    bool done = false;
    m_actions.push_back([this, &done] {
        ::close(m_listen);
        m_listen = -1;
        done = true;
    });
    Wake();
    // Synchronous: a connect made after this call must be refused.
    m_changed.wait(lock, [&] { return done; });
}

std::vector<Request> BrokerServer::Requests() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

std::size_t BrokerServer::CountOf(std::uint16_t command) const {
    std::lock_guard<std::mutex> g(m_lock);
    return std::size_t(std::count_if(m_requests.begin(), m_requests.end(),
                                     [&](const Request& r) { return r.command == command; }));
}

int BrokerServer::Accepted() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_accepted;
}

int BrokerServer::OpenConnections() const {
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_conns.size());
}

Key BrokerServer::CurrentKey() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_key;
}

bool BrokerServer::WaitFor(const std::function<bool()>& done, int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ------------------------------------------------------------ server thread

void BrokerServer::QueueOut(Conn& c, const Bytes& bytes) {
    if (m_hold)
        c.held.insert(c.held.end(), bytes.begin(), bytes.end());
    else
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void BrokerServer::FlushConn(Conn& c) {
    while (!c.out.empty()) {
        std::size_t n = c.out.size();
        if (m_chunk) n = std::min(n, m_chunk);
        const ssize_t w = ::send(c.fd, c.out.data(), n, MSG_NOSIGNAL);
        if (w <= 0) return;
        c.out.erase(c.out.begin(), c.out.begin() + w);
        // Pieces must reach the client as separate reads.
        if (m_chunk) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
}

void BrokerServer::Run() {
    m_runner = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        std::vector<std::function<void()>> actions;
        actions.swap(m_actions);
        for (auto& a : actions) a();
        if (!actions.empty()) m_changed.notify_all();
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        if (m_listen >= 0) fds.push_back({m_listen, POLLIN, 0});
        for (auto& c : m_conns)
            fds.push_back({c->fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        lock.unlock();
        ::poll(fds.data(), fds.size(), 50);
        lock.lock();
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
        if (m_listen >= 0) {
            for (;;) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                ++m_accepted;
                if (m_mode == Mode::CloseOnAccept) {
                    ::close(fd);
                    continue;
                }
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                auto c = std::make_unique<Conn>();
                c->fd = fd;
                c->serial = m_accepted;
                m_conns.push_back(std::move(c));
            }
        }
        for (std::size_t i = 0; i < m_conns.size();) {
            Conn& c = *m_conns[i];
            std::uint8_t buf[65536];
            bool closed = false;
            for (;;) {
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n == 0) {
                    closed = true;
                    break;
                }
                if (n < 0) break;
                HandleBytes(c, buf, std::size_t(n));
                if (c.fd < 0) {
                    closed = true;
                    break;
                }
            }
            if (!closed) FlushConn(c);
            if (closed) {
                if (c.fd >= 0) ::close(c.fd);
                m_conns.erase(m_conns.begin() + long(i));
                continue;
            }
            ++i;
        }
        m_changed.notify_all();
    }
}

void BrokerServer::HandleBytes(Conn& c, const std::uint8_t* data, std::size_t n) {
    c.in.insert(c.in.end(), data, data + n);
    while (c.in.size() >= kHeader) {
        const std::uint8_t* h = c.in.data();
        const std::uint32_t len = std::uint32_t(GetBE(h + 18, 4));
        const bool bad = h[0] != 0x56 || h[1] != 0x4C || h[2] != 29 ||
                         GetBE(h + 4, 2) != m_options.clientVersion || len > kMaxBody;
        if (bad) {
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        if (c.in.size() < kHeader + len) return;
        Bytes header(c.in.begin(), c.in.begin() + kHeader);
        Bytes body(c.in.begin() + kHeader, c.in.begin() + long(kHeader + len));
        c.in.erase(c.in.begin(), c.in.begin() + long(kHeader + len));
        HandleFrame(c, header, body);
    }
}

void BrokerServer::HandleFrame(Conn& c, const Bytes& header, const Bytes& body) {
    Request r;
    r.connection = c.serial;
    r.session = std::uint32_t(GetBE(header.data() + 12, 4));
    r.command = std::uint16_t(GetBE(header.data() + 16, 2));
    r.route.assign(header.begin() + 22, header.end());
    r.wire = body;
    r.plain = body;
    if (IsEnciphered(r.command)) {
        r.enciphered = true;
        std::optional<Bytes> plain = Decipher(m_key, body);
        if (!plain && m_hasOldKey) plain = Decipher(m_oldKey, body);
        if (plain && plain->size() >= 4) {
            r.counter = std::uint32_t(GetBE(plain->data(), 4));
            r.plain.assign(plain->begin() + 4, plain->end());
        } else {
            r.readable = false;
            r.plain.clear();
        }
    }
    if (m_record) m_requests.push_back(r);
    if (m_mode == Mode::Silent || m_withhold[r.command]) return;
    const Key keyBefore = m_key;
    std::optional<Bytes> reply = Answer(c, r);
    if (!reply) return;
    Bytes wire = *reply;
    if (IsEnciphered(r.command)) {
        Key k = IsRenewal(r.command) ? keyBefore : m_key;
        if (m_wrongKey[r.command]) k[0] ^= 0xFF;
        wire = Encipher(k, *reply);
    }
    const Bytes frame = Frame(false, r.session, r.command, wire);
    if (m_park[r.command]) {
        m_parked.emplace_back(c.serial, frame);
        return;
    }
    QueueOut(c, frame);
}

std::optional<Bytes> BrokerServer::Answer(Conn& c, Request& r) {
    if (IsLoginCommand(r.command)) {
        if (auto it = m_handlers.find(r.command); it != m_handlers.end()) return it->second(r);
        return AnswerLogin(c, r);
    }
    if (auto it = m_handlers.find(r.command); it != m_handlers.end()) return it->second(r);
    if (!r.readable) return std::nullopt;
    if (IsKeepAlive(r.command)) {
        Bytes out{0};
        if (r.command == 1003) PutBE(out, m_login.serverTime, 8);
        return out;
    }
    if (IsRenewal(r.command)) {
        Key next = m_key;
        for (auto& b : next) b = std::uint8_t(b + 1);
        Bytes out{0};
        out.insert(out.end(), next.begin(), next.end());
        if (r.command == 1004) out.insert(out.end(), m_login.webKey.begin(), m_login.webKey.end());
        // The old key stays readable until the next renewal: requests the
        // client enciphered before it saw the reply still arrive under it.
        m_oldKey = m_key;
        m_hasOldKey = true;
        m_key = next;
        return out;
    }
    return std::nullopt;
}

std::optional<Bytes> BrokerServer::AnswerLogin(Conn&, const Request& r) {
    const LoginScript& s = m_login;
    const Key& ck = m_options.clientKey;
    Bytes out;
    if (r.command == 6001) {
        VLCmdLogin::LoginReq req;
        VLCmdLogin::LoginRsp rsp;
        bool ok = req.ParseFromArray(r.wire.data(), int(r.wire.size()));
        ok = ok && req.user_id() == m_options.userId &&
             req.client_sig() == std::string(m_options.clientSig.begin(), m_options.clientSig.end());
        std::optional<Bytes> inner;
        if (ok) inner = Decipher(ck, Bytes(req.encrypt_data().begin(), req.encrypt_data().end()));
        VLCmdLogin::ReqEncryptData enc;
        ok = ok && inner && enc.ParseFromArray(inner->data(), int(inner->size())) &&
             enc.user_id() == m_options.userId;
        if (!ok) {
            rsp.set_result_code(-1);
            rsp.set_description("bad request");
            rsp.set_client_sig_err_code(2);
        } else {
            rsp.set_result_code(s.result);
            if (s.result == 0) {
                VLCmdLogin::RspEncryptData data;
                data.set_user_id(m_options.userId);
                data.set_session_key(std::string(s.sessionKey.begin(), s.sessionKey.end()));
                data.set_session_key_update_time(s.renewalSeconds);
                data.set_keep_alive(s.keepAliveSeconds);
                data.set_sec_data(s.secData);
                data.set_quota_auth_buf(std::string(s.quoteAuth.begin(), s.quoteAuth.end()));
                std::string plain = data.SerializeAsString();
                Key k = ck;
                if (s.wrongKey) k[0] ^= 0xFF;
                const Bytes cipher = Encipher(k, Bytes(plain.begin(), plain.end()));
                rsp.set_encrypt_data(std::string(cipher.begin(), cipher.end()));
                m_key = s.sessionKey;
                m_hasOldKey = false;
            } else if (s.result == -1) {
                rsp.set_description(s.description);
                rsp.set_client_sig_err_code(std::uint32_t(s.sigError));
            } else if (s.result == 1) {
                rsp.set_redir_svr_addr(s.redirect);
                rsp.set_redir_svr_port(s.redirectPort);
            } else if (s.result == 2) {
                rsp.set_denial_svr_time(s.refuseTime);
            }
        }
        const std::string wire = rsp.SerializeAsString();
        return Bytes(wire.begin(), wire.end());
    }
    // Binary logins: u64 uid, [1001: u8 first], u16 n + sig, u32 m + E(CK, inner).
    Reader rd{r.wire};
    const std::uint64_t uid = rd.Int(8);
    if (r.command == 1001) rd.Int(1);
    const Bytes sig = rd.Raw(std::size_t(rd.Int(2)));
    const Bytes enc = rd.Raw(std::size_t(rd.Int(4)));
    std::optional<Bytes> inner;
    if (rd.ok && rd.pos == r.wire.size()) inner = Decipher(ck, enc);
    if (!inner || uid != m_options.userId || sig != m_options.clientSig) {
        out.push_back(0xFF);  // -1
        const std::string d = "bad request";
        PutBE(out, d.size(), 2);
        out.insert(out.end(), d.begin(), d.end());
        out.push_back(2);
        return out;
    }
    out.push_back(std::uint8_t(std::int8_t(s.result)));
    switch (s.result) {
    case 0: {
        Bytes plain;
        PutBE(plain, m_options.userId, 8);
        if (r.command == 1001) {
            PutBE(plain, s.authFlag, 4);
            PutBE(plain, s.serviceFlag, 4);
            PutBE(plain, s.webSessionId, 8);
            plain.insert(plain.end(), s.sessionKey.begin(), s.sessionKey.end());
            plain.insert(plain.end(), s.webKey.begin(), s.webKey.end());
            plain.push_back(std::uint8_t(s.urlHead.size()));
            plain.insert(plain.end(), s.urlHead.begin(), s.urlHead.end());
            PutBE(plain, s.renewalSeconds, 2);
            PutBE(plain, s.keepAliveSeconds, 2);
            PutBE(plain, s.secData, 4);
            PutBE(plain, s.serverTime, 8);
            plain.push_back(s.updateFlag);
            plain.push_back(s.tipFlag);
            PutBE(plain, 0, 4);
            PutBE(plain, 0, 4);
        } else {
            plain.insert(plain.end(), s.sessionKey.begin(), s.sessionKey.end());
            PutBE(plain, s.renewalSeconds, 2);
            PutBE(plain, s.keepAliveSeconds, 2);
            PutBE(plain, s.secData, 4);
        }
        plain.insert(plain.end(), s.trailingPlain.begin(), s.trailingPlain.end());
        Key k = ck;
        if (s.wrongKey) k[0] ^= 0xFF;
        const Bytes cipher = Encipher(k, plain);
        out.insert(out.end(), cipher.begin(), cipher.end());
        m_key = s.sessionKey;
        m_hasOldKey = false;
        break;
    }
    case -1:
        PutBE(out, s.description.size(), 2);
        out.insert(out.end(), s.description.begin(), s.description.end());
        out.push_back(std::uint8_t(s.sigError));
        break;
    case 1:
        out.push_back(std::uint8_t(s.redirect.size()));
        out.insert(out.end(), s.redirect.begin(), s.redirect.end());
        PutBE(out, s.redirectPort, 2);
        break;
    case 2:
        if (s.denialPayload)
            out.insert(out.end(), s.denialPayload->begin(), s.denialPayload->end());
        else
            PutBE(out, s.refuseTime, 2);
        break;
    default:
        break;
    }
    return out;
}

}  // namespace brokertest
