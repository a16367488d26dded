// The connection base and the sender protocol against the loopback server:
// reconnect schedule, sessions and routing, time-outs and close failures,
// the request cache, enciphering and keep-alive.
#include <Linkhouse/CBaseSenderProtocol.h>

#include <algorithm>
#include <cstring>

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;
using linktest::Answers;
using linktest::BusRecorder;
using linktest::LinkTest;
using linktest::RunQueued;

constexpr std::uint16_t kEcho = 3001;        // plain
constexpr std::uint16_t kSecretCmd = 2900;   // enciphered

// A Trade-like connection that the test logs in by hand.
class TestSender : public CBaseSenderProtocol {
public:
    TestSender() {
        SetName("CCSTest");
        m_eConnectType = CS_CONN_TRADE;
        m_mapCmdTimeOut[2003] = 16;
        SetClientInfo(1203, 2, 10086);
    }
    void MarkLoggedIn(const qv_cs::SessionKey& key, std::uint32_t secData) {
        SetSessionKey(key.data(), 16);
        m_uSecData = secData;
        m_eLoginState = 1;
    }
    void MarkLoggedIn(const qv_cs::SessionKey& key) {
        SetSessionKey(key.data(), 16);
        m_eLoginState = 1;
    }
    void SetCounter(std::uint32_t value) { m_uSecData = value; }
    void SetTimeout(int cmd, int seconds) { m_mapCmdTimeOut[cmd] = seconds; }
    void RenewKey(const qv_cs::SessionKey& key) { SetSessionKey(key.data(), 16); }
    void ArmKeepAlive(unsigned ms) { SetActiveProtocolTimer(ms); }
    void SendActivePackage() override {
        if (!IsLogin()) return;
        Send(2003, nullptr, 0, nullptr, 0, this,
             [this](std::uint32_t s, std::uint16_t c, qv_cs_error e, const char* b,
                    std::uint32_t n, CallBackExtraParameter* x) { OnKeepAlive(s, c, e, b, n, x); });
    }
    using CBaseSenderProtocol::_callCache;
};

class Listener : public CBaseSenderProtocolEventInterface {
public:
    struct Sent {
        std::uint16_t cmd;
        bool hasBody;
        std::uint32_t length;
    };
    void OnSend(CBaseSenderProtocol*, std::uint16_t cmd, const char* body, std::uint32_t len,
                const char*, std::uint32_t) override {
        sent.push_back({cmd, body != nullptr, len});
    }
    void OnRecvPackCmd(std::uint32_t, std::uint16_t cmd, qv_cs_error, const char* body,
                       std::uint32_t len, const char*, CVLWinTCPSocket*) override {
        answers.push_back({cmd, body != nullptr, len});
    }
    void OnStartConnect(CBaseSenderProtocol*, int, const std::u16string& host) override {
        starts.push_back(host);
    }
    void OnConnect(CBaseSenderProtocol*, qv_cs_error e, CVLWinTCPSocket*) override {
        connects.push_back(e);
    }
    std::vector<Sent> sent, answers;
    std::vector<std::u16string> starts;
    std::vector<qv_cs_error> connects;
};

const qv_cs::SessionKey kKey{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                             0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

class SenderTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        server->On(kEcho, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        server->On(kSecretCmd, [](const Request& r) { return std::optional<Bytes>(r.plain); });
    }
    void TearDown() override {
        sender.reset();
        LinkTest::TearDown();
    }
    // Connects and logs in by hand (the server's key is the login script's).
    void Up() {
        sender = std::make_unique<TestSender>();
        sender->RegisterFilter(&listener);
        sender->SetIPList("127.0.0.1");
        ASSERT_EQ(sender->Connect(0, 1), 0);
        ASSERT_TRUE(Until([&] { return sender->IsConnect() == 1; }));
        // Connected on our side may precede the server's accept.
        ASSERT_TRUE(server->WaitFor([&] { return server->OpenConnections() == 1; }));
        server->UseKey(kKey);
        sender->MarkLoggedIn(kKey, 100);
    }
    std::uint32_t SendEcho(const Bytes& body, Answers& a, const void* owner = nullptr) {
        return sender->Send(kEcho, body.data(), std::uint32_t(body.size()), nullptr, 0,
                            owner ? owner : &a, a.Callback());
    }

    Listener listener;
    std::unique_ptr<TestSender> sender;
};

