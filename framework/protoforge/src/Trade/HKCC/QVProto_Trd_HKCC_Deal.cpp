#include "QVProto_Trd_HKCC_Deal.h"

#include <Tallyhouse/IQVData_Trd_Deal.h>

#include <cstring>
#include <vector>

#include "QVProto_Trd_HKCC_Comm.h"
#include "odr_sys_interface.pb.h"

namespace {

constexpr unsigned kCmdOrderDeals = 4709;
constexpr unsigned kCmdDealList = 4710;
constexpr unsigned kCmdHistory = 4712;
constexpr unsigned kCmdBatch = 4715;

constexpr unsigned kEventDealList = 33555;
constexpr unsigned kEventHistory = 33556;
constexpr unsigned kEventOrderDeals = 33557;
constexpr unsigned kEventBatch = 33604;
constexpr unsigned kEventBatchIDs = 33558;

static_assert(sizeof(Qdt_Trd_Deal) == 1104);
// The original price, quantity and amount sit in the record's reserved run.
constexpr std::size_t kPriceExAt = 6;
constexpr std::size_t kQtyExAt = 14;
constexpr std::size_t kAmountExAt = 22;

std::int64_t QtyText(const std::string& text) {
    double d = 0;
    if (!OM::StrToDouble(text.c_str(), &d)) return 0;
    return static_cast<std::int64_t>(d + 0.000005);
}

std::int64_t PriceText(const std::string& text) {
    std::int64_t n = 0;
    QVProto_HKCC_TextToAmount(text, &n);
    return n;
}

// Appends the reply's deals not yet in the list; a deal seen before (same
// hash or same id text) is reported and skipped.
template <typename Rsp>
void AppendDeals(QVProto_Trd_HKCC_Deal& deal, const Rsp& rsp, std::list<Qdt_Trd_Deal>& list) {
    for (const odr_sys_cmn::OrderFill& fill : rsp.order_fill_list()) {
        Qdt_Trd_Deal rec;
        deal.DealFromWire(fill, rec);
        bool bSeen = false;
        for (const Qdt_Trd_Deal& have : list)
            bSeen = bSeen || have.dealId == rec.dealId ||
                    (rec.dealIdText[0] && std::strcmp(have.dealIdText, rec.dealIdText) == 0);
        if (bSeen) {
            OM_WARN();
            continue;
        }
        list.push_back(rec);
    }
}

void FillParam(OMLParam& param, std::uint64_t nKey, std::uint64_t nAccID, std::int64_t nErrDesc) {
    param.P1 = static_cast<std::int64_t>(nKey);
    param.P2 = static_cast<std::int64_t>(nAccID);
    param.P3 = nErrDesc;
}

}  // namespace

std::atomic<int> QVProto_Trd_HKCC_Deal::ms_nPageCap{100};

QVProto_Trd_HKCC_Deal::QVProto_Trd_HKCC_Deal(std::uint64_t nAccID)
    : m_nAccID(nAccID), m_enAccMarket(IQVData_Trd_AccList::GetAccTradeMktType(nAccID)) {
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "QVProto_Trd_HKCC_Deal nAccID=" << m_nAccID
        << " enAccMkt=" << static_cast<int>(m_enAccMarket) << OMLog_End;
}

