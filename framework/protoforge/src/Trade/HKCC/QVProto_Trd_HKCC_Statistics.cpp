#include "QVProto_Trd_HKCC_Statistics.h"

#include <Tallyhouse/IQVData_Trd_Statistics.h>

#include <bit>

#include "QVProto_Trd_HKCC_Comm.h"
#include "user_asset_interface.pb.h"

namespace {

constexpr unsigned kCmd = 4714;
constexpr unsigned kEvent = 33526;

}  // namespace

QVProto_Trd_HKCC_Statistics::QVProto_Trd_HKCC_Statistics(std::uint64_t nAccID)
    : m_nAccID(nAccID) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "QVProto_Trd_HKCC_Statistics nAccID=" << m_nAccID << OMLog_End;
}

std::uint64_t QVProto_Trd_HKCC_Statistics::QueryStatistics(bool bPush) {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nReqKey = 0;
    odr_sys_cmn::MsgHeader header;
    QVProto_HKCC_FillHeader(header, m_nAccID);
    user_asset_interface::TradeStatisticReq req;
    req.mutable_header()->Swap(&header);
    m_nReqKey = QVProto_SendTrdMsgForAcc(kCmd, m_nAccID, req, req.mutable_header());
    m_bPush = bPush;
    QVBase_LogBegin(1, bPush ? 1 : 4, "Trade", nullptr, 0)
        << "HKCC_Statistics_QueryStatistics" << " Ret=" << (m_nReqKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(m_nAccID) << " AID=" << m_nAccID << " RK=" << m_nReqKey
        << " SNO=" << QVProto_GetReqKeySNO(m_nReqKey) << OMLog_End;
    if (m_nReqKey == 0) OM_WARN();
    return m_nReqKey;
}

void QVProto_Trd_HKCC_Statistics::OnHKCC_Statistics_QueryStatistics(unsigned nConnID,
                                                                    unsigned nSerialNo,
                                                                    QV_ProtoRet enRet,
                                                                    const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.bRKMatch = st.nReqKey != 0 && st.nReqKey == m_nReqKey;
    st.nResult = enRet;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        user_asset_interface::TradeStatisticRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            if (rsp.has_statistic_info()) {
                const user_asset_interface::TradeStatisticInfo& info = rsp.statistic_info();
                Qdt_Trd_Statistics stat;
                // The first value travels as a double; the record keeps its bytes.
                if (info.has_stat_value()) stat.value = std::bit_cast<std::uint64_t>(info.stat_value());
                auto amount = [](bool bHas, const std::string& text, std::int64_t& member) {
                    if (bHas)
                        QVProto_HKCC_TextToAmount(text, &member);
                    else
                        OM_WARN();
                };
                amount(info.has_amount_1(), info.amount_1(), stat.amount1);
                amount(info.has_amount_2(), info.amount_2(), stat.amount2);
                if (info.has_deal_count()) {
                    std::int64_t nCount = 0;
                    if (QVProto_HKCC_TextToWhole(info.deal_count(), &nCount))
                        stat.count = static_cast<std::int32_t>(nCount);
                } else {
                    OM_WARN();
                }
                amount(info.has_deal_amount(), info.deal_amount(), stat.amount4);
                amount(info.has_pl_amount(), info.pl_amount(), stat.amount5);
                if (info.has_pl_ratio())
                    QVProto_HKCC_TextToDouble(info.pl_ratio(), &stat.value6);
                else
                    OM_WARN();
                IQVData_Trd_Statistics::SetStatistics(m_nAccID, stat);
                st.nResult = QV_ProtoRet_Succeed;
                st.bRet = true;
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmd, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Statistics",
                                    __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = static_cast<std::int64_t>(m_nAccID);
        param.P3 = st.nErrDescID;
        QVProto_HKCC_NotifyEvent(kEvent, st.nResult, param);
    }
    QVProto_HKCC_LogReply(m_bPush ? 1 : 4,
                          m_bPush ? "OnHKCC_Statistics_QueryStatistics (push)"
                                  : "OnHKCC_Statistics_QueryStatistics",
                          st)
        << OMLog_End;
    if (!st.bRet) OM_WARN();
}