TEST_F(SenderTest, RefusedAddressesFollowTheBackOffScheduleThenStop) {
    server->StopListening();
    // Nothing listens on the port any more: every attempt is refused (10061).
    sender = std::make_unique<TestSender>();
    sender->RegisterFilter(&listener);
    sender->SetIPList("127.0.0.1\n127.0.0.2\n127.0.0.3");
    BusRecorder bus;
    ASSERT_EQ(sender->Connect(0, 1), 0);
    ASSERT_TRUE(Until([&] { return listener.connects.size() == 1; }));
    EXPECT_EQ(sender->GetLastSocketError(), WSAECONNREFUSED);

    struct Step {
        std::uint64_t delayMs;
        const char16_t* host;
    };
    const Step steps[] = {{500, u"127.0.0.2"},   {500, u"127.0.0.3"},   {10000, u"127.0.0.3"},
                          {20000, u"127.0.0.3"}, {30000, u"127.0.0.3"}, {40000, u"127.0.0.3"},
                          {50000, u"127.0.0.3"}, {60000, u"127.0.0.3"}, {70000, u"127.0.0.3"},
                          {80000, u"127.0.0.3"}, {90000, u"127.0.0.3"}, {100000, u"127.0.0.3"}};
    for (const Step& s : steps) {
        const std::size_t before = listener.starts.size();
        Advance(s.delayMs - 1, s.delayMs);
        ASSERT_EQ(listener.starts.size(), before) << "too early for " << s.delayMs;
        Advance(1);
        ASSERT_EQ(listener.starts.size(), before + 1) << "late for " << s.delayMs;
        EXPECT_EQ(listener.starts.back(), s.host);
        ASSERT_TRUE(Until([&] { return listener.connects.size() == before + 1; }));
    }
    // After the tenth slow retry nothing follows.
    const std::size_t done = listener.starts.size();
    Advance(400000, 10000);
    EXPECT_EQ(listener.starts.size(), done);
    EXPECT_EQ(sender->RetryTimes(), 10);
    // Only the external connect announced itself on channel 4.
    ASSERT_EQ(bus.On(4).size(), 1u);
    EXPECT_EQ(bus.On(4)[0].code, unsigned(CS_CONN_TRADE));
}

TEST_F(SenderTest, DropsReconnectByTheirHistory) {
    Up();
    BusRecorder bus;
    // A drop 30 s after connecting without having received anything moves
    // on after 1 s; with one address that is the slow retry path (10 s).
    Advance(29000, 1000);  // short of the first silence tick, which would send a keep-alive
    server->DropAll();
    ASSERT_TRUE(Until([&] { return sender->IsConnect() == 0; }));
    ASSERT_EQ(bus.On(3).size(), 1u);
    EXPECT_EQ(bus.On(3)[0].p1, qv_cs_err_remote_close);
    const std::size_t starts = listener.starts.size();
    Advance(9999, 1000);
    EXPECT_EQ(listener.starts.size(), starts);
    Advance(1);
    EXPECT_EQ(listener.starts.size(), starts + 1);
    ASSERT_TRUE(Until([&] { return sender->IsConnect() == 1; }));

    // One that received data reconnects after 5 s.
    Answers a;
    ASSERT_NE(SendEcho(Text("hi"), a), 0u);
    ASSERT_TRUE(Until([&] { return a.all.size() == 1; }));
    server->DropAll();
    ASSERT_TRUE(Until([&] { return sender->IsConnect() == 0; }));
    Advance(4999, 1000);
    EXPECT_EQ(listener.starts.size(), starts + 1);
    Advance(1);
    EXPECT_EQ(listener.starts.size(), starts + 2);
    EXPECT_TRUE(bus.On(4).empty()) << "automatic reconnects are not announced";
}

TEST_F(SenderTest, DisconnectReasonsDecideTheReconnect) {
    struct Case {
        unsigned reason;
        bool reconnects;
    };
    for (const Case c : {Case{2, true}, Case{1000, false}, Case{0, false}}) {
        SCOPED_TRACE(c.reason);
        Up();
        BusRecorder bus;
        const std::size_t starts = listener.starts.size();
        sender->Disconnect(c.reason);
        Advance(9999, 1000);
        EXPECT_EQ(listener.starts.size(), starts);
        Advance(1);
        EXPECT_EQ(listener.starts.size(), starts + (c.reconnects ? 1 : 0));
        sender.reset();
        listener = Listener{};
    }
}

