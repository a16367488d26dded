#include <Protoforge/IQVProto_Trd_CN_Login.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMTime.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Bind.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <json/value.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdVerifyCode = 2609;
constexpr unsigned kCmdPreInfo = 2610;
constexpr unsigned kCmdLogin = 2613;
constexpr unsigned kCmdRiskDate = 2618;
constexpr unsigned kEventLogin = 33329;
constexpr unsigned kEventVerifyCode = 33328;
constexpr unsigned kEventRiskLimit = 33334;
constexpr unsigned kEventBind = 33325;
constexpr std::uint64_t kPlaceholder = 1;

std::string ToUTF8(const char16_t* psz) {
    if (!psz || !psz[0]) return {};
    std::string out(std::char_traits<char16_t>::length(psz) * 4 + 1, '\0');
    const int n = OM::UnicodeToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

// The account's broker account number (A-share accounts only).
std::string FundID(std::uint64_t nAccID) {
    Qdt_Trd_AccItem item{};
    if (!IQVData_Trd_AccList::GetAccItem(nAccID, &item) || item.tradeMarket != 3) {
        OM_WARN();
        return {};
    }
    item.extText1[31] = 0;
    return ToUTF8(item.extText1);
}

// The first element of a partner login reply's "resBody" array.
Json::Value FirstBodyElement(const QVJsonReader& reader) {
    const Json::Value& v = reader.Value();
    if (!v.isObject() || !v.isMember("resBody") || !v["resBody"].isArray() || v["resBody"].empty()) return {};
    return v["resBody"][0];
}

std::string Member(const Json::Value& obj, const char* pszName) {
    return (obj.isObject() && obj.isMember(pszName) && obj[pszName].isString()) ? obj[pszName].asString() : std::string();
}

}  // namespace

class QVProto_Trd_CN_Login {
public:
    explicit QVProto_Trd_CN_Login(std::uint64_t nAccID) : m_nAccID(nAccID) {}
    ~QVProto_Trd_CN_Login() { ForgetSecrets(); }

