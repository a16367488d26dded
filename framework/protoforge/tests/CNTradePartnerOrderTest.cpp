// A-share orders on the partner broker: the enciphered bodies, the text
// members of its order items, the risk flag of a refused placing, one-order
// replies and the list without paging.
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace {

constexpr std::uint64_t kUser = 900600;
constexpr std::uint64_t kAcc = 9101;
constexpr std::int64_t kNow = 1489541400;  // 2017-03-15 09:30 in UTC+8

class CNTradePartnerOrder : public ::testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kNow);
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem acc{};
        acc.accountId = kAcc;
        acc.brokerId = 1004;
        acc.ownerUserId = kUser;
        IQVData_Trd_AccList::SetAccList(kUser, {acc});
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(kAcc, {"tok", "U1", "B1", "F1"});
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
    vltest::SentHTTPRequest Last() { return m_layer.Http().Last(); }
    Json::Value Body(const vltest::SentHTTPRequest& r) const { return m_partner.Decode(r).body; }

    static Json::Value Item(const char* id, const char* valid = "1", const char* remark = "") {
        Json::Value o(Json::objectValue);
        o["MARKET"] = "10";
        o["ORDER_TYPE"] = "00";
        o["VALID_FLAG"] = valid;
        o["DCL_FLAG"] = "1";
        o["IS_WITHDRAWN"] = "0";
        o["CAN_WITHDRAW"] = "1";
        o["MATCHED_QTY"] = "0";
        o["QTY"] = "100";
        o["ORDER_ID"] = id;
        o["TRD_ID"] = "0B";
        o["SECU_CODE"] = "600000";
        o["SECU_NAME"] = "bank";
        o["OP_REMARK"] = remark;
        o["PRICE"] = "10.5";
        o["MATCHED_PRICE"] = "0";
        o["ORDER_DATE"] = "2017-03-15 09:29:00";
        o["IS_WITHDRAW"] = "0";
        return o;
    }
    static Json::Value Array(std::initializer_list<Json::Value> items) {
        Json::Value a(Json::arrayValue);
        for (const auto& i : items) a.append(i);
        return a;
    }
    static Qdt_Trd_Order Stored(const std::string& id) {
        Qdt_Trd_Order o{};
        IQVData_Trd_Order::GetOrder(kAcc, OM::HashStrToUInt64(id.c_str()), &o);
        return o;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradePartnerOrder, PlaceBodyAndTheServerOrder) {
    const std::uint64_t key = IQVProto_Trd_CN_Order::PlaceOrder(kAcc, 2, u"600000", 300, 1234567, u"A77");
    ASSERT_NE(key, 0u);
    const vltest::SentHTTPRequest sent = Last();
    EXPECT_EQ(sent.url, m_partner.Settings().strBaseURL + "trade/merchandiseOrder");
    const vltest::PartnerRequest req = m_partner.Decode(sent);
    EXPECT_TRUE(req.bEnciphered);
    EXPECT_TRUE(req.bSignOK);
    EXPECT_EQ(req.body["PRICE"].asString(), "12.345");
    EXPECT_EQ(req.body["QTY"].asString(), "300");
    EXPECT_EQ(req.body["TRD_ID"].asString(), "0S");
    EXPECT_EQ(req.body["MARKET"].asString(), "10");
    EXPECT_EQ(req.body["SECU_ACC"].asString(), "A77");
    EXPECT_EQ(req.body["SECU_CODE"].asString(), "600000");
    EXPECT_EQ(req.body["MSG_SERIAL_NO"].asString(), "");
    for (const char* member : {"MAC_ADDR", "HD_ID", "TRD_TERMCODE", "ACCOUNT", "USER_CODE", "BRANCH"})
        EXPECT_TRUE(req.body.isMember(member)) << member;
    const std::string local = req.body["BIZ_NO"].asString();
    EXPECT_EQ(Stored(local).enStatus, 21);
    EXPECT_EQ(Stored(local).price, 1234500);

    Json::Value accepted = Array({Json::Value(Json::objectValue)});
    accepted[0]["ORDER_ID"] = "P-1";
    m_partner.Answer(sent, m_partner.ReplyText("0", accepted));
    ASSERT_EQ(Events(33355).size(), 1u);
    EXPECT_EQ(Events(33355)[0].nValue, 0u);
    EXPECT_EQ(Events(33355)[0].p[4], 0);
    EXPECT_EQ(Stored(local).enStatus, 12);
    // The one-order query of the new order, for today.
    const Json::Value one = Body(Last());
    EXPECT_EQ(Last().url, m_partner.Settings().strBaseURL + "trade/queryOrder");
    EXPECT_EQ(one["ORDER_ID"].asString(), "P-1");
    EXPECT_EQ(one["BEGIN_DATE"].asString(), "2017-03-15");
    EXPECT_EQ(one["R_COUNT"].asString(), "3000");

    m_partner.Answer(Last(), m_partner.ReplyText("0", Array({Item("P-1")})));
    ASSERT_EQ(Events(33357).size(), 1u);
    EXPECT_EQ(Events(33357)[0].nValue, 0u);
    const Qdt_Trd_Order o = Stored("P-1");
    EXPECT_EQ(o.enStatus, 2);
    EXPECT_EQ(o.price, 1050000);
    EXPECT_EQ(o.side, 1);
    EXPECT_EQ(o.orderType, 1);
}