TEST_F(SenderTest, FloodGuardRefusesTheThousandAndSecondRepeatWithinTenSeconds) {
    Up();
    std::vector<std::string> reports;
    linkhouse::SetFloodReportSink([&](int id, const char* ext) {
        reports.push_back(std::to_string(id) + (ext ? ext : ""));
    });
    const Bytes body = Text("same");
    int accepted = 0;
    for (int i = 0; i < 1002; ++i)
        accepted += sender->SendData(3002, body.data(), 4, nullptr, 0) != 0;
    EXPECT_EQ(accepted, 1001);
    EXPECT_EQ(reports, std::vector<std::string>{"13920"});
    const Bytes other = Text("other");
    EXPECT_NE(sender->SendData(3002, other.data(), 5, nullptr, 0), 0u) << "another length: new window";
    EXPECT_NE(sender->SendData(3002, body.data(), 4, nullptr, 0), 0u) << "and so the old one restarts";
    Advance(10000, 10000);
    EXPECT_NE(sender->SendData(3003, body.data(), 4, nullptr, 0), 0u);
    linkhouse::SetFloodReportSink(nullptr);
}

TEST_F(SenderTest, RepliesReachTheirCallbackAndBindingsInOwnerOrder) {
    Up();
    Answers a, bound1, bound2;
    // Bind with owners in descending address order; calls come ascending.
    const void* lo = &bound1 < &bound2 ? static_cast<void*>(&bound1) : &bound2;
    const void* hi = lo == &bound1 ? static_cast<void*>(&bound2) : &bound1;
    std::vector<const void*> order;
    sender->bindcmd(kEcho, hi, [&](auto...) { order.push_back(hi); });
    sender->bindcmd(kEcho, lo, [&](auto...) { order.push_back(lo); });
    sender->bindcmd(kEcho, lo, [&](auto...) { order.push_back(nullptr); });  // first one stays
    const std::uint32_t s1 = SendEcho(Text("one"), a);
    const std::uint32_t s2 = SendEcho(Text("two"), a);
    EXPECT_EQ(s2, s1 + 1);
    ASSERT_TRUE(Until([&] { return a.all.size() == 2; }));
    EXPECT_EQ(a.all[0].session, s1);
    EXPECT_EQ(a.all[0].body, Text("one"));
    EXPECT_EQ(a.all[1].body, Text("two"));
    EXPECT_EQ(a.all[0].packType, 1);
    EXPECT_EQ(order, (std::vector<const void*>{lo, hi, lo, hi}));
    EXPECT_EQ(sender->PendingCount(), 0u);

    // Pushes reach the bindings only, as pack type 2.
    Answers pushes;
    sender->bindcmd(4444, &pushes, pushes.Callback());
    server->Push(4444, Text("px"));
    ASSERT_TRUE(Until([&] { return pushes.all.size() == 1; }));
    EXPECT_EQ(pushes.all[0].packType, 2);
    EXPECT_EQ(pushes.all[0].body, Text("px"));
}

TEST_F(SenderTest, TimeOutsComeOnceAfterTheirSecondsAndLateRepliesAreDropped) {
    Up();
    server->Park(kEcho, true);
    Answers a;
    const std::uint32_t s = SendEcho(Text("late"), a);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kEcho) == 1; }));
    // 8 s default: the ninth one-second tick times it out.
    Advance(8000, 1000);
    EXPECT_TRUE(a.all.empty());
    Advance(1000, 1000);
    ASSERT_EQ(a.all.size(), 1u);
    EXPECT_EQ(a.all[0].error, qv_cs_err_timeout);
    EXPECT_TRUE(a.all[0].body.empty());
    server->ReleaseParked();
    Answers after;
    SendEcho(Text("next"), after);
    server->Park(kEcho, false);
    server->ReleaseParked();
    ASSERT_TRUE(Until([&] { return after.all.size() == 1 || a.all.size() > 1; }));
    EXPECT_EQ(a.CountFor(s), 1u);
}

TEST_F(SenderTest, CloseFailsEveryPendingRequestOnceInSessionOrder) {
    Up();
    server->Withhold(kEcho, true);
    Answers a, bound;
    sender->bindcmd(kEcho, &bound, bound.Callback());
    std::vector<std::uint32_t> sessions;
    for (const char* s : {"a", "b", "c"}) sessions.push_back(SendEcho(Text(s), a));
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kEcho) == 3; }));
    BusRecorder bus;
    server->DropAll();
    ASSERT_TRUE(Until([&] { return a.all.size() == 3; }));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.all[i].session, sessions[i]);
        EXPECT_EQ(a.all[i].error, qv_cs_err_closed);
    }
    EXPECT_EQ(bound.all.size(), 3u);
    EXPECT_EQ(sender->PendingCount(), 0u);
    ASSERT_EQ(bus.On(3).size(), 1u);
    EXPECT_EQ(bus.On(3)[0].code, unsigned(CS_CONN_TRADE));
}

