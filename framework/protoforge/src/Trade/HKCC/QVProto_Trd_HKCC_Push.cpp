#include "QVProto_Trd_HKCC_Push.h"

#include <Crossway/QVInter_Proto.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>

#include <atomic>
#include <cstring>

#include "QVProto_Trd_HKCC_Comm.h"

namespace {

constexpr unsigned kRetryTimer = 0;
constexpr unsigned kRetryMillis = 5000;
constexpr std::size_t kBatch = 50;
constexpr std::uint32_t kMaxQueries = 3;

std::atomic<unsigned> g_nReqIDTimeout{60000};

struct KindInfo {
    unsigned nEvent;
    const char* pszSendFail;
    const char* pszReplyFail;
};

const KindInfo kKinds[] = {
    {33528, "QueryFund Failure", "QueryFund Failure, nWParam:"},
    {33530, "QueryPosition Failure", "QueryPosition Failure, nWParam:"},
    {33526, "QueryStatistics Failure", "QueryStatistics Failure, nWParam:"},
    {33567, "QueryOrderList Failure", "QueryOrderList Failure, nWParam:"},
    {33561, "QueryCondOrderList Failure", "QueryCondOrderList Failure, nWParam:"},
    {33555, "QueryDealList Failure", "QueryDealList Failure, nWParam:"},
};

IOMLog& PushLog(int nLevel) { return QVBase_LogBegin(1, nLevel, "QVProto_Trd_HKCC_Push", nullptr, 0); }

bool IsConnFailure(int n) {
    return n == QV_ProtoRet_TimeOut || n == QV_ProtoRet_NetErr || n == QV_ProtoRet_OtherErr;
}

std::uint32_t ReqIDHash(const std::string& s) { return OM::HashStrToUInt32(s.c_str()); }

}  // namespace

void QVProto_Trd_HKCC_Push::SetReqIDTimeoutSetting(unsigned nMillis) { g_nReqIDTimeout = nMillis; }

QVProto_Trd_HKCC_Push::QVProto_Trd_HKCC_Push() {
    for (unsigned e : {33528u, 33530u, 33526u, 33606u, 33567u, 33561u, 33608u, 33604u, 33555u, 33610u})
        IMgr_Event::AddHandler(e, this);
    IMgr_Timer::SetTimer(this, kRetryTimer, kRetryMillis, false, nullptr);
}

QVProto_Trd_HKCC_Push::~QVProto_Trd_HKCC_Push() {
    IMgr_Timer::KillReceiverAllTimer(this);
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        m_mapReqID.clear();
    }
    IMgr_Event::RemoveReceiver(this);
}

std::size_t QVProto_Trd_HKCC_Push::RetryCount(int nKind) {
    OMCriticalSectionAutoEL lock(&m_cs);
    return nKind >= 0 && nKind < KindCount ? m_setRetry[nKind].size() : 0;
}

std::size_t QVProto_Trd_HKCC_Push::TrackedCount() {
    OMCriticalSectionAutoEL lock(&m_cs);
    return m_mapReqID.size();
}

void QVProto_Trd_HKCC_Push::HKCC_OnPush_Notify(const char* pData, int nLen) {
    if (!IProtoforge::IsMain()) return;
    if (!pData || nLen <= 0) {
        OM_WARN();
        return;
    }
    odr_sys_cmn::NotifyMsg msg;
    if (!QVProto_ParseFromArray(msg, pData, nLen) || !msg.has_msg_header()) {
        OM_WARN();
        return;
    }
    QVProto_HKCC_WipeHeader(msg.mutable_msg_header());
    const std::uint64_t nAccID = msg.msg_header().account_id();
    if (!msg.msg_header().has_security_type()) OM_WARN();
    const std::uint32_t nWireSec = msg.msg_header().has_security_type() ? msg.msg_header().security_type() : 0xFFFFFFFFu;
    std::int32_t enSec = QVProto_HKCC_SecurityTypeFromWire(nWireSec);
    if (!msg.has_notice_type()) OM_WARN();
    const std::uint32_t nType = msg.notice_type();
    const bool bQuiet = nType == 1 || nType == 3 || nType == 8;
    PushLog(bQuiet ? 0 : 2) << "HKCC_OnPush_Notify: nNoticeType=" << nType << " enSecurityType=" << enSec
                            << OMLog_End;
    if (nType == 4 || nType == 6 || nType == 9) {
        if (enSec == 0) {
            OM_WARN();
            enSec = 1;
        }
        if (enSec != 1 && enSec != 2) return;
    }
    auto ids = [](const google::protobuf::RepeatedPtrField<std::string>& f) {
        return std::vector<std::string>(f.begin(), f.end());
    };
    switch (nType) {
        case 1: {
            OMCriticalSectionAutoEL lock(&m_cs);
            ReQuery(Fund, nAccID, true);
            break;
        }
        case 3: {
            OMCriticalSectionAutoEL lock(&m_cs);
            ReQuery(Position, nAccID, true);
            break;
        }
        case 8: {
            OMCriticalSectionAutoEL lock(&m_cs);
            ReQuery(Statistics, nAccID, true);
            break;
        }
        case 4: QueryBatchesOfNotice(true, nAccID, ids(msg.order_ids()), enSec); break;
        case 6: QueryBatchesOfNotice(false, nAccID, ids(msg.fill_ids()), enSec); break;
        case 9: OnNoticeOrdersOpResult(nAccID, ids(msg.req_ids()), enSec); break;
        default: break;
    }
}

