#include <Linkhouse/DetectionProtocol.h>

#include <Common/CommSettings.h>
#include <Eventide/IEventide.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_broker/BrokerCipher.h>

#include "../../platform/tests/socket_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using plattest::LoopbackServer;
using vltest::PumpUntil;

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A probe's request as the server reads it.
struct Request {
    std::uint32_t session = 0;
    std::uint16_t command = 0;
    std::string body;
};

bool ReadRequest(int fd, Request* r) {
    std::uint8_t h[32];
    if (!plattest::ReadExact(fd, h, sizeof h)) return false;
    r->session = Be32(h + 12);
    r->command = std::uint16_t(h[16] << 8 | h[17]);
    r->body.resize(Be32(h + 18));
    return r->body.empty() || plattest::ReadExact(fd, r->body.data(), r->body.size());
}

void Reply(int fd, std::uint32_t session, std::uint16_t command, const std::string& body, std::size_t pieces,
           std::uint32_t declared = 0) {
    const auto header = brokertest::ServerHeader(0, false, session, command,
                                                 declared ? declared : std::uint32_t(body.size()));
    plattest::WriteAll(fd, header.data(), header.size());
    const std::size_t step = (body.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < body.size(); at += step) {
        plattest::WriteAll(fd, body.data() + at, std::min(step, body.size() - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Finished {
    bool done = false;
    std::vector<ConnectTestResult> results;
};

class Detection : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vldetect_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        CommSettings::UseFolder(m_dir.string());
        IEventide::Init();
    }
    void TearDown() override {
        IEventide::UnInit();
        CommSettings::UseFolder("");
        fs::remove_all(m_dir);
    }
    void Dial(int port) { ASSERT_TRUE(CommSettings::SaveCommInt("Linkhouse", "ConnectPort", port)); }

    DetectionProtocol::SendFn Sender() {
        return [](char* buffer, int capacity, int* command) {
            EXPECT_EQ(capacity, 10240);
            std::memcpy(buffer, "ping", 4);
            *command = 1302;
            return 4;
        };
    }
    DetectionProtocol::FinishFn Finisher(Finished* f) {
        return [f](const void* results, const void*) {
            EXPECT_FALSE(f->done) << "finished twice";
            f->done = true;
            f->results = *static_cast<const std::vector<ConnectTestResult>*>(results);
        };
    }

    fs::path m_dir;
};

TEST_F(Detection, AnEmptyListStartsNothing) {
    DetectionProtocol test;
    std::vector<std::string> none;
    EXPECT_FALSE(test.StartConnectTest(&none, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(test.StartConnectTest(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(test.IsBusy());
}

TEST_F(Detection, AnAnswerInPiecesIsCheckedWholeAndTimed) {
    std::mutex mu;
    std::vector<Request> seen;
    LoopbackServer server([&](int fd) {
        Request r;
        if (!ReadRequest(fd, &r)) return;
        {
            std::lock_guard lock(mu);
            seen.push_back(r);
        }
        Reply(fd, r.session, 1302, "pong-" + std::string(3000, 'p'), 4);
    });
    Dial(server.port());
    DetectionProtocol test;
    std::vector<std::string> received;
    std::vector<std::string> reported;
    Finished f;
    const std::vector<std::string> addresses = {"127.0.0.1", "localhost"};
    ASSERT_TRUE(test.StartConnectTest(
        &addresses, Sender(),
        [&](const char* body, int length, std::uint16_t command) {
            EXPECT_EQ(command, 1302);
            std::lock_guard lock(mu);
            received.emplace_back(body, std::size_t(length));
            return true;
        },
        [&](const char* address, int port, int) {
            EXPECT_EQ(port, server.port());
            reported.push_back(address);  // under the test's lock
        },
        Finisher(&f)));
    EXPECT_TRUE(test.IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return f.done; }));
    EXPECT_FALSE(test.IsBusy());
    ASSERT_EQ(f.results.size(), 2u);
    for (const auto& r : f.results) {
        EXPECT_GE(r.nConnectTime, 0) << r.strIP;
        EXPECT_GE(r.nResponseTime, r.nConnectTime) << r.strIP;
        EXPECT_EQ(r.nPort, server.port());
    }
    EXPECT_EQ(reported.size(), 2u);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& body : received) EXPECT_EQ(body, "pong-" + std::string(3000, 'p'));
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.body, "ping");
        EXPECT_EQ(r.command, 1302);
        EXPECT_GE(r.session, 1u);  // the probe's serial
    }
}

TEST_F(Detection, BadRepliesGiveNoResponseTime) {
    struct Case {
        const char* name;
        std::function<void(int fd, const Request& r)> reply;
    } cases[] = {
        {"wrong session", [](int fd, const Request& r) { Reply(fd, r.session + 1, 1302, "pong", 1); }},
        {"body over 1 MiB", [](int fd, const Request& r) { Reply(fd, r.session, 1302, "x", 1, 0x7FFFFFFF); }},
        {"empty body", [](int fd, const Request& r) { Reply(fd, r.session, 1302, "", 1); }},
        {"closed mid-header", [](int fd, const Request&) { plattest::WriteAll(fd, "VL", 2); }},
        {"refused by the check", [](int fd, const Request& r) { Reply(fd, r.session, 9, "pong", 1); }},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](int fd) {
            Request r;
            if (ReadRequest(fd, &r)) c.reply(fd, r);
        });
        Dial(server.port());
        DetectionProtocol test;
        Finished f;
        const std::vector<std::string> addresses = {"127.0.0.1"};
        ASSERT_TRUE(test.StartConnectTest(
            &addresses, Sender(), [](const char*, int, std::uint16_t command) { return command == 1302; }, nullptr,
            Finisher(&f)));
        ASSERT_TRUE(PumpUntil([&] { return f.done; })) << c.name;
        ASSERT_EQ(f.results.size(), 1u) << c.name;
        EXPECT_GE(f.results[0].nConnectTime, 0) << c.name;
        EXPECT_EQ(f.results[0].nResponseTime, -1) << c.name;
    }
}

