// The demo broker's handlers, read without a socket: what each command
// answers from the world, and what it refuses.
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <vltesting_demo/DemoServer.h>

#include "CMD2008.pb.h"
#include "VLCmdTradeAuth.pb.h"
#include "VLCmdKline.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "odr_sys_interface.pb.h"
#include "user_asset_interface.pb.h"

namespace {

using namespace demoworld;

constexpr std::int64_t kStart = 1'750'032'000'000;
constexpr std::uint64_t kHK = 1001, kUS = 2001;
constexpr std::uint64_t kAccHK = World::kAccountId, kAccUS = World::kAccountId + 1;

TEST(DemoPriceText, BothWays) {
    const struct {
        std::int64_t scaled;
        const char* text;
    } cases[] = {{38'500'000'000, "38.5"}, {187'250'000'000, "187.25"}, {0, "0"}, {10'000'000'000, "10"},
                 {1, "0.000000001"},       {-2'500'000'000, "-2.5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PriceText(c.scaled), c.text);
        std::int64_t back = -1;
        if (c.scaled >= 0) {
            EXPECT_TRUE(ParsePrice(c.text, &back)) << c.text;
            EXPECT_EQ(back, c.scaled) << c.text;
        }
    }
    std::int64_t v = 0;
    EXPECT_TRUE(ParsePrice("12.5000000000", &v));  // zeros past the scale are harmless
    EXPECT_EQ(v, 12'500'000'000);
    for (const char* bad : {"", ".", "1.2.3", "-1", "1e3", "12.0000000001", "abc", "99999999999"})
        EXPECT_FALSE(ParsePrice(bad, &v)) << bad;
}

class DemoServerTest : public ::testing::Test {
protected:
    template <typename Rsp, typename Req>
    Rsp Ask(std::uint16_t command, const Req& req, std::uint8_t market = 1) {
        brokertest::Request r;
        r.command = command;
        r.route = {market, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::string body;
        req.SerializePartialToString(&body);
        r.plain.assign(body.begin(), body.end());
        const std::optional<brokertest::Bytes> answer = m_demo.AnswerForTesting(r);
        Rsp rsp;
        EXPECT_TRUE(answer.has_value()) << command;
        // The checked parse, as the client reads: required fields must be there.
        const bool parsed = answer && rsp.ParseFromArray(answer->data(), int(answer->size()));
        EXPECT_TRUE(parsed) << command;
        return rsp;
    }
    odr_sys_cmn::MsgHeader Header(std::uint64_t account) {
        odr_sys_cmn::MsgHeader h;
        h.set_req_id("r1");
        h.set_account_id(account);
        h.set_security_type(1);
        if (m_ciphers.count(account)) h.set_cipher(m_ciphers[account]);
        return h;
    }
    // 2900 with the password's MD5 (lower-case hex, as the client sends it).
    VLCmdTradeAuth::TradePswdAuthRsp Unlock(const std::vector<std::uint64_t>& accounts, const std::string& md5) {
        VLCmdTradeAuth::TradePswdAuthReq req;
        req.set_uid(10086);
        req.set_flag(1);
        for (std::uint64_t a : accounts) {
            auto* p = req.add_pswds();
            p->set_account_id(a);
            p->set_trade_pswd_hash(md5);
        }
        const auto rsp = Ask<VLCmdTradeAuth::TradePswdAuthRsp>(2900, req);
        for (const auto& c : rsp.ciphers()) m_ciphers[c.account_id()] = c.trade_cipher();
        return rsp;
    }
    static constexpr const char* kPasswordMd5 = "e10adc3949ba59abbe56e057f20f883e";  // "123456"
    std::map<std::uint64_t, std::string> m_ciphers;
    order_sys_interface::OrderNewRsp Place(std::uint64_t account, const std::string& code, const std::string& price,
                                           const std::string& qty, std::uint32_t side = 1) {
        order_sys_interface::OrderNewReq req;
        *req.mutable_header() = Header(account);
        req.set_order_type(1);
        req.set_trade_side(side);
        req.set_code(code);
        req.set_price(price);
        req.set_qty(qty);
        req.set_local_id("PC|42|");
        return Ask<order_sys_interface::OrderNewRsp>(4701, req);
    }

    vltest::FakeClock m_clock{kStart};
    DemoServer m_demo{DemoServer::Options{kDefaultSeed, static_cast<std::uint64_t>(kStart), {}}};
};

TEST_F(DemoServerTest, ASubscriptionReplacesItsMarketsSetOnly) {
    const auto sub = [&](std::uint8_t market, std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> list) {
        VLCmdStockQuoteSub::SubscribeSetReq req;
        for (const auto& [id, bits] : list) {
            auto* s = req.add_security_list();
            s->set_stock_id(id);
            for (std::uint32_t b : bits) s->add_bit_info_list()->set_bit(b);
        }
        return Ask<VLCmdStockQuoteSub::SubscribeSetRsp>(6211, req, market).result();
    };
    EXPECT_EQ(sub(1, {{kHK, {0, 3}}, {1002, {0}}, {424242, {0}}}), 0);
    EXPECT_EQ(sub(2, {{kUS, {35}}}), 0);
    using Subs = std::map<std::uint64_t, std::set<std::uint32_t>>;
    EXPECT_EQ(m_demo.Subscribed(), (Subs{{kHK, {0, 3}}, {1002, {0}}, {kUS, {35}}})) << "unknown ids are dropped";
    EXPECT_EQ(sub(1, {{1002, {5}}}), 0);
    EXPECT_EQ(m_demo.Subscribed(), (Subs{{1002, {5}}, {kUS, {35}}}));
    EXPECT_EQ(sub(2, {}), 0);
    EXPECT_EQ(m_demo.Subscribed(), (Subs{{1002, {5}}}));
}

TEST_F(DemoServerTest, KlinePagesFollowTheirRange) {
    m_clock.Advance(5 * kMinuteMs + 30'000);
    VLCmdKline::KlineReq req;
    req.set_stock_id(kHK);
    req.set_kline_type(2);  // day
    req.set_ex_right_type(0);
    req.set_range_type(3);  // count up to end
    req.set_end_time(static_cast<std::uint64_t>(kStart / 1000) + 86400);
    req.set_count(5);
    auto rsp = Ask<VLCmdKline::KlineRsp>(6161, req);
    EXPECT_EQ(rsp.result(), 0);
    EXPECT_EQ(rsp.stock_id(), kHK);
    EXPECT_EQ(rsp.kline_type(), 2u);
    EXPECT_EQ(rsp.range_type(), 3u);
    ASSERT_EQ(rsp.items_size(), 5);
    const auto [days, last] = m_demo.WithWorld([](World& w) { return std::pair(w.Days(kHK, 250), w.QuoteOf(kHK)); });
    EXPECT_EQ(rsp.items(4).time(), static_cast<std::uint64_t>(kStart / 1000)) << "today's bar comes last";
    EXPECT_EQ(rsp.items(4).close_price(), last.last);
    EXPECT_EQ(rsp.items(4).last_close_price(), days[days.size() - 2].close);
    EXPECT_EQ(rsp.items(3).close_price(), days[days.size() - 2].close);
    for (int i = 1; i < 5; ++i) EXPECT_LT(rsp.items(i - 1).time(), rsp.items(i).time());

    req.set_kline_type(1);  // minutes, begin .. end
    req.set_range_type(1);
    req.set_begin_time(static_cast<std::uint64_t>(kStart / 1000) + 60);
    req.set_end_time(static_cast<std::uint64_t>(kStart / 1000) + 180);
    rsp = Ask<VLCmdKline::KlineRsp>(6161, req);
    ASSERT_EQ(rsp.items_size(), 3);
    EXPECT_EQ(rsp.items(0).time(), static_cast<std::uint64_t>(kStart / 1000) + 60);

    req.set_kline_type(9);  // 30 minutes: not kept by the demo
    EXPECT_NE(Ask<VLCmdKline::KlineRsp>(6161, req).result(), 0);
    req.set_kline_type(2);
    req.set_stock_id(424242);
    EXPECT_NE(Ask<VLCmdKline::KlineRsp>(6161, req).result(), 0);

    VLCmdKline::TimeShareReq ts;
    ts.set_stock_id(kUS);
    const auto tsRsp = Ask<VLCmdKline::TimeShareRsp>(6160, ts);
    ASSERT_EQ(tsRsp.days_size(), 1);
    ASSERT_EQ(tsRsp.days(0).sections_size(), 1);
    const auto& section = tsRsp.days(0).sections(0);
    EXPECT_EQ(section.points_size(), 6);
    EXPECT_EQ(section.points(5).price(), m_demo.WithWorld([](World& w) { return w.QuoteOf(kUS).last; }));
}

TEST_F(DemoServerTest, AccountsCashAndPositions) {
    VLCmd2008::Request list;
    list.set_be_uid64(10086);
    list.set_page_flag(0);
    const auto accounts = Ask<VLCmd2008::Response>(2008, list);
    ASSERT_EQ(accounts.result(), VLCmd2008::ok);
    ASSERT_EQ(accounts.data_ok().acc_list_size(), 2);
    EXPECT_EQ(accounts.data_ok().next_page_flag(), -1);
    EXPECT_EQ(accounts.data_ok().acc_list(0).id(), kAccHK);
    EXPECT_EQ(accounts.data_ok().acc_list(0).market_id(), VLUsrTrdAcc::HK_SEC);
    EXPECT_EQ(accounts.data_ok().acc_list(1).market_id(), VLUsrTrdAcc::US_SEC);

    user_asset_interface::CashInfoReq cash;
    *cash.mutable_header() = Header(kAccHK);
    const auto hkCash = Ask<user_asset_interface::CashInfoRsp>(4704, cash);
    EXPECT_EQ(hkCash.result_code(), 0);
    EXPECT_EQ(hkCash.header().req_id(), "r1");
    EXPECT_EQ(hkCash.cash_info().currency(), 1u);
    EXPECT_EQ(hkCash.cash_info().static_info().balance(), "1000000");
    *cash.mutable_header() = Header(77);
    EXPECT_NE(Ask<user_asset_interface::CashInfoRsp>(4704, cash).result_code(), 0);

    user_asset_interface::PstnInfoReq pos;
    *pos.mutable_header() = Header(kAccUS);
    const auto usPos = Ask<user_asset_interface::PstnInfoRsp>(4705, pos);
    ASSERT_EQ(usPos.pstn_info_list_size(), 1) << "the HK holding stays in the HK account";
    EXPECT_EQ(usPos.pstn_info_list(0).symbol(), "DMOA");
    EXPECT_EQ(usPos.pstn_info_list(0).qty(), "50");
    EXPECT_EQ(usPos.pstn_info_list(0).cost_price(), "170");
}

TEST_F(DemoServerTest, TradingNeedsTheCipherOfAnUnlock) {
    EXPECT_NE(Place(kAccHK, "08801", "38.5", "100").result_code(), 0) << "locked";
    auto rsp = Unlock({kAccHK}, "00000000000000000000000000000000");
    EXPECT_EQ(rsp.result_code(), VLCmdTradeAuth::TRADE_AUTH_PSWD_ERR);
    EXPECT_EQ(rsp.ciphers_size(), 0);
    EXPECT_NE(Unlock({kAccHK, 77}, kPasswordMd5).result_code(), 0) << "an account not the user's";
    rsp = Unlock({kAccHK, kAccUS}, kPasswordMd5);
    ASSERT_EQ(rsp.result_code(), 0);
    ASSERT_EQ(rsp.ciphers_size(), 2);
    EXPECT_EQ(rsp.ciphers(0).trade_cipher().size(), 16u);
    EXPECT_NE(rsp.ciphers(0).trade_cipher(), rsp.ciphers(1).trade_cipher());
    const auto placed = Place(kAccHK, "08801", "38.5", "100");
    EXPECT_EQ(placed.result_code(), 0) << placed.err_msg();
    // Another account's cipher opens nothing.
    m_ciphers[kAccHK] = m_ciphers[kAccUS];
    EXPECT_NE(Place(kAccHK, "08801", "38.5", "100").result_code(), 0);
    order_sys_interface::OrderCancelReq cancel;
    *cancel.mutable_header() = Header(kAccHK);
    cancel.set_order_id(placed.order_id());
    EXPECT_NE(Ask<order_sys_interface::OrderCancelRsp>(4703, cancel).result_code(), 0);
}

TEST_F(DemoServerTest, OrdersOverTheWire) {
    ASSERT_EQ(Unlock({kAccHK, kAccUS}, kPasswordMd5).result_code(), 0);
    const struct {
        const char* what;
        std::uint64_t account;
        const char* code;
        const char* price;
        const char* qty;
    } refused[] = {
        {"US code on the HK account", kAccHK, "DMOA", "187.25", "1"},
        {"A-share", kAccHK, "688991", "12.56", "100"},
        {"fractional quantity", kAccHK, "08801", "38.5", "100.5"},
        {"price not a number", kAccHK, "08801", "abc", "100"},
        {"odd lot", kAccHK, "08801", "38.5", "150"},
        {"unknown account", 77, "08801", "38.5", "100"},
    };
    for (const auto& c : refused) {
        const auto rsp = Place(c.account, c.code, c.price, c.qty);
        EXPECT_NE(rsp.result_code(), 0) << c.what;
        EXPECT_FALSE(rsp.err_msg().empty()) << c.what;
        EXPECT_FALSE(rsp.has_order_id()) << c.what;
    }
    order_sys_interface::OrderNewReq trigger;
    *trigger.mutable_header() = Header(kAccHK);
    trigger.set_code("08801");
    trigger.set_qty("100");
    trigger.mutable_trigger_info()->set_trigger_type(1);
    EXPECT_NE(Ask<order_sys_interface::OrderNewRsp>(4701, trigger).result_code(), 0);

    const auto placed = Place(kAccHK, "08801", "38.5", "100");
    ASSERT_EQ(placed.result_code(), 0) << placed.err_msg();
    EXPECT_EQ(placed.header().account_id(), kAccHK);
    const std::string id = placed.order_id();
    ASSERT_EQ(Place(kAccUS, "DMOA", "150", "2").result_code(), 0);

    order_sys_interface::OrderListReq list;
    *list.mutable_header() = Header(kAccHK);
    auto orders = Ask<order_sys_interface::OrderListRsp>(4708, list);
    ASSERT_EQ(orders.order_list_size(), 1) << "each account lists its own orders";
    const odr_sys_cmn::Order& o = orders.order_list(0);
    EXPECT_EQ(o.order_id(), id);
    EXPECT_EQ(o.text(), "PC|42|");
    EXPECT_EQ(o.symbol(), "08801");
    EXPECT_EQ(o.price(), "38.5");
    EXPECT_EQ(o.qty(), "100");
    EXPECT_EQ(o.order_status(), 1u);
    EXPECT_TRUE(orders.if_last_page());
    list.set_cond_order(1);
    EXPECT_EQ(Ask<order_sys_interface::OrderListRsp>(4708, list).order_list_size(), 0);

    order_sys_interface::OrderCancelReq cancel;
    *cancel.mutable_header() = Header(kAccHK);
    cancel.set_order_id(id);
    EXPECT_EQ(Ask<order_sys_interface::OrderCancelRsp>(4703, cancel).result_code(), 0);
    EXPECT_NE(Ask<order_sys_interface::OrderCancelRsp>(4703, cancel).result_code(), 0) << "twice";
    cancel.set_order_id("D404");
    EXPECT_NE(Ask<order_sys_interface::OrderCancelRsp>(4703, cancel).result_code(), 0);

    // Fills: a buy at the day's highest price fills at the next step, and
    // reads back from the list, the order's fills and the batch alike.
    const std::int64_t up = m_demo.WithWorld([](World& w) { return w.Find(kHK)->limitUp; });
    const auto crossing = Place(kAccHK, "08801", PriceText(up), "100");
    ASSERT_EQ(crossing.result_code(), 0) << crossing.err_msg();
    m_clock.Advance(kStepMs);
    m_demo.Pump();
    order_sys_interface::OrderFillListReq fills;
    *fills.mutable_header() = Header(kAccHK);
    const auto fillList = Ask<order_sys_interface::OrderFillListRsp>(4710, fills);
    ASSERT_EQ(fillList.order_fill_list_size(), 1);
    const odr_sys_cmn::OrderFill& fill = fillList.order_fill_list(0);
    EXPECT_EQ(fill.order_id(), crossing.order_id());
    EXPECT_EQ(fill.qty(), "100");
    EXPECT_EQ(fill.price(), PriceText(m_demo.WithWorld([](World& w) { return w.QuoteOf(kHK).last; })));
    *fills.mutable_header() = Header(kAccUS);
    EXPECT_EQ(Ask<order_sys_interface::OrderFillListRsp>(4710, fills).order_fill_list_size(), 0);
    order_sys_interface::OrderFillDetailReq ofOrder;
    *ofOrder.mutable_header() = Header(kAccHK);
    ofOrder.set_order_id(crossing.order_id());
    EXPECT_EQ(Ask<order_sys_interface::OrderFillDetailRsp>(4709, ofOrder).order_fill_list_size(), 1);
    order_sys_interface::OrderFillInfoReq fillBatch;
    *fillBatch.mutable_header() = Header(kAccHK);
    fillBatch.add_order_fill_id_list(fill.id());
    fillBatch.add_order_fill_id_list("F404");
    EXPECT_EQ(Ask<order_sys_interface::OrderFillInfoRsp>(4715, fillBatch).order_fill_list_size(), 1);

    order_sys_interface::OrderDetailReq batch;
    *batch.mutable_header() = Header(kAccHK);
    batch.add_order_id_list(id);
    batch.add_order_id_list("D404");
    const auto detail = Ask<order_sys_interface::OrderDetailRsp>(4707, batch);
    ASSERT_EQ(detail.order_list_size(), 1);
    EXPECT_EQ(detail.order_list(0).order_status(), 3u);
    EXPECT_EQ(detail.order_list(0).leave_qty(), "0");
}

}  // namespace
