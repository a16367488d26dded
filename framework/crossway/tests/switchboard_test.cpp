#include <Crossway/ICrossway.h>
#include <Crossway/QVInter_Proto.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using vltest::FakeConnectionLayer;
using vltest::RecordingHTTPReceiver;
using vltest::RecordingTCPReceiver;
using vltest::SentPacket;
using vltest::SwitchboardProbe;

namespace {

constexpr unsigned kCmdKline = 6160;
constexpr unsigned kCmdQuotePush = 6212;

bool SendOn(QV_TCPProtoCategory category, unsigned nCmd, std::string_view body = "req",
            std::string_view extra = {}) {
    unsigned nConnID = 0, nSerialNo = 0;
    return IQVInter_TCPProto::Send(category, nCmd, &nConnID, &nSerialNo, body.data(),
                                   static_cast<int>(body.size()), extra.data(),
                                   static_cast<int>(extra.size()));
}

class SwitchboardTest : public ::testing::Test {
protected:
    SentPacket SendQuote(unsigned nCmd = kCmdKline) {
        EXPECT_TRUE(SendOn(QV_TCPProtoCategory_Quote, nCmd));
        return net.Quote().Last();
    }

    FakeConnectionLayer net;
    RecordingTCPReceiver receiver;
    vltest::WarnProbe checks;
};

TEST_F(SwitchboardTest, SendHandsEverythingToTheCategorysSenderAndReturnsItsIds) {
    const std::string body("\x08\x00\x10\xff", 4);
    const std::string extra("\x02\x00", 2);
    unsigned nConnID = 0, nSerialNo = 0;
    ASSERT_TRUE(IQVInter_TCPProto::Send(QV_TCPProtoCategory_Quote, kCmdKline, &nConnID, &nSerialNo,
                                        body.data(), 4, extra.data(), 2));

    ASSERT_EQ(net.Quote().SentCount(), 1u);
    const SentPacket sent = net.Quote().Last();
    EXPECT_EQ(sent.nCmd, kCmdKline);
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.extra, extra);
    EXPECT_EQ(nConnID, sent.nConnID);
    EXPECT_EQ(nSerialNo, sent.nSerialNo);
    EXPECT_EQ(nConnID, 3u);

