#include "QVProto_Trd_HKCC_Dotting.h"

#include <Eventide/IMgr_Event.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>

#include <algorithm>
#include <cstring>

#include "QVProto_Trd_HKCC_Comm.h"
#include "odr_sys_interface.pb.h"

namespace {

std::string ToUtf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    OM::TCharToUTF8(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

void FromWire(const odr_sys_cmn::SimpleOrder& o, Qdt_DottingOrder& out) {
    out = Qdt_DottingOrder{};
    if (!o.has_side()) OM_WARN();
    out.side = QVProto_HKCC_TradeSideFromWire(o.side());
    if (!o.has_market()) OM_WARN();
    out.orderType2 = QVProto_HKCC_MarketFromWire(o.market());
    if (!o.has_symbol()) OM_WARN();
    QVProto_HKCC_Utf8ToWide(o.symbol(), out.code, 32);
    if (!o.has_order_id()) OM_WARN();
    OM::StrCopy(out.orderIdText, o.order_id().c_str(), sizeof out.orderIdText);
    out.nOrderIDHash = OM::HashStrToUInt64(out.orderIdText);
    if (!o.has_order_type()) OM_WARN();
    out.orderType = QVProto_HKCC_OrderTypeFromWire(o.order_type());
    if (!o.has_qty()) OM_WARN();
    out.quantity = QVProto_HKCC_QtyText(o.qty());
    if (!o.has_cum_qty()) OM_WARN();
    out.dealtQuantity = QVProto_HKCC_QtyText(o.cum_qty());
    if (!o.has_price()) OM_WARN();
    QVProto_HKCC_TextToAmount(o.price(), &out.price);
    if (!o.has_avg_fill_price()) OM_WARN();
    QVProto_HKCC_TextToAmount(o.avg_fill_price(), &out.dealtAvgPrice);
    if (!o.has_create_time()) OM_WARN();
    out.time = o.create_time();
    if (!o.has_order_status()) OM_WARN();
    out.enStatus = QVProto_HKCC_OrderStatusFromWire(o.order_status());
    out.serverFlag = 1;  // valid
}

void FromWire(const odr_sys_cmn::SimpleOrderFill& f, Qdt_DottingSimpleOrderFill& out) {
    out = Qdt_DottingSimpleOrderFill{};
    if (!f.has_side()) OM_WARN();
    out.side = QVProto_HKCC_TradeSideFromWire(f.side());
    if (!f.has_market()) OM_WARN();
    out.orderType2 = QVProto_HKCC_MarketFromWire(f.market());
    if (!f.has_symbol()) OM_WARN();
    QVProto_HKCC_Utf8ToWide(f.symbol(), out.code, 32);
    if (!f.has_order_id()) OM_WARN();
    OM::StrCopy(out.orderIdText, f.order_id().c_str(), sizeof out.orderIdText);
    if (!f.has_id()) OM_WARN();
    OM::StrCopy(out.dealIdText, f.id().c_str(), sizeof out.dealIdText);
    out.dealId = OM::HashStrToUInt64(out.dealIdText);
    if (!f.has_qty()) OM_WARN();
    out.quantity = QVProto_HKCC_QtyText(f.qty());
    if (!f.has_price()) OM_WARN();
    QVProto_HKCC_TextToAmount(f.price(), &out.price);
    if (!f.has_create_time()) OM_WARN();
    out.time = f.create_time();
    out.serverFlag = 1;  // valid
}

// Orders are kept once per order id; fills are all kept.
void Append(const order_sys_interface::DadianOrderListRsp& rsp, std::vector<Qdt_DottingOrder>& vec) {
    for (const odr_sys_cmn::SimpleOrder& o : rsp.order_list()) {
        Qdt_DottingOrder rec;
        FromWire(o, rec);
        bool bSeen = false;
        for (const Qdt_DottingOrder& have : vec) bSeen = bSeen || have.nOrderIDHash == rec.nOrderIDHash;
        if (bSeen) {
            OM_WARN();
            continue;
        }
        vec.push_back(rec);
    }
}

void Append(const order_sys_interface::DadianOrderFillListRsp& rsp,
            std::vector<Qdt_DottingSimpleOrderFill>& vec) {
    for (const odr_sys_cmn::SimpleOrderFill& f : rsp.order_fill_list()) {
        Qdt_DottingSimpleOrderFill rec;
        FromWire(f, rec);
        vec.push_back(rec);
    }
}

template <typename Kind>
struct KindOps;

template <>
struct KindOps<QVProto_HKCC_DottingOrderKind> {
    using ReqMsg = order_sys_interface::DadianOrderListReq;
    using RspMsg = order_sys_interface::DadianOrderListRsp;
    static constexpr const char* kQueryText = "HKCC_DottingOrder_QueryDottingOrderList";
    static constexpr const char* kHitText = "QVProto_Trd_HKCC_DottingOrder_QueryDottingOrderList";
    static constexpr const char* kReplyText = "OnHKCC_DottingOrder_QueryDottingOrderList";
    static bool IsCovered(const Qdt_DottingDataInfo& info, std::uint64_t* b, std::uint64_t* e) {
        return IQVData_Trd_DottingOrder::IsHaveDottingOrderData(info, b, e);
    }
    static void Store(const QVProto_Trd_HKCC_DottingReq<Qdt_DottingOrder>& req,
                      std::vector<Qdt_DottingOrder>& vec, std::uint64_t nHeaderAcc, std::uint64_t) {
        Qdt_DottingDataInfo info;
        info.reqKey = req.nFirstReqKey;
        OM::StrCopy(info.code, req.strCode.c_str(), 32);
        info.stockId = req.u64StockID;
        info.accountId = nHeaderAcc;
        info.beginTime = req.u64QueryTimeBegin;
        info.endTime = req.u64QueryTimeEnd;
        for (Qdt_DottingOrder& rec : vec) {
            rec.stockId = req.u64StockID;
            rec.accountId = nHeaderAcc;
        }
        IQVData_Trd_DottingOrder::SetDottingOrderDataInfo(req.u64StockID, nHeaderAcc, info);
        IQVData_Trd_DottingOrder::SetDottingOrderList(req.u64StockID, vec.empty() ? nullptr : vec.data(),
                                                      static_cast<int>(vec.size()));
    }
};

template <>
struct KindOps<QVProto_HKCC_DottingFillKind> {
    using ReqMsg = order_sys_interface::DadianOrderFillListReq;
    using RspMsg = order_sys_interface::DadianOrderFillListRsp;
    static constexpr const char* kQueryText = "HKCC_DottingOrder_QueryDottingOrderFillList";
    static constexpr const char* kHitText = "HKCC_DottingOrder_QueryDottingOrderFillList";
    static constexpr const char* kReplyText = "OnHKCC_DottingOrder_QueryDottingOrderFillList";
    static bool IsCovered(const Qdt_DottingDataInfo& info, std::uint64_t* b, std::uint64_t* e) {
        return IQVData_Trd_DottingOrderFill::IsHaveDottingOrderFillData(info, b, e);
    }
    static void Store(const QVProto_Trd_HKCC_DottingReq<Qdt_DottingSimpleOrderFill>& req,
                      std::vector<Qdt_DottingSimpleOrderFill>& vec, std::uint64_t nHeaderAcc,
                      std::uint64_t nOwnAcc) {
        Qdt_DottingFillDataInfo info;
        OM::StrCopy(info.code, req.strCode.c_str(), 32);
        info.stockId = req.u64StockID;
        info.accountId = nOwnAcc;
        info.beginTime = req.u64QueryTimeBegin;
        info.endTime = req.u64QueryTimeEnd;
        for (Qdt_DottingSimpleOrderFill& rec : vec) rec.accountId = nHeaderAcc;
        IQVData_Trd_DottingOrderFill::SetDottingOrderFillDataInfo(req.u64StockID, nOwnAcc, info);
        IQVData_Trd_DottingOrderFill::SetDottingOrderFillList(
            req.u64StockID, vec.empty() ? nullptr : vec.data(), static_cast<int>(vec.size()));
    }
};

void Notify(unsigned nEvent, int nResult, std::uint64_t nStock, std::uint64_t nBegin,
            std::uint64_t nEnd) {
    OMLParam param;
    param.P1 = static_cast<std::int64_t>(nStock);
    param.P2 = static_cast<std::int64_t>(nBegin);
    param.P3 = static_cast<std::int64_t>(nEnd);
    IMgr_Event::NotifyEvent(nEvent, static_cast<unsigned>(nResult), param, true);
}

}  // namespace

template <typename Kind>
std::atomic<int> QVProto_Trd_HKCC_Dotting<Kind>::ms_nPageCap{100};

template <typename Kind>
QVProto_Trd_HKCC_Dotting<Kind>::QVProto_Trd_HKCC_Dotting(std::uint64_t nAccID) : m_nAccID(nAccID) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0) << "QVProto_Trd_HKCC_DottingOrder nAccID=" << m_nAccID
                                               << OMLog_End;
}

