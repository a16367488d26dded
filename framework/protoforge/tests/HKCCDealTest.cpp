// HK/US deals: conversion of the server's fills, today's list over pages,
// the deals of a period and of one order handed back in their events, and
// batches merged into the data center.
#include <Bedrock/OMHash.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using Deal = IQVProto_Trd_HKCC_Deal;

constexpr unsigned kCmdOrderDeals = 4709;
constexpr unsigned kCmdDealList = 4710;
constexpr unsigned kCmdHistory = 4712;
constexpr unsigned kCmdBatch = 4715;

odr_sys_cmn::OrderFill Fill(const std::string& id, const std::string& orderID = "o1") {
    odr_sys_cmn::OrderFill f;
    f.set_side(2);
    f.set_market(2);
    f.set_symbol("AAPL");
    f.set_stock_name("Apple");
    f.set_order_id(orderID);
    f.set_id(id);
    f.set_qty("100");
    f.set_price("12.3456");
    f.set_create_time(1700000000123456ULL);
    f.set_time_10(1700000001000000ULL);
    f.set_counter_broker_id("8888");
    f.set_currency(3);
    f.set_security_type(3);
    f.set_total_fill_price("1234.56");
    f.set_counter_broker_name("Counter");
    f.set_flag_21(true);
    f.set_original_price("-1.5");
    f.set_original_qty("7");
    f.set_original_tatal_fill_price("10.5");
    return f;
}

template <typename Rsp>
Rsp Page(const std::vector<odr_sys_cmn::OrderFill>& fills, const std::string& next, bool bLast) {
    Rsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    for (const auto& f : fills) *rsp.add_order_fill_list() = f;
    rsp.set_next_page_flag(next);
    rsp.set_if_last_page(bLast);
    return rsp;
}

std::vector<Qdt_Trd_Deal> DealsOf(const vltest::RecordedEvent& e) {
    std::vector<Qdt_Trd_Deal> out(e.exData.size() / sizeof(Qdt_Trd_Deal));
    if (!out.empty()) std::memcpy(out.data(), e.exData.data(), out.size() * sizeof(Qdt_Trd_Deal));
    return out;
}

class HKCCDealTest : public hkcctest::HKCCTest {
protected:
    void TearDown() override {
        Deal::SetPageCapSetting(100);
        HKCCTest::TearDown();
    }
    std::vector<Qdt_Trd_Deal> Stored() {
        Qdt_Trd_Deal* p = nullptr;
        const int n = IQVData_Trd_Deal::GetDealList(kAccHK, &p);
        std::vector<Qdt_Trd_Deal> out(p, p + (n > 0 ? n : 0));
        if (p) ITallyhouse::DeleteArr(p);
        return out;
    }
};

}  // namespace

