// The socket and the sender against the server's fault scripts: split and
// packed writes, bad headers, body limits, silence, accept-then-close,
// wrong-key replies and push floods.
#include <Linkhouse/CBaseSenderProtocol.h>

#include <cstring>

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::BrokerServer;
using brokertest::Request;
using linktest::Answers;
using linktest::BusRecorder;
using linktest::LinkTest;

const qv_cs::SessionKey kKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class Conn : public CBaseSenderProtocol {
public:
    Conn() {
        SetName("CCSFault");
        m_eConnectType = CS_CONN_DATA;
        SetClientInfo(1203, 2, 10086);
    }
    void LogIn() {
        SetSessionKey(kKey.data(), 16);
        m_eLoginState = 1;
    }
    int silenceCalls = 0;
    void OnSocketTimeOut(CVLWinTCPSocket* s) override {
        ++silenceCalls;
        CBaseSenderProtocol::OnSocketTimeOut(s);
    }
};

class FaultTest : public LinkTest {
protected:
    void TearDown() override {
        conn.reset();
        LinkTest::TearDown();
    }
    void Up(const char* list = "127.0.0.1") {
        conn = std::make_unique<Conn>();
        conn->SetIPList(list);
        ASSERT_EQ(conn->Connect(0, 1), 0);
        ASSERT_TRUE(Until([&] { return conn->IsConnect() == 1; }));
        ASSERT_TRUE(server->WaitFor([&] { return server->OpenConnections() == 1; }));
        server->UseKey(kKey);
        conn->LogIn();
    }
    std::unique_ptr<Conn> conn;
};

