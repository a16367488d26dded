// HK/US fund, position and asset queries: the requests on the trade
// connection, the conversions into the data center's records, and every
// outcome of a reply as the event the trading windows wait for.
#include <Bedrock/OMHash.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "HKCCTestSupport.h"
#include "user_asset_interface.pb.h"

namespace {

using hkcctest::kAccHK;
using hkcctest::kAccUS;

constexpr unsigned kCmdFund = 4704;
constexpr unsigned kCmdPosition = 4705;
constexpr unsigned kCmdAsset = 4706;

odr_sys_cmn::PstnInfo Position(const std::string& id, const std::string& symbol) {
    odr_sys_cmn::PstnInfo p;
    p.set_pstn_id(id);
    p.set_position_type(0);
    p.set_market(1);
    p.set_symbol(symbol);
    p.set_qty("100.9");
    p.set_qty_hold("3");
    p.set_qty_avbl("50");
    p.set_cost_price("12.5");
    p.set_buy_avg_price("1.25");
    p.set_cur_price("12.5");
    p.set_mv("-0.00001");
    p.set_profit("0");
    p.set_profit_ratio("0.1");
    p.set_amount_14("1");
    p.set_today_buy_qty("2");
    p.set_today_buy_turnover("3");
    p.set_today_buy_avg_price("4");
    p.set_today_sell_qty("5");
    p.set_today_sell_turnover("6");
    p.set_today_sell_avg_price("7");
    p.set_today_profit("8");
    p.set_stock_name("Name");
    p.set_amount_23("9");
    p.set_security_type(3);
    return p;
}

odr_sys_cmn::CashInfo Cash() {
    odr_sys_cmn::CashInfo c;
    c.set_currency(2);
    c.mutable_static_info()->set_balance("1000");
    c.mutable_static_info()->set_hold("1.5");
    auto* d = c.mutable_dynamic_info();
    d->set_max_power_long("12.5");
    d->set_max_power_short("2");
    d->set_cash_drawable("3");
    d->set_total_asset("4");
    d->set_mv("5");
    d->set_long_mv("6");
    d->set_short_mv("7");
    d->set_amount_8("8");
    d->set_debit_recover("9");
    d->set_amount_10("10");
    d->set_value_11("11.5");
    d->set_amount_12("12");
    d->set_state_13(7);
    d->set_value_14("14.25");
    d->set_amount_15("15");
    d->set_drawable("16");
    d->set_margin_risk_status(42);
    return c;
}

class HKCCAccTest : public hkcctest::HKCCTest {
protected:
    user_asset_interface::CashInfoRsp FundReply(std::uint64_t nAccID = kAccHK) {
        user_asset_interface::CashInfoRsp rsp;
        *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(nAccID);
        rsp.set_result_code(0);
        *rsp.mutable_cash_info() = Cash();
        return rsp;
    }
    user_asset_interface::PstnInfoRsp PositionReply(std::vector<odr_sys_cmn::PstnInfo> list) {
        user_asset_interface::PstnInfoRsp rsp;
        *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
        rsp.set_result_code(0);
        for (auto& p : list) *rsp.add_pstn_info_list() = p;
        return rsp;
    }
    std::vector<Qdt_Trd_AccPosition> StoredPositions(std::uint64_t nAccID = kAccHK) {
        Qdt_Trd_AccPosition* pItems = nullptr;
        const int n = IQVData_Trd_Acc::GetPositionList(nAccID, &pItems);
        std::vector<Qdt_Trd_AccPosition> out(pItems, pItems + (n > 0 ? n : 0));
        if (pItems) ITallyhouse::DeleteArr(pItems);
        return out;
    }
};

}  // namespace

