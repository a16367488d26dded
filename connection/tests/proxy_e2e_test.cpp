// A long connection logs in to the loopback broker through each proxy mode,
// chosen the way the user does it (the saved proxy settings read by the
// facade), and a refusing proxy is told apart from an unreachable server.
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <vltesting_broker/RelayProxy.h>

#include <cstring>

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::ProxyKind;
using brokertest::RelayProxy;
using brokertest::Request;
using linktest::LinkTest;

constexpr std::uint16_t kEcho = 6501;

class ProxyE2ETest : public LinkTest {
protected:
    static void SetUpTestSuite() { ILedgerbank::Init(true); }
    static void TearDownTestSuite() { ILedgerbank::UnInit(); }
    void SetUp() override {
        LinkTest::SetUp();
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        server->On(kEcho, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    }
    void TearDown() override {
        Q::ResetForTesting();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
    // Saves the user's proxy choice and lets the facade read it, as start-up does.
    void UseProxy(int type, std::uint16_t port, const char* user, const char* password) {
        StoreProxyInfo info;
        info.nType = type;
        std::strcpy(info.szHost, "127.0.0.1");
        info.nPort = port;
        std::strcpy(info.szUser, user);
        std::strcpy(info.szPassword, password);
        ASSERT_TRUE(SaveGlobalProxyInfo(info));
        ASSERT_NE(Q::GetInstance(), nullptr);
        ASSERT_TRUE(Q::LoadConfig());
    }
    using Q = ICS_QuoteProtocolInterface;
};

TEST_F(ProxyE2ETest, EachProxyModeCarriesTheLoginAndLaterCommands) {
    struct Mode {
        const char* name;
        int type;  // as saved in the proxy settings
        ProxyKind kind;
        const char* target;  // the address list the connection dials
        const char* user;
        const char* password;
        bool named;  // the proxy, not the client, resolves the target
        const char* authorization;
    } modes[] = {
        {"http connect, basic", 4, ProxyKind::Http, "127.0.0.1", "Aladdin", "open sesame", true,
         "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"socks4", 1, ProxyKind::Socks4, "127.0.0.1", "ident", "", false, ""},
        {"socks4a", 2, ProxyKind::Socks4, "localhost", "ident", "", true, ""},
        {"socks5, user and password", 3, ProxyKind::Socks5, "127.0.0.1", "trader", "s3cret", false,
         ""},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        RelayProxy proxy(m.kind, true, m.user, m.password);
        const std::size_t loginsBefore = server->CountOf(6001);
        UseProxy(m.type, proxy.Port(), m.user, m.password);
        Q::SetIPList(m.target);
        ASSERT_TRUE(Q::Connect());
        ASSERT_TRUE(Until([&] { return Q::IsLogin(); }));

        const auto seen = proxy.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].host, m.target);
        EXPECT_EQ(seen[0].port, server->Port());
        EXPECT_EQ(seen[0].named, m.named);
        if (m.kind == ProxyKind::Http) {
            EXPECT_EQ(seen[0].authorization, m.authorization);
        } else {
            EXPECT_EQ(seen[0].user, m.user);
            EXPECT_EQ(seen[0].password, m.password);
        }
        EXPECT_EQ(proxy.Relayed(), 1);
        EXPECT_EQ(server->CountOf(6001), loginsBefore + 1);

        // The tunnel carries the enciphered traffic that follows the login.
        linktest::Answers answers;
        const Bytes ping{'p', 'i', 'n', 'g'};
        ASSERT_NE(Q::Current()->Send(kEcho, ping.data(), std::uint32_t(ping.size()), nullptr, 0,
                                     &answers, answers.Callback()),
                  0u);
        ASSERT_TRUE(Until([&] { return !answers.all.empty(); }));
        EXPECT_EQ(answers.all[0].error, qv_cs_err_ok);
        EXPECT_EQ(answers.all[0].body, ping);

        Q::ResetForTesting();
        server->DropAll();
    }
}

TEST_F(ProxyE2ETest, RefusingProxyIsAProxyFailureNotATimeOutOrRefusal) {
    struct Refusal {
        const char* name;
        int type;
        ProxyKind kind;
        bool grant;
        const char* password;  // wrong credentials refuse as well
    } refusals[] = {
        {"http forbidden", 4, ProxyKind::Http, false, "pw"},
        {"http wrong password", 4, ProxyKind::Http, true, "wrong"},
        {"socks4 rejected", 1, ProxyKind::Socks4, false, ""},
        {"socks5 not allowed", 3, ProxyKind::Socks5, false, "pw"},
        {"socks5 wrong password", 3, ProxyKind::Socks5, true, "wrong"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        RelayProxy proxy(r.kind, r.grant, "user", r.kind == ProxyKind::Socks4 ? "" : "pw");
        UseProxy(r.type, proxy.Port(), "user", r.password);
        struct Starts : CBaseSenderProtocolEventInterface {
            int count = 0;
            void OnStartConnect(CBaseSenderProtocol*, int, const std::u16string&) override { ++count; }
        } starts;
        ASSERT_TRUE(Q::RegisterFilter(&starts));
        Q::SetIPList("127.0.0.1\n127.0.0.1");
        ASSERT_TRUE(Q::Connect());
        ASSERT_TRUE(Until([&] { return Q::Current()->GetLastSocketError() != 0; }));
        EXPECT_EQ(Q::Current()->GetLastSocketError(), WSAECONNABORTED);
        EXPECT_NE(Q::Current()->Socket()->ProxyError(), plat::proxy::Error::None);
        EXPECT_FALSE(Q::IsLogin());
        EXPECT_EQ(proxy.Relayed(), 0);
        EXPECT_EQ(server->CountOf(6001), 0u) << "nothing reached the server";

        // Not a time-out or refusal of the server: the next address waits the
        // long delay, not the short one.
        EXPECT_EQ(starts.count, 1);
        Advance(4900);
        EXPECT_EQ(starts.count, 1);
        Advance(100);
        EXPECT_EQ(starts.count, 2);
        ASSERT_TRUE(Q::UnregisterFilter(&starts));
        Q::ResetForTesting();
    }
}

}  // namespace
