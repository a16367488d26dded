#include "socket_fixture.h"

#include <platform/asyncsocket.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::proxy::Error;
using plat::proxy::Type;
using plattest::LoopbackServer;
using plattest::ProxyFixture;
using plattest::ProxyKind;

// Records every notification, in order, with its error code.
class RecordingSocket : public CAsyncSocketEx {
public:
    std::vector<std::string> events;
    std::string received;
    int connectError = -1;
    int closeError = -1;
    bool closeOnConnect = false;

    void OnConnect(int error) override {
        events.push_back("connect");
        connectError = error;
        EXPECT_EQ(GetCurrentThreadId(), m_owner);
    }
    void OnReceive(int error) override {
        events.push_back("receive");
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, std::size_t(n));
        EXPECT_EQ(GetCurrentThreadId(), m_owner);
    }
    void OnSend(int) override { events.push_back("send"); }
    void OnClose(int error) override {
        events.push_back("close");
        closeError = error;
    }
    int Count(const std::string& name) const {
        return int(std::count(events.begin(), events.end(), name));
    }

private:
    DWORD m_owner = GetCurrentThreadId();
};

bool SendText(CAsyncSocketEx& s, const std::string& text) {
    return s.Send(text.data(), int(text.size())) == int(text.size());
}

TEST(AsyncSocket, ConnectsSendsReceivesAndReportsThePeersClose) {
    LoopbackServer server([](int fd) {
        char buffer[5];
        if (plattest::ReadExact(fd, buffer, 5)) plattest::WriteAll(fd, buffer, 5);
        // Returning closes the connection in an orderly way.
    });
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.connectError != -1; }));
    EXPECT_EQ(s.connectError, 0);
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.Count("send") == 1; }));
    ASSERT_TRUE(SendText(s, "hello"));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.Count("close") == 1; }));
    EXPECT_EQ(s.received, "hello");
    EXPECT_EQ(s.closeError, 0);
    // The close is reported once and only after the data.
    EXPECT_EQ(s.events.back(), "close");
    EXPECT_EQ(s.events.front(), "connect");
}

TEST(AsyncSocket, ReportsConnectFailuresAsWinsockNumbersThroughOnConnect) {
    std::uint16_t closedPort;
    { LoopbackServer gone([](int) {}); closedPort = gone.port(); }

    RecordingSocket refused;
    ASSERT_TRUE(refused.Create());
    ASSERT_TRUE(refused.Connect("127.0.0.1", closedPort));
    EXPECT_TRUE(refused.events.empty());  // never from inside Connect
    ASSERT_TRUE(vltest::PumpUntil([&] { return refused.connectError != -1; }));
    EXPECT_EQ(refused.connectError, WSAECONNREFUSED);
    EXPECT_EQ(refused.Send("x", 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);

    // A host name takes the resolver thread and still lands on this thread.
    LoopbackServer server(plattest::Echo);
    RecordingSocket named;
    ASSERT_TRUE(named.Create());
    ASSERT_TRUE(named.Connect("localhost", server.port()));
    ASSERT_TRUE(vltest::PumpUntil([&] { return named.connectError != -1; }));
    EXPECT_EQ(named.connectError, 0);
}

TEST(AsyncSocket, RefusesBadCallsAtOnce) {
    RecordingSocket s;
    EXPECT_FALSE(s.Connect("127.0.0.1", 1));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("", 80));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_FALSE(s.Connect("127.0.0.1", 0));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    char buffer[4];
    EXPECT_EQ(s.Receive(buffer, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
}

TEST(AsyncSocket, WouldBlockThenOnSendWhenWritableAgain) {
    std::atomic<bool> drain{false};
    LoopbackServer server([&](int fd) {
        while (!drain) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char buffer[65536];
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {}
    });
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.Count("send") == 1; }));
    std::vector<char> block(1 << 16, 'x');
    int rc;
    while ((rc = s.Send(block.data(), int(block.size()))) > 0) {}
    EXPECT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    drain = true;
    EXPECT_TRUE(vltest::PumpUntil([&] { return s.Count("send") == 2; }));
    s.Close();
}

TEST(AsyncSocket, CloseDropsEventsAlreadyQueued) {
    LoopbackServer server([](int fd) { plattest::WriteText(fd, "data"); });
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.connectError == 0; }));
    // Let the data and the close reach the queue without reading it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const HWND window = s.NotifyWindow();
    s.Close();
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(s.Count("receive"), 0);
    EXPECT_EQ(s.Count("close"), 0);
}

// --- through proxies -------------------------------------------------------