TEST_F(Detection, PingMethodZeroAndUnreachableAddresses) {
    LoopbackServer server([](int) {});
    Dial(server.port());
    ASSERT_TRUE(CommSettings::SaveCommInt("IPOptimization", "PingMethod", 0));
    DetectionProtocol test;
    Finished f;
    // 192.0.2.0/24 is reserved for documentation: the refusal or time-out
    // is the point, so a closed loopback port stands in for it.
    int closedPort;
    { LoopbackServer gone([](int) {}); closedPort = gone.port(); }
    const std::vector<std::string> reachable = {"127.0.0.1"};
    ASSERT_TRUE(test.StartConnectTest(&reachable, Sender(), nullptr, nullptr, Finisher(&f)));
    ASSERT_TRUE(PumpUntil([&] { return f.done; }));
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0].nResponseTime, f.results[0].nConnectTime + 1);

    Dial(closedPort);
    Finished g;
    ASSERT_TRUE(test.StartConnectTest(&reachable, Sender(), nullptr, nullptr, Finisher(&g)));
    ASSERT_TRUE(PumpUntil([&] { return g.done; }));
    ASSERT_EQ(g.results.size(), 1u);
    EXPECT_EQ(g.results[0].nConnectTime, -1);
    EXPECT_EQ(g.results[0].nResponseTime, -1);
}

TEST_F(Detection, TheTimeLimitFinishesWithWhatArrivedAndStopsTheRest) {
    std::atomic<bool> release{false};
    LoopbackServer silent([&](int fd) {
        Request r;
        ReadRequest(fd, &r);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    Dial(silent.port());
    vltest::FakeClock clock;
    Finished f;
    int results = 0;
    {
        DetectionProtocol test;
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        ASSERT_TRUE(test.StartConnectTest(&addresses, Sender(), nullptr,
                                          [&](const char*, int, int) { ++results; }, Finisher(&f)));
        // Time moves in the timer thread's 15-ms passes; the probes wait on
        // the silent server in real time meanwhile.
        std::uint64_t advanced = 0;
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (f.done) return true;
                clock.Advance(15);
                advanced += 15;
                return false;
            },
            std::chrono::seconds(60)));
        EXPECT_GE(advanced, DetectionProtocol::kTimeLimitMs);
        EXPECT_TRUE(f.results.empty());
        EXPECT_FALSE(test.IsBusy());
        release = true;
    }
    EXPECT_EQ(results, 0);  // stopped probes never report
}

}  // namespace
