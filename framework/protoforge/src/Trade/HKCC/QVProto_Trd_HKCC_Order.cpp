#include "QVProto_Trd_HKCC_Order.h"

#include <Bedrock/OMTime.h>
#include <Eventide/IMgr_Event.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "QVProto_Trd_HKCC_OrderCodec.h"
#include "odr_sys_interface.pb.h"

namespace {

using Op = QVProto_Trd_HKCC_Order::Op;

std::atomic<int> g_nPageCap{100};

struct OpInfo {
    unsigned nCmd;
    const char* pszText;       // result line of the request
    const char* pszReplyText;  // summary line of the reply
    unsigned nReplyEvent;
    unsigned nReplyEventTrigger;
    unsigned nTrackEvent;
    unsigned nTrackEventTrigger;
    int nTimingValue;  // -1: none
};

const OpInfo& Info(Op op) {
    static const OpInfo infos[] = {
        {4701, "HKCC_Order_PlaceOrder", "OnHKCC_Order_PlaceOrder", 33574, 33574, 33586, 33586, 0},
        {4702, "HKCC_Order_ModifyOrder", "OnHKCC_Order_ModifyOrder", 33576, 33599, 33587, 33595, 1},
        {4703, "HKCC_Order_CancelOrder", "OnHKCC_Order_CancelOrder", 33578, 33578, 33589, 33589, 2},
        {4719, "HKCC_Order_EnableOrder", "OnHKCC_Order_EnableOrder", 33582, 33582, 33590, 33590, -1},
        {4720, "HKCC_Order_DisableOrder", "OnHKCC_Order_DiableOrder", 33583, 33583, 33591, 33591, -1},
        {4725, "HKCC_Order_DeleteOrder", "OnHKCC_Order_DeleteOrder", 33584, 33598, 33592, 33593, -1},
        {4728, "HKCC_Order_ConfirmOrder", "OnHKCC_Order_ConfirmOrder", 33600, 33600, 33596, 33596, -1},
    };
    return infos[static_cast<int>(op)];
}

bool IsConnFailure(int nResult) {
    return nResult == QV_ProtoRet_TimeOut || nResult == QV_ProtoRet_NetErr ||
           nResult == QV_ProtoRet_OtherErr;
}

std::string ToUtf8(const WCHAR* psz) {
    std::string out(static_cast<std::size_t>(OM::StrLen(psz)) * 3 + 1, '\0');
    OM::TCharToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string OrderIDText(const Qdt_Trd_Order& o) {
    return std::string(o.orderIdText, ::strnlen(o.orderIdText, sizeof o.orderIdText));
}

void Notify(unsigned nEventID, int nValue, const OMLParam& param, bool bAsync = true) {
    IMgr_Event::NotifyEvent(nEventID, static_cast<unsigned>(nValue), param, bAsync);
}

// The store announcements, through the host's event callback: the account,
// the number of hashes, the push flag, and the hashes as data.
void AnnounceHashes(unsigned nEventID, std::uint64_t nAccID, const std::vector<std::uint64_t>& hashes,
                    bool bPush) {
    OMLParam param(static_cast<std::int64_t>(nAccID), static_cast<std::int64_t>(hashes.size()), 0, 0,
                   bPush ? 1 : 0);
    param.Flag = false;
    param.SetExData(reinterpret_cast<const char*>(hashes.data()),
                    static_cast<int>(hashes.size() * sizeof(std::uint64_t)));
    QVProto_HKCC_NotifyEvent(nEventID, 0, param);
}

// The header of an operation request: the account's fields and the
// security type (none while nSec < 0); a header without a cipher is a failed
// check. The request id it got, by which the operation's result is matched.
std::string FillOpHeader(odr_sys_cmn::MsgHeader* pHeader, std::uint64_t nAccID, std::int32_t nSec) {
    QVProto_HKCC_FillHeader(*pHeader, nAccID);
    if (nSec >= 0) pHeader->set_security_type(static_cast<std::uint32_t>(nSec));
    if (pHeader->cipher().empty()) OM_WARN();
    return pHeader->req_id();
}

template <typename Rsp>
void ReadCltAction(const Rsp& rsp, QVProto_HKCC_CltActionRecord& rec) {
    if (!rsp.has_clt_action()) return;
    const std::uint32_t nSec = rsp.has_header() && rsp.header().has_security_type()
                                   ? rsp.header().security_type()
                                   : 0xFFFFFFFFu;
    QVProto_HKCC_CltActionFromWire(rsp.clt_action(), rec, nSec);
}

}  // namespace

QVProto_Trd_HKCC_Order::QVProto_Trd_HKCC_Order(std::uint64_t nAccID) : nAccID(nAccID) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0) << "QVProto_Trd_HKCC_Order nAccID=" << nAccID
                                               << " enAccMkt=" << AccMarket() << OMLog_End;
}

void QVProto_Trd_HKCC_Order::SetPageCapSetting(int nPages) { g_nPageCap = nPages > 0 ? nPages : 1; }

std::int32_t QVProto_Trd_HKCC_Order::AccMarket() {
    if (enAccMkt == 0) enAccMkt = IQVData_Trd_AccList::GetAccTradeMktType(nAccID);
    return enAccMkt;
}

std::size_t QVProto_Trd_HKCC_Order::PendingCountForTesting() {
    OMCriticalSectionAutoEL lock(&m_cs);
    return mapOps.size() + mapOpResultQuery.size() + setQueryKey.size() + mapHisOrderQuery.size() +
           lstHisOrder.size() + setDateKeys.size() +
           (stOrderList.nPageKey ? 1 : 0) + (stCondList.nPageKey ? 1 : 0);
}

std::size_t QVProto_Trd_HKCC_Order::OpResultReqIDCountForTesting() {
    OMCriticalSectionAutoEL lock(&m_cs);
    return mapOpResultReqID.size();
}

// ---- Requests.

void QVProto_Trd_HKCC_Order::Bookkeep(Op op, std::uint64_t nKey, const PendingOp& pending,
                                      const std::string& strReqID) {
    const OpInfo& info = Info(op);
    if (nKey != 0) {
        mapOps[nKey] = pending;
        DoOrderOpResultMgr(pending.bTrigger ? info.nTrackEventTrigger : info.nTrackEvent, nKey,
                           pending.nHash, 1, strReqID);
    }
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << info.pszText << " Ret=" << (nKey != 0) << " UID=" << QVProto_HKCC_LogUID(nAccID)
        << " AID=" << nAccID << " RK=" << nKey << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0)
        << " " << " OrderIDHash=" << pending.nHash << " Trigger=" << pending.bTrigger << OMLog_End;
    if (nKey == 0) OM_WARN();
}