    // Every category reaches its own sender only.
    for (QV_TCPProtoCategory category :
         {QV_TCPProtoCategory_Login, QV_TCPProtoCategory_Trade, QV_TCPProtoCategory_SNS}) {
        SCOPED_TRACE(category);
        ASSERT_TRUE(SendOn(category, 100u + static_cast<unsigned>(category)));
        EXPECT_EQ(net.Tcp(category).Last().nCmd, 100u + static_cast<unsigned>(category));
        EXPECT_EQ(net.Tcp(category).SentCount(), 1u);
    }
    EXPECT_EQ(net.Quote().SentCount(), 1u);
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(SwitchboardTest, ReplyReachesEveryReceiverInOrderOnceOnly) {
    RecordingTCPReceiver second;
    second.SetTakes(false);
    std::vector<int> order;
    receiver.OnReplyHook = [&](const vltest::ReceivedReply&) { order.push_back(1); };
    second.OnReplyHook = [&](const vltest::ReceivedReply&) { order.push_back(2); };

    const SentPacket sent = SendQuote();
    EXPECT_TRUE(net.Quote().Reply(sent, QV_ProtoRet_SvrReply, "answer"));
    EXPECT_FALSE(net.Quote().Reply(sent, QV_ProtoRet_SvrReply, "answer"));

    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    for (const RecordingTCPReceiver* r : {&receiver, &second}) {
        const std::vector<vltest::ReceivedReply> replies = r->Replies();
        ASSERT_EQ(replies.size(), 1u);
        const vltest::ReceivedReply& got = replies[0];
        EXPECT_EQ(got.nCmd, kCmdKline);
        EXPECT_EQ(got.nConnID, sent.nConnID);
        EXPECT_EQ(got.nSerialNo, sent.nSerialNo);
        EXPECT_EQ(got.nRet, QV_ProtoRet_SvrReply);
        EXPECT_EQ(got.data, "answer");
        EXPECT_EQ(got.nExtra, 0);
    }
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(SwitchboardTest, ReplyThatNobodyTakesIsStillUsedUp) {
    receiver.SetTakes(false);
    const SentPacket sent = SendQuote();
    EXPECT_FALSE(net.Quote().Reply(sent, QV_ProtoRet_SvrReply, "x"));
    EXPECT_FALSE(net.Quote().Reply(sent, QV_ProtoRet_SvrReply, "x"));
    EXPECT_EQ(receiver.Replies().size(), 1u);
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(SwitchboardTest, TwoTakersAreBothCalledAndReported) {
    RecordingTCPReceiver second;
    EXPECT_TRUE(net.Quote().Reply(SendQuote(), QV_ProtoRet_SvrReply, "x"));
    EXPECT_EQ(receiver.Replies().size(), 1u);
    EXPECT_EQ(second.Replies().size(), 1u);
    EXPECT_TRUE(checks.Expect(1));

    EXPECT_TRUE(net.Quote().Push(kCmdQuotePush, "p"));
    EXPECT_EQ(second.Pushes().size(), 1u);
    EXPECT_TRUE(checks.Expect(1));
}

TEST_F(SwitchboardTest, RepliesToUnknownOrClosedPacketsAreRefused) {
    const SentPacket first = SendQuote();
    const SentPacket second = SendQuote();
    ASSERT_TRUE(SendOn(QV_TCPProtoCategory_Trade, 7001));
    const SentPacket trade = net.Trade().Last();

    // Never sent through the switchboard, or sent on another connection.
    EXPECT_FALSE(IQVInter_TCPProto::OnRecvReply(kCmdKline, first.nConnID, second.nSerialNo + 100,
                                                QV_ProtoRet_SvrReply, "x", 1, 0));
    EXPECT_FALSE(IQVInter_TCPProto::OnRecvReply(kCmdKline, 77, first.nSerialNo,
                                                QV_ProtoRet_SvrReply, "x", 1, 0));
    // The HTTP channel keeps its own record.
    EXPECT_FALSE(IQVInter_HTTPProto::OnRecvReply(kCmdKline, first.nConnID, first.nSerialNo,
                                                 QV_ProtoRet_SvrReply, "x", 1, 0));

    net.Quote().Close();
    EXPECT_EQ(receiver.Closes(), (std::vector<unsigned>{first.nConnID}));
    EXPECT_FALSE(net.Quote().Reply(first, QV_ProtoRet_SvrReply, "late"));
    EXPECT_FALSE(net.Quote().Reply(second, QV_ProtoRet_SvrReply, "late"));
    // Closing one connection leaves the others' packets alone.
    EXPECT_TRUE(net.Trade().Reply(trade, QV_ProtoRet_SvrReply, "ok"));
    ASSERT_EQ(receiver.Replies().size(), 1u);
    EXPECT_EQ(receiver.Replies()[0].nCmd, 7001u);
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(SwitchboardTest, NetworkStatusFollowsNetErrAndTheNextPush) {
    net.Quote().Push(kCmdQuotePush, "p");
    ASSERT_TRUE(IQVInter_TCPProto::GetNetStatus());

    const SentPacket a = SendQuote(), b = SendQuote(), c = SendQuote();
    EXPECT_TRUE(net.Quote().Reply(a, QV_ProtoRet_NetErr));
    EXPECT_FALSE(IQVInter_TCPProto::GetNetStatus());
    // A dropped reply changes nothing.
    EXPECT_FALSE(net.Quote().Reply(a, QV_ProtoRet_SvrReply, "x"));
    EXPECT_FALSE(IQVInter_TCPProto::GetNetStatus());
    // Neither does an HTTP reply, nor a close.
    vltest::FakeHTTPSender& http = net.Http();
    unsigned nConnID = 0, nSerialNo = 0;
    ASSERT_TRUE(IQVInter_HTTPProto::Get(QV_HTTPProtoCategory_CNTrade, 1, &nConnID, &nSerialNo, {},
                                        "http://h/x", nullptr));
    EXPECT_FALSE(http.ReplyToLast(QV_ProtoRet_SvrReply, "x"));  // no HTTP receiver takes it
    net.Trade().Close();
    EXPECT_FALSE(IQVInter_TCPProto::GetNetStatus());

    EXPECT_TRUE(net.Quote().Push(kCmdQuotePush, "p"));
    EXPECT_TRUE(IQVInter_TCPProto::GetNetStatus());

    EXPECT_TRUE(net.Quote().Reply(b, QV_ProtoRet_NetErr));
    EXPECT_FALSE(IQVInter_TCPProto::GetNetStatus());
    // Any other accepted reply, a time-out included, means the network is back.
    EXPECT_TRUE(net.Quote().Reply(c, QV_ProtoRet_TimeOut));
    EXPECT_TRUE(IQVInter_TCPProto::GetNetStatus());
}

TEST_F(SwitchboardTest, PushesReachEveryReceiverWithoutAnyRecord) {
    RecordingTCPReceiver second;
    second.SetTakes(false);
    EXPECT_TRUE(net.Login().Push(3001, std::string("a\0b", 3)));
    for (const RecordingTCPReceiver* r : {&receiver, &second}) {
        ASSERT_EQ(r->Pushes().size(), 1u);
        EXPECT_EQ(r->Pushes()[0].nCmd, 3001u);
        EXPECT_EQ(r->Pushes()[0].nConnID, 1u);
        EXPECT_EQ(r->Pushes()[0].data, std::string("a\0b", 3));
    }
    receiver.SetTakes(false);
    EXPECT_FALSE(net.Login().Push(3001, "b"));
    EXPECT_EQ(second.Pushes().size(), 2u);
    EXPECT_TRUE(checks.Expect(0));
}

class MockTCPSender : public QVInter_TCPProtoSender {
public:
    MOCK_METHOD(bool, Send, (unsigned, unsigned*, unsigned*, const char*, int, const char*, int),
                (override));
};

TEST_F(SwitchboardTest, SendRefusalsAreReportedAndRecordNothing) {
    const char body[] = "req";
    unsigned nConnID = 0, nSerialNo = 0;
    struct Case {
        const char* name;
        QV_TCPProtoCategory category;
        unsigned* pConnID;
        unsigned* pSerialNo;
    };
    const Case cases[] = {
        {"null connection id", QV_TCPProtoCategory_Quote, nullptr, &nSerialNo},
        {"null serial", QV_TCPProtoCategory_Quote, &nConnID, nullptr},
        {"category never registered", static_cast<QV_TCPProtoCategory>(9), &nConnID, &nSerialNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IQVInter_TCPProto::Send(c.category, kCmdKline, c.pConnID, c.pSerialNo, body, 3,
                                             nullptr, 0));
        EXPECT_TRUE(checks.Expect(1));
    }
    EXPECT_EQ(net.Quote().SentCount(), 0u);
    EXPECT_EQ(net.Quote().Refusals(), 0);  // the sender was never asked

    // Unregistered with null, as the connection layer does at its end.
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, nullptr);
    EXPECT_FALSE(SendOn(QV_TCPProtoCategory_Trade, 7001));
    EXPECT_EQ(net.Trade().SentCount(), 0u);
    EXPECT_TRUE(checks.Expect(1));

    // A refusing sender: even ids it wrote are not recorded.
    MockTCPSender refusing;
    EXPECT_CALL(refusing, Send(kCmdKline, ::testing::_, ::testing::_, body, 3, nullptr, 0))
        .WillOnce(::testing::DoAll(::testing::SetArgPointee<1>(3u),
                                   ::testing::SetArgPointee<2>(4242u), ::testing::Return(false)));
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, &refusing);
    EXPECT_FALSE(IQVInter_TCPProto::Send(QV_TCPProtoCategory_Trade, kCmdKline, &nConnID, &nSerialNo,
                                         body, 3, nullptr, 0));
    EXPECT_TRUE(checks.Expect(1));
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, nullptr);
    EXPECT_FALSE(
        IQVInter_TCPProto::OnRecvReply(kCmdKline, 3, 4242, QV_ProtoRet_SvrReply, "x", 1, 0));
    EXPECT_TRUE(receiver.Replies().empty());
}

TEST_F(SwitchboardTest, ReceiverRegistrationRefusesNullDuplicatesAndStrangers) {
    RecordingTCPReceiver other;
    ASSERT_TRUE(other.Unregister());
    EXPECT_TRUE(checks.Expect(0));

    EXPECT_FALSE(IQVInter_TCPProto::AddImpl_Receiver(nullptr));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(IQVInter_TCPProto::AddImpl_Receiver(&receiver));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(IQVInter_TCPProto::RemoveImpl_Receiver(nullptr));
    EXPECT_TRUE(checks.Expect(1));
    EXPECT_FALSE(IQVInter_TCPProto::RemoveImpl_Receiver(&other));
    EXPECT_TRUE(checks.Expect(1));

    // The refused duplicate did not make the receiver hear things twice.
    net.Quote().Push(kCmdQuotePush, "p");
    EXPECT_EQ(receiver.Pushes().size(), 1u);
    EXPECT_TRUE(other.Pushes().empty());
}

TEST_F(SwitchboardTest, RemovalKeepsTheOthersInOrder) {
    RecordingTCPReceiver second, third;
    std::vector<int> order;
    receiver.OnPushHook = [&](const vltest::ReceivedPush&) { order.push_back(1); };
    second.OnPushHook = [&](const vltest::ReceivedPush&) { order.push_back(2); };
    third.OnPushHook = [&](const vltest::ReceivedPush&) { order.push_back(3); };
    receiver.SetTakes(false);
    second.SetTakes(false);

    ASSERT_TRUE(second.Unregister());
    net.Quote().Push(kCmdQuotePush, "p");
    ASSERT_TRUE(second.Register());  // back at the end
    net.Quote().Push(kCmdQuotePush, "p");
    EXPECT_EQ(order, (std::vector<int>{1, 3, 1, 3, 2}));
}

TEST_F(SwitchboardTest, ReceiversMayLeaveDuringADelivery) {
    RecordingTCPReceiver second, third;
    second.SetTakes(false);
    third.SetTakes(false);
    // The first receiver removes itself and the third one while being called.
    receiver.OnReplyHook = [&](const vltest::ReceivedReply&) {
        receiver.Unregister();
        third.Unregister();
    };
    EXPECT_TRUE(net.Quote().Reply(SendQuote(), QV_ProtoRet_SvrReply, "x"));
    EXPECT_EQ(second.Replies().size(), 1u);
    EXPECT_TRUE(third.Replies().empty());

    EXPECT_FALSE(net.Quote().Reply(SendQuote(), QV_ProtoRet_SvrReply, "y"));
    EXPECT_EQ(receiver.Replies().size(), 1u);
    EXPECT_EQ(second.Replies().size(), 2u);
}

TEST_F(SwitchboardTest, AReceiverMaySendWhileHandlingAReply) {
    // The follow-up is sent from another thread while the delivery is still
    // in progress: sending must not wait for the receive side.
    net.Quote().AllowAnyThread();
    bool bFollowUpSent = false;
    receiver.OnReplyHook = [&](const vltest::ReceivedReply& reply) {
        if (reply.nCmd != kCmdKline) return;
        // Detached, so that a sender stuck behind the delivery fails the test
        // instead of hanging it.
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> sent = done->get_future();
        std::thread([done] { done->set_value(SendOn(QV_TCPProtoCategory_Quote, 6161)); }).detach();
        ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        bFollowUpSent = sent.get();
    };
    EXPECT_TRUE(net.Quote().Reply(SendQuote(), QV_ProtoRet_SvrReply, "x"));
    ASSERT_TRUE(bFollowUpSent);
    const SentPacket followUp = net.Quote().Last();
    EXPECT_EQ(followUp.nCmd, 6161u);
    EXPECT_TRUE(net.Quote().Reply(followUp, QV_ProtoRet_SvrReply, "y"));
    EXPECT_EQ(receiver.Replies().size(), 2u);
}

// ---- senders and receivers run with no switchboard lock held ----

// Hands each thread's call to a hook; the hook decides what the call does.
struct HookedSender : QVInter_TCPProtoSender {
    std::function<void()> onSend;
    bool Send(unsigned, unsigned* pConnID, unsigned* pSerialNo, const char*, int, const char*,
              int) override {
        if (onSend) onSend();
        *pConnID = 7;
        *pSerialNo = ++nSerial;
        return true;
    }
    std::atomic<unsigned> nSerial{0};
};

struct HookedReceiver : QVInter_TCPProtoReceiver {
    std::function<void()> onPush;
    bool OnRecvReply(unsigned, unsigned, unsigned, QV_ProtoRet, const char*, int, int) override {
        return true;
    }
    bool OnRecvPush(unsigned, unsigned, const char*, int) override {
        if (onPush) onPush();
        return true;
    }
    void OnClose(unsigned) override { ++nCloses; }
    std::atomic<int> nCloses{0};
};

// A one-shot signal whose wait gives up, so a broken switchboard fails the
// test instead of hanging it inside a handler.
struct Signal {
    std::promise<void> p;
    std::shared_future<void> f = p.get_future().share();
    void Set() { p.set_value(); }
    bool Wait() const { return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

TEST(SwitchboardLocks, ReceiverThatSendsAndSenderThatClosesDoNotDeadlockEachOther) {
    // One thread delivers a push whose receiver sends; the other sends through
    // a sender that reports a closed connection. Both calls overlap: while the
    // switchboard held its receive lock around receivers and its send lock
    // around senders, each thread waited for the lock the other held.
    // On the heap: threads stuck in a deadlock may still touch them, so they
    // are freed only once both threads are done.
    auto* sender = new HookedSender;
    auto* receiver = new HookedReceiver;
    auto* inSend = new Signal;
    auto* inPush = new Signal;
    const std::thread::id closer = {};
    auto* closerId = new std::atomic<std::thread::id>(closer);
    sender->onSend = [=] {
        if (std::this_thread::get_id() != closerId->load()) return;
        inSend->Set();
        EXPECT_TRUE(inPush->Wait());
        IQVInter_TCPProto::OnClose(7);
    };
    receiver->onPush = [=] {
        inPush->Set();
        EXPECT_TRUE(inSend->Wait());
        EXPECT_TRUE(SendOn(QV_TCPProtoCategory_Trade, 6161));
    };
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, sender);
    ASSERT_TRUE(IQVInter_TCPProto::AddImpl_Receiver(receiver));

    auto pushed = std::make_shared<std::promise<bool>>();
    auto sent = std::make_shared<std::promise<bool>>();
    std::future<bool> pushDone = pushed->get_future();
    std::future<bool> sendDone = sent->get_future();
    std::thread([pushed] { pushed->set_value(IQVInter_TCPProto::OnRecvPush(5, 7, "p", 1)); })
        .detach();
    std::thread([sent, closerId] {
        closerId->store(std::this_thread::get_id());
        sent->set_value(SendOn(QV_TCPProtoCategory_Trade, 6160));
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (pushDone.wait_until(deadline) != std::future_status::ready ||
        sendDone.wait_until(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the two threads deadlocked";
        // The stuck threads hold the switchboard's locks: nothing can unwind.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_TRUE(pushDone.get());
    EXPECT_TRUE(sendDone.get());
    EXPECT_EQ(receiver->nCloses.load(), 1);

    EXPECT_TRUE(IQVInter_TCPProto::RemoveImpl_Receiver(receiver));
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, nullptr);
    struct PacketRecord : IQVInter_TCPProto {
        using IQVInter_TCPProto::CloseEraseAllPack;
    };
    PacketRecord::CloseEraseAllPack(7);
    delete sender;
    delete receiver;
    delete inSend;
    delete inPush;
    delete closerId;
}

TEST(SwitchboardLocks, RemovalWaitsForACallInProgressOnAnotherThread) {
    // The owner frees a receiver or sender once removal returns, so removal
    // must not return while another thread is still inside it.
    HookedSender sender;
    HookedReceiver receiver;
    Signal inPush, releasePush, inSend, releaseSend;
    receiver.onPush = [&] {
        inPush.Set();
        EXPECT_TRUE(releasePush.Wait());
    };
    sender.onSend = [&] {
        inSend.Set();
        EXPECT_TRUE(releaseSend.Wait());
    };
    IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, &sender);
    ASSERT_TRUE(IQVInter_TCPProto::AddImpl_Receiver(&receiver));

    std::thread pusher([] { IQVInter_TCPProto::OnRecvPush(5, 7, "p", 1); });
    std::thread caller([] { SendOn(QV_TCPProtoCategory_Trade, 6160); });
    ASSERT_TRUE(inPush.Wait());
    ASSERT_TRUE(inSend.Wait());

    auto removed = std::async(std::launch::async,
                              [&] { return IQVInter_TCPProto::RemoveImpl_Receiver(&receiver); });
    auto replaced = std::async(std::launch::async, [&] {
        IQVInter_TCPProto::SetImpl_Sender(QV_TCPProtoCategory_Trade, nullptr);
    });
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    // Out of the list at once: nothing new reaches it.
    for (int i = 0; i < 1000 && !SwitchboardProbe::TcpReceivers().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(SwitchboardProbe::TcpReceivers().empty());
    EXPECT_FALSE(IQVInter_TCPProto::OnRecvPush(5, 7, "q", 1));

    releasePush.Set();
    releaseSend.Set();
    EXPECT_TRUE(removed.get());
    replaced.get();
    pusher.join();
    caller.join();
    struct PacketRecord : IQVInter_TCPProto {
        using IQVInter_TCPProto::CloseEraseAllPack;
    };
    PacketRecord::CloseEraseAllPack(7);
}

TEST_F(SwitchboardTest, ModuleEntryPointsLeaveRegistrationsAlone) {
    ICrossway::InitAll();
    ICrossway::UnInitAll();
    EXPECT_TRUE(net.Quote().Reply(SendQuote(), QV_ProtoRet_SvrReply, "x"));
    EXPECT_EQ(receiver.Replies().size(), 1u);
}

// ---- the packet record ----

struct PacketRecord : IQVInter_TCPProto {
    using IQVInter_TCPProto::CloseEraseAllPack;
    using IQVInter_TCPProto::IsReplayPackOK;
    using IQVInter_TCPProto::SaveSendPacketInfo;
};

TEST(SwitchboardPacketRecord, KeepsSerialsPerConnectionUntilAnsweredOrClosed) {
    vltest::WarnProbe checks;
    constexpr unsigned kConn = 901, kOther = 902;
    EXPECT_TRUE(PacketRecord::SaveSendPacketInfo(kConn, 1));
    EXPECT_TRUE(PacketRecord::SaveSendPacketInfo(kConn, 2));
    EXPECT_TRUE(PacketRecord::SaveSendPacketInfo(kOther, 1));
    EXPECT_FALSE(PacketRecord::SaveSendPacketInfo(kConn, 1));
    EXPECT_TRUE(checks.Expect(1));

    EXPECT_TRUE(PacketRecord::IsReplayPackOK(kConn, 1, false));
    EXPECT_TRUE(PacketRecord::IsReplayPackOK(kConn, 1, true));
    EXPECT_FALSE(PacketRecord::IsReplayPackOK(kConn, 1, true));
    EXPECT_TRUE(PacketRecord::IsReplayPackOK(kConn, 2, false));

    PacketRecord::CloseEraseAllPack(kConn);
    EXPECT_FALSE(PacketRecord::IsReplayPackOK(kConn, 2, false));
    EXPECT_TRUE(PacketRecord::IsReplayPackOK(kOther, 1, true));
    EXPECT_TRUE(checks.Expect(0));
}

TEST(SwitchboardCommands, UnencryptedAndNoSecurityDataCommands) {
    const unsigned unencrypted[] = {6128, 6160, 6161, 6201, 6202, 6205, 6206, 6211,
                                    6212, 6301, 6822, 6823, 6365, 6366, 6514, 6516,
                                    6517, 6518, 6526, 6621, 6644, 6821};
    for (unsigned nCmd : unencrypted) {
        SCOPED_TRACE(nCmd);
        EXPECT_TRUE(IQVInter_TCPProto::IsUnencryptedProto(nCmd));
        EXPECT_TRUE(IQVInter_TCPProto::IsNoSecDataProto(nCmd));
    }
    for (unsigned nCmd : {0u, 1u, 2u}) {
        SCOPED_TRACE(nCmd);
        EXPECT_FALSE(IQVInter_TCPProto::IsUnencryptedProto(nCmd));
        EXPECT_TRUE(IQVInter_TCPProto::IsNoSecDataProto(nCmd));
    }
    for (unsigned nCmd : {3u, 6127u, 6129u, 6200u, 6213u, 6300u, 6527u, 6820u, 4294967295u}) {
        SCOPED_TRACE(nCmd);
        EXPECT_FALSE(IQVInter_TCPProto::IsUnencryptedProto(nCmd));
        EXPECT_FALSE(IQVInter_TCPProto::IsNoSecDataProto(nCmd));
    }
}

// ---- HTTP ----

class HttpSwitchboardTest : public ::testing::Test {
protected:
    FakeConnectionLayer net;
    RecordingHTTPReceiver receiver;
    RecordingTCPReceiver tcpReceiver;
    vltest::WarnProbe checks;
};

TEST_F(HttpSwitchboardTest, GetAndPostReachTheSenderUnchangedAndRepliesComeBackOnce) {
    const std::map<std::string, std::string> headers{{"Content-Type", "application/json"},
                                                     {"X-Token", "t"}};
    unsigned nConnID = 0, nSerialNo = 0;
    ASSERT_TRUE(IQVInter_HTTPProto::Get(QV_HTTPProtoCategory_CNTrade, 51, &nConnID, &nSerialNo,
                                        headers, "https://h/a?b=1", "ex"));
    const vltest::SentHTTPRequest get = net.Http().Last();
    EXPECT_EQ(get.eMethod, vltest::SentHTTPRequest::Get);
    EXPECT_EQ(get.nCmd, 51u);
    EXPECT_EQ(get.headers, headers);
    EXPECT_EQ(get.url, "https://h/a?b=1");
    EXPECT_EQ(get.extra, "ex");
    EXPECT_EQ(nConnID, get.nConnID);
    EXPECT_EQ(nSerialNo, get.nSerialNo);

    ASSERT_TRUE(IQVInter_HTTPProto::PostStr(QV_HTTPProtoCategory_CNTrade, 52, &nConnID, &nSerialNo,
                                            headers, "https://h/p", "{\"a\":1}", nullptr));
    const vltest::SentHTTPRequest post = net.Http().Last();
    EXPECT_EQ(post.eMethod, vltest::SentHTTPRequest::Post);
    EXPECT_EQ(post.body, "{\"a\":1}");
    EXPECT_EQ(post.headers, headers);

    EXPECT_TRUE(net.Http().Reply(post, QV_ProtoRet_SvrReply, "{}", 5));
    EXPECT_FALSE(net.Http().Reply(post, QV_ProtoRet_SvrReply, "{}", 5));
    ASSERT_EQ(receiver.Replies().size(), 1u);
    EXPECT_EQ(receiver.Replies()[0].nCmd, 52u);
    EXPECT_EQ(receiver.Replies()[0].nSerialNo, post.nSerialNo);
    EXPECT_EQ(receiver.Replies()[0].data, "{}");
    EXPECT_EQ(receiver.Replies()[0].nExtra, 5);
    EXPECT_TRUE(tcpReceiver.Replies().empty());

    net.Http().Close();
    EXPECT_EQ(receiver.Closes(), (std::vector<unsigned>{net.Http().ConnID()}));
    EXPECT_TRUE(tcpReceiver.Closes().empty());
    EXPECT_FALSE(net.Http().Reply(get, QV_ProtoRet_SvrReply, "late"));
    EXPECT_TRUE(checks.Expect(0));
}

TEST_F(HttpSwitchboardTest, GetAndPostRefuseMissingOutPointersAndSenders) {
    unsigned nConnID = 0, nSerialNo = 0;
    using Call = std::function<bool(QV_HTTPProtoCategory, unsigned*, unsigned*)>;
    const Call get = [](QV_HTTPProtoCategory category, unsigned* pConnID, unsigned* pSerialNo) {
        return IQVInter_HTTPProto::Get(category, 1, pConnID, pSerialNo, {}, "http://h/", nullptr);
    };
    const Call post = [](QV_HTTPProtoCategory category, unsigned* pConnID, unsigned* pSerialNo) {
        return IQVInter_HTTPProto::PostStr(category, 1, pConnID, pSerialNo, {}, "http://h/", "b",
                                           nullptr);
    };
    for (const Call& call : {get, post}) {
        EXPECT_FALSE(call(QV_HTTPProtoCategory_CNTrade, nullptr, &nSerialNo));
        EXPECT_TRUE(checks.Expect(1));
        EXPECT_FALSE(call(QV_HTTPProtoCategory_CNTrade, &nConnID, nullptr));
        EXPECT_TRUE(checks.Expect(1));
        EXPECT_FALSE(call(static_cast<QV_HTTPProtoCategory>(2), &nConnID, &nSerialNo));
        EXPECT_TRUE(checks.Expect(1));
    }
    EXPECT_EQ(net.Http().SentCount(), 0u);
    EXPECT_EQ(net.Http().Refusals(), 0);

    net.Http().SetOnline(false);
    for (const Call& call : {get, post}) {
        EXPECT_FALSE(call(QV_HTTPProtoCategory_CNTrade, &nConnID, &nSerialNo));
        EXPECT_TRUE(checks.Expect(1));
    }
    IQVInter_HTTPProto::SetImpl_Sender(QV_HTTPProtoCategory_CNTrade, nullptr);
    net.Http().SetOnline(true);
    for (const Call& call : {get, post}) {
        EXPECT_FALSE(call(QV_HTTPProtoCategory_CNTrade, &nConnID, &nSerialNo));
        EXPECT_TRUE(checks.Expect(1));
    }
    EXPECT_EQ(net.Http().SentCount(), 0u);
}

// ---- the fake connection layer refuses what the real one refuses ----

TEST(FakeConnectionLayer, TcpSenderRefusesWhatTheConnectionLayerRefuses) {
    FakeConnectionLayer net;
    unsigned nConnID = 0, nSerialNo = 0;
    const char extra11[11] = {};
    struct Case {
        const char* name;
        const char* body;
        int nBodyLen;
        const char* extra;
        int nExtraLen;
    };
    const Case cases[] = {
        {"null body", nullptr, 3, nullptr, 0},
        {"empty body", "abc", 0, nullptr, 0},
        {"negative body length", "abc", -1, nullptr, 0},
        {"11 extra bytes", "abc", 3, extra11, 11},
        {"null extra with a length", "abc", 3, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(net.Quote().Send(kCmdKline, &nConnID, &nSerialNo, c.body, c.nBodyLen, c.extra,
                                      c.nExtraLen));
    }
    EXPECT_TRUE(net.Quote().Send(kCmdKline, &nConnID, &nSerialNo, "abc", 3, extra11, 10));

    bool bOtherThread = true;
    std::thread([&] {
        bOtherThread = net.Quote().Send(kCmdKline, &nConnID, &nSerialNo, "abc", 3, nullptr, 0);
    }).join();
    EXPECT_FALSE(bOtherThread);
    net.Quote().SetOnline(false);
    EXPECT_FALSE(net.Quote().Send(kCmdKline, &nConnID, &nSerialNo, "abc", 3, nullptr, 0));
    EXPECT_EQ(net.Quote().Refusals(), 7);
    EXPECT_EQ(net.Quote().SentCount(), 1u);

    // Login and SNS share connection 1 and its serials.
    ASSERT_TRUE(SendOn(QV_TCPProtoCategory_Login, 1));
    ASSERT_TRUE(SendOn(QV_TCPProtoCategory_SNS, 2));
    EXPECT_EQ(net.SNS().Last().nConnID, 1u);
    EXPECT_NE(net.SNS().Last().nSerialNo, net.Login().Last().nSerialNo);
}

// ---- the doubles leave nothing behind for the next test ----

TEST(SwitchboardDoubles, LeaveNoReceiversPacketsOrNetworkFailureBehind) {
    SentPacket quote;
    vltest::SentHTTPRequest get;
    {
        FakeConnectionLayer net;
        RecordingTCPReceiver tcp;
        RecordingHTTPReceiver http;
        EXPECT_EQ(SwitchboardProbe::TcpReceivers(),
                  (std::vector<QVInter_TCPProtoReceiver*>{&tcp}));
        EXPECT_EQ(SwitchboardProbe::HttpReceivers(),
                  (std::vector<QVInter_HTTPProtoReceiver*>{&http}));

        ASSERT_TRUE(SendOn(QV_TCPProtoCategory_Quote, kCmdKline));
        quote = net.Quote().Last();
        unsigned nConnID = 0, nSerialNo = 0;
        ASSERT_TRUE(IQVInter_HTTPProto::Get(QV_HTTPProtoCategory_CNTrade, 51, &nConnID,
                                            &nSerialNo, {}, "http://h/", nullptr));
        get = net.Http().Last();
        EXPECT_TRUE(SwitchboardProbe::IsTcpPending(quote.nConnID, quote.nSerialNo));
        EXPECT_TRUE(SwitchboardProbe::IsHttpPending(get.nConnID, get.nSerialNo));

        // The network goes down with a sent packet's answer.
        ASSERT_TRUE(SendOn(QV_TCPProtoCategory_Quote, kCmdKline));
        ASSERT_TRUE(net.Quote().ReplyToLast(QV_ProtoRet_NetErr));
        ASSERT_FALSE(IQVInter_TCPProto::GetNetStatus());
    }
    EXPECT_TRUE(SwitchboardProbe::TcpReceivers().empty());
    EXPECT_TRUE(SwitchboardProbe::HttpReceivers().empty());
    EXPECT_FALSE(SwitchboardProbe::IsTcpPending(quote.nConnID, quote.nSerialNo));
    EXPECT_FALSE(SwitchboardProbe::IsHttpPending(get.nConnID, get.nSerialNo));
    EXPECT_TRUE(IQVInter_TCPProto::GetNetStatus());
}

}  // namespace
