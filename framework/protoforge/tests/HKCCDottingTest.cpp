// The chart's order and fill markers: the span cache, the span asked from
// the server, paging, conversion and the events 33563 and 33564.
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <testing/WarnProbe.h>

#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using DO = IQVProto_Trd_HKCC_DottingOrder;
using DF = IQVProto_Trd_HKCC_DottingOrderFill;
constexpr unsigned kCmdOrder = 4729;
constexpr unsigned kCmdFill = 4730;
constexpr std::uint64_t kStock = 777;

odr_sys_cmn::SimpleOrder Order(const std::string& id) {
    odr_sys_cmn::SimpleOrder o;
    o.set_side(1);
    o.set_market(1);
    o.set_symbol("00700");
    o.set_order_id(id);
    o.set_order_type(2);
    o.set_qty("100");
    o.set_cum_qty("40");
    o.set_price("350.2");
    o.set_avg_fill_price("350.1");
    o.set_create_time(150);
    o.set_order_status(101);
    return o;
}

order_sys_interface::DadianOrderListRsp OrderPage(std::vector<odr_sys_cmn::SimpleOrder> list,
                                                  const std::string& next, bool bLast) {
    order_sys_interface::DadianOrderListRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    for (auto& o : list) *rsp.add_order_list() = o;
    rsp.set_next_page_flag(next);
    rsp.set_if_last_page(bLast);
    return rsp;
}

class HKCCDottingTest : public hkcctest::HKCCTest {
protected:
    // Asks for [b, e]; returns the span sent to the server ({0, 0}: none).
    std::pair<std::uint64_t, std::uint64_t> Ask(std::uint64_t b, std::uint64_t e) {
        const std::size_t n = m_server.Count(kCmdOrder);
        DO::QueryDottingOrderList(kAccHK, u"00700", kStock, b, e, 0, 0);
        if (m_server.Count(kCmdOrder) == n) return {0, 0};
        order_sys_interface::DadianOrderListReq req;
        EXPECT_TRUE(m_server.LastRequest(kCmdOrder, req));
        return {req.begin_time(), req.end_time()};
    }
    void Complete() {
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({}, "", true)));
    }
    std::vector<Qdt_DottingOrder> Stored() {
        Qdt_DottingOrder* p = nullptr;
        const int n = IQVData_Trd_DottingOrder::GetDottingOrderList(kStock, 0, ~0ull, &p);
        std::vector<Qdt_DottingOrder> out(p, p + (n > 0 ? n : 0));
        if (p) ITallyhouse::DeleteArr(p);
        return out;
    }

    vltest::EventRecorder m_events{33563, 33564};
};

}  // namespace

// With [100, 200] cached: covered spans are answered at once; the others
// ask for the union with the cached span.
TEST_F(HKCCDottingTest, SpanCache) {
    EXPECT_EQ(Ask(100, 200), (std::pair<std::uint64_t, std::uint64_t>{100, 200}));
    Complete();
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    m_events.Clear();

    EXPECT_EQ(Ask(120, 180), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    const auto hit = m_events.Events()[0];
    EXPECT_EQ(hit.nEventID, 33563u);
    EXPECT_EQ(hit.nValue, 0u);
    EXPECT_EQ(hit.p[0], static_cast<std::int64_t>(kStock));
    EXPECT_EQ(hit.p[1], 120);
    EXPECT_EQ(hit.p[2], 180);

    const struct {
        std::uint64_t b, e, sentB, sentE;
    } cases[] = {{50, 150, 50, 200}, {150, 300, 100, 300}, {300, 400, 100, 400}, {50, 300, 50, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        EXPECT_EQ(Ask(c.b, c.e), (std::pair<std::uint64_t, std::uint64_t>{c.sentB, c.sentE}));
    }
    // Completing [50, 200] widens the cache.
    EXPECT_EQ(Ask(50, 150), (std::pair<std::uint64_t, std::uint64_t>{50, 200}));
    Complete();
    EXPECT_EQ(Ask(60, 70), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));

    // An empty span with nothing cached is not sent.
    DO::QueryDottingOrderList(kAccHK, u"00005", 778, 5, 5, 0, 0);
    order_sys_interface::DadianOrderListReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdOrder, req));
    EXPECT_NE(req.code(), "00005");
}

TEST_F(HKCCDottingTest, PagesAreStoredOnceAtTheEnd) {
    const std::uint64_t nKey = DO::QueryDottingOrderList(kAccHK, u"00700", kStock, 100, 200, 50, 1);
    ASSERT_NE(nKey, 0u);
    order_sys_interface::DadianOrderListReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmdOrder, req));
    EXPECT_EQ(req.page_size(), 50u);
    EXPECT_EQ(req.header().security_type(), 1u);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("a"), Order("a")}, "p2", false)));
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("b")}, "p3", false)));
    EXPECT_TRUE(Stored().empty());
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("c")}, "", true)));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events().size(), 1u);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    const Qdt_DottingOrder& o = stored[0];
    EXPECT_EQ(o.side, 1);
    EXPECT_EQ(o.orderType2, 1);
    EXPECT_EQ(std::u16string(o.code), u"00700");
    EXPECT_EQ(o.stockId, kStock);
    EXPECT_EQ(o.orderType, 5);
    EXPECT_EQ(o.quantity, 100);
    EXPECT_EQ(o.dealtQuantity, 40);
    EXPECT_EQ(o.price, 35020000);
    EXPECT_EQ(o.dealtAvgPrice, 35010000);
    EXPECT_EQ(o.time, 150u);
    EXPECT_EQ(o.enStatus, 15);
    EXPECT_EQ(o.accountId, kAccHK);
    EXPECT_EQ(o.serverFlag, 1);
}

TEST_F(HKCCDottingTest, FailuresLeaveTheCache) {
    DO::QueryDottingOrderList(kAccHK, u"00700", kStock, 100, 200, 0, 0);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("a")}, "p2", false)));
    m_server.Close();
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-10001));
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Ask(100, 200), (std::pair<std::uint64_t, std::uint64_t>{100, 200}));

    // A page flag named twice ends the query.
    m_events.Clear();
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("a")}, "p", false)));
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdOrder), OrderPage({Order("b")}, "p", false)));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2000));
}

TEST_F(HKCCDottingTest, FillsKeepEveryFill) {
    DF::QueryDottingOrderFillList(kAccHK, u"00700", kStock, 100, 200, 0, 0);
    order_sys_interface::DadianOrderFillListRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    for (int i = 0; i < 2; ++i) {
        auto* f = rsp.add_order_fill_list();
        f->set_side(2);
        f->set_market(3);
        f->set_symbol("00700");
        f->set_order_id("o1");
        f->set_id("f1");
        f->set_qty("10");
        f->set_price("1.5");
        f->set_create_time(160);
    }
    rsp.set_next_page_flag("");
    rsp.set_if_last_page(true);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdFill), rsp));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nEventID, 33564u);
    Qdt_DottingSimpleOrderFill* p = nullptr;
    const int n = IQVData_Trd_DottingOrderFill::GetDottingOrderFillList(kStock, 0, ~0ull, &p);
    ASSERT_GE(n, 1);
    EXPECT_EQ(p[0].orderType2, 12);
    EXPECT_EQ(p[0].price, 150000);
    EXPECT_EQ(p[0].accountId, kAccHK);
    ITallyhouse::DeleteArr(p);
}
