// Loopback servers for the socket tests: a listener on 127.0.0.1 with an
// ephemeral port that runs a handler on each accepted connection (blocking
// sockets, one thread per connection), and a proxy that speaks the server
// side of SOCKS4/4A/5 and HTTP CONNECT, then echoes through the "tunnel".
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plattest {

inline bool ReadExact(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

inline bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

inline bool WriteText(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }

inline void Echo(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !WriteAll(fd, buffer, std::size_t(n))) return;
    }
}

class LoopbackServer {
public:
    using Handler = std::function<void(int fd)>;

    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler)) {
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
    ~LoopbackServer() {
        shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        close(m_listen);
        {
            std::lock_guard lock(m_mu);
            for (int fd : m_clients) shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : m_workers) t.join();
        for (int fd : m_clients) close(fd);
    }
    std::uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    void Accept() {
        for (;;) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            ++m_accepted;
            std::lock_guard lock(m_mu);
            m_clients.push_back(fd);
            m_workers.emplace_back([this, fd] { m_handler(fd); shutdown(fd, SHUT_RDWR); });
        }
    }

    Handler m_handler;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_accepted{0};
    std::mutex m_mu;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

// What a proxy fixture was asked for.
struct ProxyRequest {
    std::string host;  // name, or dotted address
    std::uint16_t port = 0;
    std::string user;
    std::string password;
    std::string authorization;  // HTTP: the Proxy-Authorization value
};

enum class ProxyKind { Socks4, Socks5, Http };

// Serves one handshake of the given kind, records the request, answers
// `grant`, then echoes. `extra` is sent right behind a granted reply.
class ProxyFixture {
public:
    ProxyFixture(ProxyKind kind, bool grant = true, std::string extra = {})
        : m_kind(kind), m_grant(grant), m_extra(std::move(extra)),
          m_server([this](int fd) { Serve(fd); }) {}

    std::uint16_t port() const { return m_server.port(); }
    ProxyRequest last() {
        std::lock_guard lock(m_mu);
        return m_last;
    }
    bool served() const { return m_served; }

private:
    void Record(const ProxyRequest& r) {
        std::lock_guard lock(m_mu);
        m_last = r;
        m_served = true;
    }

    void Serve(int fd) {
        ProxyRequest r;
        bool ok = false;
        switch (m_kind) {
            case ProxyKind::Socks4: ok = Socks4(fd, r); break;
            case ProxyKind::Socks5: ok = Socks5(fd, r); break;
            case ProxyKind::Http: ok = Http(fd, r); break;
        }
        if (!ok) Record(r);
        if (!ok || !m_grant) return;
        if (!m_extra.empty()) WriteText(fd, m_extra);
        Echo(fd);
    }

    static std::string ReadZ(int fd) {
        std::string s;
        char c;
        while (ReadExact(fd, &c, 1) && c != 0) s += c;
        return s;
    }

    bool Socks4(int fd, ProxyRequest& r) {
        std::uint8_t head[8];
        if (!ReadExact(fd, head, 8) || head[0] != 4 || head[1] != 1) return false;
        r.port = std::uint16_t(head[2] << 8 | head[3]);
        r.user = ReadZ(fd);
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, head + 4, ip, sizeof ip);
        r.host = ip;
        if (head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0) r.host = ReadZ(fd);
        Record(r);  // before the reply: the client may report its connection at once
        const std::uint8_t reply[8] = {0, std::uint8_t(m_grant ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
        // Split the reply to show the client reassembles it.
        WriteAll(fd, reply, 3);
        WriteAll(fd, reply + 3, 5);
        return true;
    }

    bool Socks5(int fd, ProxyRequest& r) {
        std::uint8_t hello[2];
        if (!ReadExact(fd, hello, 2) || hello[0] != 5) return false;
        std::vector<std::uint8_t> methods(hello[1]);
        if (!ReadExact(fd, methods.data(), methods.size())) return false;
        const bool wantsAuth = std::find(methods.begin(), methods.end(), 2) != methods.end();
        const std::uint8_t choice[2] = {5, std::uint8_t(wantsAuth ? 2 : 0)};
        WriteAll(fd, choice, 2);
        if (wantsAuth) {
            std::uint8_t v[2];
            if (!ReadExact(fd, v, 2) || v[0] != 1) return false;
            r.user.resize(v[1]);
            ReadExact(fd, r.user.data(), r.user.size());
            std::uint8_t plen;
            ReadExact(fd, &plen, 1);
            r.password.resize(plen);
            ReadExact(fd, r.password.data(), r.password.size());
            const std::uint8_t status[2] = {1, 0};
            WriteAll(fd, status, 2);
        }
        std::uint8_t req[4];
        if (!ReadExact(fd, req, 4) || req[0] != 5 || req[1] != 1) return false;
        if (req[3] == 3) {
            std::uint8_t n;
            ReadExact(fd, &n, 1);
            r.host.resize(n);
            ReadExact(fd, r.host.data(), n);
        } else if (req[3] == 1) {
            std::uint8_t ip[4];
            ReadExact(fd, ip, 4);
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, ip, text, sizeof text);
            r.host = text;
        } else {
            return false;
        }
        std::uint8_t port[2];
        ReadExact(fd, port, 2);
        r.port = std::uint16_t(port[0] << 8 | port[1]);
        Record(r);
        // A domain-typed bound address, to exercise the variable length.
        const std::uint8_t reply[] = {5, std::uint8_t(m_grant ? 0 : 5), 0, 3, 3, 'a', 'b', 'c', 0, 80};
        for (std::uint8_t b : reply) WriteAll(fd, &b, 1);
        return true;
    }

    bool Http(int fd, ProxyRequest& r) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ReadExact(fd, &c, 1)) head += c;
        if (head.compare(0, 8, "CONNECT ") != 0) return false;
        const auto sp = head.find(' ', 8);
        const std::string authority = head.substr(8, sp - 8);
        const auto colon = authority.rfind(':');
        r.host = authority.substr(0, colon);
        r.port = std::uint16_t(std::stoi(authority.substr(colon + 1)));
        const std::string key = "Proxy-Authorization: ";
        if (auto at = head.find(key); at != std::string::npos)
            r.authorization = head.substr(at + key.size(), head.find("\r\n", at) - at - key.size());
        Record(r);
        WriteText(fd, m_grant ? "HTTP/1.1 200 Connection established\r\nVia: x\r\n\r\n"
                              : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return true;
    }

    ProxyKind m_kind;
    bool m_grant;
    std::string m_extra;
    std::mutex m_mu;
    ProxyRequest m_last;
    std::atomic<bool> m_served{false};
    LoopbackServer m_server;
};

}  // namespace plattest
