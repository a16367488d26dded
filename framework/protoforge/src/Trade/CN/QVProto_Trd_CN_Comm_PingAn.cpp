#include "QVProto_Trd_CN_Comm_PingAn.h"

#include "QVProto_Trd_CN_Comm.h"

#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_Proto.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Store {
    std::mutex mutex;
    QVProto_Trd_CN_PartnerSettings sets[2];  // [0] test, [1] production
    bool bSelectedProduction = true;
    std::shared_ptr<const CNTrd_PingAn_Active> active = std::make_shared<CNTrd_PingAn_Active>();
};

// Never destroyed: a late reply during exit still finds it.
Store& TheStore() {
    static Store* p = new Store;
    return *p;
}

constexpr int kRSABlockOut = 128;

void WipeSettings(QVProto_Trd_CN_PartnerSettings& s) {
    OM::SecureWipe(s.strAppSecret);
    OM::SecureWipe(s.strPartnerPubKeyBlob);
    OM::SecureWipe(s.strClientPriKeyBlob);
}

std::shared_ptr<const CNTrd_PingAn_Active> Load(const QVProto_Trd_CN_PartnerSettings& s) {
    auto active = std::make_shared<CNTrd_PingAn_Active>();
    active->settings = s;
    if (!s.strPartnerPubKeyBlob.empty()) active->strPubKeyPem = CNTrd_PingAn_LoadKey(s.strPartnerPubKeyBlob);
    if (!s.strClientPriKeyBlob.empty()) active->strPriKeyPem = CNTrd_PingAn_LoadKey(s.strClientPriKeyBlob);
    return active;
}

}  // namespace

CNTrd_PingAn_Active::~CNTrd_PingAn_Active() {
    WipeSettings(settings);
    OM::SecureWipe(strPubKeyPem);
    OM::SecureWipe(strPriKeyPem);
}

CNTrd_PingAn_Request::~CNTrd_PingAn_Request() {
    OM::SecureWipe(strTransport);
}

void CNTrd_PingAn_StoreSettings(bool bProduction, const QVProto_Trd_CN_PartnerSettings& s) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    WipeSettings(store.sets[bProduction ? 1 : 0]);
    store.sets[bProduction ? 1 : 0] = s;
    if (store.bSelectedProduction == bProduction) store.active = Load(s);
}

void CNTrd_PingAn_SelectEnv(bool bProduction) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.bSelectedProduction = bProduction;
    store.active = Load(store.sets[bProduction ? 1 : 0]);
}

std::shared_ptr<const CNTrd_PingAn_Active> CNTrd_PingAn_GetActive() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return store.active;
}

std::string CNTrd_PingAn_LoadKey(const std::string& strBlob) {
    const int nText = static_cast<int>(strBlob.size());
    const int nDec = OM::Base64_CalcDecBufLen(strBlob.data(), nText);
    if (nText == 0 || nDec < 5) {
        OM_WARN();
        return {};
    }
    std::string raw(static_cast<std::size_t>(nDec), '\0');
    if (OM::Base64_Decode(strBlob.data(), nText, raw.data(), nDec) != nDec) {
        OM_WARN();
        return {};
    }
    char* pPlain = nullptr;
    const int nPlain = OM::DataRevert_ZLib_AES(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, raw.data(), nDec,
                                               &pPlain);
    OM::SecureWipe(raw);
    if (nPlain <= 0 || !pPlain) {
        OM_WARN();
        delete[] pPlain;
        return {};
    }
    std::string pem(pPlain, static_cast<std::size_t>(nPlain));
    OM::SecureWipe(pPlain, static_cast<std::size_t>(nPlain));
    delete[] pPlain;
    return pem;
}