void QVProto_Trd_HKCC_Deal::DealFromWire(const odr_sys_cmn::OrderFill& fill, Qdt_Trd_Deal& out) {
    out = Qdt_Trd_Deal{};
    if (!fill.has_id()) OM_WARN();
    OM::StrCopy(out.dealIdText, fill.id().c_str(), sizeof out.dealIdText);
    out.dealId = out.dealIdText[0] ? OM::HashStrToUInt64(out.dealIdText) : 0;
    if (!fill.has_order_id()) OM_WARN();
    OM::StrCopy(out.orderIdText, fill.order_id().c_str(), sizeof out.orderIdText);
    out.orderId = out.orderIdText[0] ? OM::HashStrToUInt64(out.orderIdText) : 0;
    if (!fill.has_side()) OM_WARN();
    out.side = QVProto_HKCC_TradeSideFromWire(fill.side());
    if (!fill.has_symbol()) OM_WARN();
    QVProto_HKCC_Utf8ToWide(fill.symbol(), out.code, 32);
    if (fill.has_stock_name()) QVProto_HKCC_Utf8ToWide(fill.stock_name(), out.name, 64);
    if (!fill.has_price()) OM_WARN();
    out.price = PriceText(fill.price());
    if (!fill.has_qty()) OM_WARN();
    out.quantity = QtyText(fill.qty());
    if (!fill.has_create_time()) OM_WARN();
    out.time = static_cast<double>(fill.create_time()) / 1000000.0;
    if (!fill.has_time_10()) OM_WARN();
    out.extTime = static_cast<double>(fill.time_10()) / 1000000.0;
    if (!fill.has_total_fill_price()) OM_WARN();
    out.extAmount = PriceText(fill.total_fill_price());
    const bool bUseEx = fill.has_flag_21() && fill.flag_21();
    out.extFlagValue = bUseEx ? 1 : 0;
    if (m_enAccMarket == QV_AccMarket_None)
        m_enAccMarket = IQVData_Trd_AccList::GetAccTradeMktType(m_nAccID);
    out.tradeMarket = m_enAccMarket;
    out.extFlag1 = bUseEx;
    out.extFlag2 = fill.has_flag_22() && fill.flag_22();
    const std::int64_t nPriceEx = fill.has_original_price() ? PriceText(fill.original_price()) : 0;
    const std::int64_t nQtyEx = fill.has_original_qty() ? QtyText(fill.original_qty()) : 0;
    const std::int64_t nAmountEx =
        fill.has_original_tatal_fill_price() ? PriceText(fill.original_tatal_fill_price()) : 0;
    std::memcpy(out.ext794 + kPriceExAt, &nPriceEx, 8);
    std::memcpy(out.ext794 + kQtyExAt, &nQtyEx, 8);
    std::memcpy(out.ext794 + kAmountExAt, &nAmountEx, 8);
    out.marketType = QVProto_HKCC_CNMktType(out.code);
    if (!fill.has_currency()) OM_WARN();
    out.extCode1 = QVProto_HKCC_CurrencyFromWire(fill.currency());
    if (!fill.has_counter_broker_id()) OM_WARN();
    std::uint32_t nBroker = 0;
    if (OM::StrToUInt32(fill.counter_broker_id().c_str(), &nBroker))
        out.extNumber = static_cast<std::int32_t>(nBroker);
    if (fill.has_counter_broker_name()) QVProto_HKCC_Utf8ToWide(fill.counter_broker_name(), out.extText, 64);
    if (!fill.has_market()) OM_WARN();
    out.orderType2 = QVProto_HKCC_MarketFromWire(fill.market());
    if (!fill.has_security_type()) OM_WARN();
    out.extCode2 = QVProto_HKCC_SecurityTypeFromWire(fill.security_type());
    out.isNormalMatch = 1;  // valid
}

void QVProto_Trd_HKCC_Deal::LogRequest(const char* pszText, std::uint64_t nReqKey) {
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << pszText << " Ret=" << (nReqKey != 0) << " UID=" << QVProto_HKCC_LogUID(m_nAccID)
        << " AID=" << m_nAccID << " RK=" << nReqKey << " SNO=" << QVProto_GetReqKeySNO(nReqKey)
        << OMLog_End;
}

