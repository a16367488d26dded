// Replies and pushes travel from the connection layer's fakes through the
// switchboard and the protocol center's receivers to the handler registered
// for their command; closes reach the key-to-account store and the close
// hooks.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <google/protobuf/wrappers.pb.h>
#include <testing/WarnProbe.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ProtoforgeTestSupport.h"

namespace {

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        IProtoforge::InitAll();
        pftest::TakeReplies();
        pftest::TakePushes();
        pftest::TakeCloses();
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    // A quote request of the command through the module send helper.
    vltest::SentPacket SendQuote(unsigned nCmd) {
        google::protobuf::UInt64Value msg;
        msg.set_value(42);
        EXPECT_NE(QVProto_SendReq(QV_TCPProtoCategory_Quote, nCmd, msg, nullptr, 0), 0u);
        return m_layer.Quote().Last();
    }

    vltest::FakeConnectionLayer m_layer;
};

}  // namespace

// The four results of the connection layer reach the handler as they came;
// anything else is reported once and arrives as -44444.
TEST_F(RoutingTest, ResultCodesReachTheHandlerMapped) {
    const unsigned nCmd = pftest::FreshCmd();
    ASSERT_TRUE(IProtoforge::RegisterCallBack_OnReply(nCmd, &pftest::OnReply<1>));
    const struct {
        int nIn;
        QV_ProtoRet enOut;
        int nReports;
    } cases[] = {
        {-33333, QV_ProtoRet_SvrReply, 0}, {-10000, QV_ProtoRet_TimeOut, 0},
        {-10001, QV_ProtoRet_NetErr, 0},   {-11999, QV_ProtoRet_OtherErr, 0},
        {5, QV_ProtoRet_Unknown, 1},       {0, QV_ProtoRet_Unknown, 1},
        {-2000, QV_ProtoRet_Unknown, 1},   {-44444, QV_ProtoRet_Unknown, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIn);
        const vltest::SentPacket packet = SendQuote(nCmd);
        vltest::WarnProbe warn;
        EXPECT_TRUE(m_layer.Quote().Reply(packet, static_cast<QV_ProtoRet>(c.nIn), "body"));
        EXPECT_TRUE(warn.Expect(c.nReports));
        const std::vector<pftest::ReplyCall> replies = pftest::TakeReplies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].nConnID, 3u);
        EXPECT_EQ(replies[0].nSerialNo, packet.nSerialNo);
        EXPECT_EQ(replies[0].enRet, c.enOut);
        EXPECT_EQ(replies[0].data, "body");
    }
}

TEST_F(RoutingTest, AReplyNobodyRegisteredForIsNotTakenAndNotReported) {
    const vltest::SentPacket packet = SendQuote(pftest::FreshCmd());
    vltest::WarnProbe warn;
    EXPECT_FALSE(m_layer.Quote().Reply(packet, QV_ProtoRet_SvrReply, "body"));
    EXPECT_FALSE(IProtoforge::OnRecvReply(packet.nCmd, 3, 99, QV_ProtoRet_SvrReply, "b", 1, 0));
    EXPECT_TRUE(warn.Expect(0));
    EXPECT_TRUE(pftest::TakeReplies().empty());
}

