// The demo broker's world: a small market of HK, US and A-share securities
// whose prices move as a seeded random walk inside the day's limits, the
// K-line and time-share history that walk implies, and one HK/US account
// whose limit orders are matched against the moving prices. Everything is
// generated from the seed; nothing is read from outside. Not thread-safe:
// the demo server calls it from its one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demoworld {

// Prices are fixed point: billionths of the currency unit, as the quote wire
// carries them.
constexpr std::int64_t kPriceScale = 1'000'000'000;
// One step of the walk per second of the platform clock.
constexpr std::uint64_t kStepMs = 1000;
constexpr std::uint64_t kMinuteMs = 60'000;
constexpr std::uint64_t kDayMs = 86'400'000;

// Quote market bytes of the subscription requests.
enum class Market : int { HK = 1, US = 2, SH = 3, SZ = 4 };

struct Security {
    std::uint64_t id = 0;
    std::string code;
    std::string name;
    Market market = Market::HK;
    std::int64_t lotSize = 1;
    std::int64_t prevClose = 0;  // scaled
    std::int64_t limitUp = 0;    // scaled, the day's highest allowed price
    std::int64_t limitDown = 0;  // scaled, the day's lowest allowed price
    std::int64_t tick = 0;       // scaled price step
    bool tradable = false;       // in the HK/US demo account's markets
};

struct Quote {
    std::int64_t last = 0, open = 0, high = 0, low = 0;
    std::int64_t bid = 0, ask = 0;
    std::int64_t bidVolume = 0, askVolume = 0;
    std::uint64_t volume = 0;     // shares traded today
    std::uint64_t turnover = 0;   // scaled amount traded today / kPriceScale
    std::uint64_t timeMs = 0;     // of the latest step
};

struct Tick {
    std::uint64_t timeMs = 0;
    std::int64_t price = 0;
    std::uint64_t volume = 0;
    int direction = 0;  // 1 up, 2 down, 0 unchanged
};

struct Bar {
    std::uint64_t timeMs = 0;  // start of the bar
    std::int64_t open = 0, high = 0, low = 0, close = 0;
    std::uint64_t volume = 0;
    std::uint64_t turnover = 0;
};

// Order states as the HK/US trade protocol reports them on the wire.
enum class OrderState : std::uint32_t {
    Working = 1,
    PartFilled = 2,
    Cancelled = 3,
    Filled = 4,
    Failed = 6,
};

enum class Side : std::uint32_t { Buy = 1, Sell = 2 };

struct Order {
    std::string id;        // server order id
    std::string localId;   // the client's text, echoed back
    std::uint64_t securityId = 0;
    std::string code;
    Side side = Side::Buy;
    std::int64_t price = 0;  // scaled limit price
    std::int64_t qty = 0;
    std::int64_t filled = 0;
    std::int64_t filledAmount = 0;  // sum of scaled fill price times quantity
    OrderState state = OrderState::Working;
    std::string error;
    std::uint64_t createMs = 0, updateMs = 0;
    std::uint32_t version = 1;

    std::int64_t AvgFillPrice() const { return filled ? filledAmount / filled : 0; }
};

struct Fill {
    std::string orderId;
    std::string fillId;
    std::int64_t price = 0;
    std::int64_t qty = 0;
    std::uint64_t timeMs = 0;
};

struct Position {
    std::uint64_t securityId = 0;
    std::string code;
    std::int64_t qty = 0;
    std::int64_t costPrice = 0;  // scaled average cost
};

struct Cash {
    std::int64_t hkd = 0;  // scaled
    std::int64_t usd = 0;  // scaled
};

// What an order attempt got: the order, or the reason it was refused.
struct PlaceResult {
    bool ok = false;
    std::string error;
    std::string orderId;
};

class World {
public:
    // The day starts at dayStartMs (UTC milliseconds); the walk has taken
    // no step yet.
    World(std::uint64_t seed, std::uint64_t dayStartMs);

    std::uint64_t Seed() const { return m_seed; }
    const std::vector<Security>& Securities() const { return m_securities; }
    const Security* Find(std::uint64_t id) const;
    const Security* FindCode(const std::string& code) const;

    // Takes every step due up to nowMs (one per kStepMs since the day
    // started), matching working orders after each; returns the ids of the
    // securities whose quote changed.
    std::vector<std::uint64_t> AdvanceTo(std::uint64_t nowMs);
    std::uint64_t NowMs() const { return m_nowMs; }

    const Quote& QuoteOf(std::uint64_t id) const;
    // Order book of `levels` levels around the last price, volumes seeded.
    std::vector<std::pair<std::int64_t, std::int64_t>> Bids(std::uint64_t id, int levels) const;
    std::vector<std::pair<std::int64_t, std::int64_t>> Asks(std::uint64_t id, int levels) const;
    // The ticks since (and excluding) sinceMs, oldest first.
    std::vector<Tick> TicksSince(std::uint64_t id, std::uint64_t sinceMs) const;
    // Today's minute bars so far (the time share), oldest first.
    std::vector<Bar> Minutes(std::uint64_t id) const;
    // Daily bars: `days` past days ending with the previous close, then
    // today's bar so far. Oldest first.
    std::vector<Bar> Days(std::uint64_t id, int days) const;

    // Demo account.
    std::uint64_t AccountId() const { return kAccountId; }
    const Cash& CashOf() const { return m_cash; }
    std::vector<Position> Positions() const;
    const std::map<std::string, Order>& Orders() const { return m_orders; }
    const std::vector<Fill>& Fills() const { return m_fills; }
    PlaceResult Place(const std::string& code, Side side, std::int64_t price, std::int64_t qty,
                      const std::string& localId);
    // False when the order is unknown or no longer working.
    bool Cancel(const std::string& orderId);
    // Ids of orders changed since the last call (fills, cancels, places).
    std::vector<std::string> TakeChangedOrders();

    static constexpr std::uint64_t kAccountId = 2'000'001;

private:
    struct Walk {
        Quote quote;
        std::vector<Tick> ticks;  // today's, one per step
        std::uint64_t rng = 0;
    };
    void Step(std::uint64_t timeMs);
    void Match(std::uint64_t id, std::uint64_t timeMs);
    std::int64_t Available(const Order& o) const;

    std::uint64_t m_seed;
    std::uint64_t m_dayStartMs;
    std::uint64_t m_nowMs;
    std::vector<Security> m_securities;
    std::map<std::uint64_t, Walk> m_walks;
    Cash m_cash;
    std::map<std::uint64_t, Position> m_positions;
    std::map<std::string, Order> m_orders;
    std::vector<Fill> m_fills;
    std::vector<std::string> m_changed;
    std::uint64_t m_nextOrder = 1;
    std::uint64_t m_nextFill = 1;
};

// The fixed seed the demo server starts from.
constexpr std::uint64_t kDefaultSeed = 20240607;

}  // namespace demoworld
