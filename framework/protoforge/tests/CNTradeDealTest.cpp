// A-share deals on both brokers: today's pages, listing rules, the deals of
// one order, history with its data block, and the refused date ranges.
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <cstring>

namespace {

constexpr std::uint64_t kUser = 900800;
constexpr std::uint64_t kOwn = 9301;
constexpr std::uint64_t kPartner = 9302;
constexpr std::int64_t kNow = 1489541400;

class CNTradeDeal : public ::testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kNow);
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem own{};
        own.accountId = kOwn;
        own.brokerId = 1002;
        own.ownerUserId = kUser;
        Qdt_Trd_AccItem partner = own;
        partner.accountId = kPartner;
        partner.brokerId = 1004;
        IQVData_Trd_AccList::SetAccList(kUser, {own, partner});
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
    static Json::Value OwnDeal(std::uint64_t fillId, const char* matchType = nullptr) {
        Json::Value d(Json::objectValue);
        d["Side"] = 2;
        d["Market"] = 0;
        d["Symbol"] = "000001";
        d["StockName"] = "sz";
        d["OrderId"] = 77;
        d["OrderFillId"] = static_cast<Json::UInt64>(fillId);
        d["ExecQty"] = 100;
        d["ExecPrice"] = 10500;
        d["CreateTime"] = 1489541000.0;
        if (matchType) d["MatchType"] = matchType;
        return d;
    }
    static Json::Value Page(const Json::Value& items, const char* flag) {
        Json::Value v = vltest::OwnBrokerResponder::Ok(kUser, kOwn);
        v["List"] = items;
        v["PageFlag"] = flag;
        return v;
    }
    static std::vector<Qdt_Trd_Deal> Stored(std::uint64_t acc) {
        Qdt_Trd_Deal* p = nullptr;
        const int n = IQVData_Trd_Deal::GetDealList(acc, &p);
        std::vector<Qdt_Trd_Deal> out(p, p + (n > 0 ? n : 0));
        ITallyhouse::DeleteArr(p);
        return out;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradeDeal, OwnPagesListingAndDuplicates) {
    const std::uint64_t key = IQVProto_Trd_CN_Deal::QueryDealList(kOwn);
    Json::Value first(Json::arrayValue);
    for (int i = 0; i < 50; ++i) first.append(OwnDeal(1000 + static_cast<std::uint64_t>(i)));
    m_own.Answer(m_layer.Trade().Last(), Page(first, "n"));
    EXPECT_TRUE(Events(33369).empty());
    Json::Value second(Json::arrayValue);
    second.append(OwnDeal(1000));        // again: dropped
    second.append(OwnDeal(2000, "1"));   // not a listed deal
    second.append(OwnDeal(2001, "0"));
    second.append(OwnDeal(2002, ""));
    m_own.Answer(m_layer.Trade().Last(), Page(second, "m"));
    ASSERT_EQ(Events(33369).size(), 1u);
    EXPECT_EQ(Events(33369)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33369)[0].p[0]), key);
    const auto stored = Stored(kOwn);
    ASSERT_EQ(stored.size(), 52u);
    EXPECT_EQ(stored[0].price, 1050000);
    EXPECT_EQ(stored[0].marketType, 1);
    EXPECT_EQ(stored[0].side, 2);
    EXPECT_EQ(stored[0].dealId, OM::HashStrToUInt64("1000"));
}

