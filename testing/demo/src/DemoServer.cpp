#include <vltesting_demo/DemoServer.h>

#include <platform/clock.h>

#include <algorithm>
#include <chrono>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "CMD2008.pb.h"
#include "VLCmdTradeAuth.pb.h"
#include "VLCmdKline.pb.h"
#include "VLCmdStockQuoteAccumulateData.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "odr_sys_cmn.pb.h"
#include "odr_sys_interface.pb.h"
#include "user_asset_interface.pb.h"

namespace demoworld {

namespace {

namespace cov = VLCmdStockQuoteCoverageData;
namespace acc = VLCmdStockQuoteAccumulateData;
namespace osi = order_sys_interface;
namespace uai = user_asset_interface;
using brokertest::Bytes;
using brokertest::Request;

constexpr std::uint16_t kCmdSub = 6211, kCmdPush = 6212, kCmdTimeShare = 6160, kCmdKline = 6161;
constexpr std::uint16_t kCmdUnlock = 2900;
constexpr std::uint16_t kCmdAccList = 2008, kCmdHeartBeat = 4700, kCmdPlace = 4701, kCmdCancel = 4703,
                        kCmdCash = 4704, kCmdPosition = 4705, kCmdAsset = 4706, kCmdBatch = 4707,
                        kCmdList = 4708, kCmdOrderFills = 4709, kCmdFillList = 4710, kCmdFillBatch = 4715,
                        kCmdOpResult = 4718, kCmdNotice = 4716;
constexpr std::uint32_t kBitPrice = 0, kBitBook = 3, kBitDeal = 5, kBitTimeShare = 20, kBitKline1M = 21,
                        kBitKlineDay = 27, kBitTick = 35;
// Kinds of the order notice: re-read cash, re-read positions, these orders changed.
constexpr std::uint32_t kNoticeFund = 1, kNoticePosition = 3, kNoticeOrders = 4, kNoticeFills = 6;
// Server K-line kinds.
constexpr std::uint32_t kKline1Min = 1, kKlineDay = 2;
constexpr int kBookLevels = 10;
constexpr int kHistoryDays = 250;

// The two demo accounts share one world: HK securities trade on the first,
// US ones on the second.
constexpr std::uint64_t kHKAccount = World::kAccountId;
constexpr std::uint64_t kUSAccount = World::kAccountId + 1;

template <typename Msg>
Bytes Serialize(const Msg& msg) {
    std::string s;
    msg.SerializePartialToString(&s);
    return Bytes(s.begin(), s.end());
}

template <typename Msg>
bool Parse(const Request& r, Msg& msg) {
    return r.readable && msg.ParseFromArray(r.plain.data(), static_cast<int>(r.plain.size()));
}

std::uint64_t NowMs() { return static_cast<std::uint64_t>(plat::clock::UnixMicros() / 1000); }

bool InAccount(const Security& s, std::uint64_t account) {
    return (account == kHKAccount && s.market == Market::HK) || (account == kUSAccount && s.market == Market::US);
}

std::uint32_t WireMarket(const Security& s) { return s.market == Market::HK ? 1 : 2; }

odr_sys_cmn::MsgHeader ReplyHeader(const odr_sys_cmn::MsgHeader& req) {
    odr_sys_cmn::MsgHeader h;
    h.set_req_id(req.req_id());
    h.set_account_id(req.account_id());
    return h;
}

odr_sys_cmn::Order WireOrder(const World& w, const Order& o) {
    const Security* s = w.Find(o.securityId);
    odr_sys_cmn::Order out;
    out.set_side(static_cast<std::uint32_t>(o.side));
    out.set_market(WireMarket(*s));
    out.set_symbol(o.code);
    out.set_stock_name(s->name);
    out.set_order_id(o.id);
    out.set_order_type(1);
    out.set_qty(std::to_string(o.qty));
    out.set_cum_qty(std::to_string(o.filled));
    out.set_leave_qty(std::to_string(o.state == OrderState::Cancelled ? 0 : o.qty - o.filled));
    out.set_price(PriceText(o.price));
    out.set_avg_fill_price(PriceText(o.AvgFillPrice()));
    if (!o.error.empty()) out.set_last_err_msg(o.error);
    out.set_create_time(o.createMs * 1000);
    out.set_update_time(o.updateMs * 1000);
    out.set_order_status(static_cast<std::uint32_t>(o.state));
    out.set_lot_type(1);
    out.set_version(o.version);
    out.set_currency(s->market == Market::HK ? 1 : 2);
    out.set_text(o.localId);
    out.set_security_type(1);
    out.set_flag_30(0);
    out.set_list_kind(1);
    return out;
}

odr_sys_cmn::OrderFill WireFill(const World& w, const Fill& f) {
    const Order& o = w.Orders().at(f.orderId);
    const Security* s = w.Find(o.securityId);
    odr_sys_cmn::OrderFill out;
    out.set_side(static_cast<std::uint32_t>(o.side));
    out.set_market(WireMarket(*s));
    out.set_symbol(o.code);
    out.set_stock_name(s->name);
    out.set_order_id(o.id);
    out.set_id(f.fillId);
    out.set_qty(std::to_string(f.qty));
    out.set_price(PriceText(f.price));
    out.set_create_time(f.timeMs * 1000);
    out.set_currency(s->market == Market::HK ? 1 : 2);
    out.set_security_type(1);
    out.set_total_fill_price(PriceText(f.price * f.qty));
    return out;
}

bool FillInAccount(const World& w, const Fill& f, std::uint64_t account) {
    return InAccount(*w.Find(w.Orders().at(f.orderId).securityId), account);
}

VLCmdKline::KlineItem WireBar(const Bar& b, std::int64_t lastClose) {
    VLCmdKline::KlineItem item;
    item.set_time(b.timeMs / 1000);
    item.set_time_zone(0);
    item.set_open_price(b.open);
    item.set_high_price(b.high);
    item.set_low_price(b.low);
    item.set_close_price(b.close);
    item.set_last_close_price(lastClose);
    item.set_volume(b.volume);
    item.set_turnover(b.turnover * 1000);
    return item;
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    OPENSSL_cleanse(digest, sizeof digest);
    return out;
}

bool SameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Adds to `push` the quotes of the subscribed securities (`subs`: security
// -> bits) that are `due`, as they stand in the world now.
void AddQuotes(const World& world, const std::map<std::uint64_t, std::set<std::uint32_t>>& subs,
               const std::set<std::uint64_t>& due, std::uint64_t nowMs,
               std::map<std::uint64_t, std::uint64_t>& tickSent, VLCmdStockQuoteSub::QuotePush& push) {
    const std::uint64_t serverSec = nowMs / 1000;
    for (const auto& [id, bits] : subs) {
        if (!due.count(id)) continue;
        const Security* s = world.Find(id);
        const Quote& q = world.QuoteOf(id);
        VLCmdStockQuoteSubData::SecurityQuote* sq = nullptr;
        const auto add = [&](std::uint32_t bit, const std::string& data) {
            if (!sq) {
                sq = push.add_quote_list();
                sq->set_stock_id(id);
            }
            auto* bq = sq->add_bit_quote_list();
            bq->set_bit(bit);
            bq->set_data(data);
        };
        std::string data;
        if (bits.count(kBitPrice)) {
            cov::Price p;
            p.set_price_nominal(q.last);
            p.set_price_last_close(s->prevClose);
            p.set_exchange_time(static_cast<std::int64_t>(q.timeMs / 1000));
            p.set_server_time(static_cast<std::int64_t>(serverSec));
            p.SerializePartialToString(&data);
            add(kBitPrice, data);
        }
        if (bits.count(kBitBook)) {
            cov::OrderBook b;
            for (const auto& [price, volume] : world.Bids(id, kBookLevels)) {
                auto* item = b.add_bid_items();
                item->set_price(price);
                item->set_volume(volume);
                item->set_order_count(static_cast<std::uint32_t>(1 + volume / s->lotSize / 4));
            }
            for (const auto& [price, volume] : world.Asks(id, kBookLevels)) {
                auto* item = b.add_ask_items();
                item->set_price(price);
                item->set_volume(volume);
                item->set_order_count(static_cast<std::uint32_t>(1 + volume / s->lotSize / 4));
            }
            b.set_bid_flag(1);  // both sides are whole: replace what the client holds
            b.set_ask_flag(1);
            b.set_server_time_ms(static_cast<std::int64_t>(nowMs));
            b.set_exchange_time_ms(static_cast<std::int64_t>(q.timeMs));
            b.SerializePartialToString(&data);
            add(kBitBook, data);
        }
        if (bits.count(kBitDeal) && q.volume > 0) {
            cov::DealStatistics d;
            d.set_price_open(q.open);
            d.set_price_highest(q.high);
            d.set_price_lowest(q.low);
            d.set_volume(static_cast<std::int64_t>(q.volume));
            d.set_turnover(static_cast<std::int64_t>(q.turnover * 1000));
            d.SerializePartialToString(&data);
            add(kBitDeal, data);
        }
        if (bits.count(kBitTick)) {
            const std::vector<Tick> ticks = world.TicksSince(id, tickSent[id]);
            if (!ticks.empty()) {
                acc::Tick t;
                for (const Tick& k : ticks) {
                    auto* item = t.add_tick_items();
                    item->set_sequence(k.timeMs);
                    item->set_direction(k.direction);
                    item->set_time(k.timeMs / 1000);
                    item->set_price(static_cast<std::uint64_t>(k.price));
                    item->set_volume(k.volume);
                }
                tickSent[id] = ticks.back().timeMs;
                t.SerializePartialToString(&data);
                add(kBitTick, data);
            }
        }
        const std::vector<Bar> minutes =
            bits.count(kBitTimeShare) || bits.count(kBitKline1M) ? world.Minutes(id) : std::vector<Bar>{};
        if (bits.count(kBitTimeShare) && !minutes.empty()) {
            acc::TimeSharingPlans ts;
            auto* pt = ts.mutable_time_share_point();
            pt->set_time(minutes.back().timeMs / 1000);
            pt->set_price(minutes.back().close);
            pt->set_volume(minutes.back().volume);
            pt->set_turnover(minutes.back().turnover * 1000);
            pt->set_open_price(minutes.back().open);
            ts.SerializePartialToString(&data);
            add(kBitTimeShare, data);
        }
        const auto addBar = [&](std::uint32_t bit, std::uint32_t kind, const Bar& bar) {
            acc::Kline k;
            auto* point = k.add_points();
            point->set_kline_type(kind);
            point->set_exright_type(0);
            *point->mutable_kline_item() = WireBar(bar, s->prevClose);
            k.SerializePartialToString(&data);
            add(bit, data);
        };
        if (bits.count(kBitKline1M) && !minutes.empty()) addBar(kBitKline1M, kKline1Min, minutes.back());
        if (bits.count(kBitKlineDay) && q.volume > 0) {
            const std::vector<Bar> days = world.Days(id, 0);
            if (!days.empty()) addBar(kBitKlineDay, kKlineDay, days.back());
        }
    }
}

}  // namespace

std::string PriceText(std::int64_t scaled) {
    const bool neg = scaled < 0;
    const std::uint64_t v = neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string frac = std::to_string(v % static_cast<std::uint64_t>(kPriceScale));
    frac.insert(0, 9 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = (neg ? "-" : "") + std::to_string(v / static_cast<std::uint64_t>(kPriceScale));
    return frac.empty() ? out : out + "." + frac;
}

bool ParsePrice(const std::string& text, std::int64_t* scaled) {
    std::int64_t whole = 0, frac = 0;
    int digits = 0, fracDigits = 0;
    bool dot = false;
    for (const char c : text) {
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (dot) {
            if (fracDigits == 9) {
                if (c != '0') return false;  // finer than the scale
                continue;
            }
            frac = frac * 10 + (c - '0');
            ++fracDigits;
        } else {
            if (whole > 1'000'000'000) return false;
            whole = whole * 10 + (c - '0');
            ++digits;
        }
    }
    if (digits == 0) return false;
    for (int i = fracDigits; i < 9; ++i) frac *= 10;
    *scaled = whole * kPriceScale + frac;
    return true;
}

DemoServer::DemoServer(Options options)
    : m_broker(std::make_unique<brokertest::BrokerServer>(options.broker)),
      m_world(options.seed, options.dayStartMs ? options.dayStartMs : NowMs() / kStepMs * kStepMs),
      m_passwordHash(Md5Hex(options.tradePassword)) {
    OPENSSL_cleanse(options.tradePassword.data(), options.tradePassword.size());
    Install();
}

DemoServer::~DemoServer() {
    StopPumping();
    m_broker.reset();
}

void DemoServer::Install() {
    const auto bind = [this](std::uint16_t cmd, HandlerFn fn) {
        m_handlers[cmd] = fn;
        const bool quote = cmd == kCmdSub || cmd == kCmdKline || cmd == kCmdTimeShare;
        m_broker->On(cmd, [this, fn, quote, cmd](const Request& r) {
            {
                // Pushes go where the client asked for them: quotes to its
                // quote connection, trade notices to its trade connection.
                std::lock_guard<std::mutex> g(m_lock);
                (quote ? m_quoteConns : m_tradeConns).insert(r.connection);
            }
            std::optional<Bytes> reply = (this->*fn)(r);
            // A new subscription's first quotes follow its answer at once,
            // not at the next pump.
            if (cmd == kCmdSub) PushSnapshots(r.connection);
            return reply;
        });
    };
    bind(kCmdSub, &DemoServer::OnSubscribe);
    bind(kCmdKline, &DemoServer::OnKline);
    bind(kCmdTimeShare, &DemoServer::OnTimeShare);
    bind(kCmdAccList, &DemoServer::OnAccounts);
    bind(kCmdCash, &DemoServer::OnCash);
    bind(kCmdPosition, &DemoServer::OnPositions);
    bind(kCmdAsset, &DemoServer::OnAssets);
    bind(kCmdPlace, &DemoServer::OnPlace);
    bind(kCmdCancel, &DemoServer::OnCancel);
    bind(kCmdBatch, &DemoServer::OnOrderBatch);
    bind(kCmdList, &DemoServer::OnOrderList);
    bind(kCmdOpResult, &DemoServer::OnOpResults);
    bind(kCmdHeartBeat, &DemoServer::OnHeartBeat);
    bind(kCmdUnlock, &DemoServer::OnUnlock);
    bind(kCmdFillList, &DemoServer::OnFillList);
    bind(kCmdOrderFills, &DemoServer::OnOrderFills);
    bind(kCmdFillBatch, &DemoServer::OnFillBatch);
}

std::optional<Bytes> DemoServer::AnswerForTesting(const Request& r) {
    auto it = m_handlers.find(r.command);
    return it == m_handlers.end() ? std::nullopt : (this->*(it->second))(r);
}

std::map<std::uint64_t, std::set<std::uint32_t>> DemoServer::Subscribed() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::map<std::uint64_t, std::set<std::uint32_t>> out;
    for (const auto& [market, stocks] : m_subs)
        for (const auto& [id, bits] : stocks) out[id].insert(bits.begin(), bits.end());
    return out;
}

std::optional<Bytes> DemoServer::OnSubscribe(const Request& r) {
    VLCmdStockQuoteSub::SubscribeSetReq req;
    VLCmdStockQuoteSub::SubscribeSetRsp rsp;
    if (!Parse(r, req) || r.route.empty()) {
        rsp.set_result(-1);
        return Serialize(rsp);
    }
    std::lock_guard<std::mutex> g(m_lock);
    std::map<std::uint64_t, std::set<std::uint32_t>> next;
    for (const auto& s : req.security_list()) {
        if (!m_world.Find(s.stock_id())) continue;  // unknown securities get nothing
        std::set<std::uint32_t>& bits = next[s.stock_id()];
        for (const auto& b : s.bit_info_list()) bits.insert(b.bit());
        if (bits.empty()) next.erase(s.stock_id());
    }
    auto& current = m_subs[r.route[0]];
    for (const auto& [id, bits] : next)
        if (current.find(id) == current.end() || current[id] != bits) m_snapshotDue.insert(id);
    current = std::move(next);
    rsp.set_result(0);
    return Serialize(rsp);
}

void DemoServer::PushSnapshots(int connection) {
    VLCmdStockQuoteSub::QuotePush push;
    std::function<void(std::uint16_t, const Bytes&)> sink;
    {
        std::lock_guard<std::mutex> g(m_lock);
        sink = m_sink;
        std::map<std::uint64_t, std::set<std::uint32_t>> subs;
        for (const auto& [market, stocks] : m_subs)
            for (const auto& [id, bits] : stocks) subs[id].insert(bits.begin(), bits.end());
        AddQuotes(m_world, subs, m_snapshotDue, NowMs(), m_tickSent, push);
        m_snapshotDue.clear();
    }
    if (push.quote_list_size() == 0) return;
    if (sink) sink(kCmdPush, Serialize(push));
    else m_broker->PushTo(connection, kCmdPush, Serialize(push));
    ++m_pushes;
}

int DemoServer::Pump() { return PumpAt(NowMs(), false); }

void DemoServer::SetPushSinkForTesting(std::function<void(std::uint16_t, const Bytes&)> sink) {
    std::lock_guard<std::mutex> g(m_lock);
    m_sink = std::move(sink);
}

int DemoServer::PumpAt(std::uint64_t nowMs, bool everything) {
    VLCmdStockQuoteSub::QuotePush push;
    std::function<void(std::uint16_t, const Bytes&)> sink;
    odr_sys_cmn::NotifyMsg notices[2];  // HK account, US account
    bool filled[2] = {false, false};
    odr_sys_cmn::NotifyMsg fills[2];
    std::set<int> quoteConns, tradeConns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        sink = m_sink;
        quoteConns = m_quoteConns;
        tradeConns = m_tradeConns;
        const std::vector<std::uint64_t> moved = m_world.AdvanceTo(nowMs);
        std::set<std::uint64_t> due(m_snapshotDue.begin(), m_snapshotDue.end());
        due.insert(moved.begin(), moved.end());
        m_snapshotDue.clear();
        std::map<std::uint64_t, std::set<std::uint32_t>> subs;
        for (const auto& [market, stocks] : m_subs)
            for (const auto& [id, bits] : stocks) {
                subs[id].insert(bits.begin(), bits.end());
                if (everything) due.insert(id);
            }
        AddQuotes(m_world, subs, due, nowMs, m_tickSent, push);
        for (const std::string& oid : m_world.TakeChangedOrders()) {
            const Order& o = m_world.Orders().at(oid);
            const int a = m_world.Find(o.securityId)->market == Market::HK ? 0 : 1;
            notices[a].add_order_ids(oid);
            *notices[a].add_orders() = WireOrder(m_world, o);
        }
        // Fills move cash and positions: those accounts are told to re-read them.
        for (std::size_t i = m_fillsSeen; i < m_world.Fills().size(); ++i) {
            const Fill& f = m_world.Fills()[i];
            const int a = FillInAccount(m_world, f, kHKAccount) ? 0 : 1;
            filled[a] = true;
            fills[a].add_fill_ids(f.fillId);
            *fills[a].add_order_fills() = WireFill(m_world, f);
        }
        m_fillsSeen = m_world.Fills().size();
    }
    int sent = 0;
    const auto send = [&](std::uint16_t command, const Bytes& body) {
        const std::set<int>& to = command == kCmdPush ? quoteConns : tradeConns;
        if (sink) sink(command, body);
        else if (to.empty()) m_broker->Push(command, body);  // nobody asked yet: every connection
        else
            for (int c : to) m_broker->PushTo(c, command, body);
        ++sent;
    };
    if (push.quote_list_size() > 0) send(kCmdPush, Serialize(push));
    const auto notify = [&](int a, odr_sys_cmn::NotifyMsg& n, std::uint32_t type) {
        auto* h = n.mutable_msg_header();
        h->set_req_id("demo");
        h->set_account_id(a == 0 ? kHKAccount : kUSAccount);
        h->set_security_type(1);
        n.set_notice_type(type);
        send(kCmdNotice, Serialize(n));
    };
    for (int a = 0; a < 2; ++a) {
        if (notices[a].order_ids_size() > 0) notify(a, notices[a], kNoticeOrders);
        if (!filled[a]) continue;
        notify(a, fills[a], kNoticeFills);
        odr_sys_cmn::NotifyMsg fund, position;
        notify(a, fund, kNoticeFund);
        notify(a, position, kNoticePosition);
    }
    m_pushes += static_cast<std::uint64_t>(sent);
    return sent;
}

void DemoServer::StartPumping(int intervalMs) {
    StopPumping();
    {
        std::lock_guard<std::mutex> g(m_pumpLock);
        m_pumpStop = false;
    }
    m_pumper = std::thread([this, intervalMs] {
        std::unique_lock<std::mutex> lock(m_pumpLock);
        while (!m_pumpStop) {
            lock.unlock();
            Pump();
            lock.lock();
            m_pumpWake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_pumpStop; });
        }
    });
}