std::uint64_t QVProto_Trd_HKCC_Order::PlaceOrder(const ProtoParam_Trd_HKCC_PlaceOrder& param) {
    const Qdt_Trd_TriggerInfo& trig = param.stTrigger;
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Order_PlaceOrder" << " TradeSide=" << param.enTradeSide << " Code=" << param.szCode
        << " Qty=" << param.szQty << " Price=" << param.szPrice << " OrderType=" << param.enOrderType
        << " LotType=" << param.enLotType << " SecurityType=" << param.enSecurityType
        << " TriggerType=" << trig.condKind << OMLog_End;
    const std::int32_t nSide = QVProto_HKCC_TradeSideToWire(param.enTradeSide);
    const std::int32_t nType = QVProto_HKCC_OrderTypeToWire(param.enOrderType);
    const std::int32_t nLot = QVProto_HKCC_LotTypeToWire(param.enLotType);
    const std::int32_t nSec = QVProto_HKCC_SecurityTypeToWire(param.enSecurityType);
    if (nSide < 0 || nType < 0 || nLot < 0 || nSec < 0 || param.szCode[0] == 0) {
        OM_WARN();
        return 0;
    }
    const bool bTrigger = QVProto_HKCC_IsTriggerKind(trig.condKind);
    std::uint64_t nLocalID = 0;
    std::uint64_t nLocalIDHash = 0;
    if (!bTrigger) {
        do nLocalID = OM::GetRand_UInt64();
        while (nLocalID == 0);
        nLocalIDHash = QVProto_HKCC_LocalIDHash(nLocalID);
        QVProto_HKCC_NotifyEventSync(33601, 0,
                                     OMLParam(0, static_cast<std::int64_t>(nAccID), 0,
                                              static_cast<std::int64_t>(nLocalIDHash),
                                              static_cast<std::int64_t>(nLocalIDHash)));
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    order_sys_interface::OrderNewReq req;
    odr_sys_cmn::MsgHeader* pHeader = req.mutable_header();
    const std::string strReqID = FillOpHeader(pHeader, nAccID, nSec);
    if (!QVProto_HKCC_TriggerToWire(*req.mutable_trigger_info(), trig, false)) {
        OM_WARN();
        QVProto_HKCC_WipeHeader(pHeader);
        return 0;
    }
    req.set_trigger_type(req.trigger_info().trigger_type());
    req.set_local_id(QVProto_HKCC_LocalIDText(nLocalID));
    req.set_order_type(static_cast<std::uint32_t>(nType));
    req.set_trade_side(static_cast<std::uint32_t>(nSide));
    req.set_code(ToUtf8(param.szCode));
    if (!bTrigger) {
        if (param.szQty[0] == 0) {
            OM_WARN();
            QVProto_HKCC_WipeHeader(pHeader);
            return 0;
        }
        req.set_qty(ToUtf8(param.szQty));
        if (param.enOrderType != 2 && param.enOrderType != 6 && param.szPrice[0] != 0)
            req.set_price(ToUtf8(param.szPrice));
    }
    req.set_lot_type(static_cast<std::uint32_t>(nLot));
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4701, nAccID, req, pHeader);
    if (nKey != 0 && !bTrigger) {
        QVProto_HKCC_NotifyEventSync(33601, 0,
                                     OMLParam(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), 1,
                                              static_cast<std::int64_t>(nLocalIDHash),
                                              static_cast<std::int64_t>(nLocalIDHash)));
        AddLocalOrder(param, nLocalID);
    }
    Bookkeep(Op::Place, nKey, PendingOp{Op::Place, nLocalIDHash, bTrigger}, strReqID);
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::ModifyOrder(std::uint64_t nOrderIDHash,
                                                  const ProtoParam_Trd_HKCC_ModifyOrder& param) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Order_ModifyOrder" << " OrderIDHash=" << nOrderIDHash << " NewQty=" << param.nNewQty
        << " NewPrice=" << param.nNewPrice << " OrderType=" << param.enOrderType
        << " SecurityType=" << param.enSecurityType << OMLog_End;
    if (nOrderIDHash == 0) {
        OM_WARN();
        return 0;
    }
    QVProto_HKCC_NotifyEventSync(
        33601, 1, OMLParam(0, static_cast<std::int64_t>(nAccID), 0, 0, static_cast<std::int64_t>(nOrderIDHash)));
    const std::int32_t nSec = QVProto_HKCC_SecurityTypeToWire(param.enSecurityType);
    if (nSec < 0) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    const bool bTrigger = QVProto_HKCC_IsTriggerKind(param.stTrigger.condKind);
    Qdt_Trd_Order stored;
    if (bTrigger ? !IQVData_Trd_Order::GetCondOrder(nAccID, nOrderIDHash, &stored)
                 : !IQVData_Trd_Order::GetOrder(nAccID, nOrderIDHash, &stored)) {
        OM_WARN();
        return 0;
    }
    order_sys_interface::OrderReplaceReq req;
    odr_sys_cmn::MsgHeader* pHeader = req.mutable_header();
    const std::string strReqID = FillOpHeader(pHeader, nAccID, nSec);
    const bool bOmitPrice = stored.condition.condKind == 1 && stored.orderType == 2;
    bool bOk = QVProto_HKCC_TriggerToWire(*req.mutable_trigger_info(), param.stTrigger, bOmitPrice);
    if (bOk && param.stTrigger.condKind == 2) {
        const std::int32_t nType = QVProto_HKCC_OrderTypeToWire(param.enOrderType);
        if (nType < 0) bOk = false;
        else req.set_order_type(static_cast<std::uint32_t>(nType));
    }
    if (!bOk) {
        OM_WARN();
        QVProto_HKCC_WipeHeader(pHeader);
        return 0;
    }
    req.set_order_id(OrderIDText(stored));
    req.set_order_version(static_cast<std::uint32_t>(stored.version));
    if (!bTrigger) {
        req.set_qty(QVProto_UInt64Text(param.nNewQty));
        if (param.enOrderType != 2 && param.enOrderType != 6) req.set_price(QVProto_PriceText(param.nNewPrice));
    }
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4702, nAccID, req, pHeader);
    if (nKey != 0)
        QVProto_HKCC_NotifyEventSync(33601, 1,
                                     OMLParam(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), 1,
                                              0, static_cast<std::int64_t>(nOrderIDHash)));
    Bookkeep(Op::Modify, nKey, PendingOp{Op::Modify, nOrderIDHash, bTrigger}, strReqID);
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::SwitchOrder(Op op, std::uint64_t nOrderIDHash,
                                                  std::int32_t enSecurityType, bool bIsForAll) {
    const OpInfo& info = Info(op);
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_" << info.pszText << " OrderIDHash=" << nOrderIDHash << " SecurityType=" << enSecurityType
        << " IsForAll=" << bIsForAll << OMLog_End;
    std::int32_t nSec = -1;
    if (bIsForAll) {
        if (nOrderIDHash != 0) {
            OM_WARN();
            return 0;
        }
    } else {
        nSec = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
        if (nOrderIDHash == 0 || nSec < 0) {
            OM_WARN();
            return 0;
        }
        if (op == Op::Cancel)
            QVProto_HKCC_NotifyEventSync(33601, 2,
                                         OMLParam(0, static_cast<std::int64_t>(nAccID), 0, 0,
                                                  static_cast<std::int64_t>(nOrderIDHash)));
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    Qdt_Trd_Order stored;
    if (!bIsForAll && !IQVData_Trd_Order::GetOrder(nAccID, nOrderIDHash, &stored)) {
        OM_WARN();
        return 0;
    }
    order_sys_interface::OrderCancelReq req;  // enable and disable share its fields
    odr_sys_cmn::MsgHeader* pHeader = req.mutable_header();
    const std::string strReqID = FillOpHeader(pHeader, nAccID, nSec);
    if (bIsForAll) {
        req.set_is_for_all(true);
        req.add_kind_list(1);
        req.add_kind_list(2);
    } else {
        req.set_order_id(OrderIDText(stored));
        req.set_is_for_all(false);
    }
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(info.nCmd, nAccID, req, pHeader);
    if (nKey != 0 && op == Op::Cancel)
        QVProto_HKCC_NotifyEventSync(33601, 2,
                                     OMLParam(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), 1,
                                              0, static_cast<std::int64_t>(nOrderIDHash)));
    Bookkeep(op, nKey, PendingOp{op, nOrderIDHash, false}, strReqID);
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::DeleteOrder(std::uint64_t nOrderIDHash, std::int32_t enSecurityType,
                                                  bool bIsTriggerOrder) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Order_DeleteOrder" << " OrderIDHash=" << nOrderIDHash << " SecurityType=" << enSecurityType
        << " bIsTriggerOrder=" << bIsTriggerOrder << OMLog_End;
    if (nOrderIDHash == 0) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    Qdt_Trd_Order stored;
    if (bIsTriggerOrder ? !IQVData_Trd_Order::GetCondOrder(nAccID, nOrderIDHash, &stored)
                        : !IQVData_Trd_Order::GetOrder(nAccID, nOrderIDHash, &stored)) {
        OM_WARN();
        return 0;
    }
    if (QVProto_HKCC_IsLocalOrder(stored)) {
        stored.enStatus = 12;
        UpdateOrder(stored, nullptr);
        const std::uint64_t nLocalKey = IProtoforge::CreateLocalReqkey();
        Notify(33584, 0,
               OMLParam(static_cast<std::int64_t>(nLocalKey), static_cast<std::int64_t>(nAccID), 0, 0,
                        static_cast<std::int64_t>(nOrderIDHash)));
        return nLocalKey;
    }
    const std::int32_t nSec = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    if (nSec < 0) {
        OM_WARN();
        return 0;
    }
    order_sys_interface::OrderDeleteReq req;
    odr_sys_cmn::MsgHeader* pHeader = req.mutable_header();
    const std::string strReqID = FillOpHeader(pHeader, nAccID, nSec);
    req.set_order_id(OrderIDText(stored));
    req.set_is_trigger_order(bIsTriggerOrder ? 1 : 0);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4725, nAccID, req, pHeader);
    Bookkeep(Op::Delete, nKey, PendingOp{Op::Delete, nOrderIDHash, bIsTriggerOrder}, strReqID);
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::ConfirmOrder(const char* pszOrderID, std::int32_t enSecurityType,
                                                   std::int32_t enConfirmType) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Order_ConfirmOrder" << " OrderID=" << (pszOrderID ? pszOrderID : "")
        << " SecurityType=" << enSecurityType << " ConfirmOrderType=" << enConfirmType << OMLog_End;
    const std::int32_t nSec = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    const std::int32_t nConfirm = QVProto_HKCC_ConfirmOrderTypeToWire(enConfirmType);
    if (!pszOrderID || !pszOrderID[0] || nSec < 0 || nConfirm < 0) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    order_sys_interface::OrderConfirmReq req;
    odr_sys_cmn::MsgHeader* pHeader = req.mutable_header();
    const std::string strReqID = FillOpHeader(pHeader, nAccID, nSec);
    req.set_confirm_type(static_cast<std::uint32_t>(nConfirm));
    req.set_order_id(pszOrderID);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4728, nAccID, req, pHeader);
    Bookkeep(Op::Confirm, nKey, PendingOp{Op::Confirm, OM::HashStrToUInt64(pszOrderID), false}, strReqID);
    return nKey;
}

