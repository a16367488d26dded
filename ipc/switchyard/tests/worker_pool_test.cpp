// Worker-pool sizing, the request queue's limit and idle reaping. Sizing and
// reaping read the platform clock, so a fake clock steps them; the reactor's
// tick itself stays real (100 ms).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>

#include "SwitchyardTestSupport.h"

namespace switchyard_test {
namespace {

using namespace std::chrono_literals;

class WorkerPoolTest : public ::testing::Test {
protected:
    vltest::RuntimeDirScope runtime;
};

// Handlers that hold their worker until the gate opens, counting how many
// run at once.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
    std::atomic<int> handled{0};
    long Hold() {
        const int now = ++active;
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        {
            std::unique_lock guard(lock);
            cv.wait(guard, [&] { return open; });
        }
        --active;
        ++handled;
        return S_OK;
    }
    void Set(bool value) {
        {
            std::lock_guard guard(lock);
            open = value;
        }
        cv.notify_all();
    }
};

// Ticks pass in real time; nothing moves without the clock, so after a few
// ticks the count must be exactly where it is. Generous: a loaded machine
// (or the thread checker) may delay a tick.
void SettleTicks() { std::this_thread::sleep_for(600ms); }

TEST_F(WorkerPoolTest, BlockedHandlersGrowThePoolByTwoPerTickUpToTheMaximumThenIdleOnesRetire) {
    vltest::FakeClock clock;
    const tagSwitchyardNode node{3, 3001, 80};
    ISwitchyard* server = nullptr;
    ASSERT_EQ(S_OK, GetSwitchyardManager()->CreateIpc(kNet, &node, &server));
    void* raw = nullptr;
    ASSERT_EQ(S_OK, server->QueryInterface(IID_ISwitchyardInit, &raw));
    auto* init = static_cast<ISwitchyardInit*>(raw);
    ASSERT_EQ(S_OK, init->SetThreadCount(2));
    ASSERT_EQ(S_OK, init->SetMaxThreads(6));
    ASSERT_EQ(S_OK, init->Open(this));
    Gate gate;
    CSwitchyardRequestHandle handle;
    handle.Attach([&](ISwitchyardMessage*) { return gate.Hold(); }, server, 50);

    // Requests of different connections may run side by side; one worker
    // always stays free for responses.
    std::vector<std::unique_ptr<TestEndpoint>> clients;
    auto burst = [&] {
        for (auto& client : clients) {
            ASSERT_EQ(S_OK, client->pipe->PostRequest(&node, 50, nullptr, 0, nullptr, INFINITE, 0));
        }
    };
    for (std::uint32_t i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<TestEndpoint>(tagSwitchyardNode{3, 3010 + i, 80}));
    }
    burst();
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.active == 1; }));
    SettleTicks();
    EXPECT_EQ(gate.active, 1) << "busy for less than 500 ms: no growth";
    for (int expected : {3, 5, 5}) {
        clock.Advance(501);
        ASSERT_TRUE(vltest::WaitUntil([&] { return gate.active >= expected; }));
        SettleTicks();
        EXPECT_EQ(gate.active, expected);
    }
    EXPECT_EQ(gate.peak, 5) << "six workers at most, one kept free";
    gate.Set(true);
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.handled == 8; }));

    // Idle past 5 s: one worker retires per judgement, not all at once.
    gate.Set(false);
    clock.Advance(5001);
    SettleTicks();
    burst();
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.active == 4; }));
    SettleTicks();
    EXPECT_EQ(gate.active, 4);
    gate.Set(true);
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.handled == 16; }));

    handle.Detach();
    clients.clear();
    init->Shutdown();
    init->Release();
    server->Release();
}