TEST_F(CNTradeDeal, HistoryRefusesBadRangesAndCarriesItsDeals) {
    EXPECT_EQ(IQVProto_Trd_CN_Deal::QueryHistoryDealList(kOwn, 0, kNow), 0u);
    EXPECT_EQ(IQVProto_Trd_CN_Deal::QueryHistoryDealList(kOwn, kNow, 0), 0u);
    EXPECT_EQ(IQVProto_Trd_CN_Deal::QueryHistoryDealList(kOwn, kNow, kNow - 1), 0u);
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
    const std::uint64_t key = IQVProto_Trd_CN_Deal::QueryHistoryDealList(kOwn, kNow, kNow);
    ASSERT_NE(key, 0u);
    Json::Value items(Json::arrayValue);
    items.append(OwnDeal(5));
    items.append(OwnDeal(6));
    m_own.Answer(m_layer.Trade().Last(), Page(items, "more"));  // fewer than 50: complete
    ASSERT_EQ(Events(33372).size(), 1u);
    const vltest::RecordedEvent e = Events(33372)[0];
    EXPECT_EQ(e.p[3], 2);
    ASSERT_EQ(e.exData.size(), 2 * sizeof(Qdt_Trd_Deal));
    Qdt_Trd_Deal second{};
    std::memcpy(&second, e.exData.data() + sizeof(Qdt_Trd_Deal), sizeof(second));
    EXPECT_STREQ(second.dealIdText, "6");
    EXPECT_TRUE(Stored(kOwn).empty());
}

TEST_F(CNTradeDeal, OneOrdersDealsNeedAServerNumber) {
    Qdt_Trd_Order local{};
    local.localId = 5;
    std::strcpy(local.orderIdText, "5");
    local.nOrderIDHash = OM::HashStrToUInt64("5");
    Qdt_Trd_Order server = local;
    std::strcpy(server.orderIdText, "8589934600");
    server.nOrderIDHash = OM::HashStrToUInt64("8589934600");
    bool isNew = false;
    IQVData_Trd_Order::SetOrder(kOwn, local, &isNew);
    IQVData_Trd_Order::SetOrder(kOwn, server, &isNew);
    EXPECT_EQ(IQVProto_Trd_CN_Deal::QueryOneOrderDeal(kOwn, local.nOrderIDHash), 0u);
    const std::uint64_t key = IQVProto_Trd_CN_Deal::QueryOneOrderDeal(kOwn, server.nOrderIDHash);
    ASSERT_NE(key, 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(req["OrdersNo"].asUInt64(), 8589934600ull);
    EXPECT_EQ(req["PageCount"].asInt(), 200);
    Json::Value items(Json::arrayValue);
    items.append(OwnDeal(9));
    m_own.Answer(m_layer.Trade().Last(), Page(items, ""));
    ASSERT_EQ(Events(33367).size(), 1u);
    EXPECT_EQ(Events(33367)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33367)[0].p[3]), server.nOrderIDHash);
    EXPECT_EQ(Events(33370).size(), 1u);
    EXPECT_TRUE(Events(33369).empty());
    EXPECT_EQ(Stored(kOwn).size(), 1u);
}

TEST_F(CNTradeDeal, PartnerDealsAndEmptyCode) {
    Json::Value d(Json::objectValue);
    d["TRD_ID"] = "0B";
    d["MARKET"] = "00";
    d["SECU_CODE"] = "000001";
    d["SECU_NAME"] = "sz";
    d["ORDER_ID"] = "O1";
    d["MATCHED_SN"] = "M1";
    d["MATCHED_QTY"] = "100";
    d["MATCHED_PRICE"] = "10.5";
    d["ORDER_DATE"] = "2017-03-15 00:00:00";
    d["MATCHED_TIME"] = "09:30:05";
    Json::Value zero = d;
    zero["MATCHED_SN"] = "M2";
    zero["MATCHED_QTY"] = "0";
    Json::Value body(Json::arrayValue);
    body.append(d);
    body.append(zero);
    IQVProto_Trd_CN_Deal::QueryDealList(kPartner);
    EXPECT_EQ(m_partner.Decode(m_layer.Http().Last()).body["BEGIN_DATE"].asString(), "2017-03-15");
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("0", body));
    auto stored = Stored(kPartner);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].price, 1050000);
    EXPECT_EQ(stored[0].time, 1489541405.0);

    IQVProto_Trd_CN_Deal::QueryDealList(kPartner);
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("501", Json::Value()));
    ASSERT_EQ(Events(33369).size(), 2u);
    EXPECT_EQ(Events(33369)[1].nValue, 0u);
    EXPECT_TRUE(Stored(kPartner).empty());
}

}  // namespace