namespace {

// A query that sends one list of ids (request ids, order ids) for a security
// type: the call's log line, the refusal of an empty list or an unknown type,
// the request under the account's lock, the bookkeeping of its key
// (keep(nKey) false: the key was taken already, a failed check) and the
// request's log line.
template <class Req, class Add, class Keep>
std::uint64_t SendIdListQuery(const char* pszName, const char* pszCountName, unsigned nCmd,
                              std::uint64_t nAccID, OMCriticalSection* pcs,
                              const std::list<std::string>& lstID, std::int32_t enSecurityType, Add add,
                              Keep keep) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_" << pszName << " AccID=" << nAccID << " " << pszCountName << "=" << lstID.size()
        << " SecurityType=" << enSecurityType << OMLog_End;
    const std::int32_t nSec = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    if (lstID.empty() || nSec < 0) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(pcs);
    Req req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), nAccID);
    req.mutable_header()->set_security_type(static_cast<std::uint32_t>(nSec));
    for (const std::string& s : lstID) add(req, s);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(nCmd, nAccID, req, req.mutable_header());
    if (nKey != 0 && !keep(nKey)) OM_WARN();
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << pszName << " Ret=" << (nKey != 0) << " UID=" << QVProto_HKCC_LogUID(nAccID)
        << " AID=" << nAccID << " RK=" << nKey << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0) << " "
        << " SecurityType=" << nSec << OMLog_End;
    if (nKey == 0) OM_WARN();
    return nKey;
}

}  // namespace