TEST_F(WorkerPoolTest, WithoutAutomaticSizingThePoolStaysAsStarted) {
    vltest::FakeClock clock;
    TestEndpoint server({3, 3101, 80});
    // Settings apply to what starts afterwards: restart with two workers.
    ASSERT_EQ(S_OK, server.control->Close(&server));
    ASSERT_EQ(S_OK, server.control->SetThreadCount(2));
    ASSERT_EQ(S_OK, server.control->SetAutoThreads(0));
    ASSERT_EQ(S_OK, server.control->Open(&server));
    Gate gate;
    server.Handle(50, [&](ISwitchyardMessage*) { return gate.Hold(); });
    TestEndpoint a({3, 3102, 80}), b({3, 3103, 80});
    const tagSwitchyardNode target{3, 3101, 80};
    ASSERT_EQ(S_OK, a.pipe->PostRequest(&target, 50, nullptr, 0, nullptr, INFINITE, 0));
    ASSERT_EQ(S_OK, b.pipe->PostRequest(&target, 50, nullptr, 0, nullptr, INFINITE, 0));
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.active == 1; }));
    clock.Advance(1000);
    SettleTicks();
    EXPECT_EQ(gate.active, 1);
    gate.Set(true);
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.handled == 2; }));
}

TEST_F(WorkerPoolTest, PastTenThousandQueuedRequestsTheThousandOldestAreDropped) {
    TestEndpoint server({3, 3201, 80});
    Gate gate;
    std::mutex lock;
    std::vector<std::uint32_t> seen;
    server.Handle(60, [&](ISwitchyardMessage* request) -> long {
        std::uint32_t value = 0;
        std::memcpy(&value, Payload(request).data(), 4);
        {
            std::lock_guard guard(lock);
            seen.push_back(value);
        }
        return value == 0 ? gate.Hold() : S_OK;
    });
    auto post = [&](std::uint32_t value) {
        return server.pipe->PostLocalRequest(60, reinterpret_cast<std::uint8_t*>(&value), 4,
                                             nullptr, INFINITE, 0);
    };
    ASSERT_EQ(S_OK, post(0));
    ASSERT_TRUE(vltest::WaitUntil([&] { return gate.active == 1; }));
    for (std::uint32_t i = 1; i <= 10000; ++i) ASSERT_EQ(S_OK, post(i));
    gate.Set(true);
    ASSERT_TRUE(vltest::WaitUntil([&] {
        std::lock_guard guard(lock);
        return !seen.empty() && seen.back() == 10000;
    }));
    std::vector<std::uint32_t> expected{0};
    for (std::uint32_t i = 1001; i <= 10000; ++i) expected.push_back(i);
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, expected);
}

TEST_F(WorkerPoolTest, IdleReapingClosesOnlyOpenedConnectionsToFlaggedNodes) {
    vltest::FakeClock clock;
    TestEndpoint flagged({3, 3301, 80}), plain({3, 3302, 80}), client({3, 3303, 80});
    // Each server answers with the id of the connection the request came on.
    auto origin = [](ISwitchyard* pipe) {
        return [pipe](ISwitchyardMessage* request) -> long {
            UINT_PTR id = 0;
            request->GetOrigin(&id);
            return pipe->PostResponse(request, 0, reinterpret_cast<std::uint8_t*>(&id), sizeof id);
        };
    };
    flagged.Handle(10, origin(flagged.pipe));
    plain.Handle(10, origin(plain.pipe));
    const tagSwitchyardNode flaggedNode{3, 3301, 80}, plainNode{3, 3302, 80};
    std::uint32_t flags = 0;
    ASSERT_EQ(S_OK, client.control->SetNodeFlags(&flaggedNode, 1, 0, &flags));
    auto connectionOf = [&](const tagSwitchyardNode& node) {
        Held response;
        EXPECT_EQ(S_OK, client.pipe->SendRequest(&node, 10, nullptr, 0, 5000, nullptr,
                                                 &response.message));
        UINT_PTR id = 0;
        if (response.message) std::memcpy(&id, Payload(response.message).data(), sizeof id);
        return id;
    };
    const UINT_PTR flaggedBefore = connectionOf(flaggedNode);
    const UINT_PTR plainBefore = connectionOf(plainNode);
    // Within five minutes of use nothing is reaped.
    clock.Advance(200000);
    SettleTicks();
    EXPECT_EQ(connectionOf(flaggedNode), flaggedBefore);
    // Idle past five minutes, at the next pass (about once a minute).
    clock.Advance(300001 + 60000);
    SettleTicks();
    EXPECT_NE(connectionOf(flaggedNode), flaggedBefore);
    EXPECT_EQ(connectionOf(plainNode), plainBefore);
}

}  // namespace
}  // namespace switchyard_test