TEST_F(HKCCAccTest, FundQueryCarriesTheHeaderAndStoresTheConvertedFund) {
    const std::uint64_t nKey = IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, false);
    ASSERT_NE(nKey, 0u);
    user_asset_interface::CashInfoReq req;
    vltest::SentPacket packet;
    ASSERT_TRUE(m_server.LastRequest(kCmdFund, req, &packet));
    EXPECT_EQ(packet.ReqKey(), nKey);
    EXPECT_EQ(req.header().req_id().size(), 32u);
    EXPECT_EQ(req.header().account_id(), kAccHK);
    EXPECT_EQ(req.header().cipher(), hkcctest::kCipher);
    EXPECT_FALSE(req.header().has_security_type());

    ASSERT_TRUE(m_server.Answer(packet, FundReply()));
    Qdt_Trd_AccFund fund;
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kAccHK, &fund));
    EXPECT_EQ(fund.power, 1250000);
    EXPECT_EQ(fund.power2, 200000);
    EXPECT_EQ(fund.totalAssets, 400000);
    EXPECT_EQ(fund.cash, 100000000);
    EXPECT_EQ(fund.marketValue, 500000);
    EXPECT_EQ(fund.frozenCash, 150000);
    EXPECT_EQ(fund.debt, 900000);
    EXPECT_EQ(fund.withdrawableCash, 300000);
    EXPECT_EQ(fund.extAmount1, 1600000);
    EXPECT_EQ(fund.tradeMarket, QV_AccMarket_HK);
    EXPECT_EQ(fund.extAmount2, 800000);
    EXPECT_EQ(fund.extAmount3, 1500000);
    EXPECT_EQ(fund.extAmount4, 1200000);
    EXPECT_EQ(fund.extState, 0xFF);  // 7 is no known state
    EXPECT_DOUBLE_EQ(fund.extRatio1, 11.5);
    EXPECT_EQ(fund.currency, 3);
    EXPECT_EQ(fund.extCode, 42);
    EXPECT_EQ(fund.extAmount5, 600000);
    EXPECT_EQ(fund.extAmount6, 700000);
    EXPECT_EQ(fund.extAmount7, 1000000);
    EXPECT_DOUBLE_EQ(fund.extRatio2, 14.25);

    const auto events = Events(33528);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nValue, 0u);
    EXPECT_EQ(events[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(events[0].p[1], static_cast<std::int64_t>(kAccHK));
    EXPECT_EQ(events[0].p[2], 0);
    EXPECT_TRUE(events[0].bAsync);
    ExpectNoCipherInLog();
}

// The previous powers come from the stored fund; a member the reply lacks
// keeps its stored value; unknown risk states become 10.
TEST_F(HKCCAccTest, SecondFundKeepsPreviousPowerAndMissingMembers) {
    IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdFund), FundReply()));
    auto rsp = FundReply();
    rsp.mutable_cash_info()->mutable_dynamic_info()->set_max_power_long("20");
    rsp.mutable_cash_info()->mutable_dynamic_info()->clear_cash_drawable();
    rsp.mutable_cash_info()->mutable_dynamic_info()->set_margin_risk_status(43);
    rsp.mutable_cash_info()->mutable_dynamic_info()->set_state_13(3);
    IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, true);
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdFund), rsp));
    EXPECT_EQ(warn.Count(), 1) << testing::PrintToString(warn.Places());  // the missing field
    Qdt_Trd_AccFund fund;
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kAccHK, &fund));
    EXPECT_EQ(fund.power, 2000000);
    EXPECT_EQ(fund.prevPower, 1250000);
    EXPECT_EQ(fund.prevPower2, 200000);
    EXPECT_EQ(fund.withdrawableCash, 300000);
    EXPECT_EQ(fund.extCode, 10);
    EXPECT_EQ(fund.extState, 3);
}