std::uint64_t QVProto_Trd_HKCC_Order::QueryOrdersOpResult(const std::list<std::string>& lstReqID,
                                                          std::int32_t enSecurityType) {
    return SendIdListQuery<order_sys_interface::OrderOpResultReq>(
        "HKCC_Order_QueryOrdersOpResult", "listReqID.size", 4718, nAccID, &m_cs, lstReqID, enSecurityType,
        [](auto& req, const std::string& s) { req.add_req_id_list(s); },
        [&](std::uint64_t nKey) { return mapOpResultQuery.emplace(nKey, enSecurityType).second; });
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryOrdersByBatch(const std::list<std::string>& lstOrderID,
                                                         std::int32_t enSecurityType) {
    return SendIdListQuery<order_sys_interface::OrderDetailReq>(
        "HKCC_Order_QueryOrdersByBatch", "Count", 4707, nAccID, &m_cs, lstOrderID, enSecurityType,
        [](auto& req, const std::string& s) { req.add_order_id_list(s); },
        [&](std::uint64_t nKey) { return setQueryKey.insert(nKey).second; });
}

std::uint64_t QVProto_Trd_HKCC_Order::SendOrderListReq(const std::string& strPageFlag, bool bCond) {
    ListQuery& q = bCond ? stCondList : stOrderList;
    q.nPageKey = 0;
    order_sys_interface::OrderListReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), nAccID);
    req.set_page_flag(strPageFlag);
    req.set_cond_order(bCond ? 1 : 0);
    req.add_kind_list(1);
    req.add_kind_list(2);
    q.nPageKey = QVProto_SendTrdMsgForAcc(4708, nAccID, req, req.mutable_header());
    if (q.nPageKey == 0) OM_WARN();
    ++q.nPages;
    return q.nPageKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::StartListQuery(bool bCond) {
    ListQuery& q = bCond ? stCondList : stOrderList;
    q = ListQuery{};
    q.nFirstKey = SendOrderListReq("", bCond);
    if (q.nFirstKey != 0) (bCond ? bRequeryCond : bRequeryOrders) = false;
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << (bCond ? "HKCC_Order_QueryCondOrderList" : "HKCC_Order_QueryOrderList") << " Ret=" << (q.nFirstKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(nAccID) << " AID=" << nAccID << " RK=" << q.nFirstKey
        << " SNO=" << (q.nFirstKey ? QVProto_GetReqKeySNO(q.nFirstKey) : 0) << OMLog_End;
    return q.nFirstKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryOrderList() {
    OMCriticalSectionAutoEL lock(&m_cs);
    return StartListQuery(false);
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryCondOrderList() {
    OMCriticalSectionAutoEL lock(&m_cs);
    return StartListQuery(true);
}

// An answer whose outcome is unknown (lost, timed out, connection closed)
// may still have placed the order: the list is read again, and the server's
// record, carrying the local id, retires the placeholder. The place itself is
// never sent again.
void QVProto_Trd_HKCC_Order::RequeryAfterUncertain(bool bCond) {
    (bCond ? bRequeryCond : bRequeryOrders) = true;
    StartListQuery(bCond);
    (bCond ? stCondList : stOrderList).bRecovery = true;
}

void QVProto_Trd_HKCC_Order::OnConnectionUsable() {
    OMCriticalSectionAutoEL lock(&m_cs);
    OnConnectionUsableLocked();
}

void QVProto_Trd_HKCC_Order::OnConnectionUsableLocked() {
    if (bRequeryOrders && stOrderList.nPageKey == 0) StartListQuery(false);
    if (bRequeryCond && stCondList.nPageKey == 0) StartListQuery(true);
}

// ---- Placeholders and the store.

void QVProto_Trd_HKCC_Order::AddLocalOrder(const ProtoParam_Trd_HKCC_PlaceOrder& param, std::uint64_t nLocalID) {
    if (nLocalID == 0 || param.szCode[0] == 0) {
        OM_WARN();
        return;
    }
    Qdt_Trd_Order o;
    o.localId = nLocalID;
    const std::string strID = QVProto_UInt64Text(nLocalID);
    std::memcpy(o.orderIdText, strID.c_str(), strID.size() + 1);
    o.nOrderIDHash = OM::HashStrToUInt64(o.orderIdText);
    o.orderType = param.enOrderType;
    o.side = param.enTradeSide;
    o.extCode3 = param.enLotType;
    for (int i = 0; i < 31 && param.szCode[i]; ++i) o.code[i] = param.szCode[i];
    o.secMarket = QVProto_HKCC_CNMktType(o.code);
    o.enStatus = 21;
    o.accMarket = AccMarket();
    o.listKind = 1;
    QVProto_HKCC_TextToAmount(ToUtf8(param.szPrice), &o.price);
    std::int64_t nQty = 0;
    if (OM::StrToInt64(ToUtf8(param.szQty).c_str(), &nQty)) o.quantity = nQty;
    else OM_WARN();
    o.createTime = o.updateTime = static_cast<double>(OM::GetSvrTimeStamp());
    const bool bExpectNew = true;
    UpdateOrder(o, &bExpectNew);
}

void QVProto_Trd_HKCC_Order::UpdateOrder(const Qdt_Trd_Order& order, const bool* pExpectNew) {
    if (nAccID == 0 || order.nOrderIDHash == 0) {
        OM_WARN();
        return;
    }
    const bool bPush = false;
    UpdateOrders({order}, pExpectNew, nAccID, &bPush);
}

namespace {

void AddOnce(std::vector<std::uint64_t>& v, std::uint64_t h) {
    for (std::uint64_t x : v)
        if (x == h) return;
    v.push_back(h);
}

}  // namespace

void QVProto_Trd_HKCC_Order::UpdateOrders(const std::list<Qdt_Trd_Order>& lst, const bool* pExpectNew,
                                          std::uint64_t nAccID, const bool* pPush) {
    std::vector<std::uint64_t> changed;
    std::vector<std::uint64_t> unchanged;
    std::string strLog;
    auto entry = [&](std::uint64_t h, int s, const char* pszTail) {
        strLog += " (" + QVProto_UInt64Text(h) + ", " + std::to_string(s) + ")" + pszTail;
    };
    for (const Qdt_Trd_Order& r : lst) {
        Qdt_Trd_Order s;
        if (IQVData_Trd_Order::GetOrder(nAccID, r.nOrderIDHash, &s)) {
            const bool bLocal = QVProto_HKCC_IsLocalOrder(r);
            if (bLocal && s.enStatus == 12) {
                OM_WARN();  // a retired placeholder stays retired
                continue;
            }
            const auto nNew = static_cast<std::uint32_t>(r.version);
            const auto nOld = static_cast<std::uint32_t>(s.version);
            if (nNew < nOld) {
                entry(r.nOrderIDHash, r.enStatus, "<");
                AddOnce(unchanged, r.nOrderIDHash);
                continue;
            }
            if (nNew == nOld && std::memcmp(&r, &s, sizeof r) == 0) {
                entry(r.nOrderIDHash, r.enStatus, "==");
                AddOnce(unchanged, r.nOrderIDHash);
                continue;
            }
        }
        bool bIsNew = false;
        IQVData_Trd_Order::SetOrder(nAccID, r, &bIsNew);
        if (pExpectNew && *pExpectNew != bIsNew) OM_WARN();
        entry(r.nOrderIDHash, r.enStatus, bIsNew ? "N" : "O");
        AddOnce(changed, r.nOrderIDHash);
        if (!QVProto_HKCC_IsLocalOrder(r) && r.localId != 0) {
            Qdt_Trd_Order placeholder;
            const std::uint64_t nLocalHash = QVProto_HKCC_LocalIDHash(r.localId);
            if (nLocalHash != r.nOrderIDHash && IQVData_Trd_Order::GetOrder(nAccID, nLocalHash, &placeholder) &&
                placeholder.enStatus != 12) {
                placeholder.enStatus = 12;
                bool bDummy = false;
                IQVData_Trd_Order::SetOrder(nAccID, placeholder, &bDummy);
                entry(nLocalHash, 12, "L");
                AddOnce(changed, nLocalHash);
            }
        }
    }
    const bool bPush = pPush && *pPush;
    if (!changed.empty()) AnnounceHashes(33580, nAccID, changed, bPush);
    if (!unchanged.empty()) AnnounceHashes(33585, nAccID, unchanged, bPush);
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0) << "HKCC_Order_UpdateOrders bSvrPush=" << bPush
                                               << " OrderInfo(nOrderIDHash, enStatus):" << strLog << OMLog_End;
}

void QVProto_Trd_HKCC_Order::UpdateCondOrders(const std::list<Qdt_Trd_Order>& lst, std::uint64_t nAccID) {
    std::vector<std::uint64_t> changed;
    std::string strLog;
    for (const Qdt_Trd_Order& r : lst) {
        Qdt_Trd_Order s;
        if (IQVData_Trd_Order::GetCondOrder(nAccID, r.nOrderIDHash, &s)) {
            const auto nNew = static_cast<std::uint32_t>(r.version);
            const auto nOld = static_cast<std::uint32_t>(s.version);
            if (nNew < nOld) {
                OM_WARN();
                continue;
            }
            if (nNew == nOld && std::memcmp(&r, &s, sizeof r) == 0) continue;
        }
        bool bIsNew = false;
        IQVData_Trd_Order::SetCondOrder(nAccID, r, &bIsNew);
        strLog += " (" + QVProto_UInt64Text(r.nOrderIDHash) + ", " + std::to_string(r.condition.enTriggerStatus) + ")L";
        AddOnce(changed, r.nOrderIDHash);
    }
    if (!changed.empty()) AnnounceHashes(33562, nAccID, changed, false);
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0) << "HKCC_Order_UpdateCondOrders OrderInfo(nOrderIDHash, enTriggerStatus)="
                                               << strLog << OMLog_End;
}

// ---- Tracking.

void QVProto_Trd_HKCC_Order::DoOrderOpResultMgr(unsigned nEventID, std::uint64_t nReqKey,
                                                std::uint64_t nOrderIDHash, int enStatus,
                                                const std::string& strReqID) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "QVProto_Trd_HKCC_Order::DoOrderOpResultMgr" << " Eventideent=" << nEventID << " nReqkey=" << nReqKey
        << " nAccID=" << nAccID << " nOrderIDHash=" << nOrderIDHash << " enStatus=" << enStatus
        << " strReqID=" << strReqID << OMLog_End;
    std::string strNew = strReqID;
    if (enStatus == 0 || enStatus == 2) {
        auto it = mapOpResultReqID.find(nReqKey);
        if (it == mapOpResultReqID.end()) {
            OM_WARN();
        } else {
            strNew = it->second;
            if (enStatus == 0) mapOpResultReqID.erase(it);
        }
    } else if (enStatus == 1) {
        if (!mapOpResultReqID.emplace(nReqKey, strReqID).second) OM_WARN();
    }
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "QVProto_Trd_HKCC_Order::DoOrderOpResultMgr" << " strReqIDNew=" << strNew << OMLog_End;
    OMLParam param(enStatus, static_cast<std::int64_t>(nOrderIDHash), static_cast<std::int64_t>(nAccID),
                   static_cast<std::int64_t>(nReqKey), 0);
    param.Flag = false;
    param.SetExParam(strNew.c_str(), static_cast<int>(strNew.size() + 1));
    Notify(33610, static_cast<int>(nEventID), param);
}

// ---- Replies of the operations.

