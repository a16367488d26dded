// The partner broker's envelope: settings and their protected keys, the
// signed head, the enciphered body, the HTTP post, and the reply decoding.
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>
#include <vltesting_cntrade/CNTradeResponders.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <cstring>

#include "ProtoforgeTestSupport.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_PingAn.h"

namespace {

constexpr std::uint64_t kUser = 900200;
constexpr std::uint64_t kAcc = 6002;

class CNTradePartnerChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::InitAll();
        Qdt_Trd_AccItem acc{};
        acc.accountId = kAcc;
        acc.brokerId = 1004;
        acc.ownerUserId = kUser;
        IQVData_Trd_AccList::SetAccList(kUser, {acc});
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(kAcc, {"tok-1", "U77", "B01", "F900"});
        Qdt_AppInfo app{};
        std::strcpy(app.szMac, "00-11-22-33-44-55");
        std::strcpy(app.szLocalIP, "fe80::1%12");
        std::strcpy(app.szSystem, "PC Linux 6");
        IQVData_AppInfo::SetAppInfo(app);
        m_partner.Install();
    }
    void TearDown() override {
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, {});
        IQVProto_Trd_CN::SetPartnerSettings_PingAn(false, {});
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    vltest::FakeConnectionLayer m_layer;
    vltest::PartnerResponder m_partner{m_layer.Http()};
};

TEST_F(CNTradePartnerChannel, EncipheredPostCarriesSignedHeadLoginMembersAndHeaders) {
    QVJsonWriter body;
    body.SetString("MARKET", "10");
    const std::uint64_t key = CNTrd_PingAn_Send(2641, body, kAcc, true, "REQ-42");
    ASSERT_NE(key, 0u);
    const vltest::SentHTTPRequest sent = m_layer.Http().Last();
    EXPECT_EQ(sent.eMethod, vltest::SentHTTPRequest::Post);
    EXPECT_EQ(sent.nCmd, 2641u);
    EXPECT_EQ(sent.url, "https://partner.test:8443/openapi/forward/trade/merchandiseOrder");
    EXPECT_EQ(IProtoforge::FindAccIDByReqKey(key, false), kAcc);
    // The transport text is the URL-encoded envelope, nothing else.
    EXPECT_EQ(sent.body.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%+"),
              std::string::npos);

    const vltest::PartnerRequest req = m_partner.Decode(sent);
    ASSERT_TRUE(req.bEnvelopeOK);
    EXPECT_TRUE(req.bEnciphered);
    EXPECT_TRUE(req.bSignOK);
    EXPECT_EQ(req.strBody, R"({"ACCOUNT":"F900","BRANCH":"B01","MARKET":"10","USER_CODE":"U77"})");
    EXPECT_EQ(req.head["appId"].asString(), "7000000001");
    EXPECT_EQ(req.head["loginToken"].asString(), "tok-1");
    EXPECT_EQ(req.head["openId"].asString(), "TESTOPEN");
    EXPECT_EQ(req.head["requestId"].asString(), "REQ-42");
    EXPECT_EQ(req.head["format"].asString(), "json");
    EXPECT_EQ(req.head["version"].asString(), "v1");
    EXPECT_EQ(req.head["accessToken"].asString(), "");
    EXPECT_EQ(req.head["timestamp"].asString().size(), 19u);
    EXPECT_EQ(req.head.getMemberNames().size(), 11u);

    const std::map<std::string, std::string> headers = {
        {"accessSign", "TESTOPEN"}, {"Content-Type", "application/json"},
        {"deviceId", "00-11-22-33-44-55"}, {"clientIp", "fe80::1"},
        {"deviceName", "PC Linux 6"}, {"requestId", "REQ-42"}};
    EXPECT_EQ(sent.headers, headers);
}

