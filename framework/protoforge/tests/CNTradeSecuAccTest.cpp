// Securities accounts of an A-share account from both brokers: the request,
// each reply outcome with its event, the stored list, stale replies.
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace {

constexpr std::uint64_t kUser = 900300;
constexpr std::uint64_t kOwn = 7001;
constexpr std::uint64_t kPartner = 7002;
constexpr unsigned kEvent = 33337;

class CNTradeSecuAcc : public ::testing::Test {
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

    std::vector<vltest::RecordedEvent> Events() const {
        std::vector<vltest::RecordedEvent> out;
        for (const auto& e : m_events.Calls())
            if (e.nEventID == kEvent) out.push_back(e);
        return out;
    }

    static std::vector<std::u16string> Stored(std::uint64_t acc) {
        Qdt_Trd_CN_SecuAcc* p = nullptr;
        const int n = IQVData_Trd_CN_SecuAcc::GetSecuAccList(acc, &p);
        std::vector<std::u16string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::u16string(1, static_cast<char16_t>(u'0' + p[i].market)) + u":" +
                          p[i].secuAcc + u"/" + p[i].secuAccName);
        ITallyhouse::DeleteArr(p);
        return out;
    }

    static Json::Value OwnItem(int market, const char* id, const char* name) {
        Json::Value v(Json::objectValue);
        if (market >= 0) v["Market"] = market;
        if (id) v["SecuId"] = id;
        if (name) v["Name"] = name;
        return v;
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradeSecuAcc, OwnBrokerRequestCarriesOnlyTheHeader) {
    const std::uint64_t key = IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kOwn);
    ASSERT_NE(key, 0u);
    const vltest::SentPacket sent = m_layer.Trade().Last();
    EXPECT_EQ(sent.nCmd, 2614u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(sent);
    ASSERT_TRUE(req.isObject());
    EXPECT_EQ(req.getMemberNames(), (std::vector<std::string>{"AccountID", "AppId", "UserId"}));
    EXPECT_EQ(req["UserId"].asUInt64(), kUser);
    EXPECT_EQ(req["AppId"].asInt(), 1002);
}

TEST_F(CNTradeSecuAcc, OwnBrokerRepliesGiveTheirResultsAndStoreTheList) {
    Json::Value dup(Json::arrayValue);
    dup.append(OwnItem(1, "A1", "sh"));
    dup.append(OwnItem(-1, "Z9", "no market"));
    dup.append(OwnItem(0, "A1", "again"));
    Json::Value noName(Json::arrayValue);
    noName.append(OwnItem(0, "B1", nullptr));
    Json::Value withList = vltest::OwnBrokerResponder::Ok(kUser, kOwn);
    withList["List"] = dup;
    Json::Value badItem = vltest::OwnBrokerResponder::Ok(kUser, kOwn);
    badItem["List"] = noName;
    Json::Value failText(Json::objectValue);
    failText["Result"] = -1;
    failText["UserId"] = static_cast<Json::UInt64>(kUser);
    failText["AccountID"] = static_cast<Json::UInt64>(kOwn);
    failText["ErrDesc"] = "closed";
    Json::Value other(Json::objectValue);
    other["Result"] = 7;

    const struct {
        const char* name;
        Json::Value reply;
        int ret;
        std::vector<std::u16string> stored;
        bool errText;
    } cases[] = {
        {"duplicate dropped, missing market is Shenzhen", withList, 0, {u"2:A1/sh", u"1:Z9/no market"}, false},
        {"item without Name", badItem, -2000, {}, false},
        {"failure with text", failText, -1, {}, true},
        {"other failure", other, -9999, {}, false},
        {"no List", vltest::OwnBrokerResponder::Ok(kUser, kOwn), -2000, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IQVData_Trd_CN_SecuAcc::SetSecuAccList(kOwn, {});
        const std::uint64_t key = IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kOwn);
        const std::size_t before = Events().size();
        ASSERT_TRUE(m_own.Answer(m_layer.Trade().Last(), c.reply));
        const auto events = Events();
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(static_cast<int>(events.back().nValue), c.ret);
        EXPECT_EQ(static_cast<std::uint64_t>(events.back().p[0]), key);
        EXPECT_EQ(static_cast<std::uint64_t>(events.back().p[1]), kOwn);
        EXPECT_EQ(events.back().p[2] != 0, c.errText);
        EXPECT_EQ(Stored(kOwn), c.stored);
    }
}

TEST_F(CNTradeSecuAcc, BrokenFramesAndConnectionFailuresReachTheEvent) {
    const struct {
        const char* name;
        std::string body;
        QV_ProtoRet connRet;
        int ret;
    } cases[] = {
        {"4 bytes", std::string(4, '\0'), QV_ProtoRet_SvrReply, -33333},
        {"bad JSON", vltest::OwnFrame("{x"), QV_ProtoRet_SvrReply, -33333},
        {"time-out", "", QV_ProtoRet_TimeOut, -10000},
        {"lost connection", "", QV_ProtoRet_NetErr, -10001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kOwn);
        const std::size_t before = Events().size();
        if (c.connRet == QV_ProtoRet_SvrReply)
            m_own.AnswerRaw(m_layer.Trade().Last(), c.body);
        else
            m_own.Fail(m_layer.Trade().Last(), c.connRet);
        const auto events = Events();
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(static_cast<int>(events.back().nValue), c.ret);
    }
}

TEST_F(CNTradeSecuAcc, OnlyTheLatestQueryIsAnswered) {
    IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kOwn);
    const vltest::SentPacket first = m_layer.Trade().Last();
    const std::uint64_t second = IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kOwn);
    Json::Value ok = vltest::OwnBrokerResponder::Ok(kUser, kOwn);
    ok["List"] = Json::Value(Json::arrayValue);
    m_own.Answer(first, ok);
    EXPECT_TRUE(Events().empty());
    m_own.Answer(m_layer.Trade().Last(), ok);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events()[0].p[0]), second);
}