TEST_F(HKCCDealTest, FillConversion) {
    const std::uint64_t nKey = Deal::QueryOrderDeals(kAccHK, "o1", 4);
    ASSERT_NE(nKey, 0u);
    order_sys_interface::OrderFillDetailReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdOrderDeals, req));
    EXPECT_EQ(req.header().security_type(), 3u);
    EXPECT_EQ(req.order_id(), "o1");
    EXPECT_EQ(req.page_flag(), "");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrderDeals),
                                Page<order_sys_interface::OrderFillDetailRsp>({Fill("d1")}, "", true)));
    const auto events = Events(33557);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nValue, 0u);
    EXPECT_EQ(events[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(events[0].p[3], 1);
    const auto deals = DealsOf(events[0]);
    ASSERT_EQ(deals.size(), 1u);
    const Qdt_Trd_Deal& d = deals[0];
    EXPECT_EQ(d.dealId, OM::HashStrToUInt64("d1"));
    EXPECT_STREQ(d.dealIdText, "d1");
    EXPECT_EQ(d.orderId, OM::HashStrToUInt64("o1"));
    EXPECT_EQ(d.side, 2);
    EXPECT_EQ(std::u16string(d.code), u"AAPL");
    EXPECT_EQ(std::u16string(d.name), u"Apple");
    EXPECT_EQ(d.price, 1234560);
    EXPECT_EQ(d.quantity, 100);
    EXPECT_DOUBLE_EQ(d.time, 1700000000.123456);
    EXPECT_DOUBLE_EQ(d.extTime, 1700000001.0);
    EXPECT_EQ(d.extAmount, 123456000);
    EXPECT_EQ(d.extFlagValue, 1);
    EXPECT_EQ(d.tradeMarket, QV_AccMarket_HK);
    EXPECT_TRUE(d.extFlag1);
    std::int64_t ex[3];
    std::memcpy(ex, d.ext794 + 6, sizeof ex);
    EXPECT_EQ(ex[0], -150000);
    EXPECT_EQ(ex[1], 7);
    EXPECT_EQ(ex[2], 1050000);
    EXPECT_EQ(d.marketType, 0);
    EXPECT_EQ(d.extCode1, 4);  // currency 3
    EXPECT_EQ(d.extNumber, 8888);
    EXPECT_EQ(std::u16string(d.extText), u"Counter");
    EXPECT_EQ(d.orderType2, 11);  // market 2
    EXPECT_EQ(d.extCode2, 4);     // security type 3
    EXPECT_EQ(d.isNormalMatch, 1);
}

// Three pages: one event after the last, the union stored without
// duplicates; a list query started again abandons the earlier one.
TEST_F(HKCCDealTest, TodaysDealsOverPages) {
    const std::uint64_t nOld = Deal::QueryDealList(kAccHK);
    const vltest::SentPacket old = m_server.Last(kCmdDealList);
    const std::uint64_t nKey = Deal::QueryDealList(kAccHK);
    using Rsp = order_sys_interface::OrderFillListRsp;
    ASSERT_TRUE(m_server.Answer(old, Page<Rsp>({Fill("x")}, "", true)));
    EXPECT_TRUE(Events(33555).empty());
    ASSERT_NE(nOld, nKey);

    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdDealList), Page<Rsp>({Fill("d1"), Fill("d2")}, "p2", false)));
    order_sys_interface::OrderFillListReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdDealList, req));
    EXPECT_EQ(req.page_flag(), "p2");
    ASSERT_EQ(req.kind_list_size(), 2);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdDealList), Page<Rsp>({Fill("d2"), Fill("d3")}, "p3", false)));
    EXPECT_TRUE(Events(33555).empty());
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdDealList), Page<Rsp>({Fill("d4")}, "", true)));
    const auto events = Events(33555);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nValue, 0u);
    EXPECT_EQ(events[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(HKCCDealTest, PagingEndsOnARepeatedFlagOrTheCap) {
    using Rsp = order_sys_interface::OrderFillListRsp;
    Deal::QueryDealList(kAccHK);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdDealList), Page<Rsp>({Fill("d1")}, "p", false)));
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdDealList), Page<Rsp>({Fill("d2")}, "p", false)));
    ASSERT_EQ(Events(33555).size(), 1u);
    EXPECT_EQ(Events(33555)[0].nValue, static_cast<unsigned>(-2000));
    EXPECT_EQ(m_server.Count(kCmdDealList), 2u);
    EXPECT_TRUE(Stored().empty());

    Deal::SetPageCapSetting(2);
    Deal::QueryHistoryDealList(kAccHK, 1, 2);
    using HRsp = order_sys_interface::HistoryOrderFillListRsp;
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdHistory), Page<HRsp>({Fill("d1")}, "a", false)));
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdHistory), Page<HRsp>({Fill("d2")}, "b", false)));
    ASSERT_EQ(Events(33556).size(), 1u);
    EXPECT_EQ(Events(33556)[0].nValue, static_cast<unsigned>(-2000));
    EXPECT_EQ(m_server.Count(kCmdHistory), 2u);
}