std::string CNTrd_PingAn_GetURL(unsigned nCmd) {
    static const std::map<unsigned, const char*> kPaths = {
        {2609, "loginservice/captcha"},
        {2610, "loginservice/getPublicKeyAndTime"},
        {2613, "loginservice/login"},
        {2614, "trade/queryUserSecuInfo"},
        {2618, "aoi/querySpecialAgreement"},
        {2621, "trade/queryFunds"},
        {2622, "trade/queryShareProfit"},
        {2631, "trade/queryMatched"},
        {2633, "trade/queryMatched"},
        {2632, "trade/queryOrder"},
        {2634, "trade/queryOrder"},
        {2641, "trade/merchandiseOrder"},
        {2642, "trade/cancleOrder"},
        {2643, "trade/queryMaxShareQty"},
        {2646, "trade/queryExtInstInfo"},
        {2645, "trade/queryBankSecurityTrans"},
        {2647, "trade/bankSecurityTransIn"},
        {2648, "trade/bankSecurityTransOut"},
    };
    const auto it = kPaths.find(nCmd);
    if (it == kPaths.end()) return {};
    const auto active = CNTrd_PingAn_GetActive();
    if (active->settings.strBaseURL.empty()) return {};
    return active->settings.strBaseURL + it->second;
}

std::string CNTrd_PingAn_Sign(const std::string& strSecret, const std::string& strBody) {
    std::string signed_ = strSecret + strBody;
    char digest[21] = {};
    const bool bOK = OMCrypt_SHA1Hash(signed_.data(), static_cast<int>(signed_.size()), digest);
    OM::SecureWipe(signed_);
    if (!bOK) return {};
    char hex[41] = {};
    OM::BinToHexStr(digest, 20, hex, sizeof(hex));
    OM::StrMakeLower(hex);
    return hex;
}

std::string CNTrd_PingAn_Encipher(const std::string& strPubKeyPem, const std::string& strBody, bool bBare) {
    if (strPubKeyPem.empty() || strBody.empty()) return {};
    const int nIn = static_cast<int>(strBody.size());
    const int nCap = OMCrypt_RSA_CalcEncBufLen(nIn);
    std::string enc(static_cast<std::size_t>(nCap), '\0');
    const int nEnc =
        OMCrypt_RSA_PublicEncrypt(strPubKeyPem.c_str(), bBare, strBody.data(), nIn, enc.data(), nCap);
    if (nEnc <= 0 || nEnc % kRSABlockOut != 0) return {};
    const int nB64 = OM::Base64_CalcEncBufLen(nEnc);
    std::string out(static_cast<std::size_t>(nB64), '\0');
    const int n = OM::Base64_Encode(enc.data(), nEnc, out.data(), nB64);
    if (n <= 0) return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string CNTrd_PingAn_Decipher(const std::string& strPriKeyPem, const std::string& strBase64) {
    if (strPriKeyPem.empty() || strBase64.empty()) {
        OM_WARN();
        return {};
    }
    const int nText = static_cast<int>(strBase64.size());
    const int nDec = OM::Base64_CalcDecBufLen(strBase64.data(), nText);
    if (nDec <= 0 || nDec % kRSABlockOut != 0) {
        OM_WARN();
        return {};
    }
    std::string raw(static_cast<std::size_t>(nDec), '\0');
    if (OM::Base64_Decode(strBase64.data(), nText, raw.data(), nDec) != nDec) {
        OM_WARN();
        return {};
    }
    std::string plain(static_cast<std::size_t>(nDec), '\0');
    const int n = OMCrypt_RSA_PrivateDecrypt(strPriKeyPem.c_str(), false, raw.data(), nDec,
                                             plain.data(), nDec);
    if (n <= 0 || n >= nDec) {
        OM_WARN();
        OM::SecureWipe(plain);
        return {};
    }
    plain.resize(static_cast<std::size_t>(n));
    return plain;
}

std::string CNTrd_PingAn_TimeText(std::int64_t nTimeStamp) {
    OM::OMTime t{};
    OM::TimeStampToOMTime(nTimeStamp, &t, 8);
    char buf[96] = {};
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month + 1,
                  t.day + 1, t.hour, t.minute, t.second);
    return buf;
}

