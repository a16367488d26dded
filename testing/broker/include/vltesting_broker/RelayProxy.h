// A relaying proxy on loopback for the connection tests: it speaks the
// server side of one tunnelling handshake (SOCKS4 and 4A, SOCKS5 with
// RFC 1929 user and password, HTTP CONNECT with Basic authorisation), checks
// the credentials it was given, dials the requested target and then copies
// bytes both ways until either side closes. A refusing proxy answers every
// request with its protocol's refusal and never dials.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brokertest {

enum class ProxyKind { Socks4, Socks5, Http };

// What one handshake asked for.
struct ProxySeen {
    std::string host;  // name or dotted address
    std::uint16_t port = 0;
    bool named = false;  // SOCKS4A or SOCKS5 domain: the proxy resolves the name
    std::string user;
    std::string password;
    std::string authorization;  // HTTP: the Proxy-Authorization value
};

class RelayProxy {
public:
    // With `user` set, requests must carry exactly these credentials (SOCKS4:
    // the user id only); others are refused.
    explicit RelayProxy(ProxyKind kind, bool grant = true, std::string user = {},
                        std::string password = {});
    ~RelayProxy();
    RelayProxy(const RelayProxy&) = delete;
    RelayProxy& operator=(const RelayProxy&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::vector<ProxySeen> Seen() const;
    // Tunnels that reached their target.
    int Relayed() const { return m_relayed; }

private:
    void Accept();
    void Serve(int fd);
    bool Socks4(int fd, ProxySeen& seen);
    bool Socks5(int fd, ProxySeen& seen);
    bool Http(int fd, ProxySeen& seen);
    int Dial(const ProxySeen& seen);
    void Pipe(int client, int target);
    void Track(int fd);

    ProxyKind m_kind;
    bool m_grant;
    std::string m_user, m_password;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_relayed{0};
    mutable std::mutex m_mu;
    std::vector<ProxySeen> m_seen;
    std::vector<int> m_fds;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
};

}  // namespace brokertest