// Every outcome of a fund reply reaches the caller as one event with the
// result as its value; nothing is stored unless the server accepted.
TEST_F(HKCCAccTest, FundReplyOutcomesBecomeEventValues) {
    auto refusedWithText = FundReply();
    refusedWithText.set_result_code(5);
    refusedWithText.set_err_msg("x");
    auto refused = FundReply();
    refused.set_result_code(5);
    auto noCash = FundReply();
    noCash.clear_cash_info();
    std::string noResult;
    {
        auto r = FundReply();
        r.clear_result_code();
        r.SerializeToString(&noResult);
    }
    const std::int64_t nIdX = IQVData_ErrDesc::AddErrDesc("x");
    const struct {
        const char* name;
        QV_ProtoRet enRet;
        std::string body;
        int nValue;
        std::int64_t nErrDesc;
    } cases[] = {
        {"time-out", QV_ProtoRet_TimeOut, "", -10000, 0},
        {"closed", QV_ProtoRet_NetErr, "", -10001, 0},
        {"other", QV_ProtoRet_OtherErr, "", -11999, 0},
        {"garbage", QV_ProtoRet_SvrReply, "\xff\xff\xff", -33333, 0},
        {"no result", QV_ProtoRet_SvrReply, noResult, -33333, 0},
        {"refused with text", QV_ProtoRet_SvrReply, refusedWithText.SerializeAsString(), -1, nIdX},
        {"refused", QV_ProtoRet_SvrReply, refused.SerializeAsString(), -2001, 0},
        {"no cash record", QV_ProtoRet_SvrReply, noCash.SerializeAsString(), -2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t nKey = IQVProto_Trd_HKCC_Acc::QueryFund(kAccUS, false);
        const vltest::SentPacket packet = m_server.Last(kCmdFund);
        if (c.enRet == QV_ProtoRet_SvrReply)
            ASSERT_TRUE(m_server.AnswerBytes(packet, c.body));
        else
            ASSERT_TRUE(m_server.Fail(packet, c.enRet));
        const auto events = Events(33528);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().nValue, static_cast<unsigned>(c.nValue));
        EXPECT_EQ(events.back().p[0], static_cast<std::int64_t>(nKey));
        EXPECT_EQ(events.back().p[2], c.nErrDesc);
        Qdt_Trd_AccFund fund;
        EXPECT_FALSE(IQVData_Trd_Acc::GetAccFund(kAccUS, &fund));
    }
    EXPECT_EQ(Events(33528).size(), std::size(cases));
    const std::string line = pftest::WaitForLineWith(1, "ErrDesc=x");
    EXPECT_NE(line.find("ErrDesc=x nReqKey="), std::string::npos) << line;
}

// Only the latest request of a kind is answered; an older reply, a reply
// delivered twice and a reply to an unknown request change nothing.
TEST_F(HKCCAccTest, StaleDuplicateAndForeignRepliesChangeNothing) {
    IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, false);
    const vltest::SentPacket first = m_server.Last(kCmdPosition);
    const std::uint64_t nSecond = IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, false);
    const vltest::SentPacket second = m_server.Last(kCmdPosition);

    ASSERT_TRUE(m_server.Answer(first, PositionReply({Position("p1", "00700")})));
    EXPECT_TRUE(StoredPositions().empty());
    EXPECT_TRUE(Events(33530).empty());
    EXPECT_NE(pftest::WaitForLineWith(1, "OnHKCC_Acc_QueryPosition RKMatch=0"), "");

    ASSERT_TRUE(m_server.Answer(second, PositionReply({Position("p2", "00005")})));
    ASSERT_EQ(Events(33530).size(), 1u);
    EXPECT_EQ(Events(33530)[0].p[0], static_cast<std::int64_t>(nSecond));
    ASSERT_EQ(StoredPositions().size(), 1u);

    // The same reply again: its request is forgotten and nothing follows.
    m_server.Answer(second, PositionReply({Position("p3", "00001")}));
    EXPECT_EQ(Events(33530).size(), 1u);
    ASSERT_EQ(StoredPositions().size(), 1u);
    EXPECT_EQ(StoredPositions()[0].positionId, OM::HashStrToUInt64("p2"));
}

TEST_F(HKCCAccTest, AForeignHeaderAccountIsReportedButTheReplyIsUsed) {
    IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, false);
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdFund), FundReply(kAccUS)));
    EXPECT_EQ(warn.Count(), 1) << testing::PrintToString(warn.Places());
    ASSERT_EQ(Events(33528).size(), 1u);
    EXPECT_EQ(Events(33528)[0].nValue, 0u);
    Qdt_Trd_AccFund fund;
    EXPECT_TRUE(IQVData_Trd_Acc::GetAccFund(kAccHK, &fund));
}