namespace {

// What a reply of any of the seven operations brings besides the summary.
struct OpReply {
    bool bTrackFlag = true;
    bool bHasOrderID = false;  // place
    std::string strOrderID;
    bool bHasConfirm = false;  // confirm: kind 0 with a price confirmation
    QVProto_HKCC_PriceConfirmRecord stConfirm;
    std::int32_t nHeaderSec = -1;
    QVProto_HKCC_CltActionRecord stAction;
};

template <typename Rsp>
bool ReadOpReply(Rsp& rsp, const char* pData, int nLen, std::uint64_t nAccID, QVProto_HKCC_ReplyState& st,
                 OpReply& out) {
    const bool bOK = QVProto_HKCC_ReadReply(rsp, pData, nLen, nAccID, st);
    if (rsp.has_result_code()) ReadCltAction(rsp, out.stAction);
    if (bOK) {
        st.nResult = QV_ProtoRet_Succeed;
        st.bRet = true;
        out.bTrackFlag = rsp.has_op_result();  // absent: true
    }
    QVProto_HKCC_WipeHeader(rsp.mutable_header());
    return rsp.has_result_code();
}

}  // namespace

void QVProto_Trd_HKCC_Order::OnReply_Op(Op op, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                        const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto it = st.nReqKey ? mapOps.find(st.nReqKey) : mapOps.end();
    st.bRKMatch = it != mapOps.end() && it->second.op == op;
    if (!st.bRKMatch) {
        QVProto_HKCC_LogReply(1, Info(op).pszReplyText, st) << OMLog_End;
        OM_WARN();
        return;
    }
    const PendingOp pending = it->second;
    mapOps.erase(it);
    HandleOpReply(pending, st, pData, nLen);
    if (enRet == QV_ProtoRet_SvrReply) OnConnectionUsableLocked();
}

void QVProto_Trd_HKCC_Order::HandleOpReply(const PendingOp& pending, QVProto_HKCC_ReplyState& st,
                                           const char* pData, int nLen) {
    const Op op = pending.op;
    const OpInfo& info = Info(op);
    const std::uint64_t nKey = st.nReqKey;
    OpReply reply;
    std::uint64_t nOrderHash = pending.nHash;
    std::uint64_t nNewHash = 0;  // place: the server's order id; confirm: the confirmed one
    if (st.nResult == QV_ProtoRet_SvrReply) {
        bool bParsed = false;
        switch (op) {
            case Op::Place: {
                order_sys_interface::OrderNewRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                reply.bHasOrderID = rsp.has_order_id() && !rsp.order_id().empty();
                reply.strOrderID = rsp.order_id();
                break;
            }
            case Op::Modify: {
                order_sys_interface::OrderReplaceRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                break;
            }
            case Op::Cancel: {
                order_sys_interface::OrderCancelRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                if (!bParsed) st.nResult = QV_ProtoRet_BodyErr;
                break;
            }
            case Op::Enable: {
                order_sys_interface::OrderEnableRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                break;
            }
            case Op::Disable: {
                order_sys_interface::OrderDisableRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                break;
            }
            case Op::Delete: {
                order_sys_interface::OrderDeleteRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                break;
            }
            case Op::Confirm: {
                order_sys_interface::OrderConfirmRsp rsp;
                bParsed = ReadOpReply(rsp, pData, nLen, nAccID, st, reply);
                if (bParsed && rsp.has_confirm_type() && rsp.has_price_confirm() &&
                    QVProto_HKCC_ConfirmTypeFromWire(rsp.confirm_type()) == 0) {
                    reply.bHasConfirm = true;
                    QVProto_HKCC_PriceConfirmFromWire(rsp.price_confirm(), reply.stConfirm);
                }
                break;
            }
        }
        (void)bParsed;
    }
    const std::uint64_t nHeaderAcc = st.nHeaderAccID ? st.nHeaderAccID : nAccID;
    const bool bSvrOK = st.nResult == QV_ProtoRet_Succeed;
    const bool bSvrRefused = st.nResult == QV_ProtoRet_Failed || st.nResult == QV_ProtoRet_SvrRefuse;

    if (op == Op::Place) {
        if (bSvrOK && !reply.bHasOrderID) {
            st.nResult = QV_ProtoRet_DataErr;
            st.bRet = false;
        } else if (bSvrOK) {
            nNewHash = OM::HashStrToUInt64(reply.strOrderID.c_str());
            nOrderHash = nNewHash;
            Qdt_Trd_Order existing;
            Qdt_Trd_Order placeholder;
            if (!pending.bTrigger && !IQVData_Trd_Order::GetOrder(nHeaderAcc, nNewHash, &existing) &&
                IQVData_Trd_Order::GetOrder(nHeaderAcc, pending.nHash, &placeholder)) {
                std::memset(placeholder.orderIdText, 0, sizeof placeholder.orderIdText);
                std::memcpy(placeholder.orderIdText, reply.strOrderID.data(),
                            std::min(reply.strOrderID.size(), sizeof placeholder.orderIdText - 1));
                placeholder.nOrderIDHash = nNewHash;
                placeholder.enStatus = 1;
                UpdateOrder(placeholder, nullptr);
            }
            DoOrderOpResultMgr(info.nTrackEvent, nKey, nNewHash, 2, "");
        } else if (bSvrRefused && !pending.bTrigger) {
            Qdt_Trd_Order placeholder;
            if (IQVData_Trd_Order::GetOrder(nHeaderAcc, pending.nHash, &placeholder) &&
                QVProto_HKCC_IsLocalOrder(placeholder)) {
                placeholder.errDescId = static_cast<std::uint64_t>(st.nErrDescID);
                placeholder.enStatus = 24;
                UpdateOrder(placeholder, nullptr);
            }
        }
    } else if (op == Op::Confirm) {
        std::uint64_t nLocalHash = 0;
        if (reply.bHasConfirm) {
            if (bSvrOK) st.bRet = true;
            nOrderHash = nNewHash = reply.stConfirm.nOrderIDHash;
            nLocalHash = QVProto_HKCC_LocalIDHash(reply.stConfirm.nLocalID);
            DoOrderOpResultMgr(info.nTrackEvent, nKey, nNewHash, 2, "");
        } else if (bSvrOK) {
            st.nResult = QV_ProtoRet_DataErr;
            st.bRet = false;
        }
        if (bSvrRefused && nLocalHash != 0) {
            Qdt_Trd_Order local;
            if (IQVData_Trd_Order::GetOrder(nHeaderAcc, nLocalHash, &local) && QVProto_HKCC_IsLocalOrder(local)) {
                local.errDescId = static_cast<std::uint64_t>(st.nErrDescID);
                local.enStatus = 24;
                UpdateOrder(local, nullptr);
            }
        }
    }
    QVProto_HKCC_LogSvrReplyErr(info.nCmd, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);

    if ((op == Op::Place || op == Op::Confirm) &&
        (st.nResult == QV_ProtoRet_SvrRefuse || st.nResult == QV_ProtoRet_DataErr)) {
        OM_WARN();
        StartListQuery(op == Op::Place && pending.bTrigger);
    }
    if (op == Op::Place && IsConnFailure(st.nResult)) {
        if (!pending.bTrigger) {
            Qdt_Trd_Order placeholder;
            if (IQVData_Trd_Order::GetOrder(nAccID, pending.nHash, &placeholder) &&
                QVProto_HKCC_IsLocalOrder(placeholder)) {
                placeholder.enStatus = st.nResult == QV_ProtoRet_NetErr ? 22
                                       : st.nResult == QV_ProtoRet_TimeOut ? 23 : -1;
                UpdateOrder(placeholder, nullptr);
            }
        }
        RequeryAfterUncertain(pending.bTrigger);
    }
    // A confirmation lost on the way may have placed the confirmed order.
    if (op == Op::Confirm && IsConnFailure(st.nResult)) RequeryAfterUncertain(false);

    // Events: place timing, reply, modify/cancel timing, tracking.
    const bool bConnFail = IsConnFailure(st.nResult);
    auto timing = [&]() {
        if (info.nTimingValue < 0 || bConnFail || (op == Op::Place && pending.bTrigger)) return;
        OMLParam p(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), 2,
                   op == Op::Place ? static_cast<std::int64_t>(pending.nHash) : 0,
                   static_cast<std::int64_t>(op == Op::Place ? nNewHash : pending.nHash));
        Notify(33601, info.nTimingValue, p, false);
    };
    if (op == Op::Place) timing();
    OMLParam replyParam(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), st.nErrDescID, 0,
                        static_cast<std::int64_t>(nOrderHash));
    if (reply.stAction.enCltActionType != -1 && reply.stAction.enCltActionType != 0)
        replyParam.SetExData(reinterpret_cast<const char*>(&reply.stAction), sizeof reply.stAction);
    Notify(pending.bTrigger && op != Op::Place ? info.nReplyEventTrigger : info.nReplyEvent, st.nResult,
           replyParam);
    if (op == Op::Modify || op == Op::Cancel) timing();
    const unsigned nTrackEvent = pending.bTrigger ? info.nTrackEventTrigger : info.nTrackEvent;
    if ((st.nResult != 0 && st.nResult != QV_ProtoRet_DataErr) || !reply.bTrackFlag) {
        DoOrderOpResultMgr(nTrackEvent, nKey, nOrderHash, 0, "");
        if (reply.bTrackFlag) {
            const bool bAccFirst = op == Op::Place || op == Op::Modify || op == Op::Confirm;
            OMLParam p(static_cast<std::int64_t>(bAccFirst ? nAccID : nKey),
                       static_cast<std::int64_t>(bAccFirst ? nKey : nAccID), st.nErrDescID, 0,
                       static_cast<std::int64_t>(nOrderHash));
            p.Flag = false;
            Notify(nTrackEvent, st.nResult, p);
        }
    }
    IOMLog& log = QVProto_HKCC_LogReply(1, info.pszReplyText, st);
    if (op == Op::Place)
        log << " nLocalIDHash=" << pending.nHash << " nOrderIDHash=" << nNewHash << " OrderID=" << reply.strOrderID
            << " bTrigger=" << pending.bTrigger;
    else if (op == Op::Confirm)
        log << " OrderIDHash=" << pending.nHash << " NewOrderIDHash=" << nNewHash;
    else if (op == Op::Modify || op == Op::Delete)
        log << " OrderHashID=" << pending.nHash << " IsTriggerOrder=" << pending.bTrigger;
    else
        log << " nOrderIDHash=" << pending.nHash;
    log << " enCltActionType=" << reply.stAction.enCltActionType << OMLog_End;
    if (!st.bRet) OM_WARN();
}