TEST_F(CNTradePartnerChannel, AccountMemberLeftOutForAccountOneAndTransferHistory) {
    const struct {
        unsigned cmd;
        std::uint64_t acc;
        bool account;
    } cases[] = {{2645, kAcc, false}, {2646, kAcc, true}, {2614, 1, false}};
    for (const auto& c : cases) {
        QVJsonWriter body;
        CNTrd_PingAn_AddLoginMembers(c.cmd, c.acc, body);
        EXPECT_EQ(body.Has("ACCOUNT"), c.account) << c.cmd << " " << c.acc;
        EXPECT_TRUE(body.Has("USER_CODE"));
        EXPECT_TRUE(body.Has("BRANCH"));
    }
    // A member the operation chose stays.
    QVJsonWriter body;
    body.SetString("ACCOUNT", "mine");
    CNTrd_PingAn_AddLoginMembers(2614, kAcc, body);
    EXPECT_EQ(body.Value()["ACCOUNT"].asString(), "mine");
}

TEST_F(CNTradePartnerChannel, ClearBodyGoesInlineAndIsSignedTheSame) {
    QVJsonWriter body;
    body.SetString("x", "y");
    ASSERT_NE(CNTrd_PingAn_Send(2610, body, kAcc, false, "R1"), 0u);
    const vltest::PartnerRequest req = m_partner.Decode(m_layer.Http().Last());
    ASSERT_TRUE(req.bEnvelopeOK);
    EXPECT_FALSE(req.bEnciphered);
    EXPECT_TRUE(req.bSignOK);
    EXPECT_EQ(req.body["x"].asString(), "y");
}

TEST_F(CNTradePartnerChannel, NothingIsSentWithoutSettingsEndpointOrKey) {
    vltest::WarnProbe warn;
    QVJsonWriter body;
    EXPECT_EQ(CNTrd_PingAn_Send(2999, body, kAcc, true), 0u);  // no endpoint

    QVProto_Trd_CN_PartnerSettings noKey = m_partner.Settings();
    noKey.strPartnerPubKeyBlob = "bm90IGEga2V5";  // Base64 of bytes that are no blob
    IQVProto_Trd_CN::SetPartnerSettings_PingAn(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn(), noKey);
    EXPECT_EQ(CNTrd_PingAn_Send(2614, body, kAcc, true), 0u);

    IQVProto_Trd_CN::SetPartnerSettings_PingAn(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn(), {});
    EXPECT_EQ(CNTrd_PingAn_Send(2610, body, kAcc, false), 0u);
    EXPECT_EQ(m_layer.Http().SentCount(), 0u);
    EXPECT_GE(warn.Count(), 3);
}

