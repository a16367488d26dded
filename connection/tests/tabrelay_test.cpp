// The connection layer's end of the tab relay, one process playing both
// ends: a tab's request goes out on the main process's connection and its
// reply goes back to that tab only; relayed login state, replies and closes
// reach a tab's facades.
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICSTabrelay.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>

#include "CSTrade2001.pb.h"
#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;
using linktest::Answers;
using linktest::LinkTest;

std::shared_ptr<vlqv_msg::msg_body> Msg() { return std::make_shared<vlqv_msg::msg_body>(); }

class TabRelayTest : public LinkTest {
protected:
    static void SetUpTestSuite() { ILedgerbank::Init(true); }
    static void TearDownTestSuite() { ILedgerbank::UnInit(); }
    void SetUp() override {
        LinkTest::SetUp();
        IData_User::Login_SetUserID(10086);
        IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
        IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
        ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");
        server->On(3001, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        ILinkhouse::Init();
        ASSERT_TRUE(ICSTabrelay::Exists());
        ASSERT_NE(ICS_TradeProtocolInterface::GetInstance(), nullptr);
        ICS_TradeProtocolInterface::LoadConfig();
        ICS_TradeProtocolInterface::SetIPList("127.0.0.1");
    }
    void TearDown() override {
        ILinkhouse::UnInit();
        ICS_TradeProtocolInterface::ResetForTesting();
        ICommConfig::ResetForTesting();
        LinkTest::TearDown();
    }
};

TEST_F(TabRelayTest, ATabsReplyGoesToThatTabOnly) {
    ASSERT_TRUE(ICS_TradeProtocolInterface::Connect());
    ASSERT_TRUE(Until([] { return ICS_TradeProtocolInterface::IsLogin(); }));
    Answers bound;
    ICS_TradeProtocolInterface::BindCmd(3001, bound.Callback(), &bound);

    auto request = Msg();
    request->set_wparam(777);                 // the tab's process id
    request->set_p1(2);                       // trade
    request->set_p2(3001);
    request->set_p3(0x05000001);              // the tab's own session
    request->set_exdata("tab");
    ASSERT_TRUE(ICSTabrelay::Handle(2, request));
    ASSERT_TRUE(server->WaitFor([&] { return server->CountOf(3001) == 1; }));
    const std::uint32_t mainSession = server->Requests().back().session;

    // The main process's own request of the same command, after it.
    const Bytes mine{'m'};
    const std::uint32_t own =
        ICS_TradeProtocolInterface::SendCmd(3001, mine.data(), 1, bound.Callback(), &bound, 0);
    ASSERT_NE(own, 0u);
    ASSERT_TRUE(Until([&] { return bound.CountFor(own) == 2; }));  // its callback and the binding
    EXPECT_EQ(bound.CountFor(mainSession), 0u) << "the tab's reply was handled in the main process";
    std::uint32_t tab = 0, tabSession = 0;
    EXPECT_FALSE(ICSTabrelay::GetTabIPCSession(2, mainSession, &tab, &tabSession))
        << "the record is taken when the reply comes";
}

TEST_F(TabRelayTest, RelayedLoginStateRepliesAndClosesReachTheTabsFacades) {
    EXPECT_FALSE(ICSTabrelay::IsLogin(2));
    CSTrade2001::RspTrade rec;
    rec.set_result_code(0);
    rec.set_session_key(std::string(16, '\x42'));
    rec.set_sec_data(900);
    auto login = Msg();
    login->set_p1(2);
    login->set_p2(1);
    login->set_exdata(rec.SerializeAsString());
    ASSERT_TRUE(ICSTabrelay::Handle(18, login));
    EXPECT_TRUE(ICSTabrelay::IsLogin(2));
    EXPECT_EQ(ICS_TradeProtocolInterface::Current()->SecData(), 900u);

    Answers bound;
    ICS_TradeProtocolInterface::BindCmd(3001, bound.Callback(), &bound);
    auto reply = Msg();
    reply->set_p1(2);
    reply->set_p2(0);  // a push carries tab session 0
    reply->set_p3(3001);
    reply->set_p4(2);
    reply->set_p5(0);
    reply->set_exdata("pushed");
    ASSERT_TRUE(ICSTabrelay::Handle(20, reply));
    ASSERT_EQ(bound.all.size(), 1u);
    EXPECT_EQ(bound.all[0].packType, 2);
    EXPECT_EQ(bound.all[0].body, Bytes({'p', 'u', 's', 'h', 'e', 'd'}));

    auto closed = Msg();
    closed->set_p1(2);
    closed->set_p2(std::uint64_t(std::int64_t(qv_cs_err_remote_close)));
    ASSERT_TRUE(ICSTabrelay::Handle(19, closed));
    EXPECT_FALSE(ICSTabrelay::IsLogin(2));
}

}  // namespace
