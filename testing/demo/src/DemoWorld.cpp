#include <vltesting_demo/DemoWorld.h>

#include <algorithm>

namespace demoworld {

namespace {

// splitmix64: the same sequence on every platform and compiler, unlike the
// standard distributions.
std::uint64_t Next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t s = a ^ (b * 0xD6E8FEB86659FD93ull);
    return Next(s);
}

constexpr std::int64_t P(double units) { return static_cast<std::int64_t>(units * 1000 + 0.5) * 1'000'000; }

std::int64_t HKTick(std::int64_t price) {
    if (price < P(10)) return P(0.01);
    if (price < P(20)) return P(0.02);
    if (price < P(100)) return P(0.05);
    return P(0.1);
}

std::int64_t FloorTo(std::int64_t v, std::int64_t step) { return v / step * step; }
std::int64_t CeilTo(std::int64_t v, std::int64_t step) { return (v + step - 1) / step * step; }

struct Listing {
    std::uint64_t id;
    const char* code;
    const char* name;
    Market market;
    std::int64_t lot;
    std::int64_t prevClose;
};

// A made-up market: no code or name stands for a listed company.
const Listing kListings[] = {
    {1001, "08801", "Harbourview Holdings", Market::HK, 100, P(38.5)},
    {1002, "08802", "Jade Lantern Telecom", Market::HK, 500, P(4.12)},
    {1003, "08803", "Kowloon Tramworks", Market::HK, 1000, P(112.3)},
    {2001, "DMOA", "Demo Alpha Systems", Market::US, 1, P(187.25)},
    {2002, "DMOB", "Bluefield Robotics", Market::US, 1, P(23.4)},
    {3001, "688991", "Riverbend Semiconductor", Market::SH, 100, P(12.56)},
    {4001, "300991", "Lakeside Pharma", Market::SZ, 100, P(8.33)},
};

}  // namespace

World::World(std::uint64_t seed, std::uint64_t dayStartMs)
    : m_seed(seed), m_dayStartMs(dayStartMs), m_nowMs(dayStartMs) {
    for (const Listing& l : kListings) {
        Security s;
        s.id = l.id;
        s.code = l.code;
        s.name = l.name;
        s.market = l.market;
        s.lotSize = l.lot;
        s.prevClose = l.prevClose;
        s.tradable = l.market == Market::HK || l.market == Market::US;
        s.tick = l.market == Market::HK ? HKTick(l.prevClose) : P(0.01);
        // A-shares move at most 10% a day; the demo gives HK and US a 20% band.
        const std::int64_t band = s.tradable ? 5 : 10;
        s.limitUp = FloorTo(s.prevClose + s.prevClose / band, s.tick);
        s.limitDown = CeilTo(s.prevClose - s.prevClose / band, s.tick);
        m_securities.push_back(s);

        Walk w;
        w.rng = Mix(seed, s.id);
        w.quote.last = w.quote.open = w.quote.high = w.quote.low = s.prevClose;
        w.quote.bid = s.prevClose - s.tick;
        w.quote.ask = s.prevClose + s.tick;
        w.quote.bidVolume = w.quote.askVolume = s.lotSize * 10;
        w.quote.timeMs = dayStartMs;
        m_walks.emplace(s.id, std::move(w));
    }
    m_cash.hkd = P(1'000'000);
    m_cash.usd = P(100'000);
    m_positions[1001] = {1001, "08801", 2000, P(35.2)};
    m_positions[2001] = {2001, "DMOA", 50, P(170)};
}

const Security* World::Find(std::uint64_t id) const {
    for (const Security& s : m_securities)
        if (s.id == id) return &s;
    return nullptr;
}

const Security* World::FindCode(const std::string& code) const {
    for (const Security& s : m_securities)
        if (s.code == code) return &s;
    return nullptr;
}

const Quote& World::QuoteOf(std::uint64_t id) const {
    static const Quote kNone;
    auto it = m_walks.find(id);
    return it == m_walks.end() ? kNone : it->second.quote;
}

std::vector<std::uint64_t> World::AdvanceTo(std::uint64_t nowMs) {
    std::vector<std::uint64_t> changed;
    // Steps fall on whole seconds of the day; a clock that went back takes none.
    while (m_nowMs + kStepMs <= nowMs) {
        m_nowMs += kStepMs;
        Step(m_nowMs);
        if (changed.empty())
            for (const Security& s : m_securities) changed.push_back(s.id);
    }
    return changed;
}

void World::Step(std::uint64_t timeMs) {
    for (const Security& s : m_securities) {
        Walk& w = m_walks[s.id];
        const std::uint64_t r = Next(w.rng);
        const std::int64_t move = static_cast<std::int64_t>(r % 5) - 2;
        const std::int64_t before = w.quote.last;
        const std::int64_t price = std::clamp(before + move * s.tick, s.limitDown, s.limitUp);
        const std::uint64_t volume = static_cast<std::uint64_t>(s.lotSize) * (1 + (r >> 8) % 20);
        Quote& q = w.quote;
        if (q.volume == 0) q.open = q.high = q.low = price;
        q.last = price;
        q.high = std::max(q.high, price);
        q.low = std::min(q.low, price);
        q.volume += volume;
        q.turnover += static_cast<std::uint64_t>(price / 1000) * volume / 1'000'000;
        q.bid = std::max(price - s.tick, s.limitDown);
        q.ask = std::min(price + s.tick, s.limitUp);
        q.bidVolume = s.lotSize * static_cast<std::int64_t>(1 + (r >> 16) % 50);
        q.askVolume = s.lotSize * static_cast<std::int64_t>(1 + (r >> 24) % 50);
        q.timeMs = timeMs;
        w.ticks.push_back({timeMs, price, volume, price > before ? 1 : price < before ? 2 : 0});
        Match(s.id, timeMs);
    }
}

std::vector<std::pair<std::int64_t, std::int64_t>> World::Bids(std::uint64_t id, int levels) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const Security* s = Find(id);
    if (!s) return out;
    const Quote& q = QuoteOf(id);
    for (int k = 0; k < levels; ++k) {
        const std::int64_t price = q.bid - k * s->tick;
        if (price < s->limitDown) break;
        const std::uint64_t h = Mix(m_seed ^ q.timeMs, id * 64 + std::uint64_t(k));
        out.emplace_back(price, k == 0 ? q.bidVolume : s->lotSize * static_cast<std::int64_t>(1 + h % 80));
    }
    return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> World::Asks(std::uint64_t id, int levels) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const Security* s = Find(id);
    if (!s) return out;
    const Quote& q = QuoteOf(id);
    for (int k = 0; k < levels; ++k) {
        const std::int64_t price = q.ask + k * s->tick;
        if (price > s->limitUp) break;
        const std::uint64_t h = Mix(m_seed ^ q.timeMs, id * 64 + 32 + std::uint64_t(k));
        out.emplace_back(price, k == 0 ? q.askVolume : s->lotSize * static_cast<std::int64_t>(1 + h % 80));
    }
    return out;
}