// Under the lock.
std::uint64_t QVProto_Trd_HKCC_Push::ReQuery(Kind kind, std::uint64_t nAccID, bool bPush) {
    std::uint64_t nKey = 0;
    switch (kind) {
        case Fund: nKey = IQVProto_Trd_HKCC_Acc::QueryFund(nAccID, bPush); break;
        case Position: nKey = IQVProto_Trd_HKCC_Acc::QueryPosition(nAccID, bPush); break;
        case Statistics: nKey = IQVProto_Trd_HKCC_Statistics::QueryStatistics(nAccID, bPush); break;
        case OrderList: nKey = IQVProto_Trd_HKCC_Order::QueryOrderList(nAccID); break;
        case CondOrderList: nKey = IQVProto_Trd_HKCC_Order::QueryCondOrderList(nAccID); break;
        case DealList: nKey = IQVProto_Trd_HKCC_Deal::QueryDealList(nAccID); break;
        case KindCount: break;
    }
    m_mapKeySlot[{kind, nAccID}] = nKey;
    if (nKey == 0) {
        m_setRetry[kind].insert(nAccID);
        PushLog(3) << kKinds[kind].pszSendFail << " nAccID=" << nAccID << OMLog_End;
        OM_WARN();
    } else if (kind == DealList) {
        m_setDealBatchKeys.clear();
    }
    return nKey;
}

void QVProto_Trd_HKCC_Push::OnReceiveKind(Kind kind, unsigned nValue, const OMLParam& p) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const auto nKey = static_cast<std::uint64_t>(p.P1);
    const auto nAccID = static_cast<std::uint64_t>(p.P2);
    auto it = m_mapKeySlot.find({kind, nAccID});
    if (it == m_mapKeySlot.end() || it->second != nKey || nKey == 0) return;
    if (nValue != 0) {
        m_setRetry[kind].insert(nAccID);
        PushLog(3) << kKinds[kind].pszReplyFail << nValue << " nAccID=" << nAccID << " nReqKey=" << nKey << OMLog_End;
        OM_WARN();
    } else {
        m_setRetry[kind].erase(nAccID);
    }
}

void QVProto_Trd_HKCC_Push::QueryBatchesOfNotice(bool bOrders, std::uint64_t nAccID,
                                                 const std::vector<std::string>& ids, std::int32_t enSec) {
    if (ids.empty()) {
        OM_WARN();
        return;
    }
    for (std::size_t nFirst = 0; nFirst < ids.size(); nFirst += kBatch) {
        const std::list<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                           ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), nFirst + kBatch)));
        OMCriticalSectionAutoEL lock(&m_cs);
        const std::uint64_t nKey = bOrders ? IQVProto_Trd_HKCC_Order::QueryOrdersByBatch(nAccID, batch, enSec)
                                           : IQVProto_Trd_HKCC_Deal::QueryDealsByBatch(nAccID, batch, enSec);
        if (nKey != 0) {
            (bOrders ? m_setOrderBatchKeys : m_setDealBatchKeys).insert(nKey);
            continue;
        }
        // The full lists replace whatever the batches would have brought.
        if (bOrders) {
            m_setOrderBatchKeys.clear();
            m_setRetry[OrderList].insert(nAccID);
            m_setRetry[CondOrderList].insert(nAccID);
        } else {
            m_setDealBatchKeys.clear();
            m_setRetry[DealList].insert(nAccID);
        }
        PushLog(3) << (bOrders ? "QueryOrdersByBatch Failure" : "QueryDealsByBatch Failure") << " nAccID=" << nAccID
                   << OMLog_End;
        OM_WARN();
        return;
    }
}