TEST_F(SenderTest, UnboundOwnersHearNothingButTheirSessionsStillSettle) {
    Up();
    server->Park(kEcho, true);
    Answers a;
    SendEcho(Text("x"), a);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kEcho) == 1; }));
    sender->unbind(&a);
    server->ReleaseParked();
    ASSERT_TRUE(Until([&] { return sender->PendingCount() == 0; }));
    EXPECT_TRUE(a.all.empty());
}

TEST_F(SenderTest, CacheCollapsesIdenticalRequestsAndServesStoredReplies) {
    Up();
    server->Park(kEcho, true);
    Answers first, second, third;
    const Bytes body = Text("same");
    const std::uint32_t s1 = sender->Send(kEcho, body.data(), 4, nullptr, 0, &first,
                                          first.Callback(), 60000);
    const std::uint32_t s2 = sender->Send(kEcho, body.data(), 4, nullptr, 0, &second,
                                          second.Callback(), 60000);
    EXPECT_LT(s1, 16777216u);
    EXPECT_GE(s2, CBaseSenderProtocol::kCacheSessionMin);
    server->ReleaseParked();
    server->Park(kEcho, false);
    ASSERT_TRUE(Until([&] { return first.all.size() == 1 && second.all.size() == 1; }));
    EXPECT_EQ(second.all[0].session, s2);
    EXPECT_EQ(second.all[0].body, body);
    EXPECT_EQ(server->CountOf(kEcho), 1u);

    // Within the lifetime: no packet, and the answer never comes inside Send.
    const std::uint32_t s3 = sender->Send(kEcho, body.data(), 4, nullptr, 0, &third,
                                          third.Callback(), 60000);
    EXPECT_TRUE(third.all.empty());
    RunQueued();
    EXPECT_TRUE(third.all.empty());
    Advance(10, 10);  // the deferred delivery rides a bus timer
    ASSERT_EQ(third.all.size(), 1u);
    EXPECT_EQ(third.all[0].session, s3);
    EXPECT_EQ(third.all[0].error, qv_cs_err_ok);
    EXPECT_EQ(third.all[0].body, body);
    EXPECT_EQ(server->CountOf(kEcho), 1u);

    // Another command or another byte: its own record and packet.
    Answers other;
    const Bytes changed = Text("samf");
    sender->Send(kEcho, changed.data(), 4, nullptr, 0, &other, other.Callback(), 60000);
    ASSERT_TRUE(Until([&] { return other.all.size() == 1; }));
    EXPECT_EQ(server->CountOf(kEcho), 2u);
}

TEST_F(SenderTest, RenewingToTheKeyInUseKeepsThePreviousKey) {
    sender = std::make_unique<TestSender>();
    const qv_cs::SessionKey second{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    sender->MarkLoggedIn(kKey);
    sender->RenewKey(second);
    sender->RenewKey(second);
    std::uint8_t last[16];
    ASSERT_TRUE(sender->GetLastSessionKey(last));
    EXPECT_EQ(std::memcmp(last, kKey.data(), 16), 0);
}

TEST_F(SenderTest, RouteBytesBeyondTenAreCut) {
    Up();
    Answers a;
    const std::uint8_t route[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes body = Text("r");
    sender->Send(kEcho, body.data(), 1, route, 12, &a, a.Callback());
    sender->Send(kEcho, body.data(), 1, nullptr, 0, &a, a.Callback());
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kEcho) == 2; }));
    const auto reqs = server->Requests();
    EXPECT_EQ(reqs[0].route, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(reqs[1].route, Bytes(10, 0));
}

TEST_F(SenderTest, CacheKeyIsTheBodyDigestThenTheCommand) {
    struct Probe : CBaseSenderProtocol {
        using CBaseSenderProtocol::CacheKey;
    };
    EXPECT_EQ(Probe::CacheKey(6003, "abc", 3), "900150983cd24fb0d6963f7d28e17f726003");
}