std::uint64_t QVProto_Trd_HKCC_Deal::SendQueryDealList(const std::string& strPageFlag) {
    m_nDealListPageKey = 0;
    ++m_nDealListPages;
    m_setDealListFlag.insert(strPageFlag);
    order_sys_interface::OrderFillListReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    req.set_page_flag(strPageFlag);
    req.add_kind_list(1);
    req.add_kind_list(2);
    m_nDealListPageKey = QVProto_SendTrdMsgForAcc(kCmdDealList, m_nAccID, req, req.mutable_header());
    if (m_nDealListPageKey == 0) OM_WARN();
    return m_nDealListPageKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::SendQueryOrderDeals(const std::string& strOrderID,
                                                         std::int32_t nWireType,
                                                         const std::string& strPageFlag) {
    order_sys_interface::OrderFillDetailReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    req.mutable_header()->set_security_type(static_cast<std::uint32_t>(nWireType));
    req.set_order_id(strOrderID);
    req.set_page_flag(strPageFlag);
    const std::uint64_t nKey =
        QVProto_SendTrdMsgForAcc(kCmdOrderDeals, m_nAccID, req, req.mutable_header());
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::SendQueryHistoryDealList(std::uint64_t nBegin,
                                                              std::uint64_t nEnd,
                                                              const std::string& strPageFlag) {
    order_sys_interface::HistoryOrderFillListReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    req.set_page_flag(strPageFlag);
    req.set_begin_time(nBegin);
    req.set_end_time(nEnd);
    req.add_kind_list(1);
    req.add_kind_list(2);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(kCmdHistory, m_nAccID, req, req.mutable_header());
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::QueryDealsByBatch(const std::list<std::string>& listDealID,
                                                       std::int32_t nWireType,
                                                       std::int32_t enSecurityType) {
    OMCriticalSectionAutoEL lock(&m_cs);
    order_sys_interface::OrderFillInfoReq req;
    QVProto_HKCC_FillHeader(*req.mutable_header(), m_nAccID);
    req.mutable_header()->set_security_type(static_cast<std::uint32_t>(nWireType));
    for (const std::string& id : listDealID) req.add_order_fill_id_list(id);
    const std::uint64_t nKey = QVProto_SendTrdMsgForAcc(kCmdBatch, m_nAccID, req, req.mutable_header());
    if (nKey != 0 && !m_setBatchKey.insert(nKey).second) OM_WARN();
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "HKCC_Deal_QueryDealsByBatch" << " Ret=" << (nKey != 0)
        << " UID=" << QVProto_HKCC_LogUID(m_nAccID) << " AID=" << m_nAccID << " RK=" << nKey
        << " SNO=" << QVProto_GetReqKeySNO(nKey) << " " << " SecurityType=" << nWireType
        << OMLog_End;
    (void)enSecurityType;
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::QueryOrderDeals(const char* pszOrderID, std::int32_t nWireType) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const std::uint64_t nKey = SendQueryOrderDeals(pszOrderID, nWireType, "");
    if (nKey != 0) {
        QVProto_Trd_HKCC_DealsReq req;
        req.nReqKey = req.nFirstReqKey = nKey;
        req.strOrderID.assign(pszOrderID, ::strnlen(pszOrderID, 255));
        req.nSecurityType = nWireType;
        req.nPages = 1;
        req.setPageFlag.insert("");
        m_listOrderDeals.push_back(std::move(req));
    }
    LogRequest("HKCC_Deal_QueryOrderDeals", nKey);
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::QueryHistoryDealList(double dBegin, double dEnd) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const auto toMicro = [](double d) {
        return d <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(d * 1000000.0);
    };
    const std::uint64_t nBegin = toMicro(dBegin);
    const std::uint64_t nEnd = toMicro(dEnd);
    const std::uint64_t nKey = SendQueryHistoryDealList(nBegin, nEnd, "");
    if (nKey != 0) {
        QVProto_Trd_HKCC_DealsReq req;
        req.nReqKey = req.nFirstReqKey = nKey;
        req.u64BeginTime = nBegin;
        req.u64EndTime = nEnd;
        req.nPages = 1;
        req.setPageFlag.insert("");
        m_listHistoryDeals.push_back(std::move(req));
    }
    LogRequest("HKCC_Deal_QueryHistoryDealList", nKey);
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_HKCC_Deal::QueryDealList() {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nDealListFirstKey = 0;
    m_listDealPages.clear();
    m_setDealListFlag.clear();
    m_nDealListPages = 0;
    m_nDealListFirstKey = SendQueryDealList("");
    LogRequest("HKCC_Deal_QueryDealList", m_nDealListFirstKey);
    return m_nDealListFirstKey;
}

void QVProto_Trd_HKCC_Deal::OnReply_QueryDealsByBatch(unsigned nConnID, unsigned nSerialNo,
                                                      QV_ProtoRet enRet, const char* pData,
                                                      int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    st.bRKMatch = st.nReqKey != 0 && m_setBatchKey.erase(st.nReqKey) != 0;
    std::vector<std::uint64_t> vecIDs;
    std::uint64_t nStoreAcc = m_nAccID;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderFillInfoRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            if (rsp.has_header() && rsp.header().has_account_id()) nStoreAcc = rsp.header().account_id();
            std::list<Qdt_Trd_Deal> list;
            AppendDeals(*this, rsp, list);
            for (const Qdt_Trd_Deal& rec : list) {
                if (rec.orderId == 0 || rec.dealId == 0) continue;
                bool bNew = false;
                IQVData_Trd_Deal::SetDeal(nStoreAcc, rec, &bNew);
                bool bSeen = false;
                for (std::uint64_t n : vecIDs) bSeen = bSeen || n == rec.dealId;
                if (!bSeen) vecIDs.push_back(rec.dealId);
            }
            st.nResult = QV_ProtoRet_Succeed;
            st.bRet = true;
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmdBatch, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Deal", __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        FillParam(param, st.nReqKey, m_nAccID, st.nErrDescID);
        QVProto_HKCC_NotifyEvent(kEventBatch, st.nResult, param);
        if (!vecIDs.empty()) {
            OMLParam ids;
            ids.P1 = static_cast<std::int64_t>(nStoreAcc);
            ids.P2 = static_cast<std::int64_t>(vecIDs.size());
            ids.SetExData(reinterpret_cast<const char*>(vecIDs.data()),
                          static_cast<int>(vecIDs.size() * sizeof(std::uint64_t)));
            QVProto_HKCC_NotifyEvent(kEventBatchIDs, 0, ids);
        }
    }
    QVProto_HKCC_LogReply(4, "OnHKCC_Deal_OnReply_QueryDealsByBatch", st)
        << " nCount=" << vecIDs.size() << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_Deal::OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo,
                                                  QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    st.bRKMatch = st.nReqKey != 0 && st.nReqKey == m_nDealListPageKey;
    if (st.bRKMatch) m_nDealListPageKey = 0;  // answered: a second copy no longer matches
    bool bCompleted = false;
    std::string strNext;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        order_sys_interface::OrderFillListRsp rsp;
        if (QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) {
            st.nResult = QV_ProtoRet_DataErr;
            if (rsp.has_next_page_flag() && rsp.has_if_last_page()) {
                strNext = rsp.next_page_flag();
                bCompleted = rsp.if_last_page();
                AppendDeals(*this, rsp, m_listDealPages);
                if (bCompleted) {
                    IQVData_Trd_Deal::SetDealList(m_nAccID, m_listDealPages);
                    st.nResult = QV_ProtoRet_Succeed;
                    st.bRet = true;
                } else if (m_setDealListFlag.count(strNext) || m_nDealListPages >= ms_nPageCap.load()) {
                    // The server names a page again, or the list never ends.
                    OM_WARN();
                } else {
                    st.bRet = true;
                    st.nResult = SendQueryDealList(strNext) != 0 ? QV_ProtoRet_Succeed
                                                                   : QV_ProtoRet_NetErr;
                }
            }
        }
        QVProto_HKCC_WipeHeader(rsp.mutable_header());
        QVProto_HKCC_LogSvrReplyErr(kCmdDealList, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Deal",
                                    __LINE__);
    }
    if (st.bRKMatch && (st.nResult != QV_ProtoRet_Succeed || bCompleted)) {
        OMLParam param;
        FillParam(param, m_nDealListFirstKey, m_nAccID, st.nErrDescID);
        QVProto_HKCC_NotifyEvent(kEventDealList, st.nResult, param);
    }
    QVProto_HKCC_ReplyState line = st;
    line.nReqKey = m_nDealListFirstKey;
    QVProto_HKCC_LogReply(4, "OnHKCC_Deal_QueryDealList", line)
        << " PageFlag=" << strNext << " nCount=" << 0 << " IsCompleted=" << bCompleted << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_Deal::EndPaged(unsigned nCmd,
                                     std::list<QVProto_Trd_HKCC_DealsReq>::iterator it,
                                     int nResult, std::int64_t nErrDescID) {
    std::list<QVProto_Trd_HKCC_DealsReq>& list =
        nCmd == kCmdOrderDeals ? m_listOrderDeals : m_listHistoryDeals;
    OMLParam param;
    FillParam(param, it->nFirstReqKey, m_nAccID, nErrDescID);
    if (nResult == QV_ProtoRet_Succeed && !it->listDeal.empty()) {
        std::vector<Qdt_Trd_Deal> vec(it->listDeal.begin(), it->listDeal.end());
        param.P4 = static_cast<std::int64_t>(vec.size());
        param.SetExData(reinterpret_cast<const char*>(vec.data()),
                        static_cast<int>(vec.size() * sizeof(Qdt_Trd_Deal)));
    }
    QVProto_HKCC_NotifyEvent(nCmd == kCmdOrderDeals ? kEventOrderDeals : kEventHistory, nResult,
                             param);
    list.erase(it);
}

void QVProto_Trd_HKCC_Deal::OnReply_PagedDeals(unsigned nCmd, unsigned nConnID,
                                               unsigned nSerialNo, QV_ProtoRet enRet,
                                               const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    std::list<QVProto_Trd_HKCC_DealsReq>& list =
        nCmd == kCmdOrderDeals ? m_listOrderDeals : m_listHistoryDeals;
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto it = list.begin();
    while (it != list.end() && (st.nReqKey == 0 || it->nReqKey != st.nReqKey)) ++it;
    st.bRKMatch = it != list.end();
    bool bCompleted = false;
    bool bInnerFailed = false;
    std::string strNext;
    std::size_t nCount = 0;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        auto handle = [&](auto& rsp) {
            if (!QVProto_HKCC_ReadReply(rsp, pData, nLen, m_nAccID, st)) return;
            st.nResult = QV_ProtoRet_DataErr;
            if (!rsp.has_next_page_flag() || !rsp.has_if_last_page()) return;
            strNext = rsp.next_page_flag();
            bCompleted = rsp.if_last_page();
            AppendDeals(*this, rsp, it->listDeal);
            nCount = it->listDeal.size();
            if (bCompleted) {
                st.nResult = QV_ProtoRet_Succeed;
                st.bRet = true;
                return;
            }
            if (it->setPageFlag.count(strNext) || it->nPages >= ms_nPageCap.load()) {
                OM_WARN();
                return;
            }
            ++it->nPages;
            it->setPageFlag.insert(strNext);
            it->nReqKey = nCmd == kCmdOrderDeals
                              ? SendQueryOrderDeals(it->strOrderID, it->nSecurityType, strNext)
                              : SendQueryHistoryDealList(it->u64BeginTime, it->u64EndTime, strNext);
            bInnerFailed = it->nReqKey == 0;
            st.bRet = true;
            st.nResult = bInnerFailed ? QV_ProtoRet_NetErr : QV_ProtoRet_Succeed;
        };
        if (nCmd == kCmdOrderDeals) {
            order_sys_interface::OrderFillDetailRsp rsp;
            handle(rsp);
            QVProto_HKCC_WipeHeader(rsp.mutable_header());
        } else {
            order_sys_interface::HistoryOrderFillListRsp rsp;
            handle(rsp);
            QVProto_HKCC_WipeHeader(rsp.mutable_header());
        }
        QVProto_HKCC_LogSvrReplyErr(nCmd, st.nResult, pData, nLen, "QVProto_Trd_HKCC_Deal", __LINE__);
    }
    QVProto_HKCC_ReplyState line = st;
    if (st.bRKMatch && (st.nResult != QV_ProtoRet_Succeed || bCompleted)) {
        line.nReqKey = it->nFirstReqKey;
        EndPaged(nCmd, it, st.nResult, st.nErrDescID);
    }
    IOMLog& log = QVBase_LogBegin(1, 4, "Trade", nullptr, 0);
    log << (nCmd == kCmdOrderDeals ? "OnHKCC_Deal_QueryOrderDeals" : "OnHKCC_Deal_QueryHistoryDealList")
        << " RKMatch=" << st.bRKMatch << " Ret=" << st.bRet << " ProtoRet=" << st.nResult
        << " SvrRet=" << st.nSvrRet << " UID=" << 0 << " AID=" << st.nHeaderAccID
        << " SNO=" << nSerialNo;
    if (st.nErrDescID != 0) log << " ErrDesc=" << QVProto_GetErrDescAnsi(st.nErrDescID);
    log << " " << "nReqKey" << line.nReqKey << " PageFlag=" << strNext << " nCount=" << nCount
        << " IsCompleted=" << bCompleted;
    if (nCmd == kCmdHistory) log << " IsReqInnerFailed=" << bInnerFailed;
    log << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_HKCC_Deal::OnClose(unsigned nConnID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const auto onConn = [nConnID](std::uint64_t nKey) {
        return nKey != 0 && static_cast<unsigned>(nKey >> 32) == nConnID;
    };
    for (auto it = m_setBatchKey.begin(); it != m_setBatchKey.end();) {
        if (!onConn(*it)) {
            ++it;
            continue;
        }
        OMLParam param;
        FillParam(param, *it, m_nAccID, 0);
        QVProto_HKCC_NotifyEvent(kEventBatch, QV_ProtoRet_NetErr, param);
        it = m_setBatchKey.erase(it);
    }
    if (onConn(m_nDealListPageKey)) {
        m_nDealListPageKey = 0;
        OMLParam param;
        FillParam(param, m_nDealListFirstKey, m_nAccID, 0);
        QVProto_HKCC_NotifyEvent(kEventDealList, QV_ProtoRet_NetErr, param);
    }
    for (unsigned nCmd : {kCmdOrderDeals, kCmdHistory}) {
        std::list<QVProto_Trd_HKCC_DealsReq>& list =
            nCmd == kCmdOrderDeals ? m_listOrderDeals : m_listHistoryDeals;
        for (auto it = list.begin(); it != list.end();) {
            auto next = std::next(it);
            if (onConn(it->nReqKey)) EndPaged(nCmd, it, QV_ProtoRet_NetErr, 0);
            it = next;
        }
    }
}