void CNTrd_PingAn_AddLoginMembers(unsigned nCmd, std::uint64_t nAccID, QVJsonWriter& body) {
    Qdt_Trd_LoginRetInfo_PingAn info;
    IQVData_Trd_AccList::GetLoginRetInfoPingAn(nAccID, &info);
    if (nAccID != 1 && nCmd != 2645) body.SetString("ACCOUNT", info.mainFundId);
    body.SetString("USER_CODE", info.userCode);
    body.SetString("BRANCH", info.branch);
    OM::SecureWipe(info.loginToken);
}

namespace {

std::string ClientIP(const Qdt_AppInfo& app) {
    std::string ip(app.szLocalIP, strnlen(app.szLocalIP, sizeof(app.szLocalIP)));
    const auto pos = ip.find('%');
    if (pos != std::string::npos) ip.resize(pos);
    return ip;
}

std::string Field(const char* p, std::size_t cap) {
    return std::string(p, strnlen(p, cap));
}

}  // namespace

void CNTrd_PingAn_AddDeviceInfo(QVJsonWriter& body, const std::string& strReqID,
                                const CNTrd_PingAn_Active& active) {
    if (strReqID.empty()) {
        OM_WARN();
        return;
    }
    Qdt_AppInfo app{};
    if (!IQVData_AppInfo::GetAppInfo(&app)) OM_WARN();
    body.SetString("appChannel", "OPENAPI");
    body.SetString("appName", "OPENAPI");
    body.SetString("deviceId", active.settings.strOpenID);
    body.SetString("userAgent", active.settings.strOpenID);
    body.SetString("clientIp", ClientIP(app));
    body.SetString("requestId", strReqID);
    body.SetString("traceId", strReqID);
}

std::string CNTrd_PingAn_MakeHead(const std::string& strBody, std::uint64_t nAccID,
                                  const std::string& strReqID, const CNTrd_PingAn_Active& active) {
    Qdt_Trd_LoginRetInfo_PingAn info;
    IQVData_Trd_AccList::GetLoginRetInfoPingAn(nAccID, &info);
    Json::Value head(Json::objectValue);
    head["accessToken"] = "";
    head["appId"] = active.settings.strAppID;
    head["format"] = "json";
    head["loginToken"] = info.loginToken;
    head["method"] = "";
    head["openId"] = active.settings.strOpenID;
    head["remark"] = "";
    head["requestId"] = strReqID;
    head["sign"] = CNTrd_PingAn_Sign(active.settings.strAppSecret, strBody);
    head["timestamp"] = CNTrd_PingAn_TimeText(OM::GetSvrTimeStamp());
    head["version"] = "v1";
    OM::SecureWipe(info.loginToken);
    return QVJson_WriteCompact(head);
}

void CNTrd_PingAn_MakeHttpHeaders(std::map<std::string, std::string>& headers,
                                  const std::string& strReqID, const CNTrd_PingAn_Active& active) {
    Qdt_AppInfo app{};
    if (!IQVData_AppInfo::GetAppInfo(&app)) OM_WARN();
    headers["accessSign"] = active.settings.strOpenID;
    headers["Content-Type"] = "application/json";
    headers["deviceId"] = Field(app.szMac, sizeof(app.szMac));
    headers["clientIp"] = ClientIP(app);
    headers["deviceName"] = Field(app.szSystem, sizeof(app.szSystem));
    headers["requestId"] = strReqID;
}

