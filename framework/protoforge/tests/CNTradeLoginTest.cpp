// A-share login on both brokers: the own one-step login, the partner's
// public-key step and login proper, pictures, the risk-limit date, and that
// no password or code reaches a log line.
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include "ProtoforgeTestSupport.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_PingAn.h"

namespace {

constexpr std::uint64_t kUser = 900700;
constexpr std::uint64_t kOwn = 9201;
constexpr std::uint64_t kPartner = 9202;
constexpr std::int64_t kNow = 1489541400;  // 2017-03-15 09:30 in UTC+8

std::string B64(const std::string& raw) {
    std::string out(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(static_cast<int>(raw.size()))), '\0');
    out.resize(static_cast<std::size_t>(
        OM::Base64_Encode(raw.data(), static_cast<int>(raw.size()), out.data(), static_cast<int>(out.size()))));
    return out;
}

// The Base64 body of a PEM key, as the partner sends its login key.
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

constexpr const char* kPrefix = "data:image/png;base64,";  // 22 characters

class CNTradeLogin : public ::testing::Test {
protected:
    void SetUp() override {
        OM::SetSvrTimeStamp(kNow);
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
        std::char_traits<char16_t>::copy(partner.extText1, u"3300112233", 11);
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
    vltest::SentHTTPRequest Last() { return m_layer.Http().Last(); }

    std::string Reply(const char* code, const Json::Value& first, const char* msg = nullptr) const {
        Json::Value v(Json::objectValue);
        v["resCode"] = code;
        if (msg) v["resMsg"] = msg;
        v["resBody"] = Json::Value(Json::arrayValue);
        if (!first.isNull()) v["resBody"].append(first);
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return Json::writeString(b, v);
    }

    // Runs the partner login up to the reply of the login proper.
    vltest::SentHTTPRequest PartnerLoginProper(std::uint64_t* pKey) {
        *pKey = IQVProto_Trd_CN_Login::Login(kPartner, u"secret-pwd", u"7H3K");
        Json::Value pre(Json::objectValue);
        pre["publicKey"] = BareKey(m_loginKeys.strPublicPem);
        pre["timestamp"] = "20170315093000";
        m_partner.Answer(Last(), Reply("1", pre));
        return Last();
    }

    vltest::NotifyEventDouble m_events;
    vltest::FakeConnectionLayer m_layer;
    vltest::OwnBrokerResponder m_own{m_layer.Trade()};
    vltest::PartnerResponder m_partner{m_layer.Http()};
    vltest::TestRSAKeys m_loginKeys;  // the partner's login key pair
};

TEST_F(CNTradeLogin, OwnBrokerLogsInInOneStep) {
    EXPECT_EQ(IQVProto_Trd_CN_Login::Login(kOwn, u"", nullptr), 0u);
    const std::uint64_t key = IQVProto_Trd_CN_Login::Login(kOwn, u"pässword", nullptr);
    ASSERT_NE(key, 0u);
    const Json::Value req = vltest::OwnBrokerResponder::Request(m_layer.Trade().Last());
    EXPECT_EQ(m_layer.Trade().Last().nCmd, 2613u);
    EXPECT_EQ(req["Pwd"].asString(), "p\xC3\xA4ssword");
    EXPECT_EQ(req["AccountID"].asUInt64(), kOwn);

    m_own.Answer(m_layer.Trade().Last(), vltest::OwnBrokerResponder::Ok(kUser, kOwn));
    ASSERT_EQ(Events(33329).size(), 1u);
    EXPECT_EQ(Events(33329)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33329)[0].p[0]), key);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33329)[0].p[1]), kOwn);

    IQVProto_Trd_CN_Login::Login(kOwn, u"x", nullptr);
    Json::Value refused(Json::objectValue);
    refused["Result"] = -1;
    refused["UserId"] = static_cast<Json::UInt64>(kUser);
    refused["AccountID"] = static_cast<Json::UInt64>(kOwn);
    refused["ErrDesc"] = "wrong password";
    m_own.Answer(m_layer.Trade().Last(), refused);
    ASSERT_EQ(Events(33329).size(), 2u);
    EXPECT_EQ(static_cast<int>(Events(33329)[1].nValue), -1);
    EXPECT_NE(Events(33329)[1].p[2], 0);
}

