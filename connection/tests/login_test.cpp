// The four long connections against the loopback server: logins and their
// outcomes, keep-alive and key renewal, and many drops with requests pending.
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/CSLoginProtocols.h>

#include <cstring>
#include <functional>

#include "LinkTestSupport.h"
#include "QtaAuthComm.pb.h"

namespace {

using brokertest::Bytes;
using brokertest::LoginScript;
using brokertest::Request;
using linktest::Answers;
using linktest::BusRecorder;
using linktest::LinkTest;
using linktest::RunQueued;

constexpr std::uint16_t kSecretEcho = 2900;  // enciphered, answered with its body

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Opens the protected steps the tests drive by hand.
template <class P>
class Open : public P {
public:
    using P::OnTimeToUpdateSessionKey;
    using P::SendActivePackage;
    bool Enciphered(std::uint16_t cmd, const Bytes& body, Answers& a) {
        return this->Send(cmd, body.data(), std::uint32_t(body.size()), nullptr, 0, &a,
                          a.Callback()) != 0;
    }
};

struct Kind {
    const char* name;
    int connectType;
    std::uint16_t loginCmd, keepAlive, renewal;
    std::function<CBaseSenderProtocol*()> make;
};

const Kind kKinds[] = {
    {"Login", CS_CONN_LOGIN, 1001, 1003, 1004, [] { return new Open<CSLoginProtocol>; }},
    {"Trade", CS_CONN_TRADE, 2001, 2003, 2004, [] { return new Open<CCSTradeProtocol>; }},
    {"Data", CS_CONN_DATA, 4001, 4003, 2004, [] { return new Open<CCSDataProtocol>; }},
    {"Quote", CS_CONN_QUOTE, 6001, 6003, 6004, [] { return new Open<CCSQuoteProtocol>; }},
};

class LoginTest : public LinkTest {
protected:
    // Before any fixture's fake clock: the stores measure real time once.
    static void SetUpTestSuite() { ILedgerbank::Init(true); }
    static void TearDownTestSuite() { ILedgerbank::UnInit(); }
    void SetUp() override {
        LinkTest::SetUp();
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");  // 00 01 .. 0F
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");                  // "SIG1"
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        server->On(kSecretEcho, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    }
    void TearDown() override {
        conn.reset();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
    void Start(const Kind& k) {
        conn.reset(k.make());
        conn->SetClientInfo(1203, 2, 10086);
        conn->SetIPList("127.0.0.1");
        ASSERT_EQ(conn->Connect(0, 1), 0);
    }
    ::testing::AssertionResult LoggedIn(const BusRecorder& bus, std::size_t n = 1) {
        return Until([&] { return bus.On(2).size() >= n; });
    }
    std::unique_ptr<CBaseSenderProtocol> conn;
};

TEST_F(LoginTest, EachConnectionLogsInAndThenEnciphersWithTheSessionKey) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        BusRecorder bus;
        LoginScript s;
        s.renewalSeconds = 300;
        s.keepAliveSeconds = 30;
        s.secData = 500;
        server->SetLogin(s);
        Start(k);
        ASSERT_TRUE(LoggedIn(bus));
        EXPECT_EQ(bus.On(2)[0].code, unsigned(k.connectType));
        EXPECT_EQ(bus.On(2)[0].p1, 1000);
        EXPECT_TRUE(conn->IsLogin());
        EXPECT_EQ(conn->SecData(), 500u);
        const Request login = server->Requests().back();
        EXPECT_EQ(login.command, k.loginCmd);
        EXPECT_FALSE(login.enciphered);

        // Keep-alive at 9/10 of 30 s, under the session key with the counter.
        Advance(26999, 1000);
        EXPECT_EQ(server->CountOf(k.keepAlive), 0u);
        Advance(1, 1);
        ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(k.keepAlive) == 1; }));
        const Request ka = server->Requests().back();
        EXPECT_TRUE(ka.readable);
        EXPECT_EQ(ka.wire.size(), 48u);
        EXPECT_EQ(ka.counter, 501u);
        EXPECT_TRUE(ka.plain.empty());
        conn.reset();
        server->DropAll();
    }
}

TEST_F(LoginTest, FirstLoginFlagIsSetUntilTheFirstSuccess) {
    BusRecorder bus;
    Start(kKinds[0]);
    ASSERT_TRUE(LoggedIn(bus));
    auto flagOf = [](const Request& r) { return r.wire.at(8); };
    EXPECT_EQ(flagOf(server->Requests().back()), 1);
    server->DropAll();
    ASSERT_TRUE(Until([&] { return conn->IsConnect() == 0; }));
    Advance(5000, 1000);  // data was received: back after 5 s
    ASSERT_TRUE(LoggedIn(bus, 2));
    EXPECT_EQ(flagOf(server->Requests().back()), 0);
    static_cast<CSLoginProtocol*>(conn.get())->ResetLoginCount();
    server->DropAll();
    ASSERT_TRUE(Until([&] { return conn->IsConnect() == 0; }));
    Advance(5000, 1000);
    ASSERT_TRUE(LoggedIn(bus, 3));
    EXPECT_EQ(flagOf(server->Requests().back()), 1);
}