std::vector<Tick> World::TicksSince(std::uint64_t id, std::uint64_t sinceMs) const {
    std::vector<Tick> out;
    auto it = m_walks.find(id);
    if (it == m_walks.end()) return out;
    for (const Tick& t : it->second.ticks)
        if (t.timeMs > sinceMs) out.push_back(t);
    return out;
}

std::vector<Bar> World::Minutes(std::uint64_t id) const {
    std::vector<Bar> out;
    auto it = m_walks.find(id);
    if (it == m_walks.end()) return out;
    for (const Tick& t : it->second.ticks) {
        // A step at 60 s closes the first minute: bars hold (start, start + 60 s].
        const std::uint64_t start = m_dayStartMs + (t.timeMs - m_dayStartMs - 1) / kMinuteMs * kMinuteMs;
        if (out.empty() || out.back().timeMs != start) out.push_back({start, t.price, t.price, t.price, t.price, 0, 0});
        Bar& b = out.back();
        b.high = std::max(b.high, t.price);
        b.low = std::min(b.low, t.price);
        b.close = t.price;
        b.volume += t.volume;
        b.turnover += static_cast<std::uint64_t>(t.price / 1000) * t.volume / 1'000'000;
    }
    return out;
}

std::vector<Bar> World::Days(std::uint64_t id, int days) const {
    std::vector<Bar> out;
    const Security* s = Find(id);
    if (!s || days < 0) return out;
    // Generated backwards from the previous close, so the last past day ends
    // exactly where today's walk starts; each day stays inside its own band.
    std::uint64_t rng = Mix(m_seed ^ 0xDA75ull, id);
    out.resize(static_cast<std::size_t>(days));
    std::int64_t close = s->prevClose;
    for (int i = days - 1; i >= 0; --i) {
        const std::uint64_t r = Next(rng);
        const std::int64_t tick = s->market == Market::HK ? HKTick(close) : s->tick;
        const std::int64_t prevClose =
            std::max(tick, CeilTo(close - close / 25 + static_cast<std::int64_t>(r % 1000) * (close / 12500), tick));
        const std::int64_t open = std::max(tick, prevClose + (close - prevClose) / 3 / tick * tick);
        Bar& b = out[static_cast<std::size_t>(i)];
        b.timeMs = m_dayStartMs - static_cast<std::uint64_t>(days - i) * kDayMs;
        b.open = open;
        b.close = close;
        b.high = std::max(open, close) + tick * static_cast<std::int64_t>((r >> 20) % 4);
        b.low = std::max(tick, std::min(open, close) - tick * static_cast<std::int64_t>((r >> 28) % 4));
        b.volume = static_cast<std::uint64_t>(s->lotSize) * (20'000 + (r >> 36) % 20'000);
        b.turnover = static_cast<std::uint64_t>(close / 1000) * b.volume / 1'000'000;
        close = prevClose;
    }
    const Quote& q = QuoteOf(id);
    if (q.volume > 0) out.push_back({m_dayStartMs, q.open, q.high, q.low, q.last, q.volume, q.turnover});
    return out;
}