TEST_F(CNTradePartnerChannel, SettingsNeverReachTheLog) {
    pftest::TakeLogLines();
    IQVProto_Trd_CN::SetTrdEnv_PingAn(false);
    IQVProto_Trd_CN::SetTrdEnv_PingAn(true);
    QVJsonWriter body;
    ASSERT_NE(CNTrd_PingAn_Send(2614, body, kAcc, true), 0u);
    for (const auto& line : pftest::TakeLogLines()) {
        EXPECT_EQ(line.text.find(m_partner.Settings().strAppSecret), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok-1"), std::string::npos) << line.text;
    }
}

TEST_F(CNTradePartnerChannel, LogoutClearsTradeDataAndThePartnerLoginEverywhere) {
    vltest::NotifyEventDouble events;
    IQVProto_Trd_CN_Login::Logout(kAcc);
    Qdt_Trd_LoginRetInfo_PingAn info;
    IQVData_Trd_AccList::GetLoginRetInfoPingAn(kAcc, &info);
    EXPECT_TRUE(info.loginToken.empty());
    EXPECT_TRUE(info.userCode.empty());
    ASSERT_EQ(events.Calls().size(), 1u);
    EXPECT_EQ(events.Calls()[0].nEventID, 33330u);
    EXPECT_EQ(events.Calls()[0].p[0], static_cast<std::int64_t>(kAcc));
    // The next request carries no token of the ended session.
    QVJsonWriter body;
    ASSERT_NE(CNTrd_PingAn_Send(2614, body, kAcc, true), 0u);
    EXPECT_EQ(m_partner.Decode(m_layer.Http().Last()).head["loginToken"].asString(), "");
}

TEST_F(CNTradePartnerChannel, HotKeySwitchNeedsTheDeveloperSetting) {
    IQVProto_Trd_CN::SetTrdEnv_PingAn(true);
    EXPECT_FALSE(IQVProto_Trd_CN::HotKeySwitchTrdEnv_PingAn(false));
    EXPECT_TRUE(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn());
    IQVProto_Trd_CN::SetTrdEnvHotKeyAllowed_PingAn(true);
    EXPECT_TRUE(IQVProto_Trd_CN::HotKeySwitchTrdEnv_PingAn(false));
    EXPECT_FALSE(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn());
    IQVProto_Trd_CN::SetTrdEnvHotKeyAllowed_PingAn(false);
    IQVProto_Trd_CN::SetTrdEnv_PingAn(true);
}

TEST(CNTradePartnerCrypto, BlockSizesAndRoundTripsBothWays) {
    const vltest::TestRSAKeys keys;
    const struct {
        int len;
        std::size_t b64;
    } cases[] = {{1, 172}, {117, 172}, {118, 344}, {234, 344}, {235, 512}};
    for (const auto& c : cases) {
        const std::string text(static_cast<std::size_t>(c.len), 'q');
        const std::string enc = CNTrd_PingAn_Encipher(keys.strPublicPem, text);
        EXPECT_EQ(enc.size(), c.b64) << c.len;
        // The responder's direction: its private half reads what the client sent.
        const int rawCap = OM::Base64_CalcDecBufLen(enc.data(), static_cast<int>(enc.size()));
        std::string raw(static_cast<std::size_t>(rawCap), '\0');
        OM::Base64_Decode(enc.data(), static_cast<int>(enc.size()), raw.data(), rawCap);
        std::string plain(raw.size(), '\0');
        const int n = OMCrypt_RSA_PrivateDecrypt(keys.strPrivatePem.c_str(), false, raw.data(),
                                                 rawCap, plain.data(), rawCap);
        EXPECT_EQ(plain.substr(0, static_cast<std::size_t>(n > 0 ? n : 0)), text);
        // And the client's direction through its own decoder.
        EXPECT_EQ(CNTrd_PingAn_Decipher(keys.strPrivatePem, enc), text);
    }
}

TEST(CNTradePartnerCrypto, TamperedOrMisshapenBodiesAreRefused) {
    const vltest::TestRSAKeys keys;
    const vltest::TestRSAKeys other;
    const std::string enc = CNTrd_PingAn_Encipher(keys.strPublicPem, R"({"a":"1"})");
    std::string tampered = enc;
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    const std::string hundred(136, 'A');  // decodes to 102 bytes: not whole blocks
    const struct {
        const char* name;
        std::string key, text;
    } cases[] = {
        {"tampered block", keys.strPrivatePem, tampered},
        {"wrong key (bad padding)", other.strPrivatePem, enc},
        {"not whole blocks", keys.strPrivatePem, hundred},
        {"cut short", keys.strPrivatePem, enc.substr(0, 170)},
        {"not Base64", keys.strPrivatePem, std::string(172, '*')},
        {"no key", "", enc},
    };
    for (const auto& c : cases) {
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_PingAn_Decipher(c.key, c.text), "") << c.name;
    }
}