struct ResultCase {
    const char* name;
    std::size_t kind;
    std::function<void(LoginScript&)> script;
    bool announces;
    std::int64_t code, error, clientError, loginResult;
    std::uint64_t extra;
    bool staysOpen;
};

TEST_F(LoginTest, LoginResultsAreAnnouncedOnChannelTwo) {
    const ResultCase cases[] = {
        {"fail with signature error", 0, [](LoginScript& s) { s.result = -1; s.sigError = 2; },
         true, 2, 0, 2, -1, 0, true},
        {"fail", 1, [](LoginScript& s) { s.result = -1; s.sigError = 0; }, true, -1, 0, 0, -1, 0, true},
        {"denial on Login carries the wait", 0, [](LoginScript& s) { s.result = 2; s.refuseTime = 77; },
         true, 3, 0, 0, 2, 77, true},
        {"denial on Trade carries none", 1, [](LoginScript& s) { s.result = 2; s.refuseTime = 77; },
         true, 3, 0, 0, 2, 0, true},
        {"must update", 0, [](LoginScript& s) { s.result = 3; }, false, 0, 0, 0, 0, 0, true},
        {"Data success one byte too long", 2, [](LoginScript& s) { s.trailingPlain = {0}; },
         true, -1, -3, 0, -1, 0, true},
        {"Login success with trailing bytes", 0, [](LoginScript& s) { s.trailingPlain = {0, 1}; },
         true, 1000, 0, 0, 0, 0, true},
        {"success under the wrong key", 0, [](LoginScript& s) { s.wrongKey = true; },
         true, -1, -3, 0, -1, 0, true},
        {"Quote failure", 3, [](LoginScript& s) { s.result = -1; s.sigError = 1; },
         true, 1, 0, 1, -1, 0, true},
        {"Quote denial", 3, [](LoginScript& s) { s.result = 2; }, true, 3, 0, 0, 2, 0, true},
        {"empty redirect", 1, [](LoginScript& s) { s.result = 1; s.redirect = ""; },
         true, -1, -3, 0, -1, 0, false},
        {"malformed redirect", 0, [](LoginScript& s) { s.result = 1; s.redirect = "a b\r\n"; },
         true, -1, -3, 0, -1, 0, false},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        BusRecorder bus;
        LoginScript s;
        c.script(s);
        server->SetLogin(s);
        Start(kKinds[c.kind]);
        ASSERT_TRUE(Until([&] { return server->CountOf(kKinds[c.kind].loginCmd) > 0; }));
        if (c.announces) {
            ASSERT_TRUE(LoggedIn(bus));
            const auto m = bus.On(2)[0];
            EXPECT_EQ(m.p1, c.code);
            EXPECT_EQ(m.p2, c.error);
            EXPECT_EQ(m.p3, c.clientError);
            EXPECT_EQ(m.p4, c.loginResult);
            EXPECT_EQ(m.p5, c.extra);
        } else {
            ASSERT_TRUE(Until([&] { return conn->LoginState() == 2; }));
            EXPECT_TRUE(bus.On(2).empty());
        }
        EXPECT_EQ(conn->IsLogin(), c.code == 1000);
        if (!c.staysOpen) {
            ASSERT_FALSE(bus.On(3).empty());
            EXPECT_EQ(bus.On(3)[0].p2, 2) << "failed login closes with reason 2";
        }
        EXPECT_EQ(conn->IsConnect() == 1, c.staysOpen);
        conn.reset();
        server->DropAll();
    }
}

TEST_F(LoginTest, RedirectsReplaceTheListAndToTheCurrentHostUseTheFallback) {
    CommSettings::SaveCommBlob("Linkhouse", "RedirectFallback", "localhost\r\n127.0.0.8");
    LoginScript s;
    s.result = 1;
    s.redirect = "127.0.0.1";  // the host in use
    server->SetLogin(s);
    BusRecorder bus;
    Start(kKinds[1]);
    ASSERT_TRUE(Until([&] { return !bus.On(3).empty(); }));
    EXPECT_EQ(bus.On(3)[0].p2, 3);
    server->SetLogin({});
    Advance(9999, 1000);
    EXPECT_EQ(conn->CurrentHostAddress(), u"127.0.0.1");
    Advance(1);
    EXPECT_EQ(conn->CurrentHostAddress(), u"localhost") << "CR trimmed from the list";
    ASSERT_TRUE(LoggedIn(bus));
    EXPECT_EQ(bus.On(2)[0].p1, 1000);

    // The Quote connection takes the address as given, even the current one.
    conn.reset();
    server->DropAll();
    s.redirect = "127.0.0.1";
    server->SetLogin(s);
    BusRecorder quoteBus;
    Start(kKinds[3]);
    ASSERT_TRUE(Until([&] { return !quoteBus.On(3).empty(); }));
    server->SetLogin({});
    Advance(10000, 1000);
    EXPECT_EQ(conn->CurrentHostAddress(), u"127.0.0.1");
    ASSERT_TRUE(LoggedIn(quoteBus));
}

