// Funds and positions of A-share accounts on both brokers: drawable cash
// before the fund, currency choice, paged positions with their end rules,
// partner amounts and ratios, stale replies.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace {

constexpr std::uint64_t kUser = 900400;
constexpr std::uint64_t kOwn = 8001;
constexpr std::uint64_t kPartner = 8002;

class CNTradeFundPosition : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem own{};
        own.accountId = kOwn;
        own.brokerId = 1002;
        own.ownerUserId = kUser;
        Qdt_Trd_AccItem partner = own;
        partner.accountId = kPartner;
        partner.brokerId = 1004;
        Qdt_Trd_AccItem other = own;
        other.accountId = 8003;
        other.brokerId = 1003;
        IQVData_Trd_AccList::SetAccList(kUser, {own, partner, other});
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(kPartner, {"tok", "U1", "B1", "F1"});
        m_partner.Install();
    }
    void TearDown() override {
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, {});
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(false, {});
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    std::vector<vltest::RecordedEvent> Events(unsigned id) const {
        std::vector<vltest::RecordedEvent> out;
        for (const auto& e : m_events.Calls())
            if (e.nEventID == id) out.push_back(e);
        return out;
    }

    static Json::Value Ok(const Json::Value& list, const char* pageFlag = nullptr) {
        Json::Value v = vltest::OwnBrokerResponder::Ok(kUser, kOwn);
        v["List"] = list;
        if (pageFlag) v["PageFlag"] = pageFlag;
        return v;
    }

    static Json::Value OwnPosition(int i, const char* secuId = "A1") {
        Json::Value p(Json::objectValue);
        char code[8];
        std::snprintf(code, sizeof(code), "6%05d", i);
        p["Symbol"] = code;
        p["StockName"] = "n";
        p["Qty"] = 100 + i;
        p["Power"] = 100;
        p["MarketVal"] = 5000;
        p["StockNominal"] = 10;
        p["CostPriceDbl"] = 9.5;
        p["Profit"] = 7;
        p["ProfitRatio"] = 0.1;
        p["Market"] = 1;
        p["SecuId"] = secuId;
        return p;
    }

    static std::vector<Qdt_Trd_AccPosition> Positions(std::uint64_t acc) {
        Qdt_Trd_AccPosition* p = nullptr;
        const int n = IQVData_Trd_Acc::GetPositionList(acc, &p);
        std::vector<Qdt_Trd_AccPosition> out(p, p + (n > 0 ? n : 0));
        ITallyhouse::DeleteArr(p);
        return out;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradeFundPosition, RequestsBeforeInitAndForUnknownBrokersSendNothing) {
    IProtoforge::UnInitAll();
    {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_Trd_CN_Acc::QueryFund(kOwn), 0u);
        EXPECT_EQ(warn.Count(), 1);
    }
    IProtoforge::InitAll();
    EXPECT_EQ(IQVProto_Trd_CN_Acc::QueryFund(8003), 0u);
    EXPECT_EQ(m_layer.Trade().SentCount() + m_layer.Http().SentCount(), 0u);
}

TEST_F(CNTradeFundPosition, OwnFundAsksDrawableCashFirstAndTakesTheRenminbiElement) {
    const std::uint64_t key = IQVProto_Trd_CN_Acc::QueryFund(kOwn);
    ASSERT_NE(key, 0u);
    const auto sent = m_layer.Trade().Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].nCmd, 2624u);
    EXPECT_EQ(sent[1].nCmd, 2621u);
    EXPECT_EQ(sent[1].ReqKey(), key);

    Json::Value draw(Json::arrayValue);
    Json::Value d(Json::objectValue);
    d["MaxDraw"] = 12345;  // no "Ccy": renminbi
    draw.append(d);
    m_own.Answer(sent[0], Ok(draw));
    EXPECT_TRUE(Events(33339).empty());
    ASSERT_EQ(Events(33340).size(), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33340)[0].p[0]), kOwn);

    Json::Value funds(Json::arrayValue);
    Json::Value hk(Json::objectValue);
    for (const char* k : {"Power", "TotalAsset", "Balance", "StockValue", "OnHold", "DebitRecover"}) hk[k] = 1;
    hk["FundId"] = 77;
    hk["Ccy"] = 1;  // second currency: skipped
    Json::Value cny = hk;
    cny["Ccy"] = 0;
    cny["Power"] = 2000;
    funds.append(hk);
    funds.append(cny);
    m_own.Answer(sent[1], Ok(funds));
    ASSERT_EQ(Events(33339).size(), 1u);
    EXPECT_EQ(Events(33339)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33339)[0].p[0]), key);
    EXPECT_EQ(Events(33340).size(), 2u);
    Qdt_Trd_AccFund fund{};
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kOwn, &fund));
    EXPECT_EQ(fund.power, 200000);
    EXPECT_EQ(fund.withdrawableCash, 1234500);
    EXPECT_EQ(fund.currency, 1);
    EXPECT_EQ(std::u16string(fund.fundAccount), u"77");
}

