// Bank transfers on both brokers and the whole-account refresh.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include "ProtoforgeTestSupport.h"

namespace {

constexpr std::uint64_t kUser = 901000;
constexpr std::uint64_t kOwn = 9501;
constexpr std::uint64_t kPartner = 9502;

class CNTradeBankTrans : public ::testing::Test {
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

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradeBankTrans, TransferArgumentsAndTheOwnRequest) {
    const struct {
        int side;
        const char16_t *code, *acc, *pwd;
        std::int64_t amount;
    } refused[] = {{0, u"5000", u"62", u"p", 100}, {1, u"", u"62", u"p", 100}, {1, u"5000", u"", u"p", 100},
                   {1, u"5000", u"62", u"p", 0}, {2, u"5000", u"62", u"", 100}};
    for (const auto& c : refused) {
        vltest::WarnProbe warn;
        EXPECT_EQ(IQVProto_Trd_CN_BankTrans::DoTrans(kOwn, c.side, c.code, c.acc, c.pwd, c.amount), 0u);
        EXPECT_EQ(warn.Count(), 1);
    }
    pftest::TakeLogLines();
    const std::uint64_t key = IQVProto_Trd_CN_BankTrans::DoTrans(kOwn, 2, u"5000", u"6222", u"fund-secret", 123456789);
    ASSERT_NE(key, 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(m_layer.Trade().Last().nCmd, 2644u);
    EXPECT_EQ(req["FundPwd"].asString(), "fund-secret");
    EXPECT_EQ(req["Type"].asInt(), 2);
    EXPECT_DOUBLE_EQ(req["Tranamt"].asDouble(), 1234.567);
    for (const auto& line : pftest::TakeLogLines())
        EXPECT_EQ(line.text.find("fund-secret"), std::string::npos) << line.text;

    Json::Value ok(Json::objectValue);
    ok["SNo"] = 88;
    ok["SysErrId"] = 0;
    m_own.Answer(m_layer.Trade().Last(), vltest::OwnBrokerResponder::Ok(kUser, kOwn, ok));
    ASSERT_EQ(Events(33449).size(), 1u);
    EXPECT_EQ(Events(33449)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33449)[0].p[0]), key);
    EXPECT_EQ(Events(33449)[0].p[3], 2);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33449)[0].p[4]), key & 0xFFFFFFFFu);
}

TEST_F(CNTradeBankTrans, PartnerTransferUsesItsOwnCommandsAndMembers) {
    IQVProto_Trd_CN_BankTrans::DoTrans(kPartner, 1, u"5000", u"6222", u"bank-pwd", 100000);
    EXPECT_EQ(m_layer.Http().Last().nCmd, 2647u);
    const vltest::PartnerRequest in = m_partner.Decode(m_layer.Http().Last());
    EXPECT_EQ(in.body["EXT_ACC_PWD"].asString(), "bank-pwd");
    EXPECT_EQ(in.body["CPTL_AMT"].asString(), "1.000");
    EXPECT_EQ(in.body["INITIATOR"].asString(), "I");
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("0", Json::Value(Json::objectValue)));
    ASSERT_EQ(Events(33449).size(), 1u);
    EXPECT_EQ(Events(33449)[0].nValue, 0u);

    IQVProto_Trd_CN_BankTrans::DoTrans(kPartner, 2, u"5000", u"6222", u"pwd2", 100000);
    EXPECT_EQ(m_layer.Http().Last().nCmd, 2648u);
    EXPECT_EQ(m_partner.Decode(m_layer.Http().Last()).body["AUTH_INFO"].asString(), "pwd2");
}

TEST_F(CNTradeBankTrans, ListsOnBothBrokers) {
    IQVProto_Trd_CN_BankTrans::QueryBankAccList(kOwn);
    Json::Value accs(Json::arrayValue);
    Json::Value a(Json::objectValue);
    a["Ccy"] = 0;
    a["BankCode"] = "5000";
    a["BankName"] = "bank";
    a["BankId"] = "6222";
    accs.append(a);
    a["Ccy"] = 1;  // not renminbi: left out
    accs.append(a);
    Json::Value list(Json::objectValue);
    list["List"] = accs;
    m_own.Answer(m_layer.Trade().Last(), vltest::OwnBrokerResponder::Ok(kUser, kOwn, list));
    ASSERT_EQ(Events(33445).size(), 1u);
    Qdt_Trd_CN_BankTransAcc* p = nullptr;
    EXPECT_EQ(IQVData_Trd_CN_BankTrans::GetBankAccList(kOwn, &p), 1);
    ITallyhouse::DeleteArr(p);

    IQVProto_Trd_CN_BankTrans::QueryTransActionList(kPartner);
    Json::Value t(Json::objectValue);
    t["CURRENCY"] = "0";
    t["CPTL_FLOW"] = "2";
    t["EXT_MSG_CODE"] = "0";
    t["SERIAL_NO"] = "S1";
    t["CPTL_AMT"] = "12.3456";
    t["TRD_DATE"] = "20170315";
    t["EXT_PROCESS_TIME"] = "093000123";
    t["REMARK"] = "";
    t["EXT_MSG_TEXT"] = "ok";
    Json::Value hidden = t;
    hidden["CPTL_FLOW"] = "0";  // not a transfer to list
    Json::Value body(Json::arrayValue);
    body.append(t);
    body.append(hidden);
    m_partner.Answer(m_layer.Http().Last(), m_partner.ReplyText("0", body));
    ASSERT_EQ(Events(33447).size(), 1u);
    EXPECT_EQ(Events(33447)[0].nValue, 0u);
    Qdt_Trd_CN_BankTransAction* tp = nullptr;
    ASSERT_EQ(IQVData_Trd_CN_BankTrans::GetTransActionList(kPartner, &tp), 1);
    EXPECT_EQ(tp[0].amount, 1234500);
    EXPECT_EQ(tp[0].status, 2);
    EXPECT_EQ(tp[0].direction, 2);
    EXPECT_EQ(tp[0].time, 1489541400);
    ITallyhouse::DeleteArr(tp);
}

TEST_F(CNTradeBankTrans, RefreshAsksForEverything) {
    const struct {
        bool history;
        std::vector<unsigned> cmds;
    } cases[] = {{false, {2624, 2621, 2622, 2632, 2646, 2614}}, {true, {2624, 2621, 2622, 2632, 2631, 2645, 2646, 2614}}};
    for (const auto& c : cases) {
        m_layer.Trade().ClearSent();
        IQVProto_Trd_CN::ReqAccAllProto(kOwn, c.history);
        std::vector<unsigned> cmds;
        for (const auto& s : m_layer.Trade().Sent()) cmds.push_back(s.nCmd);
        EXPECT_EQ(cmds, c.cmds) << c.history;
    }
    vltest::WarnProbe warn;
    IQVProto_Trd_CN::ReqAccAllProto(424242, true);
    EXPECT_EQ(m_layer.Trade().SentCount(), 8u);  // nothing more
    EXPECT_GE(warn.Count(), 7);
}

}  // namespace
