#include "QVProto_Trd_HKCC_MaxQty.h"

#include <Eventide/IMgr_Event.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <cstring>

#include "QVProto_Trd_HKCC_Comm.h"
#include "odr_sys_interface.pb.h"

namespace {

constexpr unsigned kCmd = 4713;
constexpr unsigned kEvent = 33525;

std::string ToUtf8(const WCHAR* psz) {
    std::string out(static_cast<std::size_t>(OM::StrLen(psz)) * 3 + 1, '\0');
    OM::TCharToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

void Quantity(bool bHas, const std::string& text, std::uint64_t& member) {
    if (!bHas) {
        OM_WARN();
        return;
    }
    double d = 0;
    if (OM::StrToDouble(text.c_str(), &d) && d > 0 && d < 1.8e19) member = static_cast<std::uint64_t>(d);
}

void NotifyMaxQty(std::uint64_t nKey, std::uint64_t nAccID, int nResult, std::int64_t nErrDesc,
                  const ProtoData_Trd_HKCC_MaxQty* pData) {
    OMLParam param;
    param.P1 = static_cast<std::int64_t>(nKey);
    param.P2 = static_cast<std::int64_t>(nAccID);
    param.P3 = nErrDesc;
    if (pData) param.SetExData(reinterpret_cast<const char*>(pData), sizeof *pData);
    IMgr_Event::NotifyEvent(kEvent, static_cast<unsigned>(nResult), param, true);
}

}  // namespace

QVProto_Trd_HKCC_MaxQty::QVProto_Trd_HKCC_MaxQty(std::uint64_t nAccID) : m_nAccID(nAccID) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0) << "QVProto_Trd_HKCC_MaxQty nAccID=" << m_nAccID
                                               << OMLog_End;
}