TEST_F(CNTradeLogin, PartnerLoginRunsThePublicKeyStepThenTheLoginProper) {
    pftest::TakeLogLines();
    std::uint64_t key = 0;
    const vltest::SentHTTPRequest pre = [&] {
        key = IQVProto_Trd_CN_Login::Login(kPartner, u"secret-pwd", u"7H3K");
        return Last();
    }();
    ASSERT_NE(key, 0u);
    EXPECT_EQ(pre.url, m_partner.Settings().strBaseURL + "loginservice/getPublicKeyAndTime");
    const vltest::PartnerRequest preReq = m_partner.Decode(pre);
    EXPECT_FALSE(preReq.bEnciphered);
    EXPECT_EQ(preReq.body["appChannel"].asString(), "OPENAPI");
    EXPECT_EQ(preReq.body["requestId"].asString(), preReq.head["requestId"].asString());

    Json::Value keyReply(Json::objectValue);
    keyReply["publicKey"] = BareKey(m_loginKeys.strPublicPem);
    keyReply["timestamp"] = "20170315093000";
    m_partner.Answer(pre, Reply("1", keyReply));
    EXPECT_TRUE(Events(33329).empty());
    const vltest::SentHTTPRequest login = Last();
    EXPECT_EQ(login.url, m_partner.Settings().strBaseURL + "loginservice/login");
    const vltest::PartnerRequest req = m_partner.Decode(login);
    EXPECT_EQ(req.body["verifyCode"].asString(), "7H3K");
    EXPECT_EQ(req.body["kbChannel"].asString(), "J");
    // The login text is enciphered to the key of the first step.
    const std::string info = req.body["loginInfo"].asString();
    std::string raw(static_cast<std::size_t>(OM::Base64_CalcDecBufLen(info.data(), static_cast<int>(info.size()))), '\0');
    OM::Base64_Decode(info.data(), static_cast<int>(info.size()), raw.data(), static_cast<int>(raw.size()));
    std::string plain(raw.size(), '\0');
    const int n = OMCrypt_RSA_PrivateDecrypt(m_loginKeys.strPrivatePem.c_str(), false, raw.data(),
                                             static_cast<int>(raw.size()), plain.data(), static_cast<int>(plain.size()));
    ASSERT_GT(n, 0);
    EXPECT_EQ(plain.substr(0, static_cast<std::size_t>(n)), "3300112233|secret-pwd|20170315093000");

    Json::Value ok(Json::objectValue);
    ok["tokenId"] = "T-9";
    ok["userInfo"]["userCode"] = "UC";
    ok["userInfo"]["branchNo"] = "BR";
    ok["userInfo"]["account"] = "AC";
    m_partner.Answer(login, Reply("1", ok));
    ASSERT_EQ(Events(33329).size(), 1u);
    EXPECT_EQ(Events(33329)[0].nValue, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33329)[0].p[0]), key);  // the first step's key
    Qdt_Trd_LoginRetInfo_PingAn stored;
    ASSERT_TRUE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(kPartner, &stored));
    EXPECT_EQ(stored.loginToken, "T-9");
    EXPECT_EQ(stored.mainFundId, "AC");
    // Then the risk-limit date is asked for.
    EXPECT_EQ(Last().url, m_partner.Settings().strBaseURL + "aoi/querySpecialAgreement");
    const Json::Value risk = m_partner.Decode(Last()).body;
    EXPECT_EQ(risk["CUST_CODE"].asString(), "UC");
    EXPECT_EQ(risk["ACCOUNTS"].asString(), "AC");

    for (const auto& line : pftest::TakeLogLines()) {
        EXPECT_EQ(line.text.find("secret-pwd"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("7H3K"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("T-9"), std::string::npos) << line.text;
    }
}

TEST_F(CNTradeLogin, PartnerLoginFailureCarriesTheNewPicture) {
    std::uint64_t key = 0;
    const vltest::SentHTTPRequest login = PartnerLoginProper(&key);
    Json::Value failed(Json::objectValue);
    failed["validationImg"] = std::string(kPrefix) + B64("PNGDATA");
    m_partner.Answer(login, Reply("-5", failed, "code wrong"));
    ASSERT_EQ(Events(33329).size(), 1u);
    const vltest::RecordedEvent e = Events(33329)[0];
    EXPECT_EQ(static_cast<int>(e.nValue), -1);
    EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), key);
    EXPECT_EQ(e.p[3], 1);
    EXPECT_EQ(e.exData, "PNGDATA");
}

TEST_F(CNTradeLogin, ASecondLoginDropsTheFirstAttempt) {
    IQVProto_Trd_CN_Login::Login(kPartner, u"a", nullptr);
    const vltest::SentHTTPRequest first = Last();
    const std::uint64_t second = IQVProto_Trd_CN_Login::Login(kPartner, u"b", nullptr);
    Json::Value keyReply(Json::objectValue);
    keyReply["publicKey"] = BareKey(m_loginKeys.strPublicPem);
    keyReply["timestamp"] = "1";
    m_partner.Answer(first, Reply("1", keyReply));
    EXPECT_EQ(m_layer.Http().SentCount(), 2u);  // no login proper for the first
    m_partner.Answer(Last(), Reply("9", Json::Value(), "busy"));
    ASSERT_EQ(Events(33329).size(), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33329)[0].p[0]), second);
}

