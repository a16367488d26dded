#include <Protoforge/IQVProto_Trd_CN_Bind.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>

#include <map>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdBind = 2611;
constexpr unsigned kCmdUnBind = 2615;
constexpr unsigned kCmd2009 = 2009;
constexpr unsigned kEventBind = 33325;
constexpr unsigned kEventUnBind = 33326;

std::string ToUTF8(const char16_t* psz) {
    if (!psz || !psz[0]) return {};
    std::string out(std::char_traits<char16_t>::length(psz) * 4 + 1, '\0');
    const int n = OM::UnicodeToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

std::string FundID(std::uint64_t nAccID) {
    Qdt_Trd_AccItem item{};
    if (!IQVData_Trd_AccList::GetAccItem(nAccID, &item) || item.tradeMarket != 3) {
        OM_WARN();
        return {};
    }
    item.extText1[31] = 0;
    return ToUTF8(item.extText1);
}

bool AllDigits(const char16_t* psz) {
    if (!psz || !psz[0]) return false;
    for (; *psz; ++psz)
        if (*psz < u'0' || *psz > u'9') return false;
    return true;
}

}  // namespace

class QVProto_Trd_CN_Bind {
public:
    std::uint64_t BindAcc_Velnor(std::uint64_t nUserID, const char16_t* pszFundID, const char16_t* pszPwd) {
        OMCriticalSectionAutoEL guard(&m_lock);
        QVJsonWriter req;
        req.SetUInt64("UserId", nUserID);
        req.SetInt("AppId", QV_BrokerID_Velnor);
        req.SetString("InputId", ToUTF8(pszFundID));
        std::string pwd = ToUTF8(pszPwd);
        req.SetString("Pwd", pwd);
        OM::SecureWipe(pwd);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdBind, 0, req, false);
        if (nKey) m_mapPending.emplace(nKey, 0);
        CNTrd_LogRequest("CN_BindAcc_Velnor", nKey != 0, 0, nKey, " BindUID=" + std::to_string(nUserID));
        return nKey;
    }

    std::uint64_t UnBindAcc(std::uint64_t nUserID, std::uint64_t nAccID) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const QV_BrokerID enBroker = CNTrd_GetAccBrokerID(nAccID);
        std::uint64_t nKey = 0;
        if (enBroker == QV_BrokerID_Velnor) {
            QVJsonWriter req;
            req.SetUInt64("UserId", nUserID);
            req.SetInt("AppId", enBroker);
            req.SetUInt64("AccountID", nAccID);
            nKey = CNTrd_Velnor_Send(kCmdUnBind, 0, req, false);
            CNTrd_LogRequest("CN_UnBindAcc_Velnor", nKey != 0, 0, nKey, " UnBindAID=" + std::to_string(nAccID));
        } else if (enBroker == QV_BrokerID_PingAn) {
            nKey = Send2009(nUserID, enBroker, FundID(nAccID), 1);
            CNTrd_LogRequest("CN_UnBindAcc_External", nKey != 0, 0, nKey, " UnBindAID=" + std::to_string(nAccID));
        } else {
            OM_WARN();
            return 0;
        }
        if (nKey == 0) {
            OM_WARN();
            return 0;
        }
        m_mapPending.emplace(nKey, nAccID);
        return nKey;
    }

    std::uint64_t CMD2009Bind(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                              std::uint64_t nTag) {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_nLoginKey = nTag;
        if (enBroker != QV_BrokerID_PingAn) {
            OM_WARN();
            return nTag;
        }
        const std::uint64_t nKey = Send2009(nUserID, enBroker, ToUTF8(pszFundID), 0);
        if (nKey) m_mapPending.emplace(nKey, 0);
        CNTrd_LogRequest("CN_BindAcc_External", nKey != 0, 0, nKey, " BindUID=" + std::to_string(nUserID));
        return nTag;
    }

    void OnReply(unsigned nCmd, std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        CNTrd_ReplyInfo info;
        info.nCmd = nCmd;
        info.pszLabel = nCmd == kCmdBind ? "CN_BindAcc_Velnor" : (nCmd == kCmdUnBind ? "CN_UnBindAcc_Velnor" : "CN_BindAcc_External");
        info.nReqKey = nKey;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        const auto it = m_mapPending.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapPending.end();
        if (!info.bRKMatch) {
            if (nCmd == kCmd2009) m_nLoginKey = 0;
            return CNTrd_LogReply(info);
        }
        const std::uint64_t nAccID = it->second;
        m_mapPending.erase(it);
        bool bBind = nCmd == kCmdBind || (nCmd == kCmd2009 && nAccID == 0);
        QVJsonReader reader;
        if (enRet == QV_ProtoRet_SvrReply && CNTrd_Velnor_ParseReply(reader, pData, nLen)) {
            std::int32_t nResult = 0;
            if (reader.GetInt32("Result", nResult)) {
                info.strSvrRet = std::to_string(nResult);
                if (nCmd == kCmd2009) {
                    std::int32_t nFlag = 0;
                    reader.GetInt32("Flag", nFlag);
                    if (nFlag != 0 && nFlag != 1) OM_WARN();
                    bBind = nFlag == 0;
                }
                reader.GetUInt64("UserId", info.nUserID);
                if (nResult == 0) {
                    info.nProtoRet = reader.IsValid() ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
                } else if (nResult == -1) {
                    std::string text;
                    reader.GetString("ErrDesc", text);
                    if (reader.IsValid() && !text.empty()) {
                        info.nErrDescID = IQVData_ErrDesc::AddErrDesc(text.c_str());
                        info.nProtoRet = QV_ProtoRet_Failed;
                    } else {
                        info.nProtoRet = QV_ProtoRet_SvrRefuse;
                    }
                } else {
                    info.nProtoRet = QV_ProtoRet_BodyErr;
                }
            }
        }
        QVProto_LogSvrReplyErr(nCmd, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        std::uint64_t nP1 = nKey;
        if (bBind && nCmd == kCmd2009) {
            nP1 = m_nLoginKey;
            if (nP1 == 0) OM_WARN();
            m_nLoginKey = 0;
        }
        CNTrd_LogReply(info);
        IProtoforge::NotifyEventideent(bBind ? kEventBind : kEventUnBind, static_cast<unsigned>(info.nProtoRet),
                                       OMLParam(static_cast<std::int64_t>(nP1), bBind ? 0 : static_cast<std::int64_t>(nAccID),
                                                info.nErrDescID, 0, 0),
                                       true);
    }

private:
    std::uint64_t Send2009(std::uint64_t nUserID, std::int32_t enBroker, const std::string& fundID, int nFlag) {
        QVJsonWriter req;
        req.SetUInt64("UserId", nUserID);
        req.SetInt("BrokerID", enBroker);
        req.SetString("FundID", fundID);
        req.SetInt("Flag", nFlag);
        return CNTrd_Velnor_Send(kCmd2009, 0, req, false);
    }

    OMCriticalSection m_lock;
    // Under m_lock.
    std::map<std::uint64_t, std::uint64_t> m_mapPending;  // key -> account (0 for a bind)
    std::uint64_t m_nLoginKey = 0;
};