std::uint64_t QVProto_Trd_HKCC_MaxQty::QueryMaxQty(const WCHAR* pszCode, const WCHAR* pszPrice,
                                                   std::uint64_t nOrderIDHash,
                                                   std::int32_t enOrderType,
                                                   std::int32_t nWireOrderType,
                                                   std::int32_t enLotType,
                                                   std::int32_t enSecurityType,
                                                   std::int32_t nWireSecurityType) {
    OMCriticalSectionAutoEL lock(&m_cs);
    order_sys_interface::MaxBuySellReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    req.mutable_header()->set_security_type(static_cast<std::uint32_t>(nWireSecurityType));
    req.set_order_type(static_cast<std::uint32_t>(nWireOrderType));
    req.set_code(ToUtf8(pszCode));
    req.set_odd_lot(enLotType == 1);
    if (enOrderType != 2 && enOrderType != 6 && pszPrice && pszPrice[0])
        req.set_price(ToUtf8(pszPrice));
    if (nOrderIDHash != 0) {
        Qdt_Trd_Order order;
        if (IQVData_Trd_Order::GetOrder(m_nAccID, nOrderIDHash, &order) ||
            IQVData_Trd_Order::GetCondOrder(m_nAccID, nOrderIDHash, &order)) {
            // Still the client's placeholder: the server has not named it yet.
            if (QVProto_UInt64Text(order.localId) ==
                std::string(order.orderIdText, ::strnlen(order.orderIdText, sizeof order.orderIdText)))
                OM_WARN();
            if (order.orderIdText[0])
                req.set_order_id(std::string(order.orderIdText, ::strnlen(order.orderIdText, sizeof order.orderIdText)));
            else
                OM_WARN();
        } else {
            OM_WARN();
        }
    }
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(kCmd, m_nAccID, req, req.mutable_header());
    if (nKey != 0) {
        Pending& p = m_mapPending[nKey];
        p.strCode.assign(pszCode, static_cast<std::size_t>(std::min(OM::StrLen(pszCode), 31)));
        p.enLotType = enLotType;
    }
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << "HKCC_MaxQty_QueryMaxQty" << " Ret=" << (nKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(m_nAccID) << " AID=" << m_nAccID << " RK=" << nKey
        << " SNO=" << QVProto_GetReqKeySNO(nKey) << " " << "Code=" << pszCode
        << " Price=" << (pszPrice ? pszPrice : u"") << " nOrderIDHash=" << nOrderIDHash
        << " OrderType=" << enOrderType << " LotType=" << enLotType
        << " SecurityType=" << enSecurityType << OMLog_End;
    if (nKey == 0) OM_WARN();
    return nKey;
}

void QVProto_Trd_HKCC_MaxQty::OnHKCC_MaxQty_QueryMaxQty(unsigned nConnID, unsigned nSerialNo,
                                                        QV_ProtoRet enRet, const char* pData,
                                                        int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    Pending pending;
    auto it = st.nReqKey ? m_mapPending.find(st.nReqKey) : m_mapPending.end();
    st.bRKMatch = it != m_mapPending.end();
    if (st.bRKMatch) {
        pending = it->second;
        m_mapPending.erase(it);
    }
    ProtoData_Trd_HKCC_MaxQty rec;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::MaxBuySellRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            Quantity(rsp.has_cash_max_buy_qty(), rsp.cash_max_buy_qty(), rec.nCMBQ);
            Quantity(rsp.has_cash_max_buy_qty_board_lot(), rsp.cash_max_buy_qty_board_lot(), rec.nCMBQB);
            Quantity(rsp.has_loan_max_buy_qty(), rsp.loan_max_buy_qty(), rec.nLMBQ);
            Quantity(rsp.has_loan_max_buy_qty_board_lot(), rsp.loan_max_buy_qty_board_lot(), rec.nLMBQB);
            Quantity(rsp.has_max_buy_back_qty(), rsp.max_buy_back_qty(), rec.nMBBQ);
            Quantity(rsp.has_max_sell_qty(), rsp.max_sell_qty(), rec.nMSQ);
            Quantity(rsp.has_max_sell_qty_board_lot(), rsp.max_sell_qty_board_lot(), rec.nMSQB);
            Quantity(rsp.has_max_sell_short_qty(), rsp.max_sell_short_qty(), rec.nMSSQ);
            if (rsp.has_decimal_value_1()) QVProto_HKCC_TextToAmount(rsp.decimal_value_1(), &rec.nPrice1);
            if (rsp.has_decimal_value_2()) QVProto_HKCC_TextToAmount(rsp.decimal_value_2(), &rec.nPrice2);
            for (std::size_t i = 0; i < pending.strCode.size() && i < 31; ++i)
                rec.szCode[i] = pending.strCode[i];
            rec.enLotType = pending.enLotType;
            st.nResult = QV_ProtoRet_Succeed;
            st.bRet = true;
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmd, st.nResult, pData, nLen, "QVProto_Trd_HKCC_MaxQty", __LINE__);
    }
    if (st.bRKMatch)
        NotifyMaxQty(st.nReqKey, m_nAccID, st.nResult, st.nErrDescID,
                     st.nResult == QV_ProtoRet_Succeed ? &rec : nullptr);
    QVProto_HKCC_LogReply(1, "OnHKCC_MaxQty_QueryMaxQty", st)
        << " CMBQB=" << rec.nCMBQB << " CMBQ=" << rec.nCMBQ << " LMBQB=" << rec.nLMBQB
        << " LMBQ=" << rec.nLMBQ << " MSQB=" << rec.nMSQB << " MSQ=" << rec.nMSQ
        << " MBBQ=" << rec.nMBBQ << " MSSQ=" << rec.nMSSQ << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_MaxQty::OnClose(unsigned nConnID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        if (static_cast<unsigned>(it->first >> 32) != nConnID) {
            ++it;
            continue;
        }
        NotifyMaxQty(it->first, m_nAccID, QV_ProtoRet_NetErr, 0, nullptr);
        it = m_mapPending.erase(it);
    }
}