struct ProxyCase {
    const char* name;
    Type type;
    ProxyKind kind;
    const char* target;
    const char* user;
    const char* password;
    const char* expectHost;  // what the proxy must be asked for
};

class ThroughProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ThroughProxy, TunnelStandsBeforeOnConnectAndCarriesBytes) {
    const ProxyCase& c = GetParam();
    ProxyFixture proxy(c.kind);
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    s.SetProxy({c.type, "127.0.0.1", proxy.port(), c.user, c.password});
    ASSERT_TRUE(s.Connect(c.target, 4433));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.connectError != -1; }));
    ASSERT_EQ(s.connectError, 0) << plat::proxy::ErrorText(s.ProxyError());
    // The handshake was over before the owner heard of the connection.
    ASSERT_TRUE(proxy.served());
    const auto request = proxy.last();
    EXPECT_EQ(request.host, c.expectHost);
    EXPECT_EQ(request.port, 4433);
    if (c.kind == ProxyKind::Socks5) {
        EXPECT_EQ(request.user, c.user);
        EXPECT_EQ(request.password, c.password);
    }
    if (c.kind == ProxyKind::Http && *c.user) {
        EXPECT_EQ(request.authorization,
                  "Basic " + plat::proxy::Base64Encode(std::string(c.user) + ":" + c.password));
    }
    ASSERT_TRUE(SendText(s, "ping"));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.received == "ping"; }));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ThroughProxy,
    ::testing::Values(
        ProxyCase{"Socks4", Type::Socks4, ProxyKind::Socks4, "localhost", "", "", "127.0.0.1"},
        ProxyCase{"Socks4a", Type::Socks4a, ProxyKind::Socks4, "broker.test", "", "", "broker.test"},
        ProxyCase{"Socks5", Type::Socks5, ProxyKind::Socks5, "broker.test", "", "", "broker.test"},
        ProxyCase{"Socks5Auth", Type::Socks5, ProxyKind::Socks5, "broker.test", "alice", "s3cret",
                  "broker.test"},
        ProxyCase{"Http", Type::Http11, ProxyKind::Http, "broker.test", "", "", "broker.test"},
        ProxyCase{"HttpBasic", Type::Http11, ProxyKind::Http, "10.1.2.3", "bob", "pw:x",
                  "10.1.2.3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AsyncSocketProxy, RefusalIsAProxyErrorNotATimeoutOrRefusedConnect) {
    for (auto [type, kind] : {std::pair{Type::Socks4a, ProxyKind::Socks4},
                              std::pair{Type::Socks5, ProxyKind::Socks5},
                              std::pair{Type::Http11, ProxyKind::Http}}) {
        ProxyFixture proxy(kind, /*grant=*/false);
        RecordingSocket s;
        ASSERT_TRUE(s.Create());
        s.SetProxy({type, "127.0.0.1", proxy.port(), "", ""});
        ASSERT_TRUE(s.Connect("broker.test", 443));
        ASSERT_TRUE(vltest::PumpUntil([&] { return s.connectError != -1; }));
        EXPECT_EQ(s.connectError, WSAECONNABORTED) << int(type);
        EXPECT_EQ(s.ProxyError(), Error::Refused) << int(type);
        EXPECT_EQ(s.Count("close"), 0);
    }
}

TEST(AsyncSocketProxy, BytesBehindTheHttpReplyReachTheOwner) {
    ProxyFixture proxy(ProxyKind::Http, true, "early");
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    s.SetProxy({Type::Http11, "127.0.0.1", proxy.port(), "", ""});
    ASSERT_TRUE(s.Connect("broker.test", 443));
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.received == "early"; }));
    EXPECT_EQ(s.connectError, 0);
}

TEST(AsyncSocketProxy, SilentProxyTimesOutOnThePlatformClock) {
    LoopbackServer silent([](int fd) {
        char buffer[64];
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {}  // reads, never answers
    });
    vltest::FakeClock clock;
    RecordingSocket s;
    ASSERT_TRUE(s.Create());
    s.SetConnectTimeout(5000);
    s.SetProxy({Type::Socks5, "127.0.0.1", silent.port(), "", ""});
    ASSERT_TRUE(s.Connect("broker.test", 443));
    ASSERT_TRUE(vltest::PumpUntil([&] { return silent.accepted() == 1; }));
    clock.Advance(4000);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(s.connectError, -1);
    clock.Advance(1001);
    ASSERT_TRUE(vltest::PumpUntil([&] { return s.connectError != -1; }));
    EXPECT_EQ(s.connectError, WSAETIMEDOUT);
}

}  // namespace