bool CNTrd_PingAn_BuildRequest(unsigned nCmd, std::uint64_t nAccID, QVJsonWriter& body,
                               bool bEncipher, const char* pszReqID,
                               const CNTrd_PingAn_Active& active, CNTrd_PingAn_Request& out) {
    const auto& s = active.settings;
    // Nothing goes out before the partner's settings are configured.
    if (s.strAppID.empty() || s.strAppSecret.empty() || s.strBaseURL.empty() || s.strOpenID.empty()) {
        OM_WARN();
        return false;
    }
    out.strURL = CNTrd_PingAn_GetURL(nCmd);
    if (out.strURL.empty()) {
        OM_WARN();
        return false;
    }
    if (pszReqID && pszReqID[0]) {
        out.strReqID.assign(pszReqID, strnlen(pszReqID, 31));
    } else {
        out.strReqID = QVProto_UInt64Text(OM::GetRand_UInt64());
    }
    CNTrd_PingAn_MakeHttpHeaders(out.headers, out.strReqID, active);
    CNTrd_PingAn_AddLoginMembers(nCmd, nAccID, body);
    std::string strBody = body.Write(false);
    const std::string strHead = CNTrd_PingAn_MakeHead(strBody, nAccID, out.strReqID, active);
    std::string envelope;
    if (bEncipher) {
        const std::string enc = CNTrd_PingAn_Encipher(active.strPubKeyPem, strBody);
        OM::SecureWipe(strBody);
        if (enc.empty()) {
            OM_WARN();
            return false;
        }
        envelope = "{\"head\":" + strHead + ",\"body\":\"" + enc + "\"}";
    } else {
        envelope = "{\"head\":" + strHead + ",\"body\":" + strBody + "}";
        OM::SecureWipe(strBody);
    }
    const int nCap = OM::Url_CalcEncBufLen(static_cast<int>(envelope.size()));
    out.strTransport.assign(static_cast<std::size_t>(nCap), '\0');
    const int n = OM::Url_Encode(envelope.data(), static_cast<int>(envelope.size()),
                                 out.strTransport.data(), nCap);
    OM::SecureWipe(envelope);
    if (n <= 0) {
        OM_WARN();
        return false;
    }
    out.strTransport.resize(static_cast<std::size_t>(n));
    return true;
}

std::uint64_t CNTrd_PingAn_Send(unsigned nCmd, QVJsonWriter& body, std::uint64_t nAccID,
                                bool bEncipher, const char* pszReqID) {
    const auto active = CNTrd_PingAn_GetActive();
    CNTrd_PingAn_Request req;
    if (!CNTrd_PingAn_BuildRequest(nCmd, nAccID, body, bEncipher, pszReqID, *active, req)) return 0;
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    if (!IQVInter_HTTPProto::PostStr(QV_HTTPProtoCategory_CNTrade, nCmd, &nConnID, &nSerialNo,
                                     req.headers, req.strURL.c_str(), req.strTransport.c_str(),
                                     nullptr))
        return 0;
    if (nConnID == 0 || nSerialNo == 0) {
        OM_WARN();
        return 0;
    }
    const std::uint64_t nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    if (!IProtoforge::AddReqKeyAccIDPair(nReqKey, nAccID)) OM_WARN();
    return nReqKey;
}

bool CNTrd_PingAn_ParseReply(QVJsonReader& reader, const char* pData, int nLen,
                             std::string& strResCode) {
    if (!pData || nLen <= 0) {
        OM_WARN();
        reader.Invalidate();
        return false;
    }
    if (!reader.Parse(pData, nLen)) return false;
    return reader.GetString("resCode", strResCode);
}

bool CNTrd_PingAn_ReadResBody(QVJsonReader& reader, QVJsonReader& body) {
    std::string b64;
    if (!reader.GetString("resBody", b64)) return false;
    const auto active = CNTrd_PingAn_GetActive();
    std::string plain = CNTrd_PingAn_Decipher(active->strPriKeyPem, b64);
    if (plain.empty()) {
        body.Invalidate();
        return false;
    }
    const bool bOK = body.Parse(plain.data(), static_cast<int>(plain.size()));
    OM::SecureWipe(plain);
    return bOK && reader.IsValid();
}

bool CNTrd_PingAn_IsEmptyListCode(const std::string& strResCode) {
    return strResCode == "-370501" || strResCode == "501";
}