TEST(CNTradePartnerCrypto, SignatureIsLowerHexSHA1OfSecretAndBody) {
    // SHA-1("abc") from FIPS 180.
    EXPECT_EQ(CNTrd_PingAn_Sign("a", "bc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CNTrd_PingAn_Sign("", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CNTradePartnerCrypto, KeyBlobsUnprotectOrGiveNothing) {
    const std::string pem = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
    EXPECT_EQ(CNTrd_PingAn_LoadKey(vltest::ProtectKeyBlob(pem)), pem);
    for (const char* bad : {"", "AAAA", "!!!!", "QUJDREVGR0hJSktMTU5PUA=="}) {
        vltest::WarnProbe warn;
        EXPECT_EQ(CNTrd_PingAn_LoadKey(bad), "") << bad;
        EXPECT_GE(warn.Count(), 1) << bad;
    }
}

TEST(CNTradePartnerCrypto, TimestampTextIsUTCPlus8) {
    EXPECT_EQ(CNTrd_PingAn_TimeText(1489541400), "2017-03-15 09:30:00");
    EXPECT_EQ(CNTrd_PingAn_TimeText(1489507199), "2017-03-14 23:59:59");
}

TEST_F(CNTradePartnerChannel, ReplyDecodingAndErrors) {
    vltest::NotifyEventDouble events;

    Json::Value list(Json::arrayValue);
    list.append("x");
    const std::string ok = m_partner.ReplyText("0", list);
    QVJsonReader r;
    std::string code;
    ASSERT_TRUE(CNTrd_PingAn_ParseReply(r, ok.data(), static_cast<int>(ok.size()), code));
    EXPECT_EQ(code, "0");
    QVJsonReader body;
    ASSERT_TRUE(CNTrd_PingAn_ReadResBody(r, body));
    EXPECT_EQ(body.Value()[0].asString(), "x");

    const struct {
        const char* name;
        std::string text;
        int ret;
        bool ended;
        bool errText;
    } cases[] = {
        {"-31 without text", m_partner.ReplyText("-31", Json::Value(), ""), -2001, true, false},
        {"-30 with text", m_partner.ReplyText("-30", Json::Value(), "session over"), -1, true, true},
        {"other with text", m_partner.ReplyText("77", Json::Value(), "refused"), -1, false, true},
        {"other without text", m_partner.ReplyText("77", Json::Value()), -2001, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(kAcc, {"tok-1", "U77", "B01", "F900"});
        const std::size_t before = events.Calls().size();
        QVJsonReader rr;
        std::string rc;
        ASSERT_TRUE(CNTrd_PingAn_ParseReply(rr, c.text.data(), static_cast<int>(c.text.size()), rc));
        std::int64_t errId = 0;
        EXPECT_EQ(CNTrd_PingAn_ReadError(rr, kAcc, rc, errId), c.ret);
        // "-30"/"-31" log the account out: 33330 and no partner login left.
        const auto calls = events.Calls();
        const bool ended = calls.size() == before + 1 && calls.back().nEventID == 33330 &&
                           calls.back().p[0] == static_cast<std::int64_t>(kAcc);
        EXPECT_EQ(ended, c.ended);
        Qdt_Trd_LoginRetInfo_PingAn info;
        IQVData_Trd_AccList::GetLoginRetInfoPingAn(kAcc, &info);
        EXPECT_EQ(info.loginToken.empty(), c.ended);
        EXPECT_EQ(errId != 0, c.errText);
    }

    // Unusable replies leave the result where it was.
    for (const std::string& bad : {std::string(), std::string("{"), std::string(R"({"resCode":0})")}) {
        QVJsonReader rr;
        std::string rc;
        EXPECT_FALSE(CNTrd_PingAn_ParseReply(rr, bad.data(), static_cast<int>(bad.size()), rc)) << bad;
    }
    // A "resBody" that is no enciphered JSON gives no body.
    for (const std::string& resBody : {std::string("QUJD"), m_partner.EncipherToClient("not json")}) {
        const std::string text = R"({"resCode":"0","resBody":")" + resBody + "\"}";
        QVJsonReader rr;
        std::string rc;
        ASSERT_TRUE(CNTrd_PingAn_ParseReply(rr, text.data(), static_cast<int>(text.size()), rc));
        QVJsonReader b;
        EXPECT_FALSE(CNTrd_PingAn_ReadResBody(rr, b)) << resBody;
    }
    EXPECT_TRUE(CNTrd_PingAn_IsEmptyListCode("501"));
    EXPECT_TRUE(CNTrd_PingAn_IsEmptyListCode("-370501"));
    EXPECT_FALSE(CNTrd_PingAn_IsEmptyListCode("0"));
}

}  // namespace