template <typename Kind>
std::uint64_t QVProto_Trd_HKCC_Dotting<Kind>::SendPage(const std::string& strPageFlag,
                                                       const std::u16string& strCode,
                                                       std::uint64_t u64Begin,
                                                       std::uint64_t u64End, unsigned uPageSize,
                                                       std::int32_t enSecurityType) {
    const std::int32_t nWire = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    if (u64Begin >= u64End) {
        OM_WARN();
        return 0;
    }
    typename KindOps<Kind>::ReqMsg req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    if (nWire != -1) req.mutable_header()->set_security_type(static_cast<std::uint32_t>(nWire));
    req.set_page_flag(strPageFlag);
    req.set_code(ToUtf8(strCode));
    req.set_begin_time(u64Begin);
    req.set_end_time(u64End);
    if (uPageSize != 0) req.set_page_size(uPageSize);
    req.add_kind_list(1);
    req.add_kind_list(2);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(Kind::kCmd, m_nAccID, req, req.mutable_header());
    if (nKey == 0) OM_WARN();
    return nKey;
}

template <typename Kind>
std::uint64_t QVProto_Trd_HKCC_Dotting<Kind>::Query(const WCHAR* strCode, std::uint64_t u64StockID,
                                                    std::uint64_t u64Begin, std::uint64_t u64End,
                                                    unsigned uPageSize,
                                                    std::int32_t enSecurityType) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const std::u16string strCodeW(strCode ? strCode : u"");
    Qdt_DottingDataInfo info;
    OM::StrCopy(info.code, strCodeW.c_str(), 32);
    info.stockId = u64StockID;
    info.accountId = m_nAccID;
    info.beginTime = u64Begin;
    info.endTime = u64End;
    std::uint64_t nCachedBegin = 0;
    std::uint64_t nCachedEnd = 0;
    if (KindOps<Kind>::IsCovered(info, &nCachedBegin, &nCachedEnd)) {
        Notify(Kind::kEvent, 0, u64StockID, u64Begin, u64End);
        QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
            << KindOps<Kind>::kHitText << " Ret=" << false << " UID=" << QVProto_HKCC_LogUID(m_nAccID)
            << " AID=" << m_nAccID << " RK=" << 0 << " SNO=" << 0 << " " << "strCode=" << strCodeW
            << " u64BeginTime=" << u64Begin << " u64EndTime=" << u64End << OMLog_End;
        return 0;
    }
    std::uint64_t nBegin = u64Begin;
    std::uint64_t nEnd = u64End;
    if (nCachedBegin != 0 && nCachedEnd != 0) {
        nBegin = std::min(nBegin, nCachedBegin);
        nEnd = std::max(nEnd, nCachedEnd);
    }
    const std::uint64_t nKey = SendPage("", strCodeW, nBegin, nEnd, uPageSize, enSecurityType);
    if (nKey != 0) {
        Req req;
        req.nReqKey = req.nFirstReqKey = nKey;
        req.strCode = strCodeW.substr(0, 31);
        req.u64StockID = u64StockID;
        req.u64QueryTimeBegin = nBegin;
        req.u64QueryTimeEnd = nEnd;
        req.uPageSize = uPageSize;
        req.enSecurityType = enSecurityType;
        req.nPages = 1;
        req.setPageFlag.insert("");
        m_listReq.push_back(std::move(req));
    }
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << KindOps<Kind>::kQueryText << " Ret=" << (nKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(m_nAccID) << " AID=" << m_nAccID << " RK=" << nKey
        << " SNO=" << (nKey ? QVProto_GetReqKeySNO(nKey) : 0u) << " " << "strCode=" << strCodeW
        << " u64QueryTimeBegin=" << nBegin << " u64QueryTimeEnd=" << nEnd
        << " uPageSize=" << uPageSize << " enSecurityType=" << enSecurityType << OMLog_End;
    return nKey;
}