// One reply handler per command: the first stays, a second is refused with a
// report; a push command keeps its first handler silently, and removal takes
// whichever handler the command has.
TEST_F(RoutingTest, DuplicateRegistrationsKeepTheFirstHandler) {
    const unsigned nReplyCmd = pftest::FreshCmd();
    vltest::WarnProbe warn;
    EXPECT_TRUE(IProtoforge::RegisterCallBack_OnReply(nReplyCmd, &pftest::OnReply<1>));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnReply(nReplyCmd, &pftest::OnReply<2>));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnReply(pftest::FreshCmd(), nullptr));
    EXPECT_TRUE(warn.Expect(1));
    const vltest::SentPacket packet = SendQuote(nReplyCmd);
    EXPECT_TRUE(m_layer.Quote().Reply(packet, QV_ProtoRet_SvrReply, "r"));
    ASSERT_EQ(pftest::TakeReplies().size(), 1u);
    warn.Expect(0);

    const unsigned nPushCmd = pftest::FreshCmd();
    EXPECT_TRUE(IProtoforge::RegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<1>));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<2>));
    EXPECT_TRUE(warn.Expect(0));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnPush(nPushCmd, nullptr));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_TRUE(m_layer.Quote().Push(nPushCmd, "p"));
    std::vector<pftest::PushCall> pushes = pftest::TakePushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].nHandler, 1);
    EXPECT_EQ(pushes[0].nConnID, 3u);
    EXPECT_EQ(pushes[0].data, "p");

    EXPECT_TRUE(IProtoforge::UnRegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<2>));
    EXPECT_FALSE(m_layer.Quote().Push(nPushCmd, "p"));
    EXPECT_TRUE(pftest::TakePushes().empty());
    EXPECT_FALSE(IProtoforge::UnRegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<1>));
    EXPECT_FALSE(IProtoforge::UnRegisterCallBack_OnPush(nPushCmd, nullptr));
    EXPECT_TRUE(warn.Expect(1));
    // The command is free again.
    EXPECT_TRUE(IProtoforge::RegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<2>));
    EXPECT_TRUE(IProtoforge::UnRegisterCallBack_OnPush(nPushCmd, &pftest::OnPush<2>));
}

// A handler runs with the routing lock held, so it may send a follow-up
// request (lock order: routing, module, send) and its body is the caller's.
TEST_F(RoutingTest, AHandlerMaySendAFollowUpRequest) {
    static unsigned s_nFollowCmd = 0;
    const unsigned nCmd = pftest::FreshCmd();
    s_nFollowCmd = pftest::FreshCmd();
    ASSERT_TRUE(IProtoforge::RegisterCallBack_OnReply(
        nCmd, [](unsigned, unsigned, QV_ProtoRet, const char*, int) {
            google::protobuf::UInt64Value msg;
            msg.set_value(1);
            QVProto_SendReq(QV_TCPProtoCategory_Quote, s_nFollowCmd, msg, nullptr, 0);
        }));
    const vltest::SentPacket packet = SendQuote(nCmd);
    EXPECT_TRUE(m_layer.Quote().Reply(packet, QV_ProtoRet_SvrReply, "r"));
    EXPECT_EQ(m_layer.Quote().Last().nCmd, s_nFollowCmd);
}

// Account pairs live per connection: a reply's lookup forgets its pair, a
// connection without pairs goes, and a close drops all pairs of that
// connection only.
TEST_F(RoutingTest, KeyToAccountPairsAndClosedConnections) {
    vltest::WarnProbe warn;
    const std::uint64_t k21 = QVProto_MakeReqKey(2, 1), k22 = QVProto_MakeReqKey(2, 2);
    const std::uint64_t k31 = QVProto_MakeReqKey(3, 1), k11 = QVProto_MakeReqKey(1, 1);
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k21, 1001));
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k22, 1002));
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k31, 1003));
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k11, 1004));
    EXPECT_TRUE(warn.Expect(0));
    // A serial already taken keeps its account.
    EXPECT_FALSE(IProtoforge::AddReqKeyAccIDPair(k21, 9999));
    EXPECT_TRUE(warn.Expect(2));

    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k21, false), 1001u);
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k21, true), 1001u);
    EXPECT_TRUE(warn.Expect(0));
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k21, true), 0u);
    EXPECT_TRUE(warn.Expect(1));
    // The connection's last pair goes with its entry; the serial can be
    // stored again.
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k22, true), 1002u);
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k22, 1005));
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k22, false), 1005u);

    // An account stored as 0 reads as unknown, with a report.
    const std::uint64_t k23 = QVProto_MakeReqKey(2, 3);
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(k23, 0));
    warn.Expect(0);
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k23, true), 0u);
    EXPECT_TRUE(warn.Expect(1));

    m_layer.Trade().Close();  // connection 2, through the TCP receiver
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k22, false), 0u);
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k31, false), 1003u);
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k11, false), 1004u);
    m_layer.Http().Close();  // connection 1, through the HTTP receiver
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k11, false), 0u);
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(k31, false), 1003u);
}

