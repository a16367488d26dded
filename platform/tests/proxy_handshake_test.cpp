#include <platform/proxy.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::proxy::Error;
using plat::proxy::Handshake;
using plat::proxy::Settings;
using plat::proxy::Type;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(std::uint8_t(x));
    return out;
}
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ProxyHandshake, RequestBytesOfEachMode) {
    const std::uint32_t ip = htonl(0x0A000001);  // 10.0.0.1
    struct Case {
        const char* name;
        Settings settings;
        std::string host;
        Bytes expected;
    } cases[] = {
        {"socks4", {Type::Socks4, "p", 1, "u", ""}, "ignored",
         B({4, 1, 0x01, 0xBB, 10, 0, 0, 1, 'u', 0})},
        {"socks4a", {Type::Socks4a, "p", 1, "", ""}, "ab.c",
         B({4, 1, 0x01, 0xBB, 0, 0, 0, 1, 0, 'a', 'b', '.', 'c', 0})},
        {"socks5", {Type::Socks5, "p", 1, "", ""}, "x", B({5, 1, 0})},
        {"socks5 auth", {Type::Socks5, "p", 1, "u", "p"}, "x", B({5, 2, 0, 2})},
        {"http", {Type::Http11, "p", 1, "", ""}, "h.example",
         B("CONNECT h.example:443 HTTP/1.1\r\nHost: h.example:443\r\n\r\n")},
        {"http basic", {Type::Http11, "p", 1, "Aladdin", "open sesame"}, "::1",
         B("CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n"
           "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n")},
    };
    for (auto& c : cases) {
        Handshake h(c.settings, c.host, 443, ip);
        EXPECT_EQ(h.Start(), c.expected) << c.name;
        EXPECT_FALSE(h.Failed()) << c.name;
    }
}

// Feeds `reply` cut at `cut` and returns the outcome with what was sent.
struct Outcome {
    Handshake::Step step;
    Bytes sent;
    Error error;
    int code;
    Bytes leftover;
};
Outcome Drive(const Settings& s, const std::string& host, const Bytes& reply, std::size_t cut) {
    Handshake h(s, host, 443, htonl(0x7F000001));
    Outcome o{Handshake::Step::NeedMore, h.Start(), Error::None, 0, {}};
    Bytes out;
    o.step = h.Feed(reply.data(), cut, out);
    const bool doneEarly = o.step == Handshake::Step::Done;
    if (o.step == Handshake::Step::NeedMore)
        o.step = h.Feed(reply.data() + cut, reply.size() - cut, out);
    o.sent = Cat(o.sent, out);
    o.error = h.error();
    o.code = h.replyCode();
    o.leftover = h.TakeLeftover();
    // Past the reply the socket reads for itself.
    if (doneEarly) o.leftover.insert(o.leftover.end(), reply.begin() + std::ptrdiff_t(cut), reply.end());
    return o;
}

TEST(ProxyHandshake, RepliesCutAtEveryByteGiveTheSameOutcome) {
    const Settings socks5{Type::Socks5, "p", 1, "u", "pw"};
    const Bytes socks5Reply = Cat(
        B({5, 2, 1, 0}), B({5, 0, 0, 3, 4, 'h', 'o', 's', 't', 0x01, 0xBB, 'D', 'A', 'T', 'A'}));
    const Bytes socks5Sent = Cat(Cat(B({5, 2, 0, 2}), B({1, 1, 'u', 2, 'p', 'w'})),
                                 B({5, 1, 0, 3, 6, 'b', '.', 't', 'e', 's', 't', 0x01, 0xBB}));
    const Bytes httpReply = B("HTTP/1.0 200 OK\r\nX: y\r\n\r\nDATA");
    const Bytes socks4Reply = Cat(B({0, 0x5A, 0, 0, 0, 0, 0, 0}), B("DATA"));
    for (std::size_t cut = 0; cut <= socks5Reply.size(); ++cut) {
        auto o = Drive(socks5, "b.test", socks5Reply, cut);
        EXPECT_EQ(o.step, Handshake::Step::Done) << cut;
        EXPECT_EQ(o.sent, socks5Sent) << cut;
        EXPECT_EQ(o.leftover, B("DATA")) << cut;
    }
    for (std::size_t cut = 0; cut <= httpReply.size(); ++cut) {
        auto o = Drive({Type::Http11, "p", 1, "", ""}, "b.test", httpReply, cut);
        EXPECT_EQ(o.step, Handshake::Step::Done) << cut;
        EXPECT_EQ(o.leftover, B("DATA")) << cut;
    }
    for (std::size_t cut = 0; cut <= socks4Reply.size(); ++cut) {
        auto o = Drive({Type::Socks4, "p", 1, "", ""}, "b.test", socks4Reply, cut);
        EXPECT_EQ(o.step, Handshake::Step::Done) << cut;
        EXPECT_EQ(o.leftover, B("DATA")) << cut;
    }
}