template <typename Kind>
void QVProto_Trd_HKCC_Dotting<Kind>::End(typename std::list<Req>::iterator it, int nResult) {
    Notify(Kind::kEvent, nResult, it->u64StockID, it->u64QueryTimeBegin, it->u64QueryTimeEnd);
    m_listReq.erase(it);
}

template <typename Kind>
void QVProto_Trd_HKCC_Dotting<Kind>::OnReply(unsigned nConnID, unsigned nSerialNo,
                                             QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto it = m_listReq.begin();
    while (it != m_listReq.end() && (st.nReqKey == 0 || it->nReqKey != st.nReqKey)) ++it;
    st.bRKMatch = it != m_listReq.end();
    bool bCompleted = false;
    bool bInnerFailed = false;
    std::string strNext;
    std::size_t nCount = 0;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        typename KindOps<Kind>::RspMsg rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            st.nResult = QV_ProtoRet_DataErr;
            if (rsp.has_next_page_flag() && rsp.has_if_last_page()) {
                strNext = rsp.next_page_flag();
                bCompleted = rsp.if_last_page();
                Append(rsp, it->vecRecord);
                if (bCompleted) {
                    KindOps<Kind>::Store(*it, it->vecRecord, st.nHeaderAccID, m_nAccID);
                    nCount = it->vecRecord.size();
                    st.nResult = QV_ProtoRet_Succeed;
                    st.bRet = true;
                } else if (it->setPageFlag.count(strNext) || it->nPages >= ms_nPageCap.load()) {
                    // A page named again, or a list that never ends.
                    OM_WARN();
                } else {
                    ++it->nPages;
                    it->setPageFlag.insert(strNext);
                    it->nReqKey = SendPage(strNext, it->strCode, it->u64QueryTimeBegin,
                                           it->u64QueryTimeEnd, it->uPageSize, it->enSecurityType);
                    bInnerFailed = it->nReqKey == 0;
                    st.bRet = true;
                    st.nResult = bInnerFailed ? QV_ProtoRet_NetErr : QV_ProtoRet_Succeed;
                }
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(Kind::kCmd, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Dotting",
                                    __LINE__);
    }
    QVProto_HKCC_ReplyState line = st;
    if (st.bRKMatch && (st.nResult != QV_ProtoRet_Succeed || bCompleted)) {
        line.nReqKey = it->nFirstReqKey;
        End(it, st.nResult);
    }
    QVProto_HKCC_LogReply(4, KindOps<Kind>::kReplyText, line)
        << " PageFlag=" << strNext << " nCount=" << nCount << " IsCompleted=" << bCompleted
        << " bReqInnerFailed=" << bInnerFailed << OMLog_End;
    if (!st.bRet) OM_WARN();
}

template <typename Kind>
void QVProto_Trd_HKCC_Dotting<Kind>::OnClose(unsigned nConnID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    for (auto it = m_listReq.begin(); it != m_listReq.end();) {
        auto next = std::next(it);
        if (it->nReqKey != 0 && static_cast<unsigned>(it->nReqKey >> 32) == nConnID)
            End(it, QV_ProtoRet_NetErr);
        it = next;
    }
}

template class QVProto_Trd_HKCC_Dotting<QVProto_HKCC_DottingOrderKind>;
template class QVProto_Trd_HKCC_Dotting<QVProto_HKCC_DottingFillKind>;