    std::uint64_t LoginForBind(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                               const char16_t* pszPwd, const char16_t* pszVerifyCode) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (nUserID == 0 || !pszFundID || !pszFundID[0] || !pszPwd || !pszPwd[0] || enBroker != QV_BrokerID_PingAn) {
            OM_WARN();
            return 0;
        }
        m_nBindUserID = nUserID;
        m_enBindBroker = enBroker;
        m_strBindFundID = ToUTF8(pszFundID);
        m_nLoginKey = Login_PingAn_Step1(pszPwd, pszVerifyCode);
        return m_nLoginKey;
    }

    std::uint64_t GetVerifyCodeForBind(std::int32_t enBroker, const char16_t* pszFundID) {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nVerifyKey = 0;
        if (enBroker != QV_BrokerID_PingAn) {
            OM_WARN();
            return 0;
        }
        return SendVerifyCode(ToUTF8(pszFundID));
    }

    std::uint64_t Login(const char16_t* pszPwd, const char16_t* pszVerifyCode) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (!pszPwd || !pszPwd[0]) {
            OM_WARN();
            return 0;
        }
        m_nLoginKey = 0;
        switch (Channel()) {
            case CNTrd_Channel::Velnor: m_nLoginKey = Login_Velnor(pszPwd); break;
            case CNTrd_Channel::PingAn: m_nLoginKey = Login_PingAn_Step1(pszPwd, pszVerifyCode); break;
            case CNTrd_Channel::None: break;
        }
        return m_nLoginKey;
    }

    std::uint64_t GetVerifyCode() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nVerifyKey = 0;
        if (CNTrd_GetAccBrokerID(m_nAccID) != QV_BrokerID_PingAn) {
            OM_WARN();
            return 0;
        }
        return SendVerifyCode(FundID(m_nAccID));
    }

    void OnReply_PreInfo(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        CNTrd_ReplyInfo info = Begin(kCmdPreInfo, "CN_Login_PingAn_GetPreInfo", nKey, m_nPreInfoKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        QVJsonReader reader;
        if (ReadLoginHead(info, reader, pData, nLen)) {
            const Json::Value first = FirstBodyElement(reader);
            m_strPublicKey = Member(first, "publicKey");
            m_strTimestamp = Member(first, "timestamp");
            if (m_strPublicKey.empty() || m_strTimestamp.empty()) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        QVProto_LogSvrReplyErr(kCmdPreInfo, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        CNTrd_LogReply(info);
        if (info.nProtoRet == QV_ProtoRet_Succeed) {
            m_nLoginKey = Login_PingAn_Step2();
            return;
        }
        ForgetSecrets();
        RaiseLogin(info.nProtoRet, info.nErrDescID, {});
        ClearBind();
    }

    void OnReply_Login(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        BindHandOver handOver;
        {
            OMCriticalSectionAutoEL guard(&m_lock);
            OnReply_Login_Locked(nKey, nSerialNo, enRet, pData, nLen, handOver);
        }
        // Outside the placeholder's lock: the bind command takes the binding
        // module's lock, which is held while that module calls in here.
        if (handOver.nPreInfoKey != 0)
            IQVProto_Trd_CN_Bind::CMD2009Bind(handOver.nUserID, handOver.enBroker, handOver.fundID.c_str(),
                                              handOver.nPreInfoKey);
    }

    struct BindHandOver {
        std::uint64_t nUserID = 0;
        std::int32_t enBroker = 0;
        std::u16string fundID;
        std::uint64_t nPreInfoKey = 0;
    };

    void OnReply_Login_Locked(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen,
                              BindHandOver& handOver) {
        const CNTrd_Channel channel = Channel();
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdLogin, bOwn ? "CN_Login_Velnor" : "CN_Login_PingAn", nKey, m_nLoginKey,
                                     nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        m_nLoginKey = 0;
        QVJsonReader reader;
        std::string picture;
        if (bOwn) {
            CNTrd_Velnor_BeginReply(info, reader, pData, nLen);
            QVProto_LogSvrReplyErr(kCmdLogin, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
            CNTrd_LogReply(info);
            return RaiseLogin(info.nProtoRet, info.nErrDescID, {}, m_nLoginKeyReturned);
        }
        const bool bOK = ReadLoginHead(info, reader, pData, nLen);
        const Json::Value first = FirstBodyElement(reader);
        if (bOK) {
            Qdt_Trd_LoginRetInfo_PingAn ret;
            ret.loginToken = Member(first, "tokenId");
            const Json::Value user = first.isObject() && first.isMember("userInfo") ? first["userInfo"] : Json::Value();
            ret.userCode = Member(user, "userCode");
            ret.branch = Member(user, "branchNo");
            ret.mainFundId = Member(user, "account");
            if (!ret.loginToken.empty() && !ret.userCode.empty() && !ret.branch.empty()) {
                IQVData_Trd_AccList::SetLoginRetInfoPingAn(m_nAccID, ret);
            } else {
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
            OM::SecureWipe(ret.loginToken);
        } else if (info.nProtoRet != QV_ProtoRet_SvrReply) {
            const std::string img = Member(first, "validationImg");
            if (!img.empty()) picture = CNTrd_PingAn_DecodePicture(img);
        }
        QVProto_LogSvrReplyErr(kCmdLogin, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        CNTrd_LogReply(info);
        if (m_nAccID == kPlaceholder && info.nProtoRet == QV_ProtoRet_Succeed) {
            handOver.nUserID = m_nBindUserID;
            handOver.enBroker = m_enBindBroker;
            std::u16string wide(m_strBindFundID.size() + 1, u'\0');
            OM::UTF8ToUnicode(m_strBindFundID.c_str(), wide.data(), static_cast<int>(wide.size()));
            handOver.fundID = wide.c_str();
            handOver.nPreInfoKey = m_nPreInfoKey;
            ClearBind();
            return;
        }
        RaiseLogin(info.nProtoRet, info.nErrDescID, picture);
        if (m_nAccID == kPlaceholder) ClearBind();
        if (info.nProtoRet == QV_ProtoRet_Succeed) QueryRiskLimitDate();
    }

    void OnReply_VerifyCode(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        CNTrd_ReplyInfo info = Begin(kCmdVerifyCode, "CN_Login_GetVerifyCode", nKey, m_nVerifyKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        m_nVerifyKey = 0;
        QVJsonReader reader;
        std::string picture;
        if (ReadLoginHead(info, reader, pData, nLen)) {
            picture = CNTrd_PingAn_DecodePicture(Member(FirstBodyElement(reader), "validationImg"));
            if (picture.empty()) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        QVProto_LogSvrReplyErr(kCmdVerifyCode, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        CNTrd_LogReply(info);
        OMLParam param(static_cast<std::int64_t>(nKey), 0, info.nErrDescID, 0, 0);
        if (!picture.empty()) param.SetExData(picture.data(), static_cast<int>(picture.size()));
        IProtoforge::NotifyEventideent(kEventVerifyCode, static_cast<unsigned>(info.nProtoRet), param, true);
    }

    void OnReply_RiskDate(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        CNTrd_ReplyInfo info = Begin(kCmdRiskDate, "CN_QueryRiskLimitDate_PingAn", nKey, m_nRiskKey, nSerialNo, enRet);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        m_nRiskKey = 0;
        int nType = 0;
        QVJsonReader reader;
        if (enRet == QV_ProtoRet_SvrReply) {
            std::string strResCode;
            if (CNTrd_PingAn_ParseReply(reader, pData, nLen, strResCode)) {
                info.strSvrRet = strResCode;
                if (CNTrd_PingAn_IsEmptyListCode(strResCode)) {
                    info.nProtoRet = QV_ProtoRet_Succeed;
                    nType = 3;
                } else if (strResCode == "0") {
                    info.nProtoRet = QV_ProtoRet_Succeed;
                    const Json::Value& v = reader.Value();
                    if (v.isMember("resBody")) nType = CNTrd_PingAn_RiskLimitType(v["resBody"], OM::GetSvrTimeStamp());
                } else {
                    info.nProtoRet = static_cast<QV_ProtoRet>(
                        CNTrd_PingAn_ReadError(reader, m_nAccID, strResCode, info.nErrDescID));
                }
            }
        }
        info.strExtra = "Type=" + std::to_string(nType);
        CNTrd_LogReply(info);
        if (nType != 0)
            IProtoforge::NotifyEventideent(kEventRiskLimit, 0, OMLParam(static_cast<std::int64_t>(m_nAccID), nType, 0, 0, 0),
                                           true);
    }

private:
    CNTrd_ReplyInfo Begin(unsigned nCmd, const char* pszLabel, std::uint64_t nKey, std::uint64_t nStored,
                          unsigned nSerialNo, QV_ProtoRet enRet) const {
        CNTrd_ReplyInfo info;
        info.nCmd = nCmd;
        info.pszLabel = pszLabel;
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        info.bRKMatch = nKey != 0 && nKey == nStored;
        return info;
    }

    // The partner's login steps answer "resCode" "1" for success.
    bool ReadLoginHead(CNTrd_ReplyInfo& info, QVJsonReader& reader, const char* pData, int nLen) {
        if (info.nProtoRet != QV_ProtoRet_SvrReply) return false;
        std::string strResCode;
        if (!CNTrd_PingAn_ParseReply(reader, pData, nLen, strResCode)) return false;
        info.strSvrRet = strResCode;
        if (strResCode == "1") {
            info.nProtoRet = QV_ProtoRet_Succeed;
            return true;
        }
        info.nProtoRet = static_cast<QV_ProtoRet>(CNTrd_PingAn_ReadError(reader, m_nAccID, strResCode, info.nErrDescID));
        return false;
    }

    void RaiseLogin(std::int32_t nRet, std::int64_t nErrDescID, const std::string& picture, std::uint64_t nKey = 0) {
        const bool bBind = m_nAccID == kPlaceholder;
        OMLParam param(static_cast<std::int64_t>(nKey ? nKey : m_nPreInfoKey),
                       bBind ? 0 : static_cast<std::int64_t>(m_nAccID), nErrDescID, picture.empty() ? 0 : 1, 0);
        if (!picture.empty()) param.SetExData(picture.data(), static_cast<int>(picture.size()));
        IProtoforge::NotifyEventideent(bBind ? kEventBind : kEventLogin, static_cast<unsigned>(nRet), param, true);
    }

    std::uint64_t Login_Velnor(const char16_t* pszPwd) {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        std::string pwd = ToUTF8(pszPwd);
        req.SetString("Pwd", pwd);
        OM::SecureWipe(pwd);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdLogin, m_nAccID, req);
        m_nLoginKeyReturned = nKey;
        CNTrd_LogRequest("CN_Login_Velnor", nKey != 0, m_nAccID, nKey, {});
        return nKey;
    }

    std::uint64_t Login_PingAn_Step1(const char16_t* pszPwd, const char16_t* pszVerifyCode) {
        ForgetSecrets();
        m_strPwd = ToUTF8(pszPwd);
        m_strVerifyCode = ToUTF8(pszVerifyCode);
        m_strPublicKey.clear();
        m_strTimestamp.clear();
        m_nPreInfoKey = 0;
        const std::string reqID = QVProto_UInt64Text(OM::GetRand_UInt64());
        QVJsonWriter body;
        CNTrd_PingAn_AddDeviceInfo(body, reqID, *CNTrd_PingAn_GetActive());
        m_nPreInfoKey = CNTrd_PingAn_Send(kCmdPreInfo, body, m_nAccID, false, reqID.c_str());
        if (m_nPreInfoKey == 0) ForgetSecrets();
        CNTrd_LogRequest("CN_Login_PingAn_GetPreInfo", m_nPreInfoKey != 0, m_nAccID, m_nPreInfoKey, {});
        return m_nPreInfoKey;
    }

    std::uint64_t Login_PingAn_Step2() {
        std::string plain = (m_nAccID == kPlaceholder ? m_strBindFundID : FundID(m_nAccID)) + "|" + m_strPwd + "|" +
                            m_strTimestamp;
        const std::string loginInfo = CNTrd_PingAn_Encipher(m_strPublicKey, plain, true);
        OM::SecureWipe(plain);
        const bool bHaveCode = !m_strVerifyCode.empty();
        const std::string code = m_strVerifyCode;
        ForgetSecrets();
        if (loginInfo.empty()) {
            OM_WARN();
            return 0;
        }
        const std::string reqID = QVProto_UInt64Text(OM::GetRand_UInt64());
        QVJsonWriter body;
        CNTrd_PingAn_AddDeviceInfo(body, reqID, *CNTrd_PingAn_GetActive());
        body.SetString("accountType", "0");
        body.SetString("isGesture", "0");
        body.SetString("kbChannel", "J");
        body.SetString("loginInfo", loginInfo);
        if (bHaveCode) body.SetString("verifyCode", code);
        const std::uint64_t nKey = CNTrd_PingAn_Send(kCmdLogin, body, m_nAccID, false, reqID.c_str());
        CNTrd_LogRequest("CN_Login_PingAn", nKey != 0, m_nAccID, nKey, {});
        return nKey;
    }

    void QueryRiskLimitDate() {
        if (CNTrd_GetAccBrokerID(m_nAccID) != QV_BrokerID_PingAn) {
            OM_WARN();
            return;
        }
        Qdt_Trd_LoginRetInfo_PingAn ret;
        IQVData_Trd_AccList::GetLoginRetInfoPingAn(m_nAccID, &ret);
        QVJsonWriter body;
        body.SetString("CUST_CODE", ret.userCode);
        body.SetString("ACCOUNTS", ret.mainFundId);
        OM::SecureWipe(ret.loginToken);
        m_nRiskKey = CNTrd_PingAn_Send(kCmdRiskDate, body, m_nAccID, false);
        CNTrd_LogRequest("CN_QueryRiskLimitDate_PingAn", m_nRiskKey != 0, m_nAccID, m_nRiskKey, {});
    }

    CNTrd_Channel Channel() const {
        if (m_nAccID == kPlaceholder) return m_enBindBroker == QV_BrokerID_PingAn ? CNTrd_Channel::PingAn : CNTrd_Channel::None;
        return CNTrd_GetChannel(m_nAccID);
    }

    std::uint64_t SendVerifyCode(const std::string& name) {
        const std::string reqID = QVProto_UInt64Text(OM::GetRand_UInt64());
        QVJsonWriter body;
        CNTrd_PingAn_AddDeviceInfo(body, reqID, *CNTrd_PingAn_GetActive());
        body.SetString("name", name);
        m_nVerifyKey = CNTrd_PingAn_Send(kCmdVerifyCode, body, m_nAccID, false, reqID.c_str());
        CNTrd_LogRequest("CN_Login_GetVerifyCode_PingAn", m_nVerifyKey != 0, m_nAccID, m_nVerifyKey, {});
        return m_nVerifyKey;
    }

    void ClearBind() {
        m_nBindUserID = 0;
        m_enBindBroker = 0;
        m_strBindFundID.clear();
    }

    void ForgetSecrets() {
        OM::SecureWipe(m_strPwd);
        OM::SecureWipe(m_strVerifyCode);
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    // All under m_lock.
    std::uint64_t m_nLoginKey = 0;
    std::uint64_t m_nLoginKeyReturned = 0;  // own broker: the key Login returned
    std::uint64_t m_nVerifyKey = 0;
    std::uint64_t m_nPreInfoKey = 0;
    std::uint64_t m_nRiskKey = 0;
    std::string m_strPwd;         // held from the public-key request to the login proper
    std::string m_strVerifyCode;  // likewise
    std::string m_strPublicKey;
    std::string m_strTimestamp;
    // Placeholder only: the binding the login precedes.
    std::uint64_t m_nBindUserID = 0;
    std::int32_t m_enBindBroker = 0;
    std::string m_strBindFundID;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Login, QVProto_Trd_CN_Login)

void IQVProto_Trd_CN_Login::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdPreInfo, &IQVProto_Trd_CN_Login::OnReply_Login_GetPreInfo);
    IProtoforge::RegisterCallBack_OnReply(kCmdLogin, &IQVProto_Trd_CN_Login::OnReply_Login);
    IProtoforge::RegisterCallBack_OnReply(kCmdVerifyCode, &IQVProto_Trd_CN_Login::OnReply_Login_GetVerifyCode);
    IProtoforge::RegisterCallBack_OnReply(kCmdRiskDate, &IQVProto_Trd_CN_Login::OnReply_QueryRiskLimitDate_PingAn);
}

std::uint64_t IQVProto_Trd_CN_Login::Login(std::uint64_t nAccID, const char16_t* pszPwd,
                                           const char16_t* pszVerifyCode) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->Login(pszPwd, pszVerifyCode);
}

std::uint64_t IQVProto_Trd_CN_Login::GetVerifyCode(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->GetVerifyCode();
}

std::uint64_t IQVProto_Trd_CN_Login::LoginForBind(std::uint64_t nUserID, std::int32_t enBroker,
                                                  const char16_t* pszFundID, const char16_t* pszPwd,
                                                  const char16_t* pszVerifyCode) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(kPlaceholder)->LoginForBind(nUserID, enBroker, pszFundID, pszPwd, pszVerifyCode);
}

std::uint64_t IQVProto_Trd_CN_Login::GetVerifyCodeForBind(std::int32_t enBroker, const char16_t* pszFundID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(kPlaceholder)->GetVerifyCodeForBind(enBroker, pszFundID);
}

void IQVProto_Trd_CN_Login::Logout(std::uint64_t nAccID) {
    ITallyhouse::ClearCNTradeAccAllData(nAccID);
    // The partner session ends with it: its token must not sign anything more,
    // in this process or another.
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(nAccID, Qdt_Trd_LoginRetInfo_PingAn{});
    IProtoforge::NotifyEventideent(33330, 0, OMLParam(static_cast<std::int64_t>(nAccID), 0, 0, 0, 0), true);
}

void IQVProto_Trd_CN_Login::OnReply_Login_GetPreInfo(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                     const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_PreInfo);
}

void IQVProto_Trd_CN_Login::OnReply_Login(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                          const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Login);
}

void IQVProto_Trd_CN_Login::OnReply_Login_GetVerifyCode(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                        const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_VerifyCode);
}

void IQVProto_Trd_CN_Login::OnReply_QueryRiskLimitDate_PingAn(unsigned nConnID, unsigned nSerialNo,
                                                              QV_ProtoRet enRet, const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_RiskDate);
}