TEST(ReqKeyStore, IsRefusedWhileTheProtocolCenterIsDown) {
    vltest::WarnProbe warn;
    EXPECT_FALSE(IProtoforge::AddReqKeyAccIDPair(QVProto_MakeReqKey(2, 1), 5));
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(2, 1), true), 0u);
    EXPECT_TRUE(warn.Expect(2));
    // What was stored before a shut-down is gone after the next start.
    IProtoforge::InitAll();
    EXPECT_TRUE(IProtoforge::AddReqKeyAccIDPair(QVProto_MakeReqKey(2, 1), 5));
    IProtoforge::UnInitAll();
    IProtoforge::InitAll();
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(2, 1), false), 0u);
    IProtoforge::UnInitAll();
}

// Modules register close hooks to expire what they wait for on a closed
// connection; both receivers call them in registration order.
TEST_F(RoutingTest, CloseHooksHearEveryClosedConnection) {
    vltest::WarnProbe warn;
    EXPECT_TRUE(IProtoforge::RegisterCallBack_OnClose(&pftest::OnClose<1>));
    EXPECT_TRUE(IProtoforge::RegisterCallBack_OnClose(&pftest::OnClose<2>));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnClose(&pftest::OnClose<1>));
    EXPECT_TRUE(warn.Expect(0));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_OnClose(nullptr));
    EXPECT_TRUE(warn.Expect(1));

    m_layer.Quote().Close();
    m_layer.Http().Close();
    EXPECT_EQ(pftest::TakeCloses(),
              (std::vector<std::pair<int, unsigned>>{{1, 3}, {2, 3}, {1, 1}, {2, 1}}));

    EXPECT_TRUE(IProtoforge::UnRegisterCallBack_OnClose(&pftest::OnClose<1>));
    EXPECT_FALSE(IProtoforge::UnRegisterCallBack_OnClose(&pftest::OnClose<1>));
    m_layer.Trade().Close();
    EXPECT_EQ(pftest::TakeCloses(), (std::vector<std::pair<int, unsigned>>{{2, 2}}));
    EXPECT_TRUE(IProtoforge::UnRegisterCallBack_OnClose(&pftest::OnClose<2>));
    EXPECT_TRUE(warn.Expect(0));
}

TEST(CloseHooks, StillRunWhenTheStoreIsGone) {
    ASSERT_TRUE(IProtoforge::RegisterCallBack_OnClose(&pftest::OnClose<3>));
    pftest::TakeCloses();
    vltest::WarnProbe warn;
    IProtoforge::OnClose(4);
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_EQ(pftest::TakeCloses(), (std::vector<std::pair<int, unsigned>>{{3, 4}}));
    EXPECT_TRUE(IProtoforge::UnRegisterCallBack_OnClose(&pftest::OnClose<3>));
}

namespace {

std::atomic<bool> g_bRegistered{false};
std::thread g_registrar;

// While this handler runs, another thread's registration must wait for it.
void BlockingHandler(unsigned, unsigned, QV_ProtoRet, const char*, int) {
    g_registrar = std::thread([] {
        IProtoforge::RegisterCallBack_OnPush(pftest::FreshCmd(), &pftest::OnPush<9>);
        g_bRegistered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(g_bRegistered.load()) << "registration ran while a reply was being handled";
}

}  // namespace

TEST_F(RoutingTest, RegistrationWaitsForTheHandlerInProgress) {
    const unsigned nCmd = pftest::FreshCmd();
    ASSERT_TRUE(IProtoforge::RegisterCallBack_OnReply(nCmd, &BlockingHandler));
    const vltest::SentPacket packet = SendQuote(nCmd);
    EXPECT_TRUE(m_layer.Quote().Reply(packet, QV_ProtoRet_SvrReply, "r"));
    g_registrar.join();
    EXPECT_TRUE(g_bRegistered.load());
}