TEST_F(CNTradeLogin, PictureRequestAndItsReply) {
    EXPECT_EQ(IQVProto_Trd_CN_Login::GetVerifyCode(kOwn), 0u);
    const struct {
        const char* name;
        std::string img;
        int ret;
        std::string picture;
    } cases[] = {
        {"picture", std::string(kPrefix) + B64("GIF89a"), 0, "GIF89a"},
        {"only the prefix", kPrefix, -2000, ""},
        {"shorter than the prefix", "data:", -2000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t key = IQVProto_Trd_CN_Login::GetVerifyCode(kPartner);
        ASSERT_NE(key, 0u);
        EXPECT_EQ(m_partner.Decode(Last()).body["name"].asString(), "3300112233");
        Json::Value first(Json::objectValue);
        first["validationImg"] = c.img;
        m_partner.Answer(Last(), Reply("1", first));
        const vltest::RecordedEvent e = Events(33328).back();
        EXPECT_EQ(static_cast<int>(e.nValue), c.ret);
        EXPECT_EQ(static_cast<std::uint64_t>(e.p[0]), key);
        EXPECT_EQ(e.exData, c.picture);
    }
}

TEST_F(CNTradeLogin, BindingPictureRunsOnThePlaceholder) {
    EXPECT_EQ(IQVProto_Trd_CN_Login::GetVerifyCodeForBind(1002, u"1"), 0u);
    const std::uint64_t key = IQVProto_Trd_CN_Login::GetVerifyCodeForBind(1004, u"");
    ASSERT_NE(key, 0u);
    const vltest::PartnerRequest req = m_partner.Decode(Last());
    EXPECT_EQ(req.body["name"].asString(), "");
    EXPECT_FALSE(req.body.isMember("ACCOUNT"));  // account 1 names no account
    Json::Value first(Json::objectValue);
    first["validationImg"] = std::string(kPrefix) + B64("BMP");
    m_partner.Answer(Last(), Reply("1", first));
    ASSERT_EQ(Events(33328).size(), 1u);
    EXPECT_EQ(Events(33328)[0].exData, "BMP");
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33328)[0].p[0]), key);
}

TEST(CNTradePicture, DecodingSkipsThePrefixAndLineBreaks) {
    const std::string body = B64("0123456789abcdefXYZ");
    const struct {
        const char* name;
        std::string text;
        std::string out;
    } cases[] = {
        {"plain", std::string(kPrefix) + body, "0123456789abcdefXYZ"},
        {"CR LF inside", std::string(kPrefix) + body.substr(0, 8) + "\r\n" + body.substr(8), "0123456789abcdefXYZ"},
        {"exactly the prefix", kPrefix, ""},
        {"shorter", "abc", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_PingAn_DecodePicture(c.text), c.out) << c.name;
        EXPECT_EQ(warn.Count(), c.out.empty() ? 1 : 0) << c.name;
    }
}

TEST(CNTradeRiskLimit, TypesByClassAndDate) {
    auto item = [](const char* cls, const char* date) {
        Json::Value e(Json::objectValue);
        if (cls) e["RISK_CLS"] = cls;
        if (date) e["RISK_LIMIT_DATE"] = date;
        return e;
    };
    auto list = [](std::initializer_list<Json::Value> items) {
        Json::Value a(Json::arrayValue);
        for (const auto& i : items) a.append(i);
        return a;
    };
    const struct {
        const char* name;
        Json::Value list;
        int type;
    } cases[] = {
        {"new far ahead wins over old past", list({item("01x", "20170101"), item("11", "20180101")}), 0},
        {"old only, past", list({item("01", "20170101")}), 1},
        {"new within 30 days", list({item("11", "20170401")}), 2},
        {"new exactly today is past midnight", list({item("11", "20170315")}), 1},
        {"date 0", list({item("11", "0")}), 3},
        {"empty date", list({item("11", "")}), 3},
        {"ten characters", list({item("11", "2017-04-01")}), 0},
        {"no class matches: last date", list({item("2", "20170101"), item("99", "20170401")}), 2},
        {"no dates at all", list({item("11", nullptr)}), 3},
        {"empty list", list({}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CNTrd_PingAn_RiskLimitType(c.list, kNow), c.type) << c.name;
}

TEST_F(CNTradeLogin, RiskLimitReplyRaisesItsType) {
    std::uint64_t key = 0;
    const vltest::SentHTTPRequest login = PartnerLoginProper(&key);
    Json::Value ok(Json::objectValue);
    ok["tokenId"] = "T";
    ok["userInfo"]["userCode"] = "U";
    ok["userInfo"]["branchNo"] = "B";
    m_partner.Answer(login, Reply("1", ok));
    m_partner.Answer(Last(), m_partner.ReplyText("501", Json::Value()));
    ASSERT_EQ(Events(33334).size(), 1u);
    EXPECT_EQ(static_cast<std::uint64_t>(Events(33334)[0].p[0]), kPartner);
    EXPECT_EQ(Events(33334)[0].p[1], 3);
}

}  // namespace