std::vector<Position> World::Positions() const {
    std::vector<Position> out;
    for (const auto& [id, p] : m_positions)
        if (p.qty != 0) out.push_back(p);
    return out;
}

std::int64_t World::Available(const Order& o) const {
    const Security* s = Find(o.securityId);
    const bool hk = s && s->market == Market::HK;
    if (o.side == Side::Buy) {
        // Cash not yet spent nor promised to another working buy.
        std::int64_t cash = hk ? m_cash.hkd : m_cash.usd;
        for (const auto& [id, other] : m_orders) {
            const Security* os = Find(other.securityId);
            if (other.side == Side::Buy && os && (os->market == Market::HK) == hk &&
                (other.state == OrderState::Working || other.state == OrderState::PartFilled))
                cash -= other.price * (other.qty - other.filled);
        }
        return cash;
    }
    auto it = m_positions.find(o.securityId);
    std::int64_t qty = it == m_positions.end() ? 0 : it->second.qty;
    for (const auto& [id, other] : m_orders)
        if (other.side == Side::Sell && other.securityId == o.securityId &&
            (other.state == OrderState::Working || other.state == OrderState::PartFilled))
            qty -= other.qty - other.filled;
    return qty;
}

PlaceResult World::Place(const std::string& code, Side side, std::int64_t price, std::int64_t qty,
                         const std::string& localId) {
    PlaceResult r;
    const Security* s = FindCode(code);
    if (!s || !s->tradable) {
        r.error = "Unknown security for this account.";
        return r;
    }
    if (qty <= 0 || qty % s->lotSize != 0) {
        r.error = "Quantity must be a whole number of lots.";
        return r;
    }
    if (price <= 0 || price < s->limitDown || price > s->limitUp || price % s->tick != 0) {
        r.error = "Price is outside the day's limits or off the price step.";
        return r;
    }
    Order o;
    o.localId = localId;
    o.securityId = s->id;
    o.code = s->code;
    o.side = side;
    o.price = price;
    o.qty = qty;
    o.createMs = o.updateMs = m_nowMs;
    // Scaled amounts: the demo's prices and quantities stay far below overflow.
    const std::int64_t need = price * qty;
    const std::int64_t have = Available(o);
    if (side == Side::Buy ? have < need : have < qty) {
        r.error = side == Side::Buy ? "Insufficient buying power." : "Insufficient position to sell.";
        return r;
    }
    o.id = "D" + std::to_string(m_nextOrder++);
    r.ok = true;
    r.orderId = o.id;
    m_orders[o.id] = o;
    m_changed.push_back(o.id);
    return r;
}

bool World::Cancel(const std::string& orderId) {
    auto it = m_orders.find(orderId);
    if (it == m_orders.end()) return false;
    Order& o = it->second;
    if (o.state != OrderState::Working && o.state != OrderState::PartFilled) return false;
    o.state = OrderState::Cancelled;
    o.updateMs = m_nowMs;
    ++o.version;
    m_changed.push_back(o.id);
    return true;
}

void World::Match(std::uint64_t id, std::uint64_t timeMs) {
    Walk& w = m_walks[id];
    const Security* s = Find(id);
    // What traded in this step is what the book can give the demo account.
    std::int64_t available = static_cast<std::int64_t>(w.ticks.back().volume);
    const std::int64_t last = w.quote.last;
    for (auto& [oid, o] : m_orders) {
        if (o.securityId != id || available <= 0) continue;
        if (o.state != OrderState::Working && o.state != OrderState::PartFilled) continue;
        const bool crosses = o.side == Side::Buy ? last <= o.price : last >= o.price;
        if (!crosses) continue;
        const std::int64_t qty = std::min(o.qty - o.filled, available / s->lotSize * s->lotSize);
        if (qty <= 0) continue;
        available -= qty;
        o.filled += qty;
        o.filledAmount += last * qty;
        o.state = o.filled == o.qty ? OrderState::Filled : OrderState::PartFilled;
        o.updateMs = timeMs;
        ++o.version;
        const std::int64_t amount = last * qty;
        std::int64_t& cash = s->market == Market::HK ? m_cash.hkd : m_cash.usd;
        Position& p = m_positions[id];
        p.securityId = id;
        p.code = s->code;
        if (o.side == Side::Buy) {
            cash -= amount;
            const std::int64_t cost = p.costPrice * p.qty + last * qty;
            p.qty += qty;
            p.costPrice = cost / p.qty;
        } else {
            cash += amount;
            p.qty -= qty;
        }
        m_fills.push_back({o.id, "F" + std::to_string(m_nextFill++), last, qty, timeMs});
        m_changed.push_back(o.id);
    }
}

std::vector<std::string> World::TakeChangedOrders() {
    std::vector<std::string> out;
    for (std::string& id : m_changed)
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
    m_changed.clear();
    return out;
}

}  // namespace demoworld