TEST_F(SenderTest, FailedCachedRepliesExpireAndAnswerTheirWaiters) {
    Up();
    server->On(kEcho, [](const Request&) { return std::optional<Bytes>(Bytes{}); });
    Answers a, b, c;
    const Bytes body = Text("q");
    sender->Send(kEcho, body.data(), 1, nullptr, 0, &a, a.Callback(), 60000);
    sender->Send(kEcho, body.data(), 1, nullptr, 0, &b, b.Callback(), 60000);
    ASSERT_TRUE(Until([&] { return a.all.size() == 1 && b.all.size() == 1; }));
    EXPECT_TRUE(b.all[0].body.empty());
    // The empty reply expired the record: the next one goes out again.
    sender->Send(kEcho, body.data(), 1, nullptr, 0, &c, c.Callback(), 60000);
    ASSERT_TRUE(Until([&] { return c.all.size() == 1; }));
    EXPECT_EQ(server->CountOf(kEcho), 2u);
}

TEST_F(SenderTest, CachedRequestWhoseSendFailedParksNothing) {
    sender = std::make_unique<TestSender>();  // never connected: every send fails
    Answers a, b;
    const Bytes body = Text("q");
    EXPECT_EQ(sender->Send(kEcho, body.data(), 1, nullptr, 0, &a, a.Callback(), 60000), 0u);
    EXPECT_EQ(sender->Send(kEcho, body.data(), 1, nullptr, 0, &b, b.Callback(), 60000), 0u);
    EXPECT_EQ(sender->PendingCount(), 0u);
}

TEST_F(SenderTest, CachedWaitersShareTheInFlightRequestsTimeOut) {
    Up();
    server->Withhold(kEcho, true);
    Answers a, b;
    const Bytes body = Text("slow");
    sender->Send(kEcho, body.data(), 4, nullptr, 0, &a, a.Callback(), 60000);
    Advance(7000, 1000);
    const std::uint32_t joined = sender->Send(kEcho, body.data(), 4, nullptr, 0, &b, b.Callback(), 60000);
    EXPECT_GE(joined, CBaseSenderProtocol::kCacheSessionMin);
    Advance(2000, 1000);  // the first one times out at 8 s
    ASSERT_EQ(a.all.size(), 1u);
    ASSERT_EQ(b.all.size(), 1u);
    EXPECT_EQ(b.all[0].session, joined);
    EXPECT_EQ(b.all[0].error, qv_cs_err_timeout);
    EXPECT_EQ(sender->PendingCount(), 0u);
}

TEST_F(SenderTest, UnansweredCachedRequestIsSentAgainAfterTenSeconds) {
    Up();
    sender->SetTimeout(kEcho, 30);
    server->Withhold(kEcho, true);
    Answers a, b;
    const Bytes body = Text("slow");
    sender->Send(kEcho, body.data(), 4, nullptr, 0, &a, a.Callback(), 60000);
    Advance(10001, 1000);
    const std::uint32_t again = sender->Send(kEcho, body.data(), 4, nullptr, 0, &b, b.Callback(), 60000);
    EXPECT_LT(again, 16777216u) << "a socket session: the request went out again";
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kEcho) == 2; }));
}

TEST_F(SenderTest, EncipheredRequestsNeedAKeyAndHideTheirBodies) {
    sender = std::make_unique<TestSender>();
    sender->RegisterFilter(&listener);
    sender->SetIPList("127.0.0.1");
    sender->Connect(0, 1);
    ASSERT_TRUE(Until([&] { return sender->IsConnect() == 1; }));
    Answers a;
    const Bytes secret = Text("trade-password");
    sender->SetCounter(41);
    // All-zero key: refused, nothing goes out.
    EXPECT_EQ(sender->Send(kSecretCmd, secret.data(), std::uint32_t(secret.size()), nullptr, 0,
                           &a, a.Callback()),
              0u);
    server->UseKey(kKey);
    sender->MarkLoggedIn(kKey);
    ASSERT_NE(sender->Send(kSecretCmd, secret.data(), std::uint32_t(secret.size()), nullptr, 0, &a,
                           a.Callback()),
              0u);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(kSecretCmd) == 1; }));
    const Request r = server->Requests().back();
    EXPECT_EQ(r.wire.size(), 64u) << "4 + 14 bytes: two blocks, trailer, digest";
    EXPECT_EQ(r.plain, secret);
    EXPECT_EQ(r.counter, 43u) << "the refused send still counted";
    // Listeners learnt the command and the length only.
    ASSERT_EQ(listener.sent.size(), 2u);
    EXPECT_FALSE(listener.sent[1].hasBody);
    EXPECT_EQ(listener.sent[1].length, secret.size());
}

}  // namespace