TEST_F(CNTradeSecuAcc, PartnerRepliesEachCode) {
    Json::Value items(Json::arrayValue);
    Json::Value a(Json::objectValue);
    a["MARKET"] = "10";
    a["SECU_ACC"] = "A900";
    a["SECU_ACC_NAME"] = "n1";
    items.append(a);
    a["MARKET"] = "00";
    a["SECU_ACC"] = "0100";
    items.append(a);
    Json::Value noMarket(Json::arrayValue);
    Json::Value b = a;
    b.removeMember("MARKET");
    noMarket.append(b);

    const struct {
        const char* name;
        std::string text;
        int ret;
        std::vector<std::u16string> stored;
        bool keepPrevious;
    } cases[] = {
        {"list", m_partner.ReplyText("0", items), 0, {u"2:A900/n1", u"1:0100/n1"}, false},
        {"501 empties the list", m_partner.ReplyText("501", Json::Value()), 0, {}, false},
        {"-370501 empties the list", m_partner.ReplyText("-370501", Json::Value()), 0, {}, false},
        {"item without MARKET", m_partner.ReplyText("0", noMarket), -2000, {u"9:X/y"}, true},
        {"body not enciphered to us", R"({"resCode":"0","resBody":"QUJD"})", -2000, {u"9:X/y"}, true},
        {"refusal with text", m_partner.ReplyText("88", Json::Value(), "nope"), -1, {u"9:X/y"}, true},
        {"not JSON", "<html>", -33333, {u"9:X/y"}, true},
        {"cut short", m_partner.ReplyText("0", items).substr(0, 40), -33333, {u"9:X/y"}, true},
        {"resBody not Base64", R"({"resCode":"0","resBody":"%%%%"})", -2000, {u"9:X/y"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Qdt_Trd_CN_SecuAcc prev{9, u"X", u"y"};
        IQVData_Trd_CN_SecuAcc::SetSecuAccList(kPartner, {prev});
        const std::uint64_t key = IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(kPartner);
        ASSERT_NE(key, 0u);
        const vltest::SentHTTPRequest sent = m_layer.Http().Last();
        const vltest::PartnerRequest req = m_partner.Decode(sent);
        EXPECT_TRUE(req.bSignOK);
        EXPECT_TRUE(req.bEnciphered);
        EXPECT_EQ(req.strBody, R"({"ACCOUNT":"F1","BRANCH":"B1","USER_CODE":"U1"})");
        EXPECT_EQ(sent.url, m_partner.Settings().strBaseURL + "trade/queryUserSecuInfo");
        const std::size_t before = Events().size();
        m_partner.Answer(sent, c.text);
        const auto events = Events();
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(static_cast<int>(events.back().nValue), c.ret);
        EXPECT_EQ(static_cast<std::uint64_t>(events.back().p[0]), key);
        EXPECT_EQ(Stored(kPartner), c.stored);
    }
}


}  // namespace
