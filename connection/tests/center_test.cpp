// The connection center: switchboard senders over the facades, the server
// address setting and closing every connection.
#include <Common/CommUtil.h>
#include <Ledgerbank/ConnectIPList.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>

#include <thread>

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;
using linktest::BusRecorder;
using linktest::LinkTest;

class CenterTest : public LinkTest {
protected:
    static void SetUpTestSuite() { ILedgerbank::Init(true); }
    static void TearDownTestSuite() { ILedgerbank::UnInit(); }
    void SetUp() override {
        LinkTest::SetUp();
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        for (std::uint16_t c : {3001, 6501})
            server->On(c, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        ILinkhouse::Init();
        for (auto up : {+[] { return ICS_LoginProtocolInterface::GetInstance() != nullptr; },
                        +[] { return ICS_QuoteProtocolInterface::GetInstance() != nullptr; }})
            ASSERT_TRUE(up());
        ICS_LoginProtocolInterface::LoadConfig();
        ICS_QuoteProtocolInterface::LoadConfig();
        ILinkhouse::SetFixedServerAddr("127.0.0.1", nullptr);
        ASSERT_TRUE(ICS_LoginProtocolInterface::Connect());
        ASSERT_TRUE(ICS_QuoteProtocolInterface::Connect());
        ASSERT_TRUE(Until([] {
            return ICS_LoginProtocolInterface::IsLogin() && ICS_QuoteProtocolInterface::IsLogin();
        }));
    }
    void TearDown() override {
        ILinkhouse::ResetForTesting();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
};

TEST_F(CenterTest, TcpCategoriesGoOutOnTheirConnections) {
    const char body[] = "abc";
    unsigned conn = 99, serial = 0;
    ASSERT_TRUE(IQVInter_TCPProto::Send(QV_TCPProtoCategory(4), 3001, &conn, &serial, body, 3, nullptr, 0));
    EXPECT_EQ(conn, 1u) << "category 4 rides the login connection";
    EXPECT_NE(serial, 0u);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(3001) == 1; }));

    const char extra[12] = {7, 1, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(IQVInter_TCPProto::Send(QV_TCPProtoCategory(3), 6501, &conn, &serial, body, 3, extra, 12));
    ASSERT_TRUE(IQVInter_TCPProto::Send(QV_TCPProtoCategory(3), 6501, &conn, &serial, body, 3, extra, 4));
    EXPECT_EQ(conn, 3u);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(6501) == 1; }));
    EXPECT_EQ(server->Requests().back().route, (Bytes{7, 1, 2, 3, 0, 0, 0, 0, 0, 0}));

    bool foreign = true;
    std::thread other([&] {
        unsigned c = 0, s = 0;
        foreign = IQVInter_TCPProto::Send(QV_TCPProtoCategory(1), 3001, &c, &s, body, 3, nullptr, 0);
    });
    other.join();
    EXPECT_FALSE(foreign) << "only the thread that made the sender may send";
    EXPECT_FALSE(IQVInter_TCPProto::Send(QV_TCPProtoCategory(2), 3001, &conn, &serial, body, 3, nullptr, 0))
        << "the trade connection is not made";
}

TEST_F(CenterTest, FixedAddressAndClosingEveryConnection) {
    char out[64] = "junk";
    ILinkhouse::GetFixedServerAddr(out);
    EXPECT_STREQ(out, "127.0.0.1");
    ILinkhouse::SetFixedServerAddr("x", nullptr);
    ILinkhouse::GetFixedServerAddr(out);
    EXPECT_STREQ(out, "") << "one character is handed on but not kept";
    ILinkhouse::SetAutoServerAddr();
    ILinkhouse::GetFixedServerAddr(out);
    EXPECT_STREQ(out, "");

    BusRecorder bus;
    ILinkhouse::CloseAllConnect(false);
    EXPECT_FALSE(ICS_LoginProtocolInterface::IsConnect());
    EXPECT_FALSE(ICS_QuoteProtocolInterface::IsConnect());
    Advance(30000, 1000);
    EXPECT_FALSE(ICS_LoginProtocolInterface::IsConnect()) << "reason 1000: no reconnect";
    EXPECT_TRUE(bus.On(4).empty());
}

