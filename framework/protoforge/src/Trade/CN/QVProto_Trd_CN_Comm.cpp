#include "QVProto_Trd_CN_Comm.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <json/value.h>

#include <string>

namespace {

std::string ToUTF8(const char16_t* psz) {
    if (!psz || !psz[0]) return {};
    const int nCap = static_cast<int>(std::char_traits<char16_t>::length(psz)) * 4 + 1;
    std::string out(static_cast<std::size_t>(nCap), '\0');
    const int n = OM::UnicodeToUTF8(psz, out.data(), nCap);
    if (n <= 0) return {};
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string ErrDescText(std::int64_t nID) {
    if (nID == 0) return {};
    WCHAR buf[IQVData_ErrDesc::kTextCapacity] = {};
    if (!IQVData_ErrDesc::GetErrDesc(nID, buf)) return {};
    return ToUTF8(buf);
}

}  // namespace

QV_BrokerID CNTrd_GetAccBrokerID(std::uint64_t nAccID) {
    return IQVData_Trd_AccList::GetAccBrokerID(nAccID);
}

std::uint64_t CNTrd_GetAccUserID(std::uint64_t nAccID) {
    return IQVData_Trd_AccList::GetAccUserID(nAccID);
}

std::uint64_t CNTrd_GetLogUserID(std::uint64_t nAccID) {
    if (nAccID == 0 || nAccID == 1) return IQVData_LoginUser::GetUserID();
    return CNTrd_GetAccUserID(nAccID);
}

CNTrd_Channel CNTrd_GetChannel(std::uint64_t nAccID) {
    switch (CNTrd_GetAccBrokerID(nAccID)) {
        case QV_BrokerID_Velnor:
            return CNTrd_Channel::Velnor;
        case QV_BrokerID_PingAn:
            return CNTrd_Channel::PingAn;
        default:
            OM_WARN();
            return CNTrd_Channel::None;
    }
}

std::string CNTrd_SelectSecuAcc(QV_MktType_CN enMkt, std::uint64_t nAccID,
                                const char16_t* pszSecuAcc, bool bWarnIfAmbiguous,
                                bool* pbDefault) {
    if (pszSecuAcc && pszSecuAcc[0]) {
        if (pbDefault) *pbDefault = false;
        return ToUTF8(pszSecuAcc);
    }
    if (pbDefault) *pbDefault = true;
    Qdt_Trd_CN_SecuAcc first{};
    const int nCount = IQVData_Trd_CN_SecuAcc::GetMktSecuAccCountAndFirst(nAccID, enMkt, &first);
    if (bWarnIfAmbiguous && nCount > 1) OM_WARN();
    if (nCount <= 0) return {};
    first.secuAcc[std::size(first.secuAcc) - 1] = 0;
    return ToUTF8(first.secuAcc);
}

std::uint64_t CNTrd_HashOrderID(char* pBuf, const char* pszID, int nCapacity,
                                std::uint64_t* pHash) {
    if (!pBuf || !pszID || !pszID[0] || nCapacity < 1) {
        OM_WARN();
        return 0;
    }
    OM::StrCopy(pBuf, pszID, nCapacity);
    const std::uint64_t nHash = OM::HashStrToUInt64(pBuf);
    if (pHash) *pHash = nHash;
    return nHash;
}

bool CNTrd_GetJsonArray(QVJsonReader& reader, const char* pszName, Json::Value& out,
                        int nMinCount) {
    if (!pszName || !pszName[0]) {
        OM_WARN();
        return false;
    }
    if (!reader.IsValid()) return false;
    if (!reader.GetArray(pszName, out)) return false;
    return static_cast<int>(out.size()) >= nMinCount;
}

void CNTrd_LogRequest(const char* pszLabel, bool bSent, std::uint64_t nAccID,
                      std::uint64_t nReqKey, const std::string& strExtra) {
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << pszLabel << " Ret=" << bSent << " UID=" << CNTrd_GetLogUserID(nAccID)
        << " AID=" << nAccID << " RK=" << nReqKey
        << " SNO=" << static_cast<std::uint32_t>(nReqKey & 0xFFFFFFFFu) << strExtra << OMLog_End;
}

void CNTrd_LogReply(const CNTrd_ReplyInfo& info) {
    IOMLog& log = QVBase_LogBegin(1, 4, "Trade", nullptr, 0);
    log << "On" << info.pszLabel << " RKMatch=" << info.bRKMatch
        << " Ret=" << (info.nProtoRet == QV_ProtoRet_Succeed) << " ProtoRet=" << info.nProtoRet
        << " SvrRet=" << info.strSvrRet
        << " UID=" << (info.nUserID ? info.nUserID : CNTrd_GetLogUserID(info.nAccID))
        << " AID=" << info.nAccID << " SNO=" << info.nSerialNo;
    if (info.nErrDescID != 0) log << " ErrDesc=" << ErrDescText(info.nErrDescID);
    log << " " << info.strExtra << OMLog_End;
}

void CNTrd_FinishReply(const CNTrd_ReplyInfo& info, unsigned nEventID, const char* pData,
                       int nLen, std::int64_t nP4, std::int64_t nP5, const std::string& exData) {
    if (info.bRKMatch) {
        QVProto_LogSvrReplyErr(info.nCmd, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        OMLParam param(static_cast<std::int64_t>(info.nReqKey),
                       static_cast<std::int64_t>(info.nAccID), info.nErrDescID, nP4, nP5);
        if (!exData.empty())
            param.SetExData(exData.data(), static_cast<int>(exData.size()));
        IProtoforge::NotifyEventideent(nEventID, static_cast<unsigned>(info.nProtoRet), param,
                                       true);
    }
    CNTrd_LogReply(info);
}

std::uint64_t CNTrd_ReplyKeyAndAccount(unsigned nConnID, unsigned nSerialNo, std::uint64_t* pAccID) {
    const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    *pAccID = nKey ? IProtoforge::FindAccIDByReqKey(nKey, true) : 0;
    return nKey;
}