void QVProto_Trd_HKCC_Push::OnReceiveBatch(bool bOrders, unsigned nValue, const OMLParam& p) {
    OMCriticalSectionAutoEL lock(&m_cs);
    std::set<std::uint64_t>& keys = bOrders ? m_setOrderBatchKeys : m_setDealBatchKeys;
    if (keys.erase(static_cast<std::uint64_t>(p.P1)) == 0) return;
    if (nValue == 0) return;
    keys.clear();
    const auto nAccID = static_cast<std::uint64_t>(p.P2);
    if (bOrders) {
        m_setRetry[OrderList].insert(nAccID);
        m_setRetry[CondOrderList].insert(nAccID);
    } else {
        m_setRetry[DealList].insert(nAccID);
    }
    PushLog(3) << (bOrders ? "QueryOrdersByBatch Failure, nWParam:" : "QueryDealsByBatch Failure, nWParam:") << nValue
               << " nAccID=" << nAccID << " nReqKey=" << p.P1 << OMLog_End;
    OM_WARN();
}

void QVProto_Trd_HKCC_Push::OnRetryTimer() {
    if (!IQVInter_TCPProto::GetNetStatus()) return;
    // The same tick brings back the order lists that an uncertain placing
    // could not ask for while the connection was down.
    IQVProto_Trd_HKCC_Order::OnTradeConnectionUsable();
    OMCriticalSectionAutoEL lock(&m_cs);
    bool bOrderSent = false;
    bool bCondSent = false;
    for (int k = 0; k < KindCount; ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (kind == DealList && bOrderSent && bCondSent) m_setOrderBatchKeys.clear();
        const std::set<std::uint64_t> accounts = std::move(m_setRetry[k]);
        m_setRetry[k].clear();
        for (std::uint64_t nAccID : accounts) {
            const std::uint64_t nKey = ReQuery(kind, nAccID, false);
            if (kind == OrderList) bOrderSent = bOrderSent || nKey != 0;
            if (kind == CondOrderList) bCondSent = bCondSent || nKey != 0;
        }
    }
}

// ---- Asynchronous order operations.

void QVProto_Trd_HKCC_Push::StartReqIDTimer(std::uint32_t nHash) {
    if (nHash == kRetryTimer) return;  // would be taken for the retry timer
    IMgr_Timer::SetTimer(this, nHash, g_nReqIDTimeout.load(), true, nullptr);
}

void QVProto_Trd_HKCC_Push::OnNoticeOrdersOpResult(std::uint64_t nAccID, const std::vector<std::string>& ids,
                                                   std::int32_t enSec) {
    if (ids.empty()) {
        OM_WARN();
        return;
    }
    std::list<std::string> lst;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        std::set<std::string> seen;
        for (const std::string& id : ids) {
            const std::uint32_t nHash = ReqIDHash(id);
            if (m_mapReqID.find(nHash) == m_mapReqID.end()) {
                QVProto_OrderOpResultItem item;
                item.nEvent = 33608;
                std::memcpy(item.szReqID, id.data(), std::min<std::size_t>(id.size(), 32));
                m_mapReqID[nHash] = item;
                StartReqIDTimer(nHash);
            }
            if (!seen.insert(id).second) {
                OM_WARN();
                continue;
            }
            lst.push_back(id);
        }
    }
    if (!lst.empty()) QueryOrdersOpResultOfIds(nAccID, lst, enSec);
}

void QVProto_Trd_HKCC_Push::QueryOrdersOpResultOfIds(std::uint64_t nAccID, const std::list<std::string>& ids,
                                                     std::int32_t enSec) {
    if (ids.empty()) return;
    std::set<std::uint32_t> hashes;
    for (const std::string& id : ids)
        if (!hashes.insert(ReqIDHash(id)).second) OM_WARN();
    const std::uint64_t nKey = IQVProto_Trd_HKCC_Order::QueryOrdersOpResult(nAccID, ids, enSec);
    OMCriticalSectionAutoEL lock(&m_cs);
    for (std::uint32_t h : hashes) {
        auto it = m_mapReqID.find(h);
        if (it != m_mapReqID.end()) ++it->second.nQueryCount;
    }
    if (nKey != 0) {
        m_mapResultQuery[nKey] = hashes;
        return;
    }
    const std::vector<std::uint32_t> v(hashes.begin(), hashes.end());
    OMLParam p(0, static_cast<std::int64_t>(nAccID), 0, enSec, 0);
    p.SetExParam(v.data(), static_cast<int>(v.size() * sizeof(std::uint32_t)));
    IMgr_Event::NotifyEvent(33608, static_cast<unsigned>(QV_ProtoRet_NetErr), p, true);
    OM_WARN();
}

