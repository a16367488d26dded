#include <vltesting_broker/RelayProxy.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace brokertest {

namespace {

bool ReadExact(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool ReadZ(int fd, std::string& out) {
    char c;
    while (out.size() < 1024) {
        if (!ReadExact(fd, &c, 1)) return false;
        if (c == 0) return true;
        out += c;
    }
    return false;
}

bool ReadCounted(int fd, std::string& out) {
    std::uint8_t n = 0;
    if (!ReadExact(fd, &n, 1)) return false;
    out.resize(n);
    return n == 0 || ReadExact(fd, out.data(), n);
}

std::string Base64(const std::string& in) {
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    out.resize(std::size_t(n));
    return out;
}

}  // namespace

RelayProxy::RelayProxy(ProxyKind kind, bool grant, std::string user, std::string password)
    : m_kind(kind), m_grant(grant), m_user(std::move(user)), m_password(std::move(password)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listen, 16);
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

RelayProxy::~RelayProxy() {
    m_stopping = true;
    shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    close(m_listen);
    {
        std::lock_guard lock(m_mu);
        for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
    }
    // Workers never add a socket once stopping is set, so the list is final.
    for (auto& t : m_workers) t.join();
    for (int fd : m_fds) close(fd);
}

std::vector<ProxySeen> RelayProxy::Seen() const {
    std::lock_guard lock(m_mu);
    return m_seen;
}

void RelayProxy::Track(int fd) {
    std::lock_guard lock(m_mu);
    m_fds.push_back(fd);
    if (m_stopping) shutdown(fd, SHUT_RDWR);
}

void RelayProxy::Accept() {
    for (;;) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard lock(m_mu);
        m_fds.push_back(fd);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void RelayProxy::Serve(int fd) {
    ProxySeen seen;
    bool ok = false;
    switch (m_kind) {
        case ProxyKind::Socks4: ok = Socks4(fd, seen); break;
        case ProxyKind::Socks5: ok = Socks5(fd, seen); break;
        case ProxyKind::Http: ok = Http(fd, seen); break;
    }
    (void)ok;
    shutdown(fd, SHUT_RDWR);
}

int RelayProxy::Dial(const ProxySeen& seen) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(seen.host.c_str(), std::to_string(seen.port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) Track(fd);
    return fd;
}

void RelayProxy::Pipe(int client, int target) {
    ++m_relayed;
    pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        if (poll(fds, 2, -1) < 0) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
            done = n <= 0 || !WriteAll(fds[1 - i].fd, buffer, std::size_t(n));
        }
        if (done) break;
    }
    shutdown(target, SHUT_RDWR);
}

bool RelayProxy::Socks4(int fd, ProxySeen& seen) {
    std::uint8_t head[8];
    if (!ReadExact(fd, head, 8) || head[0] != 4 || head[1] != 1) return false;
    seen.port = std::uint16_t(head[2] << 8 | head[3]);
    if (!ReadZ(fd, seen.user)) return false;
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, head + 4, ip, sizeof ip);
    seen.host = ip;
    if (head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0) {
        seen.named = true;
        seen.host.clear();
        if (!ReadZ(fd, seen.host)) return false;
    }
    {
        std::lock_guard lock(m_mu);
        m_seen.push_back(seen);
    }
    const bool allowed = m_grant && (m_user.empty() || seen.user == m_user);
    const int target = allowed ? Dial(seen) : -1;
    const std::uint8_t reply[8] = {0, std::uint8_t(target >= 0 ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
    if (!WriteAll(fd, reply, sizeof reply) || target < 0) return false;
    Pipe(fd, target);
    return true;
}

bool RelayProxy::Socks5(int fd, ProxySeen& seen) {
    std::uint8_t hello[2];
    if (!ReadExact(fd, hello, 2) || hello[0] != 5) return false;
    std::vector<std::uint8_t> methods(hello[1]);
    if (!methods.empty() && !ReadExact(fd, methods.data(), methods.size())) return false;
    const bool offersAuth = std::find(methods.begin(), methods.end(), 2) != methods.end();
    const bool offersNone = std::find(methods.begin(), methods.end(), 0) != methods.end();
    std::uint8_t method = 0xFF;
    if (!m_user.empty() && offersAuth)
        method = 2;
    else if (m_user.empty() && offersNone)
        method = 0;
    const std::uint8_t choice[2] = {5, method};
    if (!WriteAll(fd, choice, 2) || method == 0xFF) return false;
    if (method == 2) {
        std::uint8_t version = 0;
        if (!ReadExact(fd, &version, 1) || version != 1) return false;
        if (!ReadCounted(fd, seen.user) || !ReadCounted(fd, seen.password)) return false;
        const bool match = seen.user == m_user && seen.password == m_password;
        const std::uint8_t status[2] = {1, std::uint8_t(match ? 0 : 1)};
        if (!WriteAll(fd, status, 2) || !match) {
            std::lock_guard lock(m_mu);
            m_seen.push_back(seen);
            return false;
        }
    }
    std::uint8_t req[4];
    if (!ReadExact(fd, req, 4) || req[0] != 5 || req[1] != 1) return false;
    if (req[3] == 3) {
        seen.named = true;
        if (!ReadCounted(fd, seen.host)) return false;
    } else if (req[3] == 1) {
        std::uint8_t ip[4];
        if (!ReadExact(fd, ip, 4)) return false;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, ip, text, sizeof text);
        seen.host = text;
    } else {
        return false;
    }
    std::uint8_t port[2];
    if (!ReadExact(fd, port, 2)) return false;
    seen.port = std::uint16_t(port[0] << 8 | port[1]);
    {
        std::lock_guard lock(m_mu);
        m_seen.push_back(seen);
    }
    const int target = m_grant ? Dial(seen) : -1;
    // 2: not allowed by the rule set; 5: the target refused.
    const std::uint8_t code = target >= 0 ? 0 : (m_grant ? 5 : 2);
    const std::uint8_t reply[10] = {5, code, 0, 1, 127, 0, 0, 1, 0, 0};
    if (!WriteAll(fd, reply, sizeof reply) || target < 0) return false;
    Pipe(fd, target);
    return true;
}

bool RelayProxy::Http(int fd, ProxySeen& seen) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        if (!ReadExact(fd, &c, 1)) return false;
        head += c;
    }
    if (head.compare(0, 8, "CONNECT ") != 0) return false;
    const auto sp = head.find(' ', 8);
    const std::string authority = head.substr(8, sp - 8);
    const auto colon = authority.rfind(':');
    if (colon == std::string::npos) return false;
    seen.host = authority.substr(0, colon);
    seen.named = true;
    seen.port = std::uint16_t(std::stoi(authority.substr(colon + 1)));
    const std::string key = "Proxy-Authorization: ";
    if (auto at = head.find(key); at != std::string::npos)
        seen.authorization = head.substr(at + key.size(), head.find("\r\n", at) - at - key.size());
    {
        std::lock_guard lock(m_mu);
        m_seen.push_back(seen);
    }
    if (!m_user.empty() && seen.authorization != "Basic " + Base64(m_user + ":" + m_password)) {
        const std::string denied =
            "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n";
        WriteAll(fd, denied.data(), denied.size());
        return false;
    }
    const int target = m_grant ? Dial(seen) : -1;
    const std::string reply = target >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                              : m_grant  ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                         : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    if (!WriteAll(fd, reply.data(), reply.size()) || target < 0) return false;
    Pipe(fd, target);
    return true;
}

}  // namespace brokertest