// ---- Operation results.

void QVProto_Trd_HKCC_Order::OnHKCC_Order_QueryOrdersOpResult(unsigned nConnID, unsigned nSerialNo,
                                                              QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto it = st.nReqKey ? mapOpResultQuery.find(st.nReqKey) : mapOpResultQuery.end();
    st.bRKMatch = it != mapOpResultQuery.end();
    std::int32_t enSec = 0;
    if (st.bRKMatch) {
        enSec = it->second;
        mapOpResultQuery.erase(it);
    }
    std::vector<QVProto_HKCC_OpResultRecord> records;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderOpResultRsp rsp;
        if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result_code()) {
            if (!rsp.has_header() || rsp.header().account_id() != nAccID) OM_WARN();
            st.nHeaderAccID = rsp.header().account_id();
            const std::uint32_t nSec = rsp.header().has_security_type() ? rsp.header().security_type() : 0xFFFFFFFFu;
            for (const odr_sys_cmn::RequsetResult& r : rsp.result_list()) {
                QVProto_HKCC_OpResultRecord rec;
                if (!r.has_req_id()) OM_WARN();
                std::memcpy(rec.szReqID, r.req_id().data(), std::min<std::size_t>(r.req_id().size(), 32));
                if (!r.has_req_result()) OM_WARN();
                rec.nResult = r.req_result();
                if (r.has_req_err_msg()) QVProto_HKCC_Utf8ToWide(r.req_err_msg(), rec.szErrMsg, 256);
                if (r.has_action()) QVProto_HKCC_CltActionFromWire(r.action(), rec.stCltAction, nSec);
                records.push_back(rec);
            }
            st.bRet = true;
            st.nSvrRet = rsp.result_code();
            if (st.nSvrRet == 0) {
                st.nResult = 0;
            } else {
                if (!rsp.err_msg().empty()) st.nErrDescID = IQVData_ErrDesc::AddErrDesc(rsp.err_msg().c_str());
                st.nResult = QV_ProtoRet_Failed;
            }
            QVProto_HKCC_WipeHeader(rsp.mutable_header());
        }
        QVProto_HKCC_LogSvrReplyErr(4718, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);
    }
    if (st.bRKMatch) NotifyOpResults(st.nReqKey, st.nResult, st.nErrDescID, enSec, records);
    QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryOrdersOpResult", st) << " nCount=" << records.size() << OMLog_End;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) OnConnectionUsableLocked();
}

void QVProto_Trd_HKCC_Order::NotifyOpResults(std::uint64_t nKey, int nResult, std::int64_t nErrDescID,
                                             std::int32_t enSec,
                                             const std::vector<QVProto_HKCC_OpResultRecord>& records) {
    OMLParam p(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nAccID), nErrDescID, enSec, 1);
    if (!records.empty())
        p.SetExData(reinterpret_cast<const char*>(records.data()),
                    static_cast<int>(records.size() * sizeof(QVProto_HKCC_OpResultRecord)));
    Notify(33608, nResult, p);
    Notify(33581, 0, OMLParam(10, static_cast<std::int64_t>(nAccID), 0, 0, 0));
}

// ---- Order lists and batches.

void QVProto_Trd_HKCC_Order::OnHKCC_Order_QueryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                         const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    bool bCond = false;
    if (st.nReqKey != 0 && st.nReqKey == stOrderList.nPageKey) {
        st.bRKMatch = true;
    } else if (st.nReqKey != 0 && st.nReqKey == stCondList.nPageKey) {
        st.bRKMatch = true;
        bCond = true;
    }
    if (!st.bRKMatch) {
        QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryOrderList", st) << OMLog_End;
        return;
    }
    ListQuery& q = bCond ? stCondList : stOrderList;
    q.nPageKey = 0;
    bool bDone = true;
    std::string strFlag;
    bool bCompleted = false;
    if (enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderListRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, nAccID, st)) {
            st.bRet = true;
            if (rsp.has_next_page_flag() && rsp.has_if_last_page()) {
                strFlag = rsp.next_page_flag();
                bCompleted = rsp.if_last_page();
                const bool bCondFlag = bCond;
                for (const odr_sys_cmn::Order& w : rsp.order_list()) {
                    Qdt_Trd_Order o;
                    QVProto_HKCC_OrderFromWire(w, o, nAccID, AccMarket(), &bCondFlag, false);
                    bool bDup = false;
                    for (const Qdt_Trd_Order& x : q.lstPage) bDup = bDup || x.nOrderIDHash == o.nOrderIDHash;
                    if (bDup) OM_WARN();
                    else q.lstPage.push_back(o);
                }
                st.nResult = 0;
                if (bCompleted) {
                    if (bCond) IQVData_Trd_Order::SetCondOrderList(nAccID, q.lstPage);
                    else IQVData_Trd_Order::SetOrderList(nAccID, q.lstPage);
                } else if (!q.setFlags.insert(strFlag).second || q.nPages >= g_nPageCap.load()) {
                    // A page the server named before, or more pages than any
                    // account has: asking on would never end.
                    OM_WARN();
                    st.nResult = QV_ProtoRet_DataErr;
                } else if (SendOrderListReq(strFlag, bCond) == 0) {
                    st.nResult = QV_ProtoRet_NetErr;
                } else {
                    bDone = false;
                }
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(4708, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);
    }
    if (bDone) {
        OMLParam p(static_cast<std::int64_t>(q.nFirstKey), static_cast<std::int64_t>(nAccID), st.nErrDescID, 0, 0);
        QVProto_HKCC_NotifyEvent(bCond ? 33561 : 33567, st.nResult, p);
        // A recovery read that failed on the way is asked for again later.
        if (q.bRecovery && IsConnFailure(st.nResult)) (bCond ? bRequeryCond : bRequeryOrders) = true;
    }
    QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryOrderList", st)
        << " PageFlag=" << strFlag << " nCount=" << q.lstPage.size() << " IsCompleted=" << bCompleted
        << " bCondOrder=" << bCond << OMLog_End;
}