TEST(ProxyHandshake, FailuresAreNamed) {
    const Settings socks4{Type::Socks4a, "p", 1, "", ""};
    const Settings socks5{Type::Socks5, "p", 1, "", ""};
    const Settings socks5Auth{Type::Socks5, "p", 1, "u", "p"};
    const Settings http{Type::Http11, "p", 1, "", ""};
    struct Case {
        const char* name;
        Settings settings;
        Bytes reply;
        Error error;
        int code;
    } cases[] = {
        {"socks4 rejected", socks4, B({0, 0x5B, 0, 0, 0, 0, 0, 0}), Error::Refused, 0x5B},
        {"socks4 bad version", socks4, B({4, 0x5A, 0, 0, 0, 0, 0, 0}), Error::Malformed, 0},
        {"socks5 no method", socks5, B({5, 0xFF}), Error::NoAcceptableAuth, 0xFF},
        {"socks5 method not offered", socks5, B({5, 2}), Error::Malformed, 2},
        {"socks5 bad version", socks5, B({4, 0}), Error::Malformed, 0},
        {"socks5 auth rejected", socks5Auth, B({5, 2, 1, 1}), Error::AuthRequired, 1},
        {"socks5 refused", socks5, B({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), Error::Refused, 5},
        {"socks5 bad address type", socks5, B({5, 0, 5, 0, 0, 9, 0, 0}), Error::Malformed, 0},
        {"http 407", http, B("HTTP/1.1 407 Auth\r\n\r\n"), Error::AuthRequired, 407},
        {"http 403", http, B("HTTP/1.1 403 No\r\n\r\n"), Error::Refused, 403},
        {"http garbage", http, B("SSH-2.0-x\r\n\r\n"), Error::Malformed, 0},
        {"http bad status", http, B("HTTP/1.1 2x0 OK\r\n\r\n"), Error::Malformed, 0},
        {"http endless header", http, Bytes(Handshake::kMaxHttpReply + 1, 'a'), Error::Malformed, 0},
    };
    for (auto& c : cases) {
        auto o = Drive(c.settings, "b.test", c.reply, c.reply.size());
        EXPECT_EQ(o.step, Handshake::Step::Failed) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
    }

    Handshake closed(http, "b.test", 443);
    closed.Start();
    closed.OnClosed();
    EXPECT_EQ(closed.error(), Error::Closed);
}

TEST(ProxyHandshake, RefusesTargetsThatWouldRewriteTheRequest) {
    struct Case {
        const char* name;
        Settings settings;
        std::string host;
        std::uint32_t ip;
        Error error;
    } cases[] = {
        {"header injection in host", {Type::Http11, "p", 1, "", ""}, "h\r\nX-Evil: 1", 0,
         Error::BadTarget},
        {"line break in user", {Type::Http11, "p", 1, "u\n", "p"}, "h", 0, Error::BadTarget},
        {"socks4 without address", {Type::Socks4, "p", 1, "", ""}, "h", 0, Error::NeedsAddress},
        {"socks4a nul in host", {Type::Socks4a, "p", 1, "", ""}, std::string("a\0b", 3), 0,
         Error::BadTarget},
        {"socks5 long host", {Type::Socks5, "p", 1, "", ""}, std::string(256, 'h'), 0,
         Error::BadTarget},
        {"socks5 long password", {Type::Socks5, "p", 1, "u", std::string(256, 'p')}, "h", 0,
         Error::BadTarget},
    };
    for (auto& c : cases) {
        Handshake h(c.settings, c.host, 443, c.ip);
        EXPECT_TRUE(h.Start().empty()) << c.name;
        EXPECT_EQ(h.error(), c.error) << c.name;
    }
}

}  // namespace