TEST_F(LoginTest, QuoteLoginStoresEntitlementsWithOtcDefaults) {
    QtaAuthComm::QtaAuthInfo info;
    info.set_hk_quote_auth(2);
    info.set_us_lv2_arca_limit(40);
    LoginScript s;
    const std::string wire = info.SerializeAsString();
    s.quoteAuth.assign(wire.begin(), wire.end());
    server->SetLogin(s);
    BusRecorder bus;
    Start(kKinds[3]);
    ASSERT_TRUE(LoggedIn(bus));
    EXPECT_EQ(bus.On(2)[0].p1, 1000);
    EXPECT_EQ(IData_PersonalInfo::GetHKQuoteAuth(), 2);
    EXPECT_EQ(IData_PersonalInfo::GetUSLv2ArcaLimit(), 40);
    EXPECT_EQ(IData_PersonalInfo::GetOTCDealDataAuth(), 2);
    EXPECT_EQ(IData_PersonalInfo::GetOTCOrderBookAuth(), 2);
}

TEST_F(LoginTest, KeyRenewalUnderLoadLosesNoAnswer) {
    LoginScript s;
    s.renewalSeconds = 2;  // renewal every 1.8 s
    s.keepAliveSeconds = 60;
    server->SetLogin(s);
    BusRecorder bus;
    Start(kKinds[1]);
    ASSERT_TRUE(LoggedIn(bus));
    auto* trade = static_cast<Open<CCSTradeProtocol>*>(conn.get());
    Answers a;
    int sent = 0;
    const brokertest::Key first = server->CurrentKey();
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 20; ++i, ++sent)
            ASSERT_TRUE(trade->Enciphered(kSecretEcho, Text("order"), a));
        Advance(1800, 900);  // the renewal goes out among the requests
        for (int i = 0; i < 20; ++i, ++sent)
            ASSERT_TRUE(trade->Enciphered(kSecretEcho, Text("order"), a));
        ASSERT_TRUE(Until([&] { return a.all.size() == std::size_t(sent); }));
    }
    for (const auto& ans : a.all) {
        EXPECT_EQ(ans.error, qv_cs_err_ok);
        EXPECT_EQ(ans.body, Text("order"));
    }
    EXPECT_GE(server->CountOf(2004), 5u);
    EXPECT_NE(server->CurrentKey(), first);
    std::uint8_t last[16];
    ASSERT_TRUE(conn->GetLastSessionKey(last));
    EXPECT_NE(std::memcmp(last, first.data(), 16), 0) << "the previous key moved on too";
}

TEST_F(LoginTest, ThreeKeepAliveFailuresInARowCloseAndReconnect) {
    LoginScript s;
    s.keepAliveSeconds = 2;  // every 1.8 s
    server->SetLogin(s);
    BusRecorder bus;
    Start(kKinds[2]);
    ASSERT_TRUE(LoggedIn(bus));
    server->Withhold(4003, true);
    // Time-outs at 16 s each: the third one in a row ends the connection.
    for (int i = 0; i < 40 && bus.On(3).empty(); ++i) Advance(1000, 100);
    ASSERT_EQ(bus.On(3).size(), 1u);
    EXPECT_EQ(bus.On(3)[0].p2, 1);
    server->Withhold(4003, false);
    Advance(10000, 1000);
    ASSERT_TRUE(LoggedIn(bus, 2));
}

TEST_F(LoginTest, HundredDropsAnswerEveryPendingRequestExactlyOnce) {
    server->On(3001, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    server->Park(3001, true);
    BusRecorder bus;
    Start(kKinds[1]);
    Answers a;
    std::vector<std::uint32_t> sessions;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(LoggedIn(bus, std::size_t(round) + 1));
        const Bytes body = Text("q");
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t s = conn->Send(3001, body.data(), 1, nullptr, 0, &a, a.Callback());
            ASSERT_NE(s, 0u);
            sessions.push_back(s);
        }
        // Two identical cached requests: one in flight, one parked on it.
        for (int i = 0; i < 2; ++i) {
            const Bytes c = Text("cached");
            const std::uint32_t s =
                conn->Send(3001, c.data(), std::uint32_t(c.size()), nullptr, 0, &a, a.Callback(), 60000);
            ASSERT_NE(s, 0u);
            sessions.push_back(s);
        }
        const Bytes e = Text("e");
        const std::uint32_t enc = conn->Send(kSecretEcho, e.data(), 1, nullptr, 0, &a, a.Callback());
        ASSERT_NE(enc, 0u);
        sessions.push_back(enc);
        ASSERT_TRUE(Until([&] { return a.CountFor(enc) == 1; }));
        server->DropAll();
        ASSERT_TRUE(Until([&] { return conn->IsConnect() == 0; }));
        RunQueued();
        Advance(5000, 1000);
    }
    ASSERT_TRUE(LoggedIn(bus, 101));
    for (std::uint32_t s : sessions) EXPECT_EQ(a.CountFor(s), 1u) << s;
    EXPECT_EQ(conn->PendingCount(), 0u);
}

}  // namespace