void QVProto_Trd_HKCC_Order::OnHKCC_Order_QueryOrdersByBatch(unsigned nConnID, unsigned nSerialNo,
                                                             QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    st.bRKMatch = st.nReqKey != 0 && setQueryKey.erase(st.nReqKey) == 1;
    std::list<Qdt_Trd_Order> a;
    std::list<Qdt_Trd_Order> b;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderDetailRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, nAccID, st)) {
            st.bRet = true;
            st.nResult = 0;
            for (const odr_sys_cmn::Order& w : rsp.order_list()) {
                Qdt_Trd_Order o;
                QVProto_HKCC_OrderFromWire(w, o, nAccID, AccMarket(), nullptr, true);
                if (o.listKind == 1 || o.listKind == 3) a.push_back(o);
                if (o.listKind == 2 || o.listKind == 3) b.push_back(o);
            }
            const bool bPush = true;
            UpdateOrders(a, nullptr, nAccID, &bPush);
            UpdateCondOrders(b, nAccID);
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(4707, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);
    }
    if (st.bRKMatch)
        Notify(33606, st.nResult,
               OMLParam(static_cast<std::int64_t>(st.nReqKey), static_cast<std::int64_t>(nAccID), st.nErrDescID, 0, 0));
    QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryOrdersByBatch", st)
        << " nCount=" << a.size() << " nCountCond=" << b.size() << OMLog_End;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) OnConnectionUsableLocked();
}

// ---- History.

namespace {

std::uint64_t SecondsToMicros(double d) {
    const double m = d * 1000000.0;
    return m > 0 && m < 1.8e19 ? static_cast<std::uint64_t>(m) : 0;
}

}  // namespace

std::uint64_t QVProto_Trd_HKCC_Order::SendHistoryOrderList(std::uint64_t nStart, std::uint64_t nEnd, bool bDealt,
                                                           const std::string& strPageFlag, unsigned nPageCount,
                                                           std::int32_t enTradeSide, const WCHAR* pszCode) {
    order_sys_interface::HistoryOrderListReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), nAccID);
    req.set_page_flag(strPageFlag);
    req.set_begin_time(nStart);
    req.set_end_time(nEnd);
    req.set_dealt(bDealt ? 1 : 0);
    req.add_kind_list(1);
    req.add_kind_list(2);
    if (nPageCount != 0) req.set_page_size(nPageCount);
    if (enTradeSide != 0) {
        const std::int32_t nSide = QVProto_HKCC_TradeSideToWire(enTradeSide);
        if (nSide >= 0) req.set_trade_side(static_cast<std::uint32_t>(nSide));
    }
    if (pszCode && pszCode[0]) req.set_code(ToUtf8(pszCode));
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4711, nAccID, req, req.mutable_header());
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryHistoryOrderList(double dStart, double dEnd, bool bDealt) {
    OMCriticalSectionAutoEL lock(&m_cs);
    HisOrderQuery q;
    q.nStartTime = SecondsToMicros(dStart);
    q.nEndTime = SecondsToMicros(dEnd);
    q.bDealt = bDealt;
    const std::uint64_t nKey = SendHistoryOrderList(q.nStartTime, q.nEndTime, bDealt, "", 0, 0, nullptr);
    if (nKey != 0) {
        q.nPageKey = q.nFirstKey = nKey;
        q.nPages = 1;
        lstHisOrder.push_back(std::move(q));
    }
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << "HKCC_Order_QueryHistoryOrderList" << " Ret=" << (nKey != 0) << " UID=" << QVProto_HKCC_LogUID(nAccID)
        << " AID=" << nAccID << " RK=" << nKey << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0) << " "
        << " StarTime=" << SecondsToMicros(dStart) << " EndTime=" << SecondsToMicros(dEnd) << " Dealt=" << bDealt
        << OMLog_End;
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryHistoryOrderListPage(unsigned nEvent, double dStart, double dEnd,
                                                                const char* pszPageFlag, unsigned nPageCount,
                                                                std::int32_t enTradeSide, const WCHAR* pszCode,
                                                                bool bDealt) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const std::string strFlag = pszPageFlag ? pszPageFlag : "";
    const std::uint64_t nKey = SendHistoryOrderList(SecondsToMicros(dStart), SecondsToMicros(dEnd), bDealt, strFlag,
                                                    nPageCount, enTradeSide, pszCode);
    if (nKey != 0 && !mapHisOrderQuery.emplace(nKey, nEvent).second) OM_WARN();
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << (nEvent == 33569 ? "HKCC_Order_QueryHistoryOrderListByPage" : "HKCC_Order_QueryHistoryOrderListOfStock")
        << " Ret=" << (nKey != 0) << " UID=" << QVProto_HKCC_LogUID(nAccID) << " AID=" << nAccID << " RK=" << nKey
        << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0) << " " << " Code=" << (pszCode ? pszCode : u"")
        << " PageFlag=" << strFlag << " PageCount=" << nPageCount << " StarTime=" << SecondsToMicros(dStart)
        << " EndTime=" << SecondsToMicros(dEnd) << " Dealt=" << bDealt << OMLog_End;
    return nKey;
}

void QVProto_Trd_HKCC_Order::OnReply_History(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto itPage = st.nReqKey ? mapHisOrderQuery.find(st.nReqKey) : mapHisOrderQuery.end();
    auto itAll = lstHisOrder.end();
    unsigned nEvent = 33568;
    if (itPage != mapHisOrderQuery.end()) {
        st.bRKMatch = true;
        nEvent = itPage->second;
        mapHisOrderQuery.erase(itPage);
    } else {
        for (auto it = lstHisOrder.begin(); it != lstHisOrder.end(); ++it)
            if (st.nReqKey != 0 && it->nPageKey == st.nReqKey) itAll = it;
        st.bRKMatch = itAll != lstHisOrder.end();
    }
    if (!st.bRKMatch) {
        QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryHistoryOrderList", st) << OMLog_End;
        return;
    }
    std::list<Qdt_Trd_Order> lstPage;
    std::string strFlag;
    bool bCompleted = false;
    bool bDone = true;
    if (enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::HistoryOrderListRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, nAccID, st)) {
            st.bRet = true;
            if (rsp.has_next_page_flag() && rsp.has_if_last_page()) {
                strFlag = rsp.next_page_flag();
                bCompleted = rsp.if_last_page();
                const bool bCond = false;
                std::list<Qdt_Trd_Order>& into = itAll != lstHisOrder.end() ? itAll->lstOrder : lstPage;
                for (const odr_sys_cmn::Order& w : rsp.order_list()) {
                    Qdt_Trd_Order o;
                    QVProto_HKCC_OrderFromWire(w, o, nAccID, AccMarket(), &bCond, false);
                    bool bDup = false;
                    for (const Qdt_Trd_Order& x : into) bDup = bDup || x.nOrderIDHash == o.nOrderIDHash;
                    if (bDup) OM_WARN();
                    else into.push_back(o);
                }
                st.nResult = 0;
                if (itAll != lstHisOrder.end() && !bCompleted) {
                    if (!itAll->setFlags.insert(strFlag).second || itAll->nPages >= g_nPageCap.load()) {
                        OM_WARN();  // a page named before, or more than any account has
                        st.nResult = QV_ProtoRet_DataErr;
                    } else {
                        itAll->nPageKey = SendHistoryOrderList(itAll->nStartTime, itAll->nEndTime, itAll->bDealt,
                                                               strFlag, 0, 0, nullptr);
                        ++itAll->nPages;
                        if (itAll->nPageKey == 0) st.nResult = QV_ProtoRet_NetErr;
                        else bDone = false;
                    }
                }
            } else {
                st.nResult = QV_ProtoRet_DataErr;
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(4711, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);
    }
    if (itAll != lstHisOrder.end()) {
        if (!bDone) {
            QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryHistoryOrderList", st)
                << " PageFlag=" << strFlag << " nCount=" << itAll->lstOrder.size() << OMLog_End;
            return;
        }
        lstPage.swap(itAll->lstOrder);
        st.nReqKey = itAll->nFirstKey;
        lstHisOrder.erase(itAll);
    }
    const bool bOk = st.nResult == 0;
    const std::vector<Qdt_Trd_Order> records(lstPage.begin(), lstPage.end());
    OMLParam p(static_cast<std::int64_t>(st.nReqKey), static_cast<std::int64_t>(nAccID), st.nErrDescID,
               static_cast<std::int64_t>(bOk ? records.size() : 0), nEvent == 33568 ? 0 : (bCompleted ? 1 : 0));
    if (bOk && !records.empty())
        p.SetExData(reinterpret_cast<const char*>(records.data()),
                    static_cast<int>(records.size() * sizeof(Qdt_Trd_Order)));
    if (nEvent != 33568 && !strFlag.empty()) p.SetExParam(strFlag.c_str(), static_cast<int>(strFlag.size() + 1));
    Notify(nEvent, st.nResult, p);
    QVProto_HKCC_LogReply(1, nEvent == 33568 ? "OnHKCC_Order_QueryHistoryOrderList"
                                             : "OnHKCC_Order_QueryHistoryOrderList_PageOrStock", st)
        << " PageFlag=" << strFlag << " nCount=" << records.size() << " IsCompleted=" << bCompleted << " Event"
        << nEvent << OMLog_End;
}