TEST_F(CNTradeFundPosition, OwnFundWithoutRenminbiStoresNothing) {
    IQVProto_Trd_CN_Acc::QueryFund(kOwn);
    Json::Value funds(Json::arrayValue);
    Json::Value hk(Json::objectValue);
    for (const char* k : {"Power", "TotalAsset", "Balance", "StockValue", "OnHold", "DebitRecover", "FundId"}) hk[k] = 1;
    hk["Ccy"] = 1;
    funds.append(hk);
    m_own.Answer(m_layer.Trade().Last(), Ok(funds));
    ASSERT_EQ(Events(33339).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33339)[0].nValue), -2000);
    EXPECT_TRUE(Events(33340).empty());
    Qdt_Trd_AccFund fund{};
    EXPECT_FALSE(IQVData_Trd_Acc::GetAccFund(kOwn, &fund));
}

TEST_F(CNTradeFundPosition, OwnPositionsArePagedUntilAnEmptyPageFlag) {
    const std::uint64_t key = IQVProto_Trd_CN_Acc::QueryPosition(kOwn);
    ASSERT_NE(key, 0u);
    const int pages[] = {50, 50, 7};
    const char* flags[] = {"p2", "p3", ""};
    int next = 0;
    for (int page = 0; page < 3; ++page) {
        const vltest::SentPacket sent = m_layer.Trade().Last();
        const Json::Value req = vltest::OwnBrokerResponder::Request(sent);
        EXPECT_EQ(req["PageCount"].asInt(), 50);
        EXPECT_EQ(req["PageFlag"].asString(), page == 0 ? "" : flags[page - 1]);
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < pages[page]; ++i) list.append(OwnPosition(next++));
        if (page == 1) list.append(OwnPosition(0));  // the same holding again
        m_own.Answer(sent, Ok(list, flags[page]));
        EXPECT_EQ(Events(33342).size(), page == 2 ? 1u : 0u);
    }
    EXPECT_EQ(m_layer.Trade().SentCount(), 3u);
    ASSERT_EQ(Events(33342).size(), 1u);
    EXPECT_EQ(Events(33342)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33342)[0].p[0]), key);
    const auto stored = Positions(kOwn);
    ASSERT_EQ(stored.size(), 107u);
    EXPECT_EQ(stored[0].marketValue, 500000);
    EXPECT_EQ(stored[0].marketType, 2);
    EXPECT_NE(stored[0].positionId, 0u);
}