TEST_F(FaultTest, RepliesSplitAtAnyByteOrPackedTogetherArriveWhole) {
    server->On(3001, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    server->On(1031, [](const Request& r) { return std::optional<Bytes>(r.plain); });  // enciphered
    Up();
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(33)}) {
        SCOPED_TRACE(chunk);
        server->SetWriteChunk(chunk);
        Answers a;
        for (int i = 0; i < 3; ++i) {
            const Bytes body(std::size_t(10 + i), std::uint8_t('a' + i));
            ASSERT_NE(conn->Send(i == 1 ? 1031 : 3001, body.data(), std::uint32_t(body.size()), nullptr,
                                 0, &a, a.Callback()),
                      0u);
        }
        ASSERT_TRUE(Until([&] { return a.all.size() == 3; }));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.all[std::size_t(i)].error, qv_cs_err_ok);
            EXPECT_EQ(a.all[std::size_t(i)].body, Bytes(std::size_t(10 + i), std::uint8_t('a' + i)));
        }
    }
    server->SetWriteChunk(0);
    server->HoldWrites(true);
    Answers packed;
    for (int i = 0; i < 5; ++i) {
        const Bytes body{std::uint8_t(i)};
        conn->Send(3001, body.data(), 1, nullptr, 0, &packed, packed.Callback());
    }
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(3001) >= 11; }));
    server->FlushHeld();
    ASSERT_TRUE(Until([&] { return packed.all.size() == 5; }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(packed.all[std::size_t(i)].body, Bytes{std::uint8_t(i)});
}

TEST_F(FaultTest, BadHeadersCloseTheConnectionWithoutDelivery) {
    struct Case {
        const char* name;
        std::function<Bytes(const BrokerServer&)> frame;
    };
    const Case cases[] = {
        {"bad magic", [](const BrokerServer& s) { auto f = s.Frame(true, 0, 4444, {1}); f[0] = 0x57; return f; }},
        {"bad version", [](const BrokerServer& s) { auto f = s.Frame(true, 0, 4444, {1}); f[2] = 28; return f; }},
        {"foreign client version", [](const BrokerServer& s) { auto f = s.Frame(true, 0, 4444, {1}); f[5] ^= 1; return f; }},
        {"body over the limit", [](const BrokerServer& s) {
             auto f = s.Frame(true, 0, 4444, {});
             f[18] = 0x00; f[19] = 0x10; f[20] = 0x00; f[21] = 0x01;  // 1,048,577
             return f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Up();
        Answers pushes;
        conn->bindcmd(4444, &pushes, pushes.Callback());
        BusRecorder bus;
        server->SendRaw(c.frame(*server));
        ASSERT_TRUE(Until([&] { return !bus.On(3).empty(); }));
        EXPECT_TRUE(pushes.all.empty());
        conn.reset();
        server->DropAll();
    }
}

TEST_F(FaultTest, BodyOfExactlyTheLimitIsDelivered) {
    Up();
    Answers pushes;
    conn->bindcmd(4444, &pushes, pushes.Callback());
    server->Push(4444, Bytes(0x100000, 0x5A));
    server->Push(4445, {});  // empty push: delivered with no body
    Answers empty;
    conn->bindcmd(4445, &empty, empty.Callback());
    ASSERT_TRUE(Until([&] { return pushes.all.size() == 1 && empty.all.size() == 1; }));
    EXPECT_EQ(pushes.all[0].body.size(), 0x100000u);
    EXPECT_TRUE(empty.all[0].body.empty());
    EXPECT_EQ(conn->IsConnect(), 1);
}

TEST_F(FaultTest, SilenceProbesEveryThirtySecondsThenClosesAfterOneHundredFifty) {
    Up();
    server->SetMode(BrokerServer::Mode::Silent);
    BusRecorder bus;
    Advance(30000, 1000);
    EXPECT_EQ(conn->silenceCalls, 0) << "exactly 30 s is not yet silence";
    Advance(30000, 1000);
    EXPECT_EQ(conn->silenceCalls, 1);
    Advance(90000, 1000);
    EXPECT_EQ(conn->silenceCalls, 4);
    EXPECT_TRUE(bus.On(3).empty());
    Advance(30000, 1000);
    ASSERT_TRUE(Until([&] { return !bus.On(3).empty(); }));
}

TEST_F(FaultTest, AcceptThenCloseMovesToTheNextAddressAfterOneSecond) {
    server->SetMode(BrokerServer::Mode::CloseOnAccept);
    conn = std::make_unique<Conn>();
    struct Starts : CBaseSenderProtocolEventInterface {
        std::vector<std::u16string> hosts;
        void OnStartConnect(CBaseSenderProtocol*, int, const std::u16string& h) override { hosts.push_back(h); }
    } starts;
    conn->RegisterFilter(&starts);
    conn->SetIPList("127.0.0.1\n127.0.0.1\n127.0.0.1");
    BusRecorder bus;
    conn->Connect(0, 1);
    ASSERT_TRUE(Until([&] { return !bus.On(3).empty(); }));
    EXPECT_EQ(conn->WorkingQueue().size(), 2u) << "the front address was dropped";
    Advance(999, 999);
    EXPECT_EQ(starts.hosts.size(), 1u);
    Advance(1, 1);
    EXPECT_EQ(starts.hosts.size(), 2u);
}

TEST_F(FaultTest, WrongKeyRepliesAndPushFloods) {
    server->On(1031, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    server->WrongKeyFor(1031, true);
    Up();
    Answers a;
    const Bytes body{1, 2, 3};
    conn->Send(1031, body.data(), 3, nullptr, 0, &a, a.Callback());
    ASSERT_TRUE(Until([&] { return a.all.size() == 1; }));
    EXPECT_EQ(a.all[0].error, qv_cs_err_bad_data);
    EXPECT_TRUE(a.all[0].body.empty());

    Answers pushes;
    conn->bindcmd(1032, &pushes, pushes.Callback());  // enciphered push
    for (int i = 0; i < 2000; ++i) server->Push(1032, {std::uint8_t(i), std::uint8_t(i >> 8)});
    ASSERT_TRUE(Until([&] { return pushes.all.size() == 2000; }));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(pushes.all[std::size_t(i)].body, (Bytes{std::uint8_t(i), std::uint8_t(i >> 8)}));
    EXPECT_EQ(conn->IsConnect(), 1);
}

}  // namespace

namespace {

TEST(SocketProxy, ModesBecomeTheProxyOfTheNextSocket) {
    char tmpl[] = "/tmp/linkhouse_proxyXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    CommSettings::UseFolder(tmpl);
    CommSettings::SaveCommBlob("Linkhouse", "RelayProxyHost", "relay.test");
    using plat::proxy::Type;
    struct Case {
        int mode;
        const char16_t* host;
        Type type;
        std::string expectHost;
        std::uint16_t port;
        std::string user;
    };
    const Case cases[] = {
        {0, u"p.test", Type::None, "", 0, ""},
        {1, u"p.test", Type::Socks4, "p.test", 1080, "u"},
        {2, u"p.test", Type::Socks4a, "p.test", 1080, "u"},
        {3, u"p.test", Type::Socks5, "p.test", 1080, "u"},
        {4, u"p.test", Type::Http11, "p.test", 1080, "u"},
        {5, u"p.test", Type::None, "", 0, ""},  // the system proxy: goes direct
        {11, u"p.test", Type::Http11, "relay.test", 80, ""},
        {7, u"p.test", Type::None, "", 0, ""},
        {4, u"", Type::None, "", 0, ""},  // no host: no proxy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CVLWinTCPSocket socket;
        socket.SetProxyInfo(c.mode, c.host, 1080, u"u", u"pw");
        ASSERT_TRUE(socket.CreateSocket());
        EXPECT_EQ(socket.Proxy().type, c.type);
        EXPECT_EQ(socket.Proxy().host, c.expectHost);
        EXPECT_EQ(socket.Proxy().port, c.port);
        EXPECT_EQ(socket.Proxy().user, c.user);
        socket.Release();
    }
    CommSettings::UseFolder("");
    std::filesystem::remove_all(tmpl);
}

}  // namespace