void QVProto_Trd_HKCC_Push::GiveUp(std::map<std::uint32_t, QVProto_OrderOpResultItem>::iterator it,
                                   std::uint64_t nAccID, int nValue, std::int64_t nErrDescID, const char* pAction,
                                   int nActionLen) {
    OMLParam p(10, static_cast<std::int64_t>(nAccID), nErrDescID, 0, static_cast<std::int64_t>(it->second.nOrderIDHash));
    if (pAction) p.SetExData(pAction, nActionLen);
    IMgr_Event::NotifyEvent(33581, static_cast<unsigned>(nValue), p, true);
    IMgr_Timer::KillTimer(this, it->first);
    m_mapReqID.erase(it);
}

void QVProto_Trd_HKCC_Push::OnReceiveQueryOrdersOpResult(unsigned nValue, const OMLParam& p) {
    const bool bReqReply = p.P5 != 0;
    int nExLen = 0;
    const char* pEx = p.GetExData(&nExLen);
    const std::size_t nCount = pEx && nExLen > 0 ? static_cast<std::size_t>(nExLen) / sizeof(QVProto_HKCC_OpResultRecord) : 0;
    const auto nAccID = static_cast<std::uint64_t>(p.P2);
    int nResult = static_cast<int>(nValue);
    bool bEnd = true;
    std::list<std::string> resend;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        std::set<std::uint32_t> settle;
        if (bReqReply) {
            auto it = m_mapResultQuery.find(static_cast<std::uint64_t>(p.P1));
            if (it == m_mapResultQuery.end()) return;
            settle = std::move(it->second);
            m_mapResultQuery.erase(it);
        } else {
            int nLen = 0;
            const char* pHashes = p.GetExParam(&nLen);
            for (int i = 0; pHashes && i + 4 <= nLen; i += 4) {
                std::uint32_t h = 0;
                std::memcpy(&h, pHashes + i, 4);
                if (!settle.insert(h).second) OM_WARN();
            }
        }
        if (nResult == 0) {
            for (std::size_t i = 0; i < nCount; ++i) {
                QVProto_HKCC_OpResultRecord rec;
                std::memcpy(&rec, pEx + i * sizeof rec, sizeof rec);
                rec.szReqID[32] = 0;
                const std::uint32_t h = OM::HashStrToUInt32(rec.szReqID);
                if (settle.count(h) == 0) {
                    OM_WARN();
                    continue;
                }
                auto it = m_mapReqID.find(h);
                settle.erase(h);
                if (it == m_mapReqID.end()) {
                    OM_WARN();
                    continue;
                }
                if (rec.nResult != 0) {
                    std::string strErr(std::size(rec.szErrMsg) * 3 + 1, '\0');
                    rec.szErrMsg[255] = 0;
                    OM::TCharToUTF8(rec.szErrMsg, strErr.data(), static_cast<int>(strErr.size()));
                    strErr.resize(std::strlen(strErr.c_str()));
                    const std::int64_t nErr = strErr.empty() ? 0 : IQVData_ErrDesc::AddErrDesc(strErr.c_str());
                    const bool bAction = rec.stCltAction.enCltActionType != -1 && rec.stCltAction.enCltActionType != 0;
                    PushLog(2) << "OnReceiveQueryOrdersOpResult Succeed nWParam=" << -1 << " nReqKey=" << p.P1
                               << " nAccID=" << nAccID << " nErrDescHash=" << nErr << " szReqID=" << it->second.szReqID
                               << " nOrderIDHash=" << it->second.nOrderIDHash << " Event=" << it->second.nEvent
                               << " enCltActionType=" << rec.stCltAction.enCltActionType << OMLog_End;
                    GiveUp(it, nAccID, -1, nErr, bAction ? reinterpret_cast<const char*>(&rec.stCltAction) : nullptr,
                           sizeof rec.stCltAction);
                } else {
                    IMgr_Timer::KillTimer(this, it->first);
                    m_mapReqID.erase(it);
                }
            }
            if (!settle.empty()) nResult = QV_ProtoRet_OtherErr;
        } else {
            bEnd = !IsConnFailure(nResult);
        }
        if (nResult != 0) {
            for (std::uint32_t h : settle) {
                auto it = m_mapReqID.find(h);
                if (it == m_mapReqID.end()) {
                    OM_WARN();
                    continue;
                }
                if (!bEnd && !it->second.bNoRequery && it->second.nQueryCount < kMaxQueries) {
                    resend.emplace_back(it->second.szReqID);
                    continue;
                }
                PushLog(2) << "OnReceiveQueryOrdersOpResult Failed nWParam=" << nResult << " nReqKey=" << p.P1
                           << " nAccID=" << nAccID << " nErrDescHash=" << p.P3 << " szReqID=" << it->second.szReqID
                           << " nOrderIDHash=" << it->second.nOrderIDHash << " Event=" << it->second.nEvent
                           << " enCltActionType=" << -1 << OMLog_End;
                GiveUp(it, nAccID, nResult, p.P3, nullptr, 0);
            }
        }
    }
    if (!resend.empty()) QueryOrdersOpResultOfIds(nAccID, resend, static_cast<std::int32_t>(p.P4));
    PushLog(2) << "OnReceiveQueryOrdersOpResult nWParam:" << nResult << " nReqKey=" << p.P1 << " nAccID=" << nAccID
               << " nErrDescHash=" << p.P3 << " nCount=" << nCount << " enSecurityType=" << p.P4
               << " bReqReply=" << bReqReply << " listSendSize" << resend.size() << " bEnd=" << bEnd << OMLog_End;
}

