// The on-demand short connection against the loopback server.
#include <Linkhouse/CCSShortProtocol.h>

#include <cstring>
#include <thread>

#include "LinkTestSupport.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;
using linktest::Answers;
using linktest::LinkTest;
using linktest::RunQueued;

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

class ShortTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        for (std::uint16_t c : {6901, 6515, 6741})
            server->On(c, [](const Request& r) { return std::optional<Bytes>(r.plain); });
        conn = std::make_unique<CCSShortProtocol>();
        conn->SetClientInfo(1203, 2, 10086);
        conn->SetIPList("127.0.0.1");
    }
    void TearDown() override {
        conn.reset();
        LinkTest::TearDown();
    }
    std::uint32_t Cmd(std::uint16_t cmd, const char* text, Answers& a, const void* owner = nullptr) {
        const Bytes b = Text(text);
        return conn->SendCmd(cmd, b.data(), std::uint32_t(b.size()), a.Callback(),
                             owner ? owner : &a);
    }
    std::unique_ptr<CCSShortProtocol> conn;
};

TEST_F(ShortTest, QueuedCommandsGoOutInOrderAndAnswerWithTheirSerials) {
    Answers a;
    const std::uint32_t s1 = Cmd(6901, "brokers", a);
    Advance(1000, 1000);
    const std::uint32_t s2 = Cmd(6515, "stocks", a);
    const std::uint32_t s3 = Cmd(6741, "more", a);
    EXPECT_EQ(s2, s1 + 1);
    EXPECT_EQ(s3, s2 + 1);
    ASSERT_TRUE(Until([&] { return a.all.size() == 3; }));
    EXPECT_EQ(server->Accepted(), 1) << "two sends a second apart start one connect";
    const auto reqs = server->Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].command, 6901);
    EXPECT_EQ(reqs[1].command, 6515);
    EXPECT_EQ(reqs[2].command, 6741);
    EXPECT_EQ(a.all[0].session, s1);
    EXPECT_EQ(a.all[0].body, Text("brokers"));
    EXPECT_EQ(a.all[2].session, s3);

    // Connected: the next one goes out at once with its socket session.
    const std::uint32_t direct = Cmd(6901, "again", a);
    ASSERT_TRUE(Until([&] { return a.all.size() == 4; }));
    EXPECT_EQ(a.all[3].session, direct);
}

TEST_F(ShortTest, ClearDropsWaitingCommandsByCommand) {
    server->StopListening();  // keep them waiting
    Answers a;
    Cmd(6901, "x", a);
    Cmd(6515, "y", a);
    Cmd(6515, "z", a);
    conn->Clear(6515);
    EXPECT_EQ(conn->WaitingCount(), 1u);
    conn->Clear(0);
    EXPECT_EQ(conn->WaitingCount(), 0u);
}

TEST_F(ShortTest, IdleConnectionClosesAfterTwentySecondsWithoutCommands) {
    Answers a;
    Cmd(6901, "x", a);
    ASSERT_TRUE(Until([&] { return a.all.size() == 1; }));
    Advance(15000, 1000);
    Cmd(6901, "y", a);  // 15 s in: keeps it open
    ASSERT_TRUE(Until([&] { return a.all.size() == 2; }));
    Advance(15000, 1000);
    EXPECT_EQ(conn->IsConnect(), 1);
    Advance(10000, 1000);  // 25 s since the last command
    EXPECT_EQ(conn->IsConnect(), 0);
    Advance(30000, 1000);
    EXPECT_EQ(server->Accepted(), 1) << "an idle close does not reconnect";
}

TEST_F(ShortTest, UnbindDropsWaitingAndSentCommandsOfTheOwner) {
    server->Park(6901, true);
    Answers mine, other;
    Cmd(6901, "sent", mine);  // queued, then flushed on connect
    ASSERT_TRUE(Until([&] { return server->CountOf(6901) == 1; }));
    conn->unbind(&mine);
    server->Park(6901, false);
    server->ReleaseParked();
    Cmd(6515, "after", other);  // its reply follows the released one
    ASSERT_TRUE(Until([&] { return other.all.size() == 1; }));
    EXPECT_TRUE(mine.all.empty()) << "a sent command's callback outlived unbind";

    server->StopListening();
    server->DropAll();
    ASSERT_TRUE(Until([&] { return conn->IsConnect() == 0; }));
    Cmd(6901, "waits", mine);
    Cmd(6515, "stays", other);
    conn->unbind(&mine);
    EXPECT_EQ(conn->WaitingCount(), 1u);
}

TEST_F(ShortTest, SendsFromAnotherThreadRunOnTheConnectionsThread) {
    Answers a;
    std::thread::id ran;
    std::uint32_t serial = 0;
    std::thread worker([&] {
        const Bytes b = Text("far");
        serial = conn->SendCmd(6901, b.data(), 3,
                               [&](std::uint32_t s, std::uint16_t, qv_cs_error, const char*,
                                   std::uint32_t, CallBackExtraParameter*) {
                                   ran = std::this_thread::get_id();
                                   a.all.push_back({s, 6901, qv_cs_err_ok, {}, 1});
                               },
                               &a);
    });
    worker.join();
    ASSERT_TRUE(Until([&] { return a.all.size() == 1; }));
    EXPECT_EQ(a.all[0].session, serial);
    EXPECT_EQ(ran, std::this_thread::get_id());
}

}  // namespace
