#include <platform/proxy.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace plat::proxy {

const char* ErrorText(Error error) {
    switch (error) {
        case Error::None: return "no error";
        case Error::Malformed: return "malformed proxy reply";
        case Error::Closed: return "proxy closed the connection";
        case Error::Refused: return "proxy refused the request";
        case Error::AuthRequired: return "proxy authentication failed";
        case Error::NoAcceptableAuth: return "proxy offers no acceptable authentication";
        case Error::NeedsAddress: return "SOCKS4 needs an IPv4 target";
        case Error::BadTarget: return "target cannot be expressed to the proxy";
    }
    return "unknown proxy error";
}

std::string Base64Encode(const std::string& text) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(text[i]) << 16) | (std::uint8_t(text[i + 1]) << 8) |
                                std::uint8_t(text[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < text.size()) {
        std::uint32_t v = std::uint8_t(text[i]) << 16;
        if (i + 1 < text.size()) v |= std::uint8_t(text[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

void PutPort(std::vector<std::uint8_t>& out, std::uint16_t port) {
    out.push_back(std::uint8_t(port >> 8));
    out.push_back(std::uint8_t(port));
}

bool HasLineBreakOrNul(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

Handshake::Handshake(const Settings& settings, std::string targetHost, std::uint16_t targetPort,
                     std::uint32_t targetIPv4)
    : m_settings(settings), m_host(std::move(targetHost)), m_port(targetPort), m_ipv4(targetIPv4) {}

Handshake::Step Handshake::Fail(Error error, int code) {
    m_error = error;
    m_replyCode = code;
    m_phase = Phase::Done;
    return Step::Failed;
}

std::vector<std::uint8_t> Handshake::Start() {
    std::vector<std::uint8_t> out;
    switch (m_settings.type) {
        case Type::Socks4:
        case Type::Socks4a: {
            const bool named = m_settings.type == Type::Socks4a;
            if (!named && m_ipv4 == 0) {
                Fail(Error::NeedsAddress);
                return {};
            }
            if (named && (m_host.empty() || m_host.find('\0') != std::string::npos ||
                          m_host.size() > 255)) {
                Fail(Error::BadTarget);
                return {};
            }
            if (m_settings.user.find('\0') != std::string::npos) {
                Fail(Error::BadTarget);
                return {};
            }
            out = {4, 1};
            PutPort(out, m_port);
            // SOCKS4A marks a name to resolve at the proxy with 0.0.0.x, x != 0.
            const std::uint32_t ip = named ? htonl(1) : m_ipv4;
            const auto* ipBytes = reinterpret_cast<const std::uint8_t*>(&ip);
            out.insert(out.end(), ipBytes, ipBytes + 4);
            out.insert(out.end(), m_settings.user.begin(), m_settings.user.end());
            out.push_back(0);
            if (named) {
                out.insert(out.end(), m_host.begin(), m_host.end());
                out.push_back(0);
            }
            m_phase = Phase::Socks4Reply;
            return out;
        }
        case Type::Socks5: {
            if (m_host.empty() || m_host.size() > 255) {
                Fail(Error::BadTarget);
                return {};
            }
            if (m_settings.user.empty()) {
                out = {5, 1, 0};
            } else {
                if (m_settings.user.size() > 255 || m_settings.password.size() > 255) {
                    Fail(Error::BadTarget);
                    return {};
                }
                out = {5, 2, 0, 2};
            }
            m_phase = Phase::Socks5Method;
            return out;
        }
        case Type::Http11: {
            // A line break in any field would let it write headers of its own.
            if (m_host.empty() || HasLineBreakOrNul(m_host) || HasLineBreakOrNul(m_settings.user) ||
                HasLineBreakOrNul(m_settings.password)) {
                Fail(Error::BadTarget);
                return {};
            }
            std::string authority = m_host;
            if (authority.find(':') != std::string::npos) authority = "[" + authority + "]";
            authority += ":" + std::to_string(m_port);
            std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
            if (!m_settings.user.empty())
                request += "Proxy-Authorization: Basic " +
                           Base64Encode(m_settings.user + ":" + m_settings.password) + "\r\n";
            request += "\r\n";
            m_phase = Phase::HttpReply;
            return {request.begin(), request.end()};
        }
        case Type::None: break;
    }
    Fail(Error::BadTarget);
    return {};
}

std::vector<std::uint8_t> Handshake::Socks5Request() const {
    std::vector<std::uint8_t> out = {5, 1, 0};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, m_host.c_str(), &v4) == 1) {
        out.push_back(1);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v4);
        out.insert(out.end(), b, b + 4);
    } else if (inet_pton(AF_INET6, m_host.c_str(), &v6) == 1) {
        out.push_back(4);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v6);
        out.insert(out.end(), b, b + 16);
    } else {
        out.push_back(3);
        out.push_back(std::uint8_t(m_host.size()));
        out.insert(out.end(), m_host.begin(), m_host.end());
    }
    PutPort(out, m_port);
    return out;
}

void Handshake::OnClosed() {
    if (m_phase != Phase::Done) Fail(Error::Closed);
}

Handshake::Step Handshake::Feed(const std::uint8_t* data, std::size_t size,
                                std::vector<std::uint8_t>& out) {
    if (m_phase == Phase::Done) return Failed() ? Step::Failed : Step::Done;
    if (m_phase == Phase::Init) return Fail(Error::Malformed);
    m_buffer.insert(m_buffer.end(), data, data + size);

    for (;;) {
        const std::size_t have = m_buffer.size();
        std::size_t used = 0;
        switch (m_phase) {
            case Phase::Socks4Reply: {
                if (have < 8) return Step::NeedMore;
                if (m_buffer[0] != 0) return Fail(Error::Malformed);
                if (m_buffer[1] != 0x5A) return Fail(Error::Refused, m_buffer[1]);
                used = 8;
                m_phase = Phase::Done;
                break;
            }
            case Phase::Socks5Method: {
                if (have < 2) return Step::NeedMore;
                if (m_buffer[0] != 5) return Fail(Error::Malformed);
                const std::uint8_t method = m_buffer[1];
                used = 2;
                if (method == 0) {
                    auto req = Socks5Request();
                    out.insert(out.end(), req.begin(), req.end());
                    m_phase = Phase::Socks5Reply;
                } else if (method == 2 && !m_settings.user.empty()) {
                    out.push_back(1);
                    out.push_back(std::uint8_t(m_settings.user.size()));
                    out.insert(out.end(), m_settings.user.begin(), m_settings.user.end());
                    out.push_back(std::uint8_t(m_settings.password.size()));
                    out.insert(out.end(), m_settings.password.begin(), m_settings.password.end());
                    m_phase = Phase::Socks5Auth;
                } else if (method == 0xFF) {
                    return Fail(Error::NoAcceptableAuth, method);
                } else {
                    // A method we did not offer.
                    return Fail(Error::Malformed, method);
                }
                break;
            }
            case Phase::Socks5Auth: {
                if (have < 2) return Step::NeedMore;
                if (m_buffer[0] != 1) return Fail(Error::Malformed);
                if (m_buffer[1] != 0) return Fail(Error::AuthRequired, m_buffer[1]);
                used = 2;
                auto req = Socks5Request();
                out.insert(out.end(), req.begin(), req.end());
                m_phase = Phase::Socks5Reply;
                break;
            }
            case Phase::Socks5Reply: {
                if (have < 5) return Step::NeedMore;
                if (m_buffer[0] != 5 || m_buffer[2] != 0) return Fail(Error::Malformed);
                if (m_buffer[1] != 0) return Fail(Error::Refused, m_buffer[1]);
                std::size_t addr = 0;
                switch (m_buffer[3]) {
                    case 1: addr = 4; break;
                    case 4: addr = 16; break;
                    case 3: addr = 1 + std::size_t(m_buffer[4]); break;
                    default: return Fail(Error::Malformed);
                }
                const std::size_t total = 4 + addr + 2;
                if (have < total) return Step::NeedMore;
                used = total;
                m_phase = Phase::Done;
                break;
            }
            case Phase::HttpReply: {
                static const char kEnd[] = "\r\n\r\n";
                auto it = std::search(m_buffer.begin(), m_buffer.end(), kEnd, kEnd + 4);
                if (it == m_buffer.end()) {
                    if (have > kMaxHttpReply) return Fail(Error::Malformed);
                    return Step::NeedMore;
                }
                used = std::size_t(it - m_buffer.begin()) + 4;
                if (used > kMaxHttpReply) return Fail(Error::Malformed);
                const std::string head(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(used));
                // "HTTP/1.x NNN reason"
                if (head.size() < 12 || head.compare(0, 7, "HTTP/1.") != 0 || head[8] != ' ')
                    return Fail(Error::Malformed);
                int status = 0;
                for (int i = 9; i < 12; ++i) {
                    if (head[std::size_t(i)] < '0' || head[std::size_t(i)] > '9')
                        return Fail(Error::Malformed);
                    status = status * 10 + (head[std::size_t(i)] - '0');
                }
                if (head.size() > 12 && head[12] != ' ' && head[12] != '\r')
                    return Fail(Error::Malformed);
                if (status == 407) return Fail(Error::AuthRequired, status);
                if (status < 200 || status > 299) return Fail(Error::Refused, status);
                m_replyCode = status;
                m_phase = Phase::Done;
                break;
            }
            case Phase::Init:
            case Phase::Done: return Fail(Error::Malformed);
        }
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(used));
        if (m_phase == Phase::Done) {
            m_leftover = std::move(m_buffer);
            m_buffer.clear();
            return Step::Done;
        }
    }
}

}  // namespace plat::proxy