TEST_F(CNTradePartnerOrder, RiskAssessmentRefusalCarriesItsFlag) {
    IQVProto_Trd_CN_Order::PlaceOrder(kAcc, 1, u"000001", 100, 100000, nullptr);
    const std::string local = Body(Last())["BIZ_NO"].asString();
    m_partner.Answer(Last(), m_partner.ReplyText("303918", Json::Value(), "assess first"));
    ASSERT_EQ(Events(33355).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33355)[0].nValue), -1);
    EXPECT_NE(Events(33355)[0].p[2], 0);
    EXPECT_EQ(Events(33355)[0].p[4], 1);
    EXPECT_EQ(Stored(local).enStatus, 24);
}

TEST_F(CNTradePartnerOrder, OneOrderReplyMustHoldExactlyOneListedOrder) {
    IQVProto_Trd_CN_Order::PlaceOrder(kAcc, 1, u"600000", 100, 100000, nullptr);
    Json::Value accepted = Array({Json::Value(Json::objectValue)});
    accepted[0]["ORDER_ID"] = "P-2";
    m_partner.Answer(Last(), m_partner.ReplyText("0", accepted));
    Json::Value cancelEntry = Item("P-2");
    cancelEntry["IS_WITHDRAW"] = "1";
    const struct {
        const char* name;
        Json::Value body;
    } cases[] = {{"two orders", Array({Item("P-2"), Item("P-3")})}, {"only a cancel entry", Array({cancelEntry})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IQVProto_Trd_CN_Order::QueryOneOrder(kAcc, OM::HashStrToUInt64("P-2"));
        m_partner.Answer(Last(), m_partner.ReplyText("0", c.body));
        EXPECT_EQ(static_cast<int>(Events(33357).back().nValue), -2000);
        EXPECT_EQ(Stored("P-2").enStatus, 21);  // unchanged
    }
}

TEST_F(CNTradePartnerOrder, TodaysListAndHistory) {
    const std::uint64_t key = IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
    m_partner.Answer(Last(), m_partner.ReplyText("0", Array({Item("L1", "0", "bad price"), Item("L2", "1", "abc")})));
    ASSERT_EQ(Events(33359).size(), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33359)[0].p[0]), key);
    EXPECT_EQ(Stored("L1").enStatus, 9);
    ASSERT_NE(Stored("L1").errDescId, 0u);
    EXPECT_EQ(Stored("L2").errDescId, 0u);  // a three-byte remark is no error text

    const std::uint64_t hist = IQVProto_Trd_CN_Order::QueryHistoryOrderList(kAcc, kNow - 86400 * 2, kNow);
    const Json::Value body = Body(Last());
    EXPECT_EQ(body["BEGIN_DATE"].asString(), "2017-03-13");
    EXPECT_EQ(body["END_DATE"].asString(), "2017-03-15");
    m_partner.Answer(Last(), m_partner.ReplyText("501", Json::Value()));
    ASSERT_EQ(Events(33362).size(), 1u);
    EXPECT_EQ(Events(33362)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33362)[0].p[0]), hist);
    EXPECT_EQ(Events(33362)[0].p[3], 0);
    EXPECT_TRUE(Events(33362)[0].exData.empty());
}

TEST_F(CNTradePartnerOrder, EndedSessionDuringAListLogsOut) {
    IQVProto_Trd_CN_Order::QueryOrderList(kAcc);
    m_partner.Answer(Last(), m_partner.ReplyText("-30", Json::Value(), "session ended"));
    ASSERT_EQ(Events(33359).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33359)[0].nValue), -1);
    ASSERT_EQ(Events(33330).size(), 1u);
    Qdt_Trd_LoginRetInfo_PingAn info;
    IQVData_Trd_AccList::GetLoginRetInfoPingAn(kAcc, &info);
    EXPECT_TRUE(info.loginToken.empty());
}

}  // namespace
