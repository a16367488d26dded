// Client side of the tunnelling handshakes a socket runs through a proxy
// before it reports its connection: SOCKS4, SOCKS4A, SOCKS5 (with user name
// and password, RFC 1929) and HTTP/1.1 CONNECT (with Basic authorisation).
// Pure byte logic, no I/O: the socket feeds what it reads and writes what it
// is given, so every reply shape can be checked without a network.
#pragma once

#include <vlplatform/vlplatformExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat::proxy {

enum class Type { None = 0, Socks4 = 1, Socks4a = 2, Socks5 = 3, Http11 = 4 };

struct Settings {
    Type type = Type::None;
    std::string host;  // proxy host name or address
    std::uint16_t port = 0;
    std::string user;  // empty: no authentication
    std::string password;
};

// Why a handshake failed. Reported apart from the connect error so callers
// can tell a refusing proxy from an unreachable server.
enum class Error {
    None = 0,
    Malformed,         // the reply breaks the protocol
    Closed,            // the proxy closed the connection mid-handshake
    Refused,           // the proxy refused the request (reply code kept)
    AuthRequired,      // credentials missing or rejected
    NoAcceptableAuth,  // SOCKS5: no method we offer
    NeedsAddress,      // SOCKS4 needs the target as an IPv4 address
    BadTarget,         // a target or credential the protocol cannot carry
};

VLPLATFORM_EXPORT const char* ErrorText(Error error);

class VLPLATFORM_EXPORT Handshake {
public:
    enum class Step { NeedMore, Done, Failed };

    // `targetIPv4` (network order) is needed for SOCKS4 only; 0 means none.
    Handshake(const Settings& settings, std::string targetHost, std::uint16_t targetPort,
              std::uint32_t targetIPv4 = 0);

    // The first bytes to send; an empty result with Failed() means the
    // request cannot be expressed (see error()).
    std::vector<std::uint8_t> Start();
    // Feeds received bytes. Bytes to send next are appended to `out`. After
    // Done, `Leftover()` holds whatever the peer sent past the reply.
    Step Feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    // The peer closed before the handshake ended.
    void OnClosed();

    bool Failed() const { return m_error != Error::None; }
    Error error() const { return m_error; }
    int replyCode() const { return m_replyCode; }
    std::vector<std::uint8_t> TakeLeftover() { return std::move(m_leftover); }

    // Upper bound on an HTTP reply header we are prepared to buffer.
    static constexpr std::size_t kMaxHttpReply = 8192;

private:
    enum class Phase { Init, Socks4Reply, Socks5Method, Socks5Auth, Socks5Reply, HttpReply, Done };
    Step Fail(Error error, int code = 0);
    std::vector<std::uint8_t> Socks5Request() const;

    Settings m_settings;
    std::string m_host;
    std::uint16_t m_port;
    std::uint32_t m_ipv4;
    Phase m_phase = Phase::Init;
    Error m_error = Error::None;
    int m_replyCode = 0;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint8_t> m_leftover;
};

VLPLATFORM_EXPORT std::string Base64Encode(const std::string& text);

}  // namespace plat::proxy
