#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_MaxQty.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <json/value.h>

#include <map>
#include <string>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"

namespace {

constexpr unsigned kCmdMaxQty = 2643;
constexpr unsigned kEventMaxQty = 33375;

std::string ToUTF8(const std::u16string& s) {
    std::string out(s.size() * 4 + 1, '\0');
    const int n = OM::UnicodeToUTF8(s.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

struct Pending {
    std::int32_t enSide = 0;
    std::u16string code;
};

}  // namespace

class QVProto_Trd_CN_MaxQty {
public:
    explicit QVProto_Trd_CN_MaxQty(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t QueryMaxQty(std::int32_t enSide, const char16_t* pszCode, std::int64_t nPrice,
                              const char16_t* pszSecuAcc) {
        if ((enSide != 1 && enSide != 2) || !pszCode || !pszCode[0] || nPrice < 0 || (enSide == 1 && nPrice == 0)) {
            OM_WARN();
            return 0;
        }
        OMCriticalSectionAutoEL guard(&m_lock);
        std::u16string code(pszCode);
        if (code.size() > 31) code.resize(31);
        const QV_MktType_CN enMkt = CNTrd_GetMktTypeByCode(pszCode);
        bool bDefault = true;
        const std::string secuAcc = CNTrd_SelectSecuAcc(enMkt, m_nAccID, pszSecuAcc, false, &bDefault);
        // Without a securities account there is nothing the broker could answer.
        if (secuAcc.empty()) return 0;
        std::uint64_t nKey = 0;
        const char* pszLabel = "";
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                req.SetInt("Market", CNTrd_Velnor_MarketToSvr(enMkt));
                req.SetString("SecuId", secuAcc);
                req.SetInt("Side", enSide);
                req.SetString("Symbol", ToUTF8(code));
                req.SetInt64("Price", nPrice / 100);
                nKey = CNTrd_Velnor_Send(kCmdMaxQty, m_nAccID, req);
                pszLabel = "CN_GetMaxQty_Velnor";
                break;
            }
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                const std::string market = (enMkt >= 1 && enMkt <= 4) ? CNTrd_PingAn_MarketToSvr(enMkt) : std::string();
                body.SetString("MARKET", market);
                body.SetString("SECU_ACC", secuAcc);
                body.SetString("TRD_ID", CNTrd_PingAn_SideToSvr(enSide));
                body.SetString("SECU_CODE", ToUTF8(code));
                body.SetString("PRICE", CNTrd_PingAn_PriceText(nPrice / 100));
                nKey = CNTrd_PingAn_Send(kCmdMaxQty, body, m_nAccID, true);
                pszLabel = "CN_GetMaxQty_PingAn";
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) {
            OM_WARN();
            return 0;
        }
        m_mapPending.emplace(nKey, Pending{enSide, code});
        CNTrd_LogRequest(pszLabel, true, m_nAccID, nKey,
                         " Side=" + std::to_string(enSide) + " Code=" + ToUTF8(code) + " Price=" +
                             std::to_string(nPrice / 100) + " SecuID=" + secuAcc + (bDefault ? " Default" : " Select"));
        return nKey;
    }

    void OnReply(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info;
        info.nCmd = kCmdMaxQty;
        info.pszLabel = bOwn ? "CN_GetMaxQty_Velnor" : "CN_GetMaxQty_PingAn";
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        const auto it = m_mapPending.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapPending.end();
        if (!info.bRKMatch) {
            OM_WARN();
            return CNTrd_LogReply(info);
        }
        const Pending pending = it->second;
        m_mapPending.erase(it);
        std::int64_t nQty = 0;
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                if (!reader.GetInt64("MaxQty", nQty)) {
                    nQty = 0;
                    info.nProtoRet = QV_ProtoRet_DataErr;
                }
            }
        } else if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            QVJsonReader body;
            bool bOK = CNTrd_PingAn_ReadResBody(reader, body) && body.Value().isArray() && body.Value().size() == 1;
            if (bOK) {
                QVJsonReader item(body.Value()[0]);
                std::string text;
                bOK = item.GetString("SHARE_QTY", text) && !text.empty() && OM::StrToInt64(text.c_str(), &nQty);
            }
            if (!bOK) {
                nQty = 0;
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
        }
        QVProto_LogSvrReplyErr(kCmdMaxQty, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(m_nAccID), info.nErrDescID,
                       pending.enSide, nQty);
        param.SetExParam(reinterpret_cast<const char*>(pending.code.c_str()),
                         static_cast<int>((pending.code.size() + 1) * sizeof(char16_t)));
        IProtoforge::NotifyEventideent(kEventMaxQty, static_cast<unsigned>(info.nProtoRet), param, true);
        info.strExtra = "Side=" + std::to_string(pending.enSide) + " Code=" + ToUTF8(pending.code) +
                        " MaxQty=" + std::to_string(nQty);
        CNTrd_LogReply(info);
    }

private:
    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    std::map<std::uint64_t, Pending> m_mapPending;  // under m_lock
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_MaxQty, QVProto_Trd_CN_MaxQty)

void IQVProto_Trd_CN_MaxQty::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdMaxQty, &IQVProto_Trd_CN_MaxQty::OnReply_QueryMaxQty);
}

std::uint64_t IQVProto_Trd_CN_MaxQty::QueryMaxQty(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszCode,
                                                  std::int64_t nPrice, const char16_t* pszSecuAcc) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryMaxQty(enSide, pszCode, nPrice, pszSecuAcc);
}

void IQVProto_Trd_CN_MaxQty::OnReply_QueryMaxQty(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                 const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply);
}