TEST_F(HKCCAccTest, PositionConversion) {
    IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, false);
    auto odd = Position("p2", "600000");
    odd.set_cost_price("n/a");
    odd.set_profit_ratio("a text longer than fifteen");
    odd.set_market(9);
    odd.set_position_type(4);
    odd.set_security_type(5);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdPosition),
                                PositionReply({Position("p1", "00700"), odd})));
    const auto stored = StoredPositions();
    ASSERT_EQ(stored.size(), 2u);
    const Qdt_Trd_AccPosition& p = stored[0].positionId == OM::HashStrToUInt64("p1") ? stored[0]
                                                                                     : stored[1];
    const Qdt_Trd_AccPosition& q = &p == &stored[0] ? stored[1] : stored[0];
    EXPECT_EQ(std::u16string(p.code), u"00700");
    EXPECT_EQ(std::u16string(p.name), u"Name");
    EXPECT_EQ(p.quantity, 100);            // whole number, truncated
    EXPECT_EQ(p.sellableQuantity, 50);
    EXPECT_EQ(p.marketValue, -1);          // -0.00001
    EXPECT_EQ(p.currentPrice, 1250000);    // 12.5
    EXPECT_DOUBLE_EQ(p.costPrice, 12.5);
    EXPECT_EQ(p.costPriceText[0], 0);
    EXPECT_DOUBLE_EQ(p.profitRatio, 0.1);
    EXPECT_EQ(p.tradeMarket, QV_AccMarket_HK);
    EXPECT_EQ(p.extAmount1, 100000);
    EXPECT_EQ(p.extQuantity1, 2);
    EXPECT_EQ(p.extAmount2, 300000);
    EXPECT_DOUBLE_EQ(p.extRatio1, 4);
    EXPECT_EQ(p.extQuantity2, 5);
    EXPECT_EQ(p.extAmount3, 600000);
    EXPECT_DOUBLE_EQ(p.extRatio2, 7);
    EXPECT_EQ(p.extAmount4, 800000);
    EXPECT_EQ(p.extAmount5, 900000);
    EXPECT_DOUBLE_EQ(p.extRatio3, 1.25);
    EXPECT_EQ(p.marketType, 0);            // not an A-share code
    EXPECT_EQ(p.extQuantity3, 3);
    EXPECT_EQ(p.securityType, 1);          // market 1
    EXPECT_EQ(p.extCode, 4);               // security type 3
    EXPECT_EQ(p.positionType, 0);

    EXPECT_NE(q.marketType, 0);            // six digits: classified
    EXPECT_EQ(std::u16string(q.costPriceText), u"n/a");
    EXPECT_EQ(std::u16string(q.profitRatioText), u"a text longer t");
    EXPECT_EQ(q.securityType, 0);
    EXPECT_EQ(q.extCode, 0);
    EXPECT_EQ(q.positionType, -1);
}

