// The demo world: seeded determinism, prices inside the day's limits,
// history consistent with the walk, and the account's order matching.
#include <gtest/gtest.h>
#include <vltesting_demo/DemoWorld.h>

#include <numeric>

namespace {

using namespace demoworld;

constexpr std::uint64_t kDay = 1'750'000'000'000ull / kDayMs * kDayMs;  // a midnight, UTC
constexpr std::uint64_t kHK = 1001, kUS = 2001, kSH = 3001;

std::vector<std::int64_t> Lasts(const World& w) {
    std::vector<std::int64_t> out;
    for (const Security& s : w.Securities()) out.push_back(w.QuoteOf(s.id).last);
    return out;
}

TEST(DemoWorld, SameSeedSameWorldOtherSeedOtherWalk) {
    World a(7, kDay), b(7, kDay), c(8, kDay);
    EXPECT_GE(a.Securities().size(), 5u);
    std::set<Market> markets;
    for (const Security& s : a.Securities()) markets.insert(s.market);
    EXPECT_EQ(markets, (std::set<Market>{Market::HK, Market::US, Market::SH, Market::SZ}));
    // Steps taken in one jump or many give the same walk.
    a.AdvanceTo(kDay + 600 * kStepMs);
    for (int i = 1; i <= 600; ++i) b.AdvanceTo(kDay + std::uint64_t(i) * kStepMs);
    c.AdvanceTo(kDay + 600 * kStepMs);
    EXPECT_EQ(Lasts(a), Lasts(b));
    EXPECT_NE(Lasts(a), Lasts(c));
    EXPECT_EQ(a.Days(kHK, 30).front().close, b.Days(kHK, 30).front().close);
    EXPECT_EQ(a.Bids(kUS, 5), b.Bids(kUS, 5));
}

TEST(DemoWorld, PricesMoveButStayInsideTheDaysLimits) {
    World w(kDefaultSeed, kDay);
    for (const Security& s : w.Securities()) {
        EXPECT_LT(s.limitDown, s.prevClose) << s.code;
        EXPECT_GT(s.limitUp, s.prevClose) << s.code;
        EXPECT_EQ(s.limitUp % s.tick, 0) << s.code;
        EXPECT_EQ(s.limitDown % s.tick, 0) << s.code;
    }
    const Security* sh = w.Find(kSH);
    EXPECT_EQ(sh->limitUp, 13'810'000'000);  // 12.56 + 10%, down to the step
    EXPECT_EQ(sh->limitDown, 11'310'000'000);
    // A whole day of steps: a walk this long reaches its limits.
    std::map<std::uint64_t, std::set<std::int64_t>> seen;
    for (std::uint64_t t = 0; t <= kDayMs; t += 60'000) {
        w.AdvanceTo(kDay + t);
        for (const Security& s : w.Securities()) {
            const Quote& q = w.QuoteOf(s.id);
            ASSERT_GE(q.low, s.limitDown) << s.code;
            ASSERT_LE(q.high, s.limitUp) << s.code;
            ASSERT_TRUE(q.low <= q.last && q.last <= q.high) << s.code;
            ASSERT_LE(q.bid, q.ask) << s.code;
            seen[s.id].insert(q.last);
        }
    }
    for (const auto& [id, prices] : seen) EXPECT_GT(prices.size(), 20u) << id;
}

TEST(DemoWorld, HistoryAgreesWithTheWalk) {
    World w(3, kDay);
    w.AdvanceTo(kDay + 185 * kStepMs);  // three minutes and a bit
    const Quote& q = w.QuoteOf(kHK);

    const std::vector<Bar> minutes = w.Minutes(kHK);
    ASSERT_EQ(minutes.size(), 4u);
    const std::vector<Tick> ticks = w.TicksSince(kHK, 0);
    ASSERT_EQ(ticks.size(), 185u);
    EXPECT_EQ(minutes.back().close, q.last);
    EXPECT_EQ(minutes.front().open, ticks.front().price);
    EXPECT_EQ(minutes[0].close, ticks[59].price) << "the step at 60 s closes the first minute";
    EXPECT_EQ(std::accumulate(minutes.begin(), minutes.end(), std::uint64_t{0},
                              [](std::uint64_t v, const Bar& b) { return v + b.volume; }),
              q.volume);
    for (std::size_t i = 0; i < minutes.size(); ++i) EXPECT_EQ(minutes[i].timeMs, kDay + i * kMinuteMs);

    const std::vector<Bar> days = w.Days(kHK, 20);
    ASSERT_EQ(days.size(), 21u);
    EXPECT_EQ(days[19].close, w.Find(kHK)->prevClose) << "the last past day ends at the previous close";
    EXPECT_EQ(days[19].timeMs, kDay - kDayMs);
    const Bar& today = days.back();
    EXPECT_EQ(today.timeMs, kDay);
    EXPECT_EQ(today.close, q.last);
    EXPECT_EQ(today.high, q.high);
    EXPECT_EQ(today.low, q.low);
    for (const Bar& b : days) {
        EXPECT_GE(b.high, std::max(b.open, b.close));
        EXPECT_LE(b.low, std::min(b.open, b.close));
        EXPECT_GT(b.low, 0);
    }
    EXPECT_EQ(w.TicksSince(kHK, ticks[180].timeMs).size(), 4u);
}

// Steps until the order leaves the working states, at most a day.
const Order& RunUntilSettled(World& w, const std::string& id) {
    for (std::uint64_t t = w.NowMs(); t < w.NowMs() + kDayMs; t += kStepMs) {
        w.AdvanceTo(t);
        const Order& o = w.Orders().at(id);
        if (o.state != OrderState::Working && o.state != OrderState::PartFilled) break;
    }
    return w.Orders().at(id);
}

TEST(DemoWorld, LimitOrdersFillWhenThePriceCrosses) {
    World w(kDefaultSeed, kDay);
    const Security& hk = *w.Find(kHK);
    const Cash before = w.CashOf();
    // A buy at the day's highest allowed price crosses at the next step.
    const PlaceResult buy = w.Place(hk.code, Side::Buy, hk.limitUp, hk.lotSize, "PC|1|");
    ASSERT_TRUE(buy.ok) << buy.error;
    EXPECT_EQ(w.Orders().at(buy.orderId).state, OrderState::Working);
    EXPECT_EQ(w.TakeChangedOrders(), std::vector<std::string>{buy.orderId});
    w.AdvanceTo(kDay + kStepMs);
    const Order& o = w.Orders().at(buy.orderId);
    EXPECT_EQ(o.state, OrderState::Filled);
    EXPECT_EQ(o.filled, hk.lotSize);
    EXPECT_EQ(o.AvgFillPrice(), w.QuoteOf(kHK).last) << "fills at the market price, not the limit";
    EXPECT_EQ(o.localId, "PC|1|");
    EXPECT_EQ(w.CashOf().hkd, before.hkd - o.AvgFillPrice() * hk.lotSize);
    EXPECT_EQ(w.CashOf().usd, before.usd);
    EXPECT_EQ(w.TakeChangedOrders(), std::vector<std::string>{buy.orderId});
    ASSERT_EQ(w.Fills().size(), 1u);
    EXPECT_EQ(w.Fills()[0].qty, hk.lotSize);

    // A sell far below the market fills too, and takes from the position.
    const auto heldBefore = w.Positions();
    const PlaceResult sell = w.Place(hk.code, Side::Sell, hk.limitDown, hk.lotSize * 2, "PC|2|");
    ASSERT_TRUE(sell.ok) << sell.error;
    EXPECT_EQ(RunUntilSettled(w, sell.orderId).state, OrderState::Filled);
    std::int64_t held = 0;
    for (const Position& p : w.Positions()) held += p.securityId == kHK ? p.qty : 0;
    EXPECT_EQ(held, heldBefore.front().qty - hk.lotSize * 2);

    // A buy below every price the walk reaches in a minute stays working.
    const PlaceResult low = w.Place(hk.code, Side::Buy, hk.limitDown, hk.lotSize, "PC|3|");
    ASSERT_TRUE(low.ok);
    w.AdvanceTo(w.NowMs() + 60 * kStepMs);
    if (w.QuoteOf(kHK).low > hk.limitDown) {
        EXPECT_EQ(w.Orders().at(low.orderId).state, OrderState::Working);
    }
}

TEST(DemoWorld, LargeOrdersFillInPartsByTradedVolume) {
    World w(kDefaultSeed, kDay);
    const Security& hk = *w.Find(kHK);
    const std::int64_t qty = hk.lotSize * 200;  // ten steps' volume at the most
    const PlaceResult r = w.Place(hk.code, Side::Buy, hk.limitUp, qty, "PC|9|");
    ASSERT_TRUE(r.ok) << r.error;
    w.AdvanceTo(kDay + kStepMs);
    const Order& first = w.Orders().at(r.orderId);
    EXPECT_EQ(first.state, OrderState::PartFilled);
    EXPECT_GT(first.filled, 0);
    EXPECT_LE(first.filled, std::int64_t(w.TicksSince(kHK, 0).back().volume));
    EXPECT_EQ(first.filled % hk.lotSize, 0);
    const Order& done = RunUntilSettled(w, r.orderId);
    EXPECT_EQ(done.state, OrderState::Filled);
    EXPECT_EQ(done.filled, qty);
    std::int64_t sum = 0;
    for (const Fill& f : w.Fills()) sum += f.qty;
    EXPECT_EQ(sum, qty);
    EXPECT_GT(w.Fills().size(), 1u);
}

TEST(DemoWorld, CancelStopsAWorkingOrderOnly) {
    World w(kDefaultSeed, kDay);
    const Security& us = *w.Find(kUS);
    const PlaceResult far = w.Place(us.code, Side::Buy, us.limitDown, 10, "a");
    const PlaceResult big = w.Place(us.code, Side::Buy, us.limitUp, 300, "b");
    ASSERT_TRUE(far.ok && big.ok);
    w.AdvanceTo(kDay + kStepMs);
    ASSERT_EQ(w.Orders().at(big.orderId).state, OrderState::PartFilled);
    const std::int64_t part = w.Orders().at(big.orderId).filled;
    EXPECT_TRUE(w.Cancel(far.orderId));
    EXPECT_TRUE(w.Cancel(big.orderId));
    EXPECT_EQ(w.Orders().at(far.orderId).state, OrderState::Cancelled);
    EXPECT_EQ(w.Orders().at(big.orderId).state, OrderState::Cancelled);
    w.AdvanceTo(kDay + 100 * kStepMs);
    EXPECT_EQ(w.Orders().at(big.orderId).filled, part) << "a cancelled order keeps its fills and takes no more";
    EXPECT_FALSE(w.Cancel(far.orderId)) << "twice";
    EXPECT_FALSE(w.Cancel("D999"));
}

TEST(DemoWorld, RefusedOrders) {
    World w(kDefaultSeed, kDay);
    const Security& hk = *w.Find(kHK);
    const Security& us = *w.Find(kUS);
    const Security& sh = *w.Find(kSH);
    struct Case {
        const char* what;
        std::string code;
        Side side;
        std::int64_t price, qty;
    } cases[] = {
        {"unknown code", "NOPE", Side::Buy, hk.prevClose, 100},
        {"A-share in the HK/US account", sh.code, Side::Buy, sh.prevClose, 100},
        {"odd lot", hk.code, Side::Buy, hk.prevClose, hk.lotSize + 1},
        {"zero quantity", hk.code, Side::Buy, hk.prevClose, 0},
        {"above the day's limit", hk.code, Side::Buy, hk.limitUp + hk.tick, hk.lotSize},
        {"below the day's limit", hk.code, Side::Sell, hk.limitDown - hk.tick, hk.lotSize},
        {"off the price step", us.code, Side::Buy, us.prevClose + 1, 1},
        {"more cash than the account has", us.code, Side::Buy, us.prevClose, 100'000},
        {"more than the position", us.code, Side::Sell, us.prevClose, 51},
        {"no position", w.Find(2002)->code, Side::Sell, w.Find(2002)->prevClose, 1},
    };
    for (const Case& c : cases) {
        const PlaceResult r = w.Place(c.code, c.side, c.price, c.qty, "x");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    EXPECT_TRUE(w.Orders().empty());
    // Working orders hold their cash and shares: a second sell of the whole
    // position is refused until the first is cancelled.
    const PlaceResult first = w.Place(us.code, Side::Sell, us.limitUp, 50, "y");
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(w.Place(us.code, Side::Sell, us.limitUp, 50, "z").ok);
    ASSERT_TRUE(w.Cancel(first.orderId));
    EXPECT_TRUE(w.Place(us.code, Side::Sell, us.limitUp, 50, "z").ok);
}

}  // namespace