// The center over made but unconnected connections.
class AddressTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ILinkhouse::Init();
        ASSERT_NE(ICS_QuoteProtocolInterface::GetInstance(), nullptr);
        ASSERT_NE(ICS_LoginProtocolInterface::GetInstance(), nullptr);
        ASSERT_NE(ICS_TradeProtocolInterface::GetInstance(), nullptr);
        ASSERT_NE(ICS_DataProtocolInterface::GetInstance(), nullptr);
        ASSERT_NE(ICS_ShortProtocolInterface::GetInstance(), nullptr);
        UsePort(4443);
    }
    void TearDown() override {
        ICConnectIPList::Uninit();
        ILinkhouse::ResetForTesting();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
    // Each connection's configured list as "host:port" texts, in the center's order.
    static std::vector<std::vector<std::string>> Lists() {
        std::vector<std::vector<std::string>> all;
        for (CBaseProtocol* p : {static_cast<CBaseProtocol*>(ICS_QuoteProtocolInterface::Current()),
                                 static_cast<CBaseProtocol*>(ICS_LoginProtocolInterface::Current()),
                                 static_cast<CBaseProtocol*>(ICS_TradeProtocolInterface::Current()),
                                 static_cast<CBaseProtocol*>(ICS_DataProtocolInterface::Current()),
                                 static_cast<CBaseProtocol*>(ICS_ShortProtocolInterface::Current())}) {
            std::vector<std::string> one;
            for (const auto& a : p->ConfiguredList())
                one.push_back(std::string(a.host.begin(), a.host.end()) + ":" + std::to_string(a.port));
            all.push_back(one);
        }
        return all;
    }
    static std::vector<std::vector<std::string>> Everywhere(std::vector<std::string> one) {
        return std::vector<std::vector<std::string>>(5, one);
    }
};

TEST_F(AddressTest, TheAutomaticListComesFromTheAddressStore) {
    CommSettings::SaveCommBlob("Linkhouse", "ServerList", "settings.example");
    char fixed[64] = "junk";

    // No store: the lists stay, the fixed address still goes.
    ICConnectIPList::Uninit();
    ILinkhouse::SetFixedServerAddr("192.0.2.7", nullptr);
    ILinkhouse::GetFixedServerAddr(fixed);
    ASSERT_STREQ(fixed, "192.0.2.7");
    ILinkhouse::SetAutoServerAddr();
    EXPECT_EQ(Lists(), Everywhere({"192.0.2.7:4443"}));
    ILinkhouse::GetFixedServerAddr(fixed);
    EXPECT_STREQ(fixed, "");

    // The stored addresses, in their order, on the configured port.
    ICConnectIPList::Init();
    ASSERT_EQ(ICConnectIPList::SetIPList("a.example\n198.51.100.4\n", 0), 2);
    ILinkhouse::SetAutoServerAddr();
    EXPECT_EQ(Lists(), Everywhere({"a.example:4443", "198.51.100.4:4443"}));

    // An empty store gives its default host.
    ICommConfig::SetCommBlob("Ledgerbank", "DefaultConnectHost", "default.example");
    ASSERT_EQ(ICConnectIPList::SetIPList("", 0), 0);
    ILinkhouse::SetAutoServerAddr();
    EXPECT_EQ(Lists(), Everywhere({"default.example:4443"}));
}

TEST(HttpSender, PoolResultsBecomeSwitchboardResults) {
    struct Case {
        int code;
        bool text;
        QV_ProtoRet ret;
    };
    const Case cases[] = {{0, true, QV_ProtoRet_SvrReply}, {0, false, QV_ProtoRet_OtherErr},
                          {3, false, QV_ProtoRet_NetErr},  {4, false, QV_ProtoRet_NetErr},
                          {5, false, QV_ProtoRet_NetErr},  {7, false, QV_ProtoRet_NetErr},
                          {8, false, QV_ProtoRet_NetErr},  {6, false, QV_ProtoRet_TimeOut},
                          {9, false, QV_ProtoRet_TimeOut}, {29, false, QV_ProtoRet_TimeOut}};
    for (const Case& c : cases)
        EXPECT_EQ(QVProtoSenderImpl_HTTP::ResultOf(c.code, c.text), c.ret) << c.code;
}

}  // namespace