TEST_F(HKCCDealTest, PeriodAndOrderQueriesEndWithTheirFailure) {
    const std::uint64_t nKey = Deal::QueryHistoryDealList(kAccHK, 1.5, 2.25);
    order_sys_interface::HistoryOrderFillListReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdHistory, req));
    EXPECT_EQ(req.begin_time(), 1500000u);
    EXPECT_EQ(req.end_time(), 2250000u);
    EXPECT_FALSE(req.header().has_security_type());
    ASSERT_TRUE(m_server.Fail(m_server.Last(kCmdHistory), QV_ProtoRet_TimeOut));
    ASSERT_EQ(Events(33556).size(), 1u);
    EXPECT_EQ(Events(33556)[0].nValue, static_cast<unsigned>(-10000));
    EXPECT_EQ(Events(33556)[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(Events(33556)[0].p[3], 0);
    EXPECT_TRUE(Events(33556)[0].exData.empty());

    // The second page cannot be sent.
    Deal::QueryOrderDeals(kAccHK, "o1", 1);
    m_layer.Trade().SetOnline(false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrderDeals),
                                Page<order_sys_interface::OrderFillDetailRsp>({Fill("d1")}, "p2", false)));
    m_layer.Trade().SetOnline(true);
    ASSERT_EQ(Events(33557).size(), 1u);
    EXPECT_EQ(Events(33557)[0].nValue, static_cast<unsigned>(-10001));
    EXPECT_EQ(Events(33557)[0].p[3], 0);

    EXPECT_EQ(Deal::QueryOrderDeals(kAccHK, "", 1), 0u);
    EXPECT_EQ(Deal::QueryOrderDeals(kAccHK, "o1", 3), 0u);
}

TEST_F(HKCCDealTest, BatchesMergeDealsOnce) {
    EXPECT_EQ(Deal::QueryDealsByBatch(kAccHK, {}, 1), 0u);
    EXPECT_EQ(Deal::QueryDealsByBatch(kAccHK, {"d1"}, 3), 0u);
    EXPECT_EQ(m_server.Count(kCmdBatch), 0u);

    const std::uint64_t nKey = Deal::QueryDealsByBatch(kAccHK, {"d1", "d2"}, 2);
    order_sys_interface::OrderFillInfoReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdBatch, req));
    ASSERT_EQ(req.order_fill_id_list_size(), 2);
    EXPECT_EQ(req.header().security_type(), 2u);
    order_sys_interface::OrderFillInfoRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    *rsp.add_order_fill_list() = Fill("d1");
    *rsp.add_order_fill_list() = Fill("d1");
    {
        vltest::WarnProbe warn;
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdBatch), rsp));
        EXPECT_EQ(warn.Count(), 1);
    }
    const auto calls = m_notify.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].nEventID, 33604u);
    EXPECT_EQ(calls[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(calls[1].nEventID, 33558u);
    EXPECT_EQ(calls[1].p[1], 1);
    const std::uint64_t nID = OM::HashStrToUInt64("d1");
    EXPECT_EQ(calls[1].exData, std::string(reinterpret_cast<const char*>(&nID), 8));
    EXPECT_EQ(Stored().size(), 1u);

    // Fills without an order id are not stored and name nothing.
    Deal::QueryDealsByBatch(kAccHK, {"d9"}, 1);
    rsp.clear_order_fill_list();
    *rsp.add_order_fill_list() = Fill("d9", "");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdBatch), rsp));
    ASSERT_EQ(m_notify.Calls().size(), 3u);
    EXPECT_EQ(m_notify.Calls()[2].nEventID, 33604u);
    EXPECT_EQ(m_notify.Calls()[2].nValue, 0u);
    EXPECT_EQ(Stored().size(), 1u);
}

// A close ends every deal query still waiting on the connection, once.
TEST_F(HKCCDealTest, ACloseEndsPendingQueries) {
    const std::uint64_t nList = Deal::QueryDealList(kAccHK);
    const std::uint64_t nOrder = Deal::QueryOrderDeals(kAccHK, "o1", 1);
    const std::uint64_t nBatch = Deal::QueryDealsByBatch(kAccHK, {"d1"}, 1);
    m_server.Close();
    const struct {
        unsigned nEventID;
        std::uint64_t nKey;
    } expected[] = {{33555, nList}, {33557, nOrder}, {33604, nBatch}};
    for (const auto& e : expected) {
        const auto events = Events(e.nEventID);
        ASSERT_EQ(events.size(), 1u) << e.nEventID;
        EXPECT_EQ(events[0].nValue, static_cast<unsigned>(-10001));
        EXPECT_EQ(events[0].p[0], static_cast<std::int64_t>(e.nKey));
    }
    m_server.Close();
    EXPECT_EQ(m_notify.Calls().size(), 3u);
}