void QVProto_Trd_HKCC_Push::OnOrderOpResultMgr(unsigned nValue, const OMLParam& p) {
    int nLen = 0;
    const char* pID = p.GetExParam(&nLen);
    char szID[33] = {};
    if (pID && nLen > 0) std::memcpy(szID, pID, std::min<std::size_t>(::strnlen(pID, static_cast<std::size_t>(nLen)), 32));
    const std::uint32_t nHash = OM::HashStrToUInt32(szID);
    OMCriticalSectionAutoEL lock(&m_cs);
    switch (p.P1) {
        case 0: {
            IMgr_Timer::KillTimer(this, nHash);
            m_mapReqID.erase(nHash);
            break;
        }
        case 1: {
            QVProto_OrderOpResultItem item;
            item.nReqKey = static_cast<std::uint64_t>(p.P4);
            item.nOrderIDHash = static_cast<std::uint64_t>(p.P2);
            item.nEvent = nValue;
            std::memcpy(item.szReqID, szID, sizeof szID);
            m_mapReqID[nHash] = item;
            StartReqIDTimer(nHash);
            break;
        }
        case 2: {
            auto it = m_mapReqID.find(nHash);
            if (it != m_mapReqID.end()) it->second.nOrderIDHash = static_cast<std::uint64_t>(p.P2);
            break;
        }
        default: break;
    }
}

// The results of this operation never came: no further results query, and
// when none was asked yet it ends now as timed out.
void QVProto_Trd_HKCC_Push::OnReqIDTimer(std::uint32_t nHash) {
    IMgr_Timer::KillTimer(this, nHash);
    bool bGiveUpNow = false;
    {
        OMCriticalSectionAutoEL lock(&m_cs);
        auto it = m_mapReqID.find(nHash);
        if (it == m_mapReqID.end()) return;
        it->second.bNoRequery = true;
        bGiveUpNow = it->second.nQueryCount == 0;
    }
    if (!bGiveUpNow) return;
    OMLParam p(0, 0, 0, 0, 0);
    p.SetExParam(&nHash, sizeof nHash);
    OnReceiveQueryOrdersOpResult(static_cast<unsigned>(QV_ProtoRet_TimeOut), p);
}

void QVProto_Trd_HKCC_Push::EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) {
    if (nEventID == 275) {
        if (nValue == kRetryTimer) OnRetryTimer();
        else OnReqIDTimer(nValue);
        return;
    }
    if (!param) {
        OM_WARN();
        return;
    }
    switch (nEventID) {
        case 33526: OnReceiveKind(Statistics, nValue, *param); break;
        case 33528: OnReceiveKind(Fund, nValue, *param); break;
        case 33530: OnReceiveKind(Position, nValue, *param); break;
        case 33555: OnReceiveKind(DealList, nValue, *param); break;
        case 33561: OnReceiveKind(CondOrderList, nValue, *param); break;
        case 33567: OnReceiveKind(OrderList, nValue, *param); break;
        case 33604: OnReceiveBatch(false, nValue, *param); break;
        case 33606: OnReceiveBatch(true, nValue, *param); break;
        case 33608: OnReceiveQueryOrdersOpResult(nValue, *param); break;
        case 33610: OnOrderOpResultMgr(nValue, *param); break;
        default: break;
    }
}