QV_PROTO_FACADE_ONE(IQVProto_Trd_CN_Bind, QVProto_Trd_CN_Bind)

void IQVProto_Trd_CN_Bind::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdBind, &IQVProto_Trd_CN_Bind::OnReply_BindAcc);
    IProtoforge::RegisterCallBack_OnReply(kCmdUnBind, &IQVProto_Trd_CN_Bind::OnReply_UnBindAcc);
    IProtoforge::RegisterCallBack_OnReply(kCmd2009, &IQVProto_Trd_CN_Bind::OnReply_CMD2009BindOrUnBind);
}

std::uint64_t IQVProto_Trd_CN_Bind::BindAcc(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                                            const char16_t* pszPwd, const char16_t* pszVerifyCode) {
    if (!ms_pImpl || nUserID == 0 || !pszFundID || !pszFundID[0] || !pszPwd || !pszPwd[0]) {
        OM_WARN();
        return 0;
    }
    std::uint64_t nKey = 0;
    if (enBroker == QV_BrokerID_Velnor) {
        nKey = ms_pImpl->BindAcc_Velnor(nUserID, pszFundID, pszPwd);
    } else if (enBroker == QV_BrokerID_PingAn) {
        // Not under the binding lock: the login's reply takes it again
        // through CMD2009Bind while holding its own.
        nKey = IQVProto_Trd_CN_Login::LoginForBind(nUserID, enBroker, pszFundID, pszPwd, pszVerifyCode);
    } else {
        OM_WARN();
        return 0;
    }
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t IQVProto_Trd_CN_Bind::UnBindAcc(std::uint64_t nUserID, std::uint64_t nAccID) {
    if (!ms_pImpl || nAccID == 0) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->UnBindAcc(nUserID, nAccID);
}

std::uint64_t IQVProto_Trd_CN_Bind::CMD2009Bind(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                                                std::uint64_t nTag) {
    if (!ms_pImpl || nUserID == 0 || !AllDigits(pszFundID) || nTag == 0) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->CMD2009Bind(nUserID, enBroker, pszFundID, nTag);
}

#define CN_BIND_ROUTE(nCmd)                                                       \
    if (!ms_pImpl) {                                                              \
        OM_WARN();                                                                \
        return;                                                                   \
    }                                                                             \
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);          \
    ms_pImpl->OnReply(nCmd, nKey, nSerialNo, enRet, pData, nLen);

void IQVProto_Trd_CN_Bind::OnReply_BindAcc(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                           int nLen) {
    CN_BIND_ROUTE(kCmdBind)
}

void IQVProto_Trd_CN_Bind::OnReply_UnBindAcc(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen) {
    CN_BIND_ROUTE(kCmdUnBind)
}

void IQVProto_Trd_CN_Bind::OnReply_CMD2009BindOrUnBind(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                       const char* pData, int nLen) {
    CN_BIND_ROUTE(kCmd2009)
}