void DemoServer::StopPumping() {
    {
        std::lock_guard<std::mutex> g(m_pumpLock);
        m_pumpStop = true;
    }
    m_pumpWake.notify_all();
    if (m_pumper.joinable()) m_pumper.join();
}

std::optional<Bytes> DemoServer::OnKline(const Request& r) {
    VLCmdKline::KlineReq req;
    VLCmdKline::KlineRsp rsp;
    if (!Parse(r, req)) {
        rsp.set_result(-1);
        return Serialize(rsp);
    }
    rsp.set_stock_id(req.stock_id());
    rsp.set_kline_type(req.kline_type());
    rsp.set_ex_right_type(req.ex_right_type());
    rsp.set_is_snapshot(req.is_snapshot());
    rsp.set_range_type(req.range_type());
    rsp.set_has_more_data(false);
    std::lock_guard<std::mutex> g(m_lock);
    const Security* s = m_world.Find(req.stock_id());
    if (!s || (req.kline_type() != kKline1Min && req.kline_type() != kKlineDay)) {
        rsp.set_result(-1);  // the demo keeps minute and day bars only
        return Serialize(rsp);
    }
    m_world.AdvanceTo(NowMs());
    const std::vector<Bar> bars =
        req.kline_type() == kKlineDay ? m_world.Days(s->id, kHistoryDays) : m_world.Minutes(s->id);
    std::vector<const Bar*> picked;
    const std::uint64_t begin = req.begin_time(), end = req.end_time();
    const std::size_t count = req.count();
    switch (req.range_type()) {
        case 1:  // begin .. end
            for (const Bar& b : bars)
                if (b.timeMs / 1000 >= begin && b.timeMs / 1000 <= end) picked.push_back(&b);
            break;
        case 2:  // count bars from begin
            for (const Bar& b : bars)
                if (b.timeMs / 1000 >= begin && picked.size() < count) picked.push_back(&b);
            break;
        case 3:  // count bars up to end
            for (auto it = bars.rbegin(); it != bars.rend() && picked.size() < count; ++it)
                if (it->timeMs / 1000 <= end) picked.insert(picked.begin(), &*it);
            break;
        default: rsp.set_result(-1); return Serialize(rsp);
    }
    std::int64_t lastClose = 0;
    for (const Bar& b : bars) {
        const bool take = std::find(picked.begin(), picked.end(), &b) != picked.end();
        if (take) *rsp.add_items() = WireBar(b, lastClose ? lastClose : b.open);
        lastClose = b.close;
    }
    rsp.set_result(0);
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnTimeShare(const Request& r) {
    VLCmdKline::TimeShareReq req;
    VLCmdKline::TimeShareRsp rsp;
    if (!Parse(r, req)) {
        rsp.set_result(-1);
        return Serialize(rsp);
    }
    rsp.set_stock_id(req.stock_id());
    std::lock_guard<std::mutex> g(m_lock);
    const Security* s = m_world.Find(req.stock_id());
    if (!s) {
        rsp.set_result(-1);
        return Serialize(rsp);
    }
    m_world.AdvanceTo(NowMs());
    // Only today exists in the demo's time share.
    auto* day = rsp.add_days();
    const std::vector<Bar> minutes = m_world.Minutes(s->id);
    day->set_day_time(minutes.empty() ? m_world.NowMs() / 1000 : minutes.front().timeMs / 1000);
    auto* section = day->add_sections();
    section->set_section_type(req.trade_section());
    section->set_last_close_price(s->prevClose);
    section->set_time_zone(0);
    for (const Bar& b : minutes) {
        auto* pt = section->add_points();
        pt->set_time(b.timeMs / 1000);
        pt->set_price(b.close);
        pt->set_volume(b.volume);
        pt->set_turnover(b.turnover * 1000);
        pt->set_open_price(b.open);
    }
    rsp.set_result(0);
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnAccounts(const Request& r) {
    VLCmd2008::Request req;
    VLCmd2008::Response rsp;
    if (!Parse(r, req)) {
        rsp.set_result(VLCmd2008::invalid_param);
        rsp.set_be_uid64(0);
        rsp.mutable_data_non_ok()->set_err_text("Unreadable request.");
        return Serialize(rsp);
    }
    rsp.set_result(VLCmd2008::ok);
    rsp.set_be_uid64(req.be_uid64());
    auto* ok = rsp.mutable_data_ok();
    ok->set_next_page_flag(-1);
    ok->set_trd_pswd_mode(VLUsrTrdAcc::TPM_UNIFIED);
    for (const std::uint64_t id : {kHKAccount, kUSAccount}) {
        auto* a = ok->add_acc_list();
        a->set_id(id);
        a->mutable_broker()->set_id(VLUsrTrdAcc::VELNOR);
        a->mutable_broker()->set_name("Demo");
        a->mutable_broker()->set_long_name("Demo Broker (simulated)");
        a->set_market_id(id == kHKAccount ? VLUsrTrdAcc::HK_SEC : VLUsrTrdAcc::US_SEC);
        a->set_new_market_id(static_cast<std::uint32_t>(a->market_id()));
        a->set_intra_acc_id(static_cast<std::uint32_t>(id % 1000));
        auto* u = a->mutable_user_profile();
        u->set_uid(static_cast<std::uint32_t>(req.be_uid64()));
        u->set_uid64(req.be_uid64());
        u->set_nick("demo");
        u->set_real_name("Demo User");
        a->set_type(VLUsrTrdAcc::CASH);
        a->set_state(VLUsrTrdAcc::OPENED);
        a->set_card_number(std::to_string(id));
        a->set_trade_disable(false);
        a->set_self_trade_disable(false);
        a->set_loan_enable(false);
        a->set_self_loan_enable(false);
        a->set_has_trade_pswd(true);
        a->set_mixed_state(VLUsrTrdAcc::MS_NORMAL);
        a->set_trade_pswd_is_6digit(true);
    }
    // Every required field is set: the client's checked parse refuses less.
    if (!rsp.IsInitialized()) {
        rsp.clear_data_ok();
        rsp.set_result(VLCmd2008::unknown);
        rsp.mutable_data_non_ok()->set_err_text("Demo account list incomplete.");
    }
    return Serialize(rsp);
}

namespace {

odr_sys_cmn::CashInfo WireCash(std::uint32_t currency, std::int64_t cash, std::int64_t marketValue) {
    odr_sys_cmn::CashInfo c;
    c.set_currency(currency);
    c.mutable_static_info()->set_balance(PriceText(cash));
    c.mutable_static_info()->set_hold("0");
    auto* d = c.mutable_dynamic_info();
    d->set_max_power_long(PriceText(cash));
    d->set_max_power_short("0");
    d->set_cash_drawable(PriceText(cash));
    d->set_drawable(PriceText(cash));
    d->set_total_asset(PriceText(cash + marketValue));
    d->set_mv(PriceText(marketValue));
    d->set_long_mv(PriceText(marketValue));
    d->set_short_mv("0");
    d->set_margin_risk_status(0);
    return c;
}

}  // namespace

std::optional<Bytes> DemoServer::OnCash(const Request& r) {
    uai::CashInfoReq req;
    uai::CashInfoRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    const std::uint64_t a = req.header().account_id();
    if (a != kHKAccount && a != kUSAccount) {
        rsp.set_result_code(1);
        rsp.set_err_msg("Unknown account.");
        return Serialize(rsp);
    }
    std::int64_t mv = 0;
    for (const Position& p : m_world.Positions())
        if (InAccount(*m_world.Find(p.securityId), a)) mv += m_world.QuoteOf(p.securityId).last * p.qty;
    rsp.set_result_code(0);
    *rsp.mutable_cash_info() =
        a == kHKAccount ? WireCash(1, m_world.CashOf().hkd, mv) : WireCash(2, m_world.CashOf().usd, mv);
    return Serialize(rsp);
}

namespace {

void AddPositions(const World& w, std::uint64_t account,
                  google::protobuf::RepeatedPtrField<odr_sys_cmn::PstnInfo>* out) {
    for (const Position& p : w.Positions()) {
        const Security* s = w.Find(p.securityId);
        if (!InAccount(*s, account)) continue;
        const std::int64_t last = w.QuoteOf(p.securityId).last;
        auto* x = out->Add();
        x->set_pstn_id(std::to_string(p.securityId));
        x->set_position_type(1);
        x->set_market(WireMarket(*s));
        x->set_symbol(s->code);
        x->set_stock_name(s->name);
        x->set_qty(std::to_string(p.qty));
        x->set_qty_hold(std::to_string(p.qty));
        x->set_qty_avbl(std::to_string(p.qty));
        x->set_cost_price(PriceText(p.costPrice));
        x->set_cur_price(PriceText(last));
        x->set_mv(PriceText(last * p.qty));
        x->set_profit(PriceText((last - p.costPrice) * p.qty));
        x->set_security_type(1);
    }
}

}  // namespace

std::optional<Bytes> DemoServer::OnPositions(const Request& r) {
    uai::PstnInfoReq req;
    uai::PstnInfoRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    AddPositions(m_world, req.header().account_id(), rsp.mutable_pstn_info_list());
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnAssets(const Request& r) {
    uai::AssetInfoReq req;
    uai::AssetInfoRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    const std::uint64_t a = req.header().account_id();
    std::int64_t mv = 0;
    for (const Position& p : m_world.Positions())
        if (InAccount(*m_world.Find(p.securityId), a)) mv += m_world.QuoteOf(p.securityId).last * p.qty;
    rsp.set_result_code(0);
    if (a == kHKAccount) *rsp.add_cash_info_list() = WireCash(1, m_world.CashOf().hkd, mv);
    if (a == kUSAccount) *rsp.add_cash_info_list() = WireCash(2, m_world.CashOf().usd, mv);
    AddPositions(m_world, a, rsp.mutable_pstn_info_list());
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnPlace(const Request& r) {
    osi::OrderNewReq req;
    osi::OrderNewRsp rsp;
    const bool readable = Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    rsp.set_has_op_result(false);
    std::lock_guard<std::mutex> g(m_lock);
    const Security* s = m_world.FindCode(req.code());
    std::int64_t price = 0, qty = 0;
    const bool numbers = ParsePrice(req.price(), &price) && ParsePrice(req.qty(), &qty) && qty % kPriceScale == 0;
    std::string error;
    if (!readable) error = "Unreadable order.";
    else if (req.trigger_info().trigger_type() != 0 || req.trigger_type() != 0)
        error = "The demo account takes plain limit orders only.";
    else if (!Unlocked(req.header().cipher(), req.header().account_id()))
        error = "Trading is locked: unlock it with the trade password.";
    else if (!s || !InAccount(*s, req.header().account_id()))
        error = "The security does not trade in this account.";
    else if (!numbers) error = "Price or quantity is not a number.";
    if (error.empty()) {
        m_world.AdvanceTo(NowMs());
        const PlaceResult placed = m_world.Place(
            s->code, req.trade_side() == 2 ? Side::Sell : Side::Buy, price, qty / kPriceScale, req.local_id());
        if (placed.ok) {
            rsp.set_result_code(0);
            rsp.set_order_id(placed.orderId);
            return Serialize(rsp);
        }
        error = placed.error;
    }
    rsp.set_result_code(1);
    rsp.set_err_msg(error);
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnCancel(const Request& r) {
    osi::OrderCancelReq req;
    osi::OrderCancelRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    rsp.set_has_op_result(false);
    std::lock_guard<std::mutex> g(m_lock);
    m_world.AdvanceTo(NowMs());
    auto it = m_world.Orders().find(req.order_id());
    const bool mine = it != m_world.Orders().end() &&
                      InAccount(*m_world.Find(it->second.securityId), req.header().account_id());
    if (!Unlocked(req.header().cipher(), req.header().account_id())) {
        rsp.set_result_code(1);
        rsp.set_err_msg("Trading is locked: unlock it with the trade password.");
    } else if (mine && m_world.Cancel(req.order_id())) {
        rsp.set_result_code(0);
    } else {
        rsp.set_result_code(1);
        rsp.set_err_msg(mine ? "The order is no longer working." : "Unknown order.");
    }
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnOrderBatch(const Request& r) {
    osi::OrderDetailReq req;
    osi::OrderDetailRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    for (const std::string& id : req.order_id_list()) {
        auto it = m_world.Orders().find(id);
        if (it != m_world.Orders().end() && InAccount(*m_world.Find(it->second.securityId), req.header().account_id()))
            *rsp.add_order_list() = WireOrder(m_world, it->second);
    }
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnOrderList(const Request& r) {
    osi::OrderListReq req;
    osi::OrderListRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    // No conditional orders in the demo: that list is empty.
    if (req.cond_order() != 1)
        for (const auto& [id, o] : m_world.Orders())
            if (InAccount(*m_world.Find(o.securityId), req.header().account_id()))
                *rsp.add_order_list() = WireOrder(m_world, o);
    rsp.set_if_last_page(true);
    rsp.set_next_page_flag("");
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnOpResults(const Request& r) {
    osi::OrderOpResultReq req;
    osi::OrderOpResultRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    rsp.set_result_code(0);
    // Every operation is settled in its own reply.
    for (const std::string& id : req.req_id_list()) {
        auto* res = rsp.add_result_list();
        res->set_req_id(id);
        res->set_req_result(0);
    }
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnUnlock(const Request& r) {
    VLCmdTradeAuth::TradePswdAuthReq req;
    VLCmdTradeAuth::TradePswdAuthRsp rsp;
    if (!Parse(r, req) || req.pswds_size() == 0) {
        rsp.set_result_code(VLCmdTradeAuth::TRADE_AUTH_PARAM_ERR);
        rsp.set_err_msg("Unreadable unlock request.");
        return Serialize(rsp);
    }
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& p : req.pswds()) {
        if ((p.account_id() != kHKAccount && p.account_id() != kUSAccount) ||
            !SameSecret(p.trade_pswd_hash(), m_passwordHash)) {
            rsp.set_result_code(VLCmdTradeAuth::TRADE_AUTH_PSWD_ERR);
            rsp.set_err_msg("Wrong trade password.");
            return Serialize(rsp);
        }
    }
    rsp.set_result_code(VLCmdTradeAuth::TRADE_AUTH_SUCC);
    rsp.set_valid_seconds(86400);
    for (const auto& p : req.pswds()) {
        std::string cipher(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(cipher.data()), 16);
        m_ciphers[p.account_id()] = cipher;
        auto* c = rsp.add_ciphers();
        c->set_account_id(p.account_id());
        c->set_trade_cipher(cipher);
    }
    return Serialize(rsp);
}

bool DemoServer::Unlocked(const std::string& headerCipher, std::uint64_t account) const {
    auto it = m_ciphers.find(account);
    return it != m_ciphers.end() && SameSecret(headerCipher, it->second);
}

std::optional<Bytes> DemoServer::OnFillList(const Request& r) {
    order_sys_interface::OrderFillListReq req;
    order_sys_interface::OrderFillListRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    for (const Fill& f : m_world.Fills())
        if (FillInAccount(m_world, f, req.header().account_id())) *rsp.add_order_fill_list() = WireFill(m_world, f);
    rsp.set_if_last_page(true);
    rsp.set_next_page_flag("");
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnOrderFills(const Request& r) {
    order_sys_interface::OrderFillDetailReq req;
    order_sys_interface::OrderFillDetailRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    for (const Fill& f : m_world.Fills())
        if (f.orderId == req.order_id() && FillInAccount(m_world, f, req.header().account_id()))
            *rsp.add_order_fill_list() = WireFill(m_world, f);
    rsp.set_if_last_page(true);
    rsp.set_next_page_flag("");
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnFillBatch(const Request& r) {
    order_sys_interface::OrderFillInfoReq req;
    order_sys_interface::OrderFillInfoRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    std::lock_guard<std::mutex> g(m_lock);
    rsp.set_result_code(0);
    for (const std::string& id : req.order_fill_id_list())
        for (const Fill& f : m_world.Fills())
            if (f.fillId == id && FillInAccount(m_world, f, req.header().account_id()))
                *rsp.add_order_fill_list() = WireFill(m_world, f);
    return Serialize(rsp);
}

std::optional<Bytes> DemoServer::OnHeartBeat(const Request& r) {
    osi::HeartBeatReq req;
    osi::HeartBeatRsp rsp;
    Parse(r, req);
    *rsp.mutable_header() = ReplyHeader(req.header());
    rsp.set_timer_elapse(30);
    return Serialize(rsp);
}

}  // namespace demoworld