TEST_F(CNTradeFundPosition, PagingEndsOnARepeatedPageFlagOrAnUnsendablePage) {
    const struct {
        const char* name;
        bool offlineBeforeSecond;
        int ret;
    } cases[] = {{"same PageFlag twice", false, -2000}, {"next page cannot be sent", true, -10001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_layer.Trade().SetOnline(true);
        const std::size_t before = Events(33342).size();
        IQVProto_Trd_CN_Acc::QueryPosition(kOwn);
        Json::Value list(Json::arrayValue);
        list.append(OwnPosition(1));
        if (c.offlineBeforeSecond) m_layer.Trade().SetOnline(false);
        m_own.Answer(m_layer.Trade().Last(), Ok(list, "again"));
        if (!c.offlineBeforeSecond) {
            EXPECT_EQ(Events(33342).size(), before);
            m_own.Answer(m_layer.Trade().Last(), Ok(list, "again"));
        }
        ASSERT_EQ(Events(33342).size(), before + 1);
        EXPECT_EQ(static_cast<int>(Events(33342).back().nValue), c.ret);
        EXPECT_TRUE(Positions(kOwn).empty());
    }
}

TEST_F(CNTradeFundPosition, AnOlderPositionQueryIsIgnored) {
    IQVProto_Trd_CN_Acc::QueryPosition(kOwn);
    const vltest::SentPacket first = m_layer.Trade().Last();
    IQVProto_Trd_CN_Acc::QueryPosition(kOwn);
    Json::Value list(Json::arrayValue);
    list.append(OwnPosition(1));
    m_own.Answer(first, Ok(list, ""));
    EXPECT_TRUE(Events(33342).empty());
    EXPECT_TRUE(Positions(kOwn).empty());
}

TEST_F(CNTradeFundPosition, PartnerFundAmountsAndEmptyCodes) {
    Json::Value body(Json::arrayValue);
    Json::Value f(Json::objectValue);
    f["AVAILABLE"] = "12.3456";
    f["ASSERT_VAL"] = "100";
    f["MKT_VAL"] = "50";
    f["FROZEN"] = "1";
    f["TRD_FRZ"] = "0.5";
    f["DR_AMT"] = "0";
    f["DRAW_AVL_CASH"] = "3";
    f["CURRENCY"] = "0";
    f["ACCOUNT"] = "F1";
    body.append(f);
    IQVProto_Trd_CN_Acc::QueryFund(kPartner);
    const vltest::SentHTTPRequest sent = m_layer.Http().Last();
    EXPECT_EQ(sent.url, m_partner.Settings().strBaseURL + "trade/queryFunds");
    m_partner.Answer(sent, m_partner.ReplyText("0", body));
    ASSERT_EQ(Events(33339).size(), 1u);
    EXPECT_EQ(Events(33339)[0].nValue, 0u);
    Qdt_Trd_AccFund fund{};
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kPartner, &fund));
    EXPECT_EQ(fund.power, 1234500);
    EXPECT_EQ(fund.frozenCash, 150000);
    EXPECT_EQ(fund.cash, 150000 + 1234500);
    EXPECT_EQ(fund.withdrawableCash, 300000);
    EXPECT_EQ(std::u16string(fund.fundAccount), u"F1");

    IQVProto_Trd_CN_Acc::QueryFund(kPartner);
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("501", Json::Value()));
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kPartner, &fund));
    EXPECT_EQ(fund.power, 0);
    EXPECT_EQ(fund.currency, 1);
}

TEST_F(CNTradeFundPosition, PartnerPositionsRatiosAndEmptyList) {
    Json::Value pos(Json::objectValue);
    pos["SECU_CODE"] = "600000";
    pos["SECU_NAME"] = "x";
    pos["MKT_QTY"] = "0";
    pos["SHARE_AVL"] = "0";
    pos["MKT_VAL"] = "0";
    pos["CURR_PRICE"] = "10.5";
    pos["COST_PRICE"] = "";
    pos["CURRENT_COST"] = "";
    pos["MARKET"] = "10";
    pos["CURRENCY"] = "0";
    pos["PROFIT"] = "-1.5";
    pos["SECU_ACC"] = "A9";
    Json::Value secu(Json::arrayValue);
    secu.append(pos);
    Json::Value first(Json::objectValue);
    first["CNY"]["SECU_LIST"] = secu;
    Json::Value body(Json::arrayValue);
    body.append(first);

    const std::uint64_t key = IQVProto_Trd_CN_Acc::QueryPosition(kPartner);
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("0", body));
    ASSERT_EQ(Events(33342).size(), 1u);
    EXPECT_EQ(Events(33342)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33342)[0].p[0]), key);
    auto stored = Positions(kPartner);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].profitRatio, 88888888.8);
    EXPECT_EQ(std::u16string(stored[0].profitRatioText), u"--");
    EXPECT_EQ(std::u16string(stored[0].costPriceText), u"--");
    EXPECT_EQ(stored[0].currentPrice, 1050000);
    EXPECT_EQ(stored[0].profit, -150000);
    EXPECT_TRUE(stored[0].isMainlandMarket);

    IQVProto_Trd_CN_Acc::QueryPosition(kPartner);
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("-370501", Json::Value()));
    ASSERT_EQ(Events(33342).size(), 2u);
    EXPECT_EQ(Events(33342)[1].nValue, 0u);
    EXPECT_TRUE(Positions(kPartner).empty());
}

TEST_F(CNTradeFundPosition, FundTimerIsSetAndKilledPerAccount) {
    EXPECT_TRUE(IQVProto_Trd_CN_Acc::SetTimerQueryFund(kOwn, 5000));
    EXPECT_TRUE(IQVProto_Trd_CN_Acc::SetTimerQueryFund(kOwn, 3000));  // replaces
    EXPECT_TRUE(IQVProto_Trd_CN_Acc::KillTimerQueryFund(kOwn));
    EXPECT_FALSE(IQVProto_Trd_CN_Acc::KillTimerQueryFund(kOwn));
}

}  // namespace