std::int32_t CNTrd_PingAn_ReadError(QVJsonReader& reader, std::uint64_t nAccID,
                                    const std::string& strResCode, std::int64_t& nErrDescID) {
    if (strResCode == "-30" || strResCode == "-31") {
        IQVProto_Trd_CN_Login::Logout(nAccID);
    }
    const std::string text = reader.GetStringOpt("resMsg");
    if (!reader.IsValid() || text.empty()) return QV_ProtoRet_SvrRefuse;
    nErrDescID = IQVData_ErrDesc::AddErrDesc(text.c_str());
    return QV_ProtoRet_Failed;
}

CNTrd_PingAn_Next CNTrd_PingAn_BeginReply(CNTrd_ReplyInfo& info, QVJsonReader& reader,
                                          const char* pData, int nLen, bool bListQuery) {
    if (info.nProtoRet != QV_ProtoRet_SvrReply) return CNTrd_PingAn_Next::Done;
    std::string strResCode;
    if (!CNTrd_PingAn_ParseReply(reader, pData, nLen, strResCode)) return CNTrd_PingAn_Next::Done;
    info.strSvrRet = strResCode;
    if (strResCode == "0") {
        info.nProtoRet = QV_ProtoRet_Succeed;
        return CNTrd_PingAn_Next::ReadBody;
    }
    if (bListQuery && CNTrd_PingAn_IsEmptyListCode(strResCode)) {
        info.nProtoRet = QV_ProtoRet_Succeed;
        return CNTrd_PingAn_Next::EmptyList;
    }
    info.nProtoRet = static_cast<QV_ProtoRet>(
        CNTrd_PingAn_ReadError(reader, info.nAccID, strResCode, info.nErrDescID));
    return CNTrd_PingAn_Next::Done;
}

std::string CNTrd_PingAn_DecodePicture(const std::string& strText) {
    constexpr std::size_t kPrefix = 22;
    if (strText.size() <= kPrefix) {
        OM_WARN();
        return {};
    }
    std::string b64;
    b64.reserve(strText.size() - kPrefix);
    for (std::size_t i = kPrefix; i < strText.size(); ++i) {
        if (strText[i] == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') {
            ++i;
            continue;
        }
        b64 += strText[i];
    }
    const int nText = static_cast<int>(b64.size());
    const int nDec = OM::Base64_CalcDecBufLen(b64.data(), nText);
    if (nDec <= 0) {
        OM_WARN();
        return {};
    }
    std::string out(static_cast<std::size_t>(nDec), '\0');
    if (OM::Base64_Decode(b64.data(), nText, out.data(), nDec) != nDec) {
        OM_WARN();
        return {};
    }
    return out;
}

int CNTrd_PingAn_RiskLimitType(const Json::Value& list, std::int64_t nNow) {
    if (!list.isArray() || list.empty()) return 0;
    std::string strNew, strOld, strLast;
    bool bNew = false, bOld = false;
    for (const Json::Value& e : list) {
        if (!e.isObject() || !e.isMember("RISK_LIMIT_DATE") || !e["RISK_LIMIT_DATE"].isString()) continue;
        const std::string date = e["RISK_LIMIT_DATE"].asString();
        strLast = date;
        if (!e.isMember("RISK_CLS") || !e["RISK_CLS"].isString()) continue;
        const std::string cls = e["RISK_CLS"].asString();
        if (cls.size() < 2) continue;
        if (!bNew && cls.compare(0, 2, "11") == 0) {
            strNew = date;
            bNew = true;
        } else if (!bOld && cls.compare(0, 2, "01") == 0) {
            strOld = date;
            bOld = true;
        }
    }
    const std::string chosen = bNew ? strNew : (bOld ? strOld : strLast);
    if (chosen.empty() || chosen == "0") return 3;
    if (chosen.size() != 8) return 0;
    const std::int64_t nLimit = OM::FullTimeStrToTimeStamp((chosen + " 00:00:00").c_str(), 8);
    if (nLimit == 0) return 0;
    if (nLimit < nNow) return 1;
    if (nLimit - nNow < 2592000) return 2;
    return 0;
}