// A per-code reply updates positions one by one, raises its own event and
// then names the positions it stored; the plain query still matches later.
TEST_F(HKCCAccTest, PositionByCodeRunsBesideThePlainQuery) {
    const std::uint64_t nPlain = IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, false);
    const vltest::SentPacket plain = m_server.Last(kCmdPosition);
    EXPECT_EQ(IQVProto_Trd_HKCC_Acc::QueryPositionByCode(kAccHK, u""), 0u);
    EXPECT_EQ(IQVProto_Trd_HKCC_Acc::QueryPositionByCode(kAccHK, nullptr), 0u);
    EXPECT_EQ(m_server.Count(kCmdPosition), 1u);
    const std::uint64_t nByCode = IQVProto_Trd_HKCC_Acc::QueryPositionByCode(kAccHK, u"00700");
    ASSERT_NE(nByCode, 0u);
    const vltest::SentPacket byCode = m_server.Last(kCmdPosition);

    ASSERT_TRUE(m_server.Answer(
        byCode, PositionReply({Position("p1", "00700"), Position("p1", "00700"),
                               Position("p2", "00005")})));
    const auto calls = m_notify.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].nEventID, 33532u);
    EXPECT_EQ(calls[0].p[0], static_cast<std::int64_t>(nByCode));
    EXPECT_EQ(calls[1].nEventID, 33531u);
    EXPECT_EQ(calls[1].p[0], static_cast<std::int64_t>(kAccHK));
    EXPECT_EQ(calls[1].p[1], 2);
    std::uint64_t ids[2] = {OM::HashStrToUInt64("p1"), OM::HashStrToUInt64("p2")};
    EXPECT_EQ(calls[1].exData, std::string(reinterpret_cast<const char*>(ids), sizeof ids));
    EXPECT_EQ(StoredPositions().size(), 2u);

    ASSERT_TRUE(m_server.Answer(plain, PositionReply({})));
    ASSERT_EQ(Events(33530).size(), 1u);
    EXPECT_EQ(Events(33530)[0].p[0], static_cast<std::int64_t>(nPlain));
    EXPECT_TRUE(StoredPositions().empty());
}

TEST_F(HKCCAccTest, PositionKeepsThePreviousQuantities) {
    IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdPosition),
                                PositionReply({Position("p1", "00700")})));
    auto changed = Position("p1", "00700");
    changed.set_qty("300");
    changed.set_qty_avbl("200");
    IQVProto_Trd_HKCC_Acc::QueryPosition(kAccHK, true);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdPosition), PositionReply({changed})));
    const auto stored = StoredPositions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].quantity, 300);
    EXPECT_EQ(stored[0].prevQuantity, 100);
    EXPECT_EQ(stored[0].sellableQuantity, 200);
    EXPECT_EQ(stored[0].prevSellableQuantity, 50);
}

TEST_F(HKCCAccTest, AssetStoresTheFirstCashRecordAndAllPositions) {
    const std::uint64_t nKey = IQVProto_Trd_HKCC_Acc::QueryAsset(kAccHK);
    user_asset_interface::AssetInfoRsp rsp;
    *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
    rsp.set_result_code(0);
    *rsp.add_cash_info_list() = Cash();
    auto second = Cash();
    second.set_currency(3);
    *rsp.add_cash_info_list() = second;
    *rsp.add_pstn_info_list() = Position("p1", "AAPL");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdAsset), rsp));
    ASSERT_EQ(Events(33533).size(), 1u);
    EXPECT_EQ(Events(33533)[0].p[0], static_cast<std::int64_t>(nKey));
    Qdt_Trd_AccFund fund;
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kAccHK, &fund));
    EXPECT_EQ(fund.currency, 3);
    EXPECT_EQ(StoredPositions().size(), 1u);
}

// The cipher the server echoes in its header never reaches the dump of an
// unusable reply.
TEST_F(HKCCAccTest, DumpsNeverShowTheCipher) {
    IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, false);
    auto rsp = FundReply();
    rsp.mutable_header()->set_cipher(hkcctest::kCipher);
    rsp.clear_cash_info();  // -2000: dumped
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmdFund), rsp));
    EXPECT_NE(pftest::WaitForLineWith(0, "SvrReplyErr Ret=-2000"), "");
    ExpectNoCipherInLog();
}

TEST_F(HKCCAccTest, RequestsBeforeInitSendNothing) {
    IQVProto_Trd_HKCC_Acc::UnInit();
    vltest::WarnProbe warn;
    EXPECT_EQ(IQVProto_Trd_HKCC_Acc::QueryFund(kAccHK, false), 0u);
    EXPECT_EQ(IQVProto_Trd_HKCC_Acc::QueryAsset(kAccHK), 0u);
    EXPECT_EQ(warn.Count(), 2);
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
    IQVProto_Trd_HKCC_Acc::Init();
}
