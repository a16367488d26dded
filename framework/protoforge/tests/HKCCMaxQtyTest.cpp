// The maximum quantities of an order: the request's fields, the 152-byte
// answer record of event 33525 and the pending queries' end.
#include <Eventide/IMgr_Event.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using MQ = IQVProto_Trd_HKCC_MaxQty;
constexpr unsigned kCmd = 4713;

class HKCCMaxQtyTest : public hkcctest::HKCCTest {
protected:
    vltest::EventRecorder m_events{33525};
};

}  // namespace

TEST_F(HKCCMaxQtyTest, RequestFields) {
    const struct {
        std::int32_t enOrderType;
        std::int32_t enLotType;
        bool bPrice;
        bool bOddLot;
    } cases[] = {{1, 1, true, true}, {5, 2, true, false}, {2, 1, false, true}, {6, 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enOrderType);
        ASSERT_NE(MQ::QueryMaxQty(kAccHK, u"00700", u"12.5", 0, c.enOrderType, c.enLotType, 1), 0u);
        order_sys_interface::MaxBuySellReq req;
        ASSERT_TRUE(m_server.LastRequest(kCmd, req));
        EXPECT_EQ(req.code(), "00700");
        EXPECT_EQ(req.has_price(), c.bPrice);
        EXPECT_EQ(req.odd_lot(), c.bOddLot);
        EXPECT_EQ(req.header().security_type(), 1u);
        EXPECT_FALSE(req.has_order_id());
    }
    EXPECT_EQ(MQ::QueryMaxQty(kAccHK, u"00700", nullptr, 0, 1, 3, 1), 0u);
    EXPECT_EQ(MQ::QueryMaxQty(kAccHK, u"00700", nullptr, 0, 3, 1, 1), 0u);
    EXPECT_EQ(MQ::QueryMaxQty(kAccHK, u"", nullptr, 0, 1, 1, 1), 0u);
    EXPECT_EQ(m_server.Count(kCmd), std::size(cases));

    // An order in neither list: reported, sent without an order id.
    vltest::WarnProbe warn;
    ASSERT_NE(MQ::QueryMaxQty(kAccHK, u"00700", nullptr, 12345, 1, 1, 1), 0u);
    EXPECT_EQ(warn.Count(), 1);
    order_sys_interface::MaxBuySellReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmd, req));
    EXPECT_FALSE(req.has_order_id());
}

TEST_F(HKCCMaxQtyTest, AnswerRecord) {
    const std::uint64_t nKey = MQ::QueryMaxQty(kAccHK, u"00700", u"1", 0, 1, 2, 1);
    order_sys_interface::MaxBuySellRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    rsp.set_cash_max_buy_qty("100.9");
    rsp.set_cash_max_buy_qty_board_lot("200");
    rsp.set_loan_max_buy_qty("300");
    rsp.set_loan_max_buy_qty_board_lot("400");
    rsp.set_max_buy_back_qty("500");
    rsp.set_max_sell_qty("600");
    rsp.set_max_sell_qty_board_lot("700");
    rsp.set_max_sell_short_qty("800");
    rsp.set_decimal_value_1("-1.5");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), rsp));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    const auto e = m_events.Events()[0];
    EXPECT_EQ(e.nValue, 0u);
    EXPECT_EQ(e.p[0], static_cast<std::int64_t>(nKey));
    ASSERT_EQ(e.exData.size(), sizeof(ProtoData_Trd_HKCC_MaxQty));
    ProtoData_Trd_HKCC_MaxQty rec;
    std::memcpy(&rec, e.exData.data(), sizeof rec);
    EXPECT_EQ(std::u16string(rec.szCode), u"00700");
    EXPECT_EQ(rec.enLotType, 2);
    EXPECT_EQ(rec.pad68[0] | rec.pad68[1] | rec.pad68[2] | rec.pad68[3], 0);
    EXPECT_EQ(rec.nCMBQ, 100u);
    EXPECT_EQ(rec.nCMBQB, 200u);
    EXPECT_EQ(rec.nLMBQ, 300u);
    EXPECT_EQ(rec.nLMBQB, 400u);
    EXPECT_EQ(rec.nMBBQ, 500u);
    EXPECT_EQ(rec.nMSQ, 600u);
    EXPECT_EQ(rec.nMSQB, 700u);
    EXPECT_EQ(rec.nMSSQ, 800u);
    EXPECT_EQ(rec.nPrice1, -150000);
    EXPECT_EQ(rec.nPrice2, 0);

    // All quantities missing: still 0, eight reports, a zero record.
    m_events.Clear();
    MQ::QueryMaxQty(kAccHK, u"00700", u"1", 0, 1, 1, 1);
    order_sys_interface::MaxBuySellRsp empty;
    *empty.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    empty.set_result_code(0);
    {
        vltest::WarnProbe warn;
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), empty));
        EXPECT_EQ(warn.Count(), 8);
    }
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, 0u);
    std::memcpy(&rec, m_events.Events()[0].exData.data(), sizeof rec);
    EXPECT_EQ(rec.nMSQ, 0u);
}

// A failure carries no record; a close ends every query still waiting.
TEST_F(HKCCMaxQtyTest, FailuresAndClose) {
    MQ::QueryMaxQty(kAccHK, u"00700", u"1", 0, 1, 1, 1);
    order_sys_interface::MaxBuySellRsp refused;
    *refused.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    refused.set_result_code(9);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), refused));
    ASSERT_TRUE(m_events.PumpUntilCount(1));
    EXPECT_EQ(m_events.Events()[0].nValue, static_cast<unsigned>(-2001));
    EXPECT_TRUE(m_events.Events()[0].exData.empty());

    m_events.Clear();
    const std::uint64_t a = MQ::QueryMaxQty(kAccHK, u"00700", u"1", 0, 1, 1, 1);
    const std::uint64_t b = MQ::QueryMaxQty(kAccHK, u"00005", u"1", 0, 1, 1, 1);
    m_server.Close();
    ASSERT_TRUE(m_events.PumpUntilCount(2));
    for (const auto& e : m_events.Events()) {
        EXPECT_EQ(e.nValue, static_cast<unsigned>(-10001));
        EXPECT_TRUE(e.p[0] == static_cast<std::int64_t>(a) || e.p[0] == static_cast<std::int64_t>(b));
    }
}
