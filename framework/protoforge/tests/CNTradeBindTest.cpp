// Binding and unbinding A-share accounts: the own broker's commands, the
// partner binding through its login, and the 2009 command in both senses.
#include <Bedrock/OMCrypt.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Bind.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace {

constexpr std::uint64_t kUser = 901100;
constexpr std::uint64_t kOwn = 9601;
constexpr std::uint64_t kPartner = 9602;

std::string BareKey(const std::string& pem) {
    std::string out;
    std::size_t pos = pem.find('\n') + 1;
    while (pos < pem.size() && pem.compare(pos, 5, "-----") != 0) {
        const std::size_t end = pem.find('\n', pos);
        out += pem.substr(pos, end - pos);
        pos = end + 1;
    }
    return out;
}

std::string LoginReply(const char* code, const Json::Value& first) {
    Json::Value v(Json::objectValue);
    v["resCode"] = code;
    v["resBody"] = Json::Value(Json::arrayValue);
    v["resBody"].append(first);
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

class CNTradeBind : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem own{};
        own.accountId = kOwn;
        own.brokerId = 1002;
        own.ownerUserId = kUser;
        own.tradeMarket = 3;
        Qdt_Trd_AccItem partner = own;
        partner.accountId = kPartner;
        partner.brokerId = 1004;
        std::char_traits<char16_t>::copy(partner.extText1, u"55001", 6);
        IQVData_Trd_AccList::SetAccList(kUser, {own, partner});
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
    Json::Value Result(int result, const Json::Value& extra = Json::Value(Json::objectValue)) const {
        Json::Value v = extra;
        v["Result"] = result;
        v["UserId"] = static_cast<Json::UInt64>(kUser);
        return v;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
    vltest::TestRSAKeys m_loginKeys;
};

TEST_F(CNTradeBind, OwnBrokerBindAndUnbind) {
    EXPECT_EQ(IQVProto_Trd_CN_Bind::BindAcc(kUser, 1002, u"1234", u"", nullptr), 0u);
    EXPECT_EQ(IQVProto_Trd_CN_Bind::BindAcc(kUser, 1003, u"1234", u"p", nullptr), 0u);
    const std::uint64_t key = IQVProto_Trd_CN_Bind::BindAcc(kUser, 1002, u"1234", u"pw", u"");
    ASSERT_NE(key, 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(m_layer.Trade().Last().nCmd, 2611u);
    EXPECT_EQ(req["InputId"].asString(), "1234");
    EXPECT_EQ(req["Pwd"].asString(), "pw");
    EXPECT_EQ(req["AppId"].asInt(), 1002);
    m_own.Answer(m_layer.Trade().Last(), Result(0));
    ASSERT_EQ(Events(33325).size(), 1u);
    EXPECT_EQ(Events(33325)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33325)[0].p[0]), key);

    const std::uint64_t unbind = IQVProto_Trd_CN_Bind::UnBindAcc(kUser, kOwn);
    EXPECT_EQ(m_layer.Trade().Last().nCmd, 2615u);
    Json::Value err(Json::objectValue);
    err["ErrDesc"] = "still holding";
    m_own.Answer(m_layer.Trade().Last(), Result(-1, err));
    ASSERT_EQ(Events(33326).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33326)[0].nValue), -1);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33326)[0].p[0]), unbind);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33326)[0].p[1]), kOwn);
    EXPECT_NE(Events(33326)[0].p[2], 0);
}

TEST_F(CNTradeBind, PartnerBindingLogsInThenTellsTheOwnServer) {
    const std::uint64_t key = IQVProto_Trd_CN_Bind::BindAcc(kUser, 1004, u"77001", u"pw", u"AB12");
    ASSERT_NE(key, 0u);
    Json::Value pre(Json::objectValue);
    pre["publicKey"] = BareKey(m_loginKeys.strPublicPem);
    pre["timestamp"] = "1";
    m_partner.Answer(m_layer.Http().Last(), LoginReply("1", pre));
    // The login text names the fund id being bound.
    const std::string info = m_partner.Decode(m_layer.Http().Last()).body["loginInfo"].asString();
    EXPECT_FALSE(info.empty());
    Json::Value ok(Json::objectValue);
    ok["tokenId"] = "T";
    ok["userInfo"]["userCode"] = "U";
    ok["userInfo"]["branchNo"] = "B";
    m_partner.Answer(m_layer.Http().Last(), LoginReply("1", ok));
    EXPECT_TRUE(Events(33329).empty());
    ASSERT_EQ(m_layer.Trade().SentWithCmd(2009).size(), 1u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(req["FundID"].asString(), "77001");
    EXPECT_EQ(req["Flag"].asInt(), 0);
    EXPECT_EQ(req["BrokerID"].asInt(), 1004);
    Json::Value flag(Json::objectValue);
    flag["Flag"] = 0;
    m_own.Answer(m_layer.Trade().Last(), Result(0, flag));
    ASSERT_EQ(Events(33325).size(), 1u);
    EXPECT_EQ(Events(33325)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33325)[0].p[0]), key);
}

TEST_F(CNTradeBind, PartnerBindingLoginFailureEndsTheBinding) {
    const std::uint64_t key = IQVProto_Trd_CN_Bind::BindAcc(kUser, 1004, u"77001", u"pw", nullptr);
    Json::Value none(Json::objectValue);
    m_partner.Answer(m_layer.Http().Last(), LoginReply("9", none));
    ASSERT_EQ(Events(33325).size(), 1u);
    EXPECT_EQ(static_cast<int>(Events(33325)[0].nValue), -2001);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33325)[0].p[0]), key);
    EXPECT_TRUE(m_layer.Trade().SentWithCmd(2009).empty());
}

TEST_F(CNTradeBind, Command2009Rules) {
    vltest::WarnProbe warn;
    EXPECT_EQ(IQVProto_Trd_CN_Bind::CMD2009Bind(kUser, 1004, u"12a4", 9), 0u);
    EXPECT_EQ(IQVProto_Trd_CN_Bind::CMD2009Bind(kUser, 1004, u"12 4", 9), 0u);
    EXPECT_EQ(IQVProto_Trd_CN_Bind::CMD2009Bind(kUser, 1002, u"1234", 9), 9u);  // nothing sent
    EXPECT_EQ(m_layer.Trade().SentCount(), 0u);

    // A partner account unbinds with "Flag" 1 and no partner login.
    const std::uint64_t key = IQVProto_Trd_CN_Bind::UnBindAcc(kUser, kPartner);
    ASSERT_NE(key, 0u);
    EXPECT_EQ(m_layer.Http().SentCount(), 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(req["Flag"].asInt(), 1);
    EXPECT_EQ(req["FundID"].asString(), "55001");

    // The reply's "Flag" decides: 1 for a pending bind reports an unbind.
    IQVProto_Trd_CN_Bind::CMD2009Bind(kUser, 1004, u"1234", 5);
    Json::Value flag(Json::objectValue);
    flag["Flag"] = 1;
    m_own.Answer(m_layer.Trade().Last(), Result(0, flag));
    ASSERT_EQ(Events(33326).size(), 1u);
    EXPECT_EQ(Events(33326)[0].p[1], 0);
}

}  // namespace
