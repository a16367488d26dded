#include "QVProto_Trd_HKCC_Acc.h"

#include <Tallyhouse/IQVData_Trd_Acc.h>

#include <cstring>
#include <vector>

#include "../CN/QVProto_Trd_CN_MktType.h"
#include "QVProto_Trd_HKCC_Comm.h"
#include "user_asset_interface.pb.h"

namespace {

constexpr unsigned kCmdFund = 4704;
constexpr unsigned kCmdPosition = 4705;
constexpr unsigned kCmdAsset = 4706;

constexpr unsigned kEventFund = 33528;
constexpr unsigned kEventPosition = 33530;
constexpr unsigned kEventPositionIDs = 33531;
constexpr unsigned kEventPositionByCode = 33532;
constexpr unsigned kEventAsset = 33533;

constexpr int kLevelDebug = 1;
constexpr int kLevelInfo = 2;
constexpr int kLevelWarning = 4;

// A field the reply lacks leaves its member as it was, with a failed check.
#define HKCC_TEXT(msg, field, conv, member)   \
    do {                                      \
        if ((msg).has_##field())              \
            conv((msg).field(), &(member));   \
        else                                  \
            OM_WARN();                        \
    } while (0)

void Utf8ToWide(const std::string& text, WCHAR* pOut, int nCapacity) {
    QVProto_HKCC_Utf8ToWide(text, pOut, nCapacity);
}

}  // namespace

QVProto_Trd_HKCC_Acc::QVProto_Trd_HKCC_Acc(std::uint64_t nAccID)
    : m_nAccID(nAccID), m_enAccMarket(IQVData_Trd_AccList::GetAccTradeMktType(nAccID)) {
    QVBase_LogBegin(1, kLevelInfo, "Trade", nullptr, 0)
        << "QVProto_Trd_HKCC_Acc nAccID=" << m_nAccID
        << " enAccMkt=" << static_cast<int>(m_enAccMarket) << OMLog_End;
}

QV_AccMarket QVProto_Trd_HKCC_Acc::AccMarket() {
    if (m_enAccMarket == QV_AccMarket_None)
        m_enAccMarket = IQVData_Trd_AccList::GetAccTradeMktType(m_nAccID);
    return m_enAccMarket;
}

void QVProto_Trd_HKCC_Acc::LogRequest(int nLevel, const char* pszText, std::uint64_t nReqKey) {
    QVBase_LogBegin(1, nLevel, "Trade", nullptr, 0)
        << pszText << " Ret=" << (nReqKey != 0) << " UID=" << QVProto_HKCC_LogUID(m_nAccID)
        << " AID=" << m_nAccID << " RK=" << nReqKey << " SNO=" << QVProto_GetReqKeySNO(nReqKey)
        << OMLog_End;
}

std::uint64_t QVProto_Trd_HKCC_Acc::QueryFund(bool bPush) {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nReqKey_Fund = 0;
    m_bPush_Fund = false;
    odr_sys_cmn::MsgHeader header;
    QVProto_HKCC_FillHeader(header, m_nAccID);
    user_asset_interface::CashInfoReq req;
    req.mutable_header()->Swap(&header);
    m_nReqKey_Fund = QVProto_SendTrdMsgForAcc(kCmdFund, m_nAccID, req, req.mutable_header());
    m_bPush_Fund = bPush;
    LogRequest(bPush ? kLevelDebug : kLevelWarning,
               bPush ? "HKCC_Acc_QueryFund (push)" : "HKCC_Acc_QueryFund", m_nReqKey_Fund);
    if (m_nReqKey_Fund == 0) OM_WARN();
    return m_nReqKey_Fund;
}

std::uint64_t QVProto_Trd_HKCC_Acc::QueryPosition(bool bPush) {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nReqKey_Position = 0;
    m_bPush_Position = false;
    odr_sys_cmn::MsgHeader header;
    QVProto_HKCC_FillHeader(header, m_nAccID);
    user_asset_interface::PstnInfoReq req;
    req.mutable_header()->Swap(&header);
    m_nReqKey_Position =
        QVProto_SendTrdMsgForAcc(kCmdPosition, m_nAccID, req, req.mutable_header());
    m_bPush_Position = bPush;
    LogRequest(bPush ? kLevelDebug : kLevelWarning,
               bPush ? "HKCC_Acc_QueryPosition (push)" : "HKCC_Acc_QueryPosition",
               m_nReqKey_Position);
    if (m_nReqKey_Position == 0) OM_WARN();
    return m_nReqKey_Position;
}

std::uint64_t QVProto_Trd_HKCC_Acc::QueryPositionByCode(const WCHAR* pszCode) {
    if (!pszCode || !pszCode[0]) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    odr_sys_cmn::MsgHeader header;
    QVProto_HKCC_FillHeader(header, m_nAccID);
    user_asset_interface::PstnInfoReq req;
    req.mutable_header()->Swap(&header);
    const std::uint64_t nReqKey =
        QVProto_SendTrdMsgForAcc(kCmdPosition, m_nAccID, req, req.mutable_header());
    if (nReqKey != 0 && !m_setReqKey_PositionByCode.insert(nReqKey).second) OM_WARN();
    QVBase_LogBegin(1, kLevelWarning, "Trade", nullptr, 0)
        << "HKCC_Acc_QueryPositionByCode:" << " Ret=" << (nReqKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(m_nAccID) << " AID=" << m_nAccID << " RK=" << nReqKey
        << " SNO=" << QVProto_GetReqKeySNO(nReqKey) << " " << "strCode=" << pszCode << OMLog_End;
    if (nReqKey == 0) OM_WARN();
    return nReqKey;
}

std::uint64_t QVProto_Trd_HKCC_Acc::QueryAsset() {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nReqKey_Asset = 0;
    odr_sys_cmn::MsgHeader header;
    QVProto_HKCC_FillHeader(header, m_nAccID);
    user_asset_interface::AssetInfoReq req;
    req.mutable_header()->Swap(&header);
    m_nReqKey_Asset = QVProto_SendTrdMsgForAcc(kCmdAsset, m_nAccID, req, req.mutable_header());
    LogRequest(kLevelWarning, "HKCC_Acc_QueryAsset", m_nReqKey_Asset);
    if (m_nReqKey_Asset == 0) OM_WARN();
    return m_nReqKey_Asset;
}

bool QVProto_Trd_HKCC_Acc::ConvertPosition(const odr_sys_cmn::PstnInfo& info,
                                           Qdt_Trd_AccPosition& out) {
    out = Qdt_Trd_AccPosition{};
    if (info.has_pstn_id())
        out.positionId = OM::HashStrToUInt64(info.pstn_id().c_str());
    else
        OM_WARN();
    if (info.has_symbol())
        Utf8ToWide(info.symbol(), out.code, 32);
    else
        OM_WARN();
    if (info.has_stock_name())
        Utf8ToWide(info.stock_name(), out.name, 64);
    else
        OM_WARN();
    HKCC_TEXT(info, qty, QVProto_HKCC_TextToWhole, out.quantity);
    HKCC_TEXT(info, qty_avbl, QVProto_HKCC_TextToWhole, out.sellableQuantity);
    Qdt_Trd_AccPosition stored;
    if (IQVData_Trd_Acc::GetPosition(m_nAccID, out.positionId, &stored)) {
        out.prevQuantity = stored.quantity;
        out.prevSellableQuantity = stored.sellableQuantity;
    }
    HKCC_TEXT(info, mv, QVProto_HKCC_TextToAmount, out.marketValue);
    HKCC_TEXT(info, cur_price, QVProto_HKCC_TextToAmount, out.currentPrice);
    if (info.has_cost_price())
        QVProto_HKCC_TextToDoubleOrText(info.cost_price(), &out.costPrice, out.costPriceText);
    else
        OM_WARN();
    HKCC_TEXT(info, profit, QVProto_HKCC_TextToAmount, out.profit);
    if (info.has_profit_ratio())
        QVProto_HKCC_TextToDoubleOrText(info.profit_ratio(), &out.profitRatio,
                                        out.profitRatioText);
    else
        OM_WARN();
    out.tradeMarket = AccMarket();
    HKCC_TEXT(info, amount_14, QVProto_HKCC_TextToAmount, out.extAmount1);
    HKCC_TEXT(info, today_buy_qty, QVProto_HKCC_TextToWhole, out.extQuantity1);
    HKCC_TEXT(info, today_buy_turnover, QVProto_HKCC_TextToAmount, out.extAmount2);
    HKCC_TEXT(info, today_buy_avg_price, QVProto_HKCC_TextToDouble, out.extRatio1);
    HKCC_TEXT(info, today_sell_qty, QVProto_HKCC_TextToWhole, out.extQuantity2);
    HKCC_TEXT(info, today_sell_turnover, QVProto_HKCC_TextToAmount, out.extAmount3);
    HKCC_TEXT(info, today_sell_avg_price, QVProto_HKCC_TextToDouble, out.extRatio2);
    HKCC_TEXT(info, today_profit, QVProto_HKCC_TextToAmount, out.extAmount4);
    HKCC_TEXT(info, amount_23, QVProto_HKCC_TextToAmount, out.extAmount5);
    HKCC_TEXT(info, buy_avg_price, QVProto_HKCC_TextToDouble, out.extRatio3);
    // Only six-digit codes are A-share codes; others are not asked about.
    if (OM::StrLen(out.code) == 6) {
        bool bDigits = true;
        for (int i = 0; i < 6; ++i) bDigits = bDigits && out.code[i] >= u'0' && out.code[i] <= u'9';
        if (bDigits) out.marketType = QVProto_GetMktTypeByCode(out.code);
    }
    HKCC_TEXT(info, qty_hold, QVProto_HKCC_TextToWhole, out.extQuantity3);
    if (!info.has_market()) OM_WARN();
    out.securityType = QVProto_HKCC_MarketFromWire(info.market());
    if (!info.has_security_type()) OM_WARN();
    out.extCode = QVProto_HKCC_SecurityTypeFromWire(info.security_type());
    if (!info.has_position_type()) {
        OM_WARN();
        out.positionType = QVProto_HKCC_BoolFromWire(-1);
    } else {
        out.positionType = QVProto_HKCC_BoolFromWire(info.position_type());
    }
    return true;
}

void QVProto_Trd_HKCC_Acc::ConvertFund(const odr_sys_cmn::CashInfo& info, Qdt_Trd_AccFund& out) {
    out = Qdt_Trd_AccFund{};
    if (IQVData_Trd_Acc::GetAccFund(m_nAccID, &out)) {
        out.prevPower = out.power;
        out.prevPower2 = out.power2;
    }
    if (info.has_dynamic_info()) {
        const odr_sys_cmn::CashDynamicInfo& dyn = info.dynamic_info();
        HKCC_TEXT(dyn, max_power_long, QVProto_HKCC_TextToAmount, out.power);
        HKCC_TEXT(dyn, total_asset, QVProto_HKCC_TextToAmount, out.totalAssets);
        HKCC_TEXT(dyn, mv, QVProto_HKCC_TextToAmount, out.marketValue);
        HKCC_TEXT(dyn, debit_recover, QVProto_HKCC_TextToAmount, out.debt);
        HKCC_TEXT(dyn, cash_drawable, QVProto_HKCC_TextToAmount, out.withdrawableCash);
        if (dyn.has_drawable()) QVProto_HKCC_TextToAmount(dyn.drawable(), &out.extAmount1);
        HKCC_TEXT(dyn, amount_8, QVProto_HKCC_TextToAmount, out.extAmount2);
        HKCC_TEXT(dyn, amount_15, QVProto_HKCC_TextToAmount, out.extAmount3);
        HKCC_TEXT(dyn, amount_12, QVProto_HKCC_TextToAmount, out.extAmount4);
        if (dyn.has_state_13()) {
            // The member is one byte: -1 is stored as 255.
            out.extState = dyn.state_13() <= 4 ? static_cast<std::uint8_t>(dyn.state_13()) : 0xFF;
        } else {
            OM_WARN();
            out.extState = 0;
        }
        HKCC_TEXT(dyn, value_11, QVProto_HKCC_TextToDouble, out.extRatio1);
        static constexpr std::uint32_t kRiskStates[] = {10, 20, 30, 41, 42, 51, 52, 61, 62,
                                                        70, 74, 81, 82, 91, 92, 93, 94};
        out.extCode = 10;
        for (std::uint32_t nState : kRiskStates)
            if (dyn.margin_risk_status() == nState) out.extCode = static_cast<std::int32_t>(nState);
        HKCC_TEXT(dyn, long_mv, QVProto_HKCC_TextToAmount, out.extAmount5);
        HKCC_TEXT(dyn, short_mv, QVProto_HKCC_TextToAmount, out.extAmount6);
        HKCC_TEXT(dyn, max_power_short, QVProto_HKCC_TextToAmount, out.power2);
        HKCC_TEXT(dyn, amount_10, QVProto_HKCC_TextToAmount, out.extAmount7);
        HKCC_TEXT(dyn, value_14, QVProto_HKCC_TextToDouble, out.extRatio2);
    } else {
        OM_WARN();
    }
    if (info.has_static_info()) {
        HKCC_TEXT(info.static_info(), balance, QVProto_HKCC_TextToAmount, out.cash);
        HKCC_TEXT(info.static_info(), hold, QVProto_HKCC_TextToAmount, out.frozenCash);
    } else {
        OM_WARN();
    }
    out.tradeMarket = AccMarket();
    if (info.has_currency()) {
        switch (info.currency()) {
            case 1: out.currency = 2; break;
            case 2: out.currency = 3; break;
            case 3: out.currency = 4; break;
            default: out.currency = 0; break;
        }
    } else {
        OM_WARN();
        out.currency = 0;
    }
}

void QVProto_Trd_HKCC_Acc::OnHKCC_Acc_QueryFund(unsigned nConnID, unsigned nSerialNo,
                                                QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.bRKMatch = st.nReqKey != 0 && st.nReqKey == m_nReqKey_Fund;
    st.nResult = enRet;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        user_asset_interface::CashInfoRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            if (rsp.has_cash_info()) {
                Qdt_Trd_AccFund fund;
                ConvertFund(rsp.cash_info(), fund);
                IQVData_Trd_Acc::SetAccFund(m_nAccID, fund);
                st.nResult = QV_ProtoRet_Succeed;
                st.bRet = true;
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmdFund, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Acc",
                                    __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = static_cast<std::int64_t>(m_nAccID);
        param.P3 = st.nErrDescID;
        QVProto_HKCC_NotifyEvent(kEventFund, st.nResult, param);
    }
    QVProto_HKCC_LogReply(m_bPush_Fund ? kLevelDebug : kLevelWarning,
                          m_bPush_Fund ? "OnHKCC_Acc_QueryFund (push)" : "OnHKCC_Acc_QueryFund",
                          st)
        << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_Acc::OnHKCC_Acc_QueryPosition(unsigned nConnID, unsigned nSerialNo,
                                                    QV_ProtoRet enRet, const char* pData,
                                                    int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    bool bByCode = false;
    if (st.nReqKey != 0 && st.nReqKey == m_nReqKey_Position) {
        st.bRKMatch = true;
    } else if (st.nReqKey != 0 && m_setReqKey_PositionByCode.erase(st.nReqKey) != 0) {
        st.bRKMatch = true;
        bByCode = true;
    }
    const bool bPush = st.bRKMatch && !bByCode && m_bPush_Position;
    int nCount = 0;
    std::vector<std::uint64_t> vecIDs;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        user_asset_interface::PstnInfoRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            std::list<Qdt_Trd_AccPosition> lstPosition;
            bool bOK = true;
            for (const odr_sys_cmn::PstnInfo& info : rsp.pstn_info_list()) {
                Qdt_Trd_AccPosition position;
                if (!ConvertPosition(info, position)) {
                    bOK = false;
                    break;
                }
                lstPosition.push_back(position);
            }
            if (bOK) {
                nCount = static_cast<int>(lstPosition.size());
                if (!bByCode) {
                    IQVData_Trd_Acc::SetPositionList(m_nAccID, lstPosition);
                } else {
                    for (const Qdt_Trd_AccPosition& position : lstPosition) {
                        bool bNew = false;
                        IQVData_Trd_Acc::SetPosition(m_nAccID, position, &bNew);
                        bool bSeen = false;
                        for (std::uint64_t nID : vecIDs) bSeen = bSeen || nID == position.positionId;
                        if (!bSeen) vecIDs.push_back(position.positionId);
                    }
                }
                st.nResult = QV_ProtoRet_Succeed;
                st.bRet = true;
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmdPosition, st.nResult, pData, nLen,
                                    "QVProto_Trd_HKCC_Acc", __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = static_cast<std::int64_t>(m_nAccID);
        if (bByCode) {
            QVProto_HKCC_NotifyEvent(kEventPositionByCode, st.nResult, param);
            if (!vecIDs.empty()) {
                OMLParam ids;
                ids.P1 = static_cast<std::int64_t>(st.nHeaderAccID);
                ids.P2 = static_cast<std::int64_t>(vecIDs.size());
                ids.SetExData(reinterpret_cast<const char*>(vecIDs.data()),
                              static_cast<int>(vecIDs.size() * sizeof(std::uint64_t)));
                QVProto_HKCC_NotifyEvent(kEventPositionIDs, 0, ids);
            }
        } else {
            param.P3 = st.nErrDescID;
            QVProto_HKCC_NotifyEvent(kEventPosition, st.nResult, param);
        }
    }
    const char* pszText = bByCode ? "OnHKCC_Acc_QueryPositionByCode"
                          : bPush ? "OnHKCC_Acc_QueryPosition (push)"
                                  : "OnHKCC_Acc_QueryPosition";
    QVProto_HKCC_LogReply(bPush ? kLevelDebug : kLevelWarning, pszText, st)
        << " nCount=" << nCount << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_Acc::OnHKCC_Acc_QueryAsset(unsigned nConnID, unsigned nSerialNo,
                                                 QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.bRKMatch = st.nReqKey != 0 && st.nReqKey == m_nReqKey_Asset;
    st.nResult = enRet;
    int nCount = 0;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        user_asset_interface::AssetInfoRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            if (rsp.cash_info_list_size() > 0) {
                Qdt_Trd_AccFund fund;
                ConvertFund(rsp.cash_info_list(0), fund);
                IQVData_Trd_Acc::SetAccFund(m_nAccID, fund);
            }
            std::list<Qdt_Trd_AccPosition> lstPosition;
            bool bOK = true;
            for (const odr_sys_cmn::PstnInfo& info : rsp.pstn_info_list()) {
                Qdt_Trd_AccPosition position;
                if (!ConvertPosition(info, position)) {
                    bOK = false;
                    break;
                }
                lstPosition.push_back(position);
            }
            if (bOK) {
                IQVData_Trd_Acc::SetPositionList(m_nAccID, lstPosition);
                nCount = static_cast<int>(lstPosition.size());
                st.nResult = QV_ProtoRet_Succeed;
                st.bRet = true;
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmdAsset, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Acc",
                                    __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = static_cast<std::int64_t>(m_nAccID);
        param.P3 = st.nErrDescID;
        QVProto_HKCC_NotifyEvent(kEventAsset, st.nResult, param);
    }
    QVProto_HKCC_LogReply(kLevelWarning, "OnHKCC_Acc_QueryAsset", st)
        << " nCount=" << nCount << OMLog_End;
    if (!st.bRet) OM_WARN();
}