std::uint64_t QVProto_Trd_HKCC_Order::QueryHistoryDatesInYear(std::uint16_t nYear) {
    OMCriticalSectionAutoEL lock(&m_cs);
    OM::OMTime first{nYear, 0, 0, 0, 0, 0, 0, 0};
    OM::OMTime last{nYear, 11, 30, 23, 59, 59, 0, 0};
    const auto nStart = static_cast<std::uint64_t>(OM::OMTimeToTimeStamp(first, 8)) * 1000000ULL;
    const auto nEnd = static_cast<std::uint64_t>(OM::OMTimeToTimeStamp(last, 8)) * 1000000ULL;
    order_sys_interface::OrderDayListReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), nAccID);
    req.add_kind_list(1);
    req.add_kind_list(2);
    req.set_begin_time(nStart);
    req.set_end_time(nEnd);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(4717, nAccID, req, req.mutable_header());
    if (nKey != 0 && !setDateKeys.insert(nKey).second) OM_WARN();
    QVBase_LogBegin(1, 1, "Trade", nullptr, 0)
        << "HKCC_Order_QueryHistoryDatesInYear" << " Ret=" << (nKey != 0) << " UID=" << QVProto_HKCC_LogUID(nAccID)
        << " AID=" << nAccID << " RK=" << nKey << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0) << " "
        << " Year=" << nYear << " StartTime=" << nStart << " EndTime=" << nEnd << OMLog_End;
    if (nKey == 0) OM_WARN();
    return nKey;
}

void QVProto_Trd_HKCC_Order::OnHKCC_Order_QueryHistoryDatesInYear(unsigned nConnID, unsigned nSerialNo,
                                                                  QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    st.bRKMatch = st.nReqKey != 0 && setDateKeys.erase(st.nReqKey) == 1;
    std::vector<std::uint64_t> dates;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderDayListRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, nAccID, st)) {
            st.bRet = true;
            st.nResult = 0;
            for (std::uint64_t d : rsp.day_list()) dates.push_back(d / 1000000ULL);
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(4717, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Order", __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam p(static_cast<std::int64_t>(st.nReqKey), static_cast<std::int64_t>(nAccID), st.nErrDescID,
                   static_cast<std::int64_t>(dates.size()), 0);
        if (!dates.empty())
            p.SetExData(reinterpret_cast<const char*>(dates.data()), static_cast<int>(dates.size() * 8));
        Notify(33571, st.nResult, p);
    }
    QVProto_HKCC_LogReply(1, "OnHKCC_Order_QueryHistoryDatesInYear", st) << " nCount=" << dates.size() << OMLog_End;
}

// ---- The connection closed.

void QVProto_Trd_HKCC_Order::OnClose(unsigned nConnID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    auto onConn = [nConnID](std::uint64_t nKey) { return static_cast<unsigned>(nKey >> 32) == nConnID; };
    // Lists first: a placing that ends uncertain below asks for its list anew.
    for (bool bCond : {false, true}) {
        ListQuery& q = bCond ? stCondList : stOrderList;
        if (q.nPageKey == 0 || !onConn(q.nPageKey)) continue;
        q.nPageKey = 0;
        QVProto_HKCC_NotifyEvent(bCond ? 33561 : 33567, QV_ProtoRet_NetErr,
                                 OMLParam(static_cast<std::int64_t>(q.nFirstKey), static_cast<std::int64_t>(nAccID),
                                          0, 0, 0));
        if (q.bRecovery) (bCond ? bRequeryCond : bRequeryOrders) = true;
    }
    for (auto it = lstHisOrder.begin(); it != lstHisOrder.end();) {
        if (!onConn(it->nPageKey)) {
            ++it;
            continue;
        }
        Notify(33568, QV_ProtoRet_NetErr,
               OMLParam(static_cast<std::int64_t>(it->nFirstKey), static_cast<std::int64_t>(nAccID), 0, 0, 0));
        it = lstHisOrder.erase(it);
    }
    for (auto it = mapHisOrderQuery.begin(); it != mapHisOrderQuery.end();) {
        if (!onConn(it->first)) {
            ++it;
            continue;
        }
        Notify(it->second, QV_ProtoRet_NetErr,
               OMLParam(static_cast<std::int64_t>(it->first), static_cast<std::int64_t>(nAccID), 0, 0, 0));
        it = mapHisOrderQuery.erase(it);
    }
    for (auto it = setDateKeys.begin(); it != setDateKeys.end();) {
        if (!onConn(*it)) {
            ++it;
            continue;
        }
        Notify(33571, QV_ProtoRet_NetErr,
               OMLParam(static_cast<std::int64_t>(*it), static_cast<std::int64_t>(nAccID), 0, 0, 0));
        it = setDateKeys.erase(it);
    }
    std::vector<std::pair<std::uint64_t, PendingOp>> ops;
    for (auto it = mapOps.begin(); it != mapOps.end();) {
        if (onConn(it->first)) {
            ops.emplace_back(*it);
            it = mapOps.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [nKey, pending] : ops) {
        QVProto_HKCC_ReplyState st;
        st.nReqKey = nKey;
        st.nSerialNo = static_cast<unsigned>(nKey);
        st.nResult = QV_ProtoRet_NetErr;
        st.bRKMatch = true;
        HandleOpReply(pending, st, nullptr, 0);
    }
    for (auto it = mapOpResultQuery.begin(); it != mapOpResultQuery.end();) {
        if (!onConn(it->first)) {
            ++it;
            continue;
        }
        NotifyOpResults(it->first, QV_ProtoRet_NetErr, 0, it->second, {});
        it = mapOpResultQuery.erase(it);
    }
    for (auto it = setQueryKey.begin(); it != setQueryKey.end();) {
        if (!onConn(*it)) {
            ++it;
            continue;
        }
        Notify(33606, QV_ProtoRet_NetErr,
               OMLParam(static_cast<std::int64_t>(*it), static_cast<std::int64_t>(nAccID), 0, 0, 0));
        it = setQueryKey.erase(it);
    }
}
