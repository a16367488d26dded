// Maximum quantities on both brokers: argument rules, prices on the wire,
// one event per query with its own key and side, and unusable answers.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_MaxQty.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace {

constexpr std::uint64_t kUser = 900900;
constexpr std::uint64_t kOwn = 9401;
constexpr std::uint64_t kPartner = 9402;

class CNTradeMaxQty : public ::testing::Test {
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
        IQVData_Trd_AccList::SetAccList(kUser, {own, partner});
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(kPartner, {"tok", "U1", "B1", "F1"});
        for (std::uint64_t acc : {kOwn, kPartner})
            IQVData_Trd_CN_SecuAcc::SetSecuAccList(acc, {Qdt_Trd_CN_SecuAcc{2, u"SH1", u"n"}, Qdt_Trd_CN_SecuAcc{1, u"SZ1", u"n"}});
        m_partner.Install();
    }
    void TearDown() override {
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, {});
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(false, {});
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    std::vector<vltest::RecordedEvent> Events() const {
        std::vector<vltest::RecordedEvent> out;
        for (const auto& e : m_events.Calls())
            if (e.nEventID == 33375) out.push_back(e);
        return out;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradeMaxQty, ArgumentsAndMissingSecuritiesAccount) {
    const struct {
        int side;
        const char16_t* code;
        std::int64_t price;
        bool warns;
    } refused[] = {{1, u"600000", 0, true}, {1, u"600000", -5, true}, {3, u"600000", 100, true},
                   {1, u"", 100, true}, {1, u"900901", 100, false}};  // no Shanghai B account
    for (const auto& c : refused) {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_Trd_CN_MaxQty::QueryMaxQty(kOwn, c.side, c.code, c.price, nullptr), 0u);
        EXPECT_EQ(warn.Count() > 0, c.warns);
    }
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);
}

TEST_F(CNTradeMaxQty, OwnBrokerBuyAndSellAnswerSeparately) {
    const std::uint64_t buy = IQVProto_Trd_CN_MaxQty::QueryMaxQty(kOwn, 1, u"600000", 1234500, nullptr);
    const vltest::SentPacket buyPacket = m_layer.Trade().Last();
    const std::uint64_t sell = IQVProto_Trd_CN_MaxQty::QueryMaxQty(kOwn, 2, u"600000", 0, nullptr);
    const vltest::SentPacket sellPacket = m_layer.Trade().Last();
    const Json::Value req = vltest::OwnBrokerResponder::Request(buyPacket);
    EXPECT_EQ(req["Price"].asInt64(), 12345);
    EXPECT_EQ(req["SecuId"].asString(), "SH1");
    EXPECT_EQ(req["Market"].asInt(), 1);
    EXPECT_EQ(vltest::OwnBrokerResponder::Request(sellPacket)["Price"].asInt64(), 0);

    Json::Value ok(Json::objectValue);
    ok["MaxQty"] = 4200;
    m_own.Answer(sellPacket, vltest::OwnBrokerResponder::Ok(kUser, kOwn, ok));
    Json::Value noAcc(Json::objectValue);
    noAcc["Result"] = 0;
    noAcc["UserId"] = static_cast<Json::UInt64>(kUser);
    noAcc["MaxQty"] = 1;
    m_own.Answer(buyPacket, noAcc);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(static_cast<std::uint64_t>(events[0].p[0]), sell);
    EXPECT_EQ(events[0].nValue, 0u);
    EXPECT_EQ(events[0].p[3], 2);
    EXPECT_EQ(events[0].p[4], 4200);
    EXPECT_EQ(static_cast<std::uint64_t>(events[1].p[0]), buy);
    EXPECT_EQ(static_cast<int>(events[1].nValue), -2000);  // no "AccountID"
    EXPECT_EQ(events[1].p[4], 0);
}

TEST_F(CNTradeMaxQty, PartnerAnswersNeedExactlyOneElement) {
    IQVProto_Trd_CN_MaxQty::QueryMaxQty(kPartner, 2, u"000001", 0, u"GIVEN");
    const vltest::PartnerRequest req = m_partner.Decode(m_layer.Http().Last());
    EXPECT_EQ(req.body["PRICE"].asString(), "0.000");
    EXPECT_EQ(req.body["SECU_ACC"].asString(), "GIVEN");
    EXPECT_EQ(req.body["MARKET"].asString(), "00");
    EXPECT_EQ(req.body["TRD_ID"].asString(), "0S");
    Json::Value e(Json::objectValue);
    e["SHARE_QTY"] = "700";
    Json::Value one(Json::arrayValue);
    one.append(e);
    Json::Value two = one;
    two.append(e);
    const struct {
        const char* name;
        Json::Value body;
        int ret;
        std::int64_t qty;
    } cases[] = {{"one", one, 0, 700}, {"two", two, -2000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IQVProto_Trd_CN_MaxQty::QueryMaxQty(kPartner, 1, u"000001", 100000, nullptr);
        m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("0", c.body));
        EXPECT_EQ(static_cast<int>(Events().back().nValue), c.ret);
        EXPECT_EQ(Events().back().p[4], c.qty);
    }
}

}  // namespace
