// The demo broker: the loopback broker server with handlers that answer the
// client from a demo world. Quote subscriptions (6211) and their pushes
// (6212: price, order book, deal statistics, tickers, time share, 1-minute
// and day bars), K-line pages (6161) and time shares (6160), and the HK/US
// trade commands (account list 2008, cash 4704, positions 4705, assets 4706,
// place 4701, cancel 4703, order batch 4707, order list 4708, fills of an
// order 4709, fill list 4710, fill batch 4715, operation results 4718,
// heartbeat 4700, unlock 2900) with the order notice push (4716).
//
// The world moves with the platform clock: `Pump` takes the steps due and
// pushes what changed; `StartPumping` calls it from a thread of its own.
// Quote pushes go to the connections that sent quote requests and trade
// notices to those that sent trade requests (to every connection while none
// has); a subscription's first quotes follow its answer at once.
// Every public call is thread-safe.
#pragma once

#include <vltesting_broker/BrokerServer.h>
#include <vltesting_demo/DemoWorld.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace demoworld {

class DemoServer {
public:
    struct Options {
        std::uint64_t seed = kDefaultSeed;
        // Start of the demo day (UTC ms); 0: the platform clock's now.
        std::uint64_t dayStartMs = 0;
        brokertest::BrokerServer::Options broker;
        // The demo accounts' trade password (a fixture, like the login key):
        // 2900 hands out a session cipher for it, and orders must carry
        // that cipher.
        std::string tradePassword = "123456";
    };

    explicit DemoServer(Options options);
    DemoServer() : DemoServer(Options{}) {}
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    std::uint16_t Port() const { return m_broker->Port(); }
    brokertest::BrokerServer& Broker() { return *m_broker; }

    // Advances the world to the platform clock and pushes quotes of what is
    // subscribed and notices of changed orders; returns the pushes sent.
    int Pump();
    // Pump at a given time; `everything` pushes every subscribed security
    // whether it moved or not (benchmarks drive the server so).
    int PumpAt(std::uint64_t nowMs, bool everything);
    // Pushes go to this function instead of the connections while it is set
    // (benchmarks build the server's pushes once and replay them).
    void SetPushSinkForTesting(std::function<void(std::uint16_t, const brokertest::Bytes&)> sink);
    // Calls Pump every intervalMs of real time until StopPumping.
    void StartPumping(int intervalMs);
    void StopPumping();

    // Runs f on the world under the lock (tests and the program's summary).
    template <typename F>
    auto WithWorld(F&& f) {
        std::lock_guard<std::mutex> g(m_lock);
        return f(m_world);
    }
    // The subscribed (security -> bits), all markets together.
    std::map<std::uint64_t, std::set<std::uint32_t>> Subscribed() const;
    std::uint64_t PushesSent() const { return m_pushes.load(); }
    // The answer one request gets, without a socket (tests of the handlers).
    std::optional<brokertest::Bytes> AnswerForTesting(const brokertest::Request& r);

private:
    using Bytes = brokertest::Bytes;
    void Install();
    std::optional<Bytes> OnSubscribe(const brokertest::Request& r);
    // The newly subscribed securities' quotes, to that connection (on the
    // broker's thread, from inside the subscription's handler).
    void PushSnapshots(int connection);
    std::optional<Bytes> OnKline(const brokertest::Request& r);
    std::optional<Bytes> OnTimeShare(const brokertest::Request& r);
    std::optional<Bytes> OnAccounts(const brokertest::Request& r);
    std::optional<Bytes> OnCash(const brokertest::Request& r);
    std::optional<Bytes> OnPositions(const brokertest::Request& r);
    std::optional<Bytes> OnAssets(const brokertest::Request& r);
    std::optional<Bytes> OnPlace(const brokertest::Request& r);
    std::optional<Bytes> OnCancel(const brokertest::Request& r);
    std::optional<Bytes> OnOrderBatch(const brokertest::Request& r);
    std::optional<Bytes> OnOrderList(const brokertest::Request& r);
    std::optional<Bytes> OnOpResults(const brokertest::Request& r);
    std::optional<Bytes> OnHeartBeat(const brokertest::Request& r);
    std::optional<Bytes> OnFillList(const brokertest::Request& r);
    std::optional<Bytes> OnOrderFills(const brokertest::Request& r);
    std::optional<Bytes> OnFillBatch(const brokertest::Request& r);
    std::optional<Bytes> OnUnlock(const brokertest::Request& r);
    // The account's cipher was handed out by an unlock and the header carries it.
    bool Unlocked(const std::string& headerCipher, std::uint64_t account) const;

    using HandlerFn = std::optional<Bytes> (DemoServer::*)(const brokertest::Request&);
    std::map<std::uint16_t, HandlerFn> m_handlers;
    std::unique_ptr<brokertest::BrokerServer> m_broker;
    mutable std::mutex m_lock;
    World m_world;
    // market byte -> (security -> bits); a 6211 replaces its market's set.
    std::map<int, std::map<std::uint64_t, std::set<std::uint32_t>>> m_subs;
    std::set<std::uint64_t> m_snapshotDue;     // newly subscribed: full push next pump
    std::set<int> m_quoteConns, m_tradeConns;  // connection serials that asked for each kind
    std::map<std::uint64_t, std::uint64_t> m_tickSent;  // security -> time of last pushed tick
    std::size_t m_fillsSeen = 0;
    std::string m_passwordHash;                      // lower-case hex MD5, as the client sends it
    std::map<std::uint64_t, std::string> m_ciphers;  // account -> cipher handed out
    std::atomic<std::uint64_t> m_pushes{0};
    std::function<void(std::uint16_t, const Bytes&)> m_sink;  // under m_lock

    std::mutex m_pumpLock;
    std::condition_variable m_pumpWake;
    bool m_pumpStop = false;
    std::thread m_pumper;
};

// Decimal text of a scaled price ("38.5", "187.25"), and back; false for
// text that is not a plain non-negative decimal.
std::string PriceText(std::int64_t scaled);
bool ParsePrice(const std::string& text, std::int64_t* scaled);

}  // namespace demoworld
