#include <Protoforge/IQVBiz_Qot_PushQot.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/IMgr_Timer.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PullQot.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/ITallyhouse.h>

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "QVBiz_Qot_StockQuotePbParser.h"
#include "QVProto_Facade.h"
#include "QVProto_QuoteSubscribeHandover.h"
#include "QVQuote_SubBitMgr.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"

namespace {

constexpr unsigned kCmdSub = 6211;
constexpr unsigned kCmdPush = 6212;
constexpr unsigned kTimerSend = 3699;
constexpr unsigned kTimerPull = 3799;
constexpr unsigned kTimerEvent = 3899;
constexpr unsigned kTimerStats = 3999;
constexpr unsigned kSendIntervalMs = 100;
constexpr unsigned kPullIntervalMs = 3000;
constexpr unsigned kStatsIntervalMs = 60000;
constexpr unsigned kTimerEventID = 275;
constexpr const char* kFile = "QVBiz_Qot_PushQot";

bool IsKlineKind(std::uint32_t nBit) { return QVQuote_IsParamBit(static_cast<std::int32_t>(nBit)); }

struct SubKey {
    std::uint64_t nSecID = 0;
    std::uint32_t nBit = 0;
    std::uint32_t nParam = 0;
    std::string strDetail;
    bool operator<(const SubKey& o) const {
        return std::tie(nSecID, nBit, nParam, strDetail) <
               std::tie(o.nSecID, o.nBit, o.nParam, o.strDetail);
    }
};

IOMLog& QuoteLog() { return QVBase_LogBegin(2, 4, "Quote", nullptr, 0); }

void RaiseIds(unsigned nEvent, std::int64_t nP2, const std::vector<std::uint64_t>& ids) {
    OMLParam param(static_cast<std::int64_t>(ids.size()), nP2, 0, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(ids.data()),
                    static_cast<int>(ids.size() * sizeof(std::uint64_t)));
    IMgr_Event::NotifyEvent(nEvent, 0, param, true);
}

}  // namespace

class QVBiz_Qot_PushQot : public EventideReceiver {
public:
    QVBiz_Qot_PushQot() {
        OMCriticalSectionAutoEL lockSub(&m_lock);
        OMCriticalSectionAutoEL lockEv(&m_evLock);
        IMgr_Timer::SetTimer(this, kTimerStats, kStatsIntervalMs, false, nullptr);
    }
    ~QVBiz_Qot_PushQot() override {
        IMgr_Event::RemoveReceiver(this);
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            StopTimer(kTimerSend, m_bSendTimer);
            StopTimer(kTimerPull, m_bPullTimer);
        }
        OMCriticalSectionAutoEL lock(&m_evLock);
        StopTimer(kTimerEvent, m_bEventTimer);
        IMgr_Timer::KillTimer(this, kTimerStats);
        m_queue.clear();
    }

    void EventideProc(unsigned eventId, unsigned value, const OMLParam*) override {
        if (eventId != kTimerEventID) return;
        switch (value) {
        case kTimerSend: SendSubReq(); break;
        case kTimerPull: PullPass(); break;
        case kTimerEvent: FlushEvents(); break;
        case kTimerStats: PrintS2CPushStatistics(); break;
        default: break;
        }
    }

    // ---- Subscriptions.

    bool SubOrUnSub(bool bSub, std::uint64_t nOwner, const std::uint64_t* pSecIDs,
                    std::uint32_t nCount, const std::uint64_t* pBits, std::uint32_t nBitCount,
                    std::uint32_t nParam, const std::string& strDetail) {
        if (!pSecIDs || nCount == 0) {
            OM_WARN();
            return false;
        }
        bool bAll = true;
        for (std::uint32_t i = 0; i < nCount; ++i) {
            const std::uint64_t nSecID = pSecIDs[i];
            if (nSecID == 0 || !pBits || nBitCount == 0) {
                OM_WARN();
                bAll = false;
                continue;
            }
            for (std::uint32_t b = 0; b < nBitCount; ++b) {
                const auto nBit = static_cast<std::uint32_t>(pBits[b] & 0xFFFFFFFFu);
                std::int32_t nMarket = 0;
                if (!QVQuote_GetMarket(nSecID, &nMarket)) {
                    OM_WARN();
                    bAll = false;
                    continue;
                }
                std::uint32_t nFlags = nParam;
                if (IsKlineKind(nBit)) {
                    nFlags = nParam == 0 ? 2 : nParam;
                    for (const std::uint32_t flag : {1u, 2u, 4u}) {
                        if (!(nFlags & flag)) continue;
                        if (!AddOrRelease(bSub, nOwner, SubKey{nSecID, nBit, flag, strDetail}))
                            bAll = false;
                    }
                } else if (!AddOrRelease(bSub, nOwner, SubKey{nSecID, nBit, 0, strDetail})) {
                    bAll = false;
                }
                USPullRule(bSub, nMarket, nSecID, nBit, nFlags);
            }
        }
        return bAll;
    }

    bool UnSubAllType(std::uint64_t nOwner) {
        std::vector<SubKey> keys;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            for (const auto& [key, owners] : m_owners)
                if (owners.count(nOwner)) keys.push_back(key);
        }
        bool bAll = true;
        for (const SubKey& key : keys)
            if (!AddOrRelease(false, nOwner, key)) bAll = false;
        return bAll;
    }

    bool UnSubAll() {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_local.Clear();
        m_owners.clear();
        m_bForce = true;
        StartSendTimer();
        return true;
    }

    bool ReSubAll() {
        std::vector<std::uint64_t> ticks;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_bForce = true;
            m_bWaitReconnect = false;
            StartSendTimer();
            m_confirmed.ClearCachedBits({35}, [](std::uint32_t nBit, std::uint64_t nSecID) {
                ClearDataCache(nBit, nSecID);
            });
            m_confirmed.CollectTickStocks(ticks);
        }
        if (!ticks.empty()) RaiseIds(QV_Event_AfterReSubAllClearTicker, 0, ticks);
        return true;
    }

    bool IsSvrSubExist(std::uint64_t nSecID, std::uint32_t nBit, std::uint32_t nParam) {
        std::int32_t nMarket = 0;
        if (!QVQuote_GetMarket(nSecID, &nMarket)) return false;
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_confirmed.HasSubBit(nMarket, nSecID, nBit, nParam);
    }

    void PrintSubBit() {
        OMCriticalSectionAutoEL lock(&m_lock);
        QuoteLog() << "--------------- K7R Print Local Subscribe Bit ---------------" << OMLog_End;
        m_local.PrintSubBitInfo();
        QuoteLog() << "--------------- K7R Print Suc Subscribe Bit ---------------" << OMLog_End;
        m_confirmed.PrintSubBitInfo();
        std::string failed;
        for (const std::int32_t m : m_failed) {
            failed += std::to_string(m);
            failed += ' ';
        }
        QuoteLog() << "strFailedMkt" << " = " << failed << OMLog_End;
    }

    // ---- Send pass and acknowledgements.

    void SendSubReq() {
        OMCriticalSectionAutoEL lock(&m_lock);
        std::set<std::int32_t> markets;
        if (m_bForce) {
            for (std::int32_t m = 1; m <= 10; ++m) markets.insert(m);
            m_bForce = false;
            // Every market goes now: a failed one needs no second request.
            m_failed.clear();
            QuoteLog() << "SendSubReq By Fore" << OMLog_End;
        }
        if (!m_markSub.empty() || !m_markUnSub.empty()) {
            for (const auto& item : m_markSub) markets.insert(item.first);
            for (const auto& item : m_markUnSub) markets.insert(item.first);
            m_markSub.clear();
            m_markUnSub.clear();
            QuoteLog() << "SendSubReq By SubChanged" << OMLog_End;
        } else if (!m_failed.empty() && !m_bWaitReconnect) {
            markets.insert(m_failed.begin(), m_failed.end());
            m_failed.clear();
            QuoteLog() << "SendSubReq By LasSubFailed" << OMLog_End;
        }
        if (markets.empty()) {
            StopTimer(kTimerSend, m_bSendTimer);
            return;
        }
        for (const std::int32_t nMarket : markets) {
            if (!IProtoforge::IsMain()) {
                m_confirmed.ReplaceMarket(nMarket, m_local.GetMarket(nMarket));
                continue;
            }
            VLCmdStockQuoteSub::SubscribeSetReq req;
            if (!m_local.BuildMarketSubscribe(nMarket, IsMarketSubscribable(nMarket),
                                              *req.mutable_security_list()))
                continue;
            const std::string extra = QVQuote_MarketExtra(nMarket);
            const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Quote, kCmdSub, req,
                                                       extra.data(), static_cast<int>(extra.size()));
            if (nKey != 0) {
                m_nLastSendConnID = static_cast<unsigned>(nKey >> 32);
                m_reqs[nKey] = PendingReq{nMarket, m_local.GetMarket(nMarket)};
            } else {
                m_failed.insert(nMarket);
                OM_WARN();
            }
            QuoteLog() << "SubQot " << static_cast<int>(kCmdSub) << " Ret=" << (nKey != 0 ? 1 : 0)
                       << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID())
                       << " AID=" << 0 << " RK=" << QVProto_UInt64Text(nKey)
                       << " SNO=" << static_cast<long long>(nKey & 0xFFFFFFFFu) << " " << ", "
                       << "enMktType" << " = " << nMarket << OMLog_End;
        }
    }

    void OnReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                 int nLen) {
        const std::uint64_t nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
        if (nKey == 0) {
            OM_WARN();
            return;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto it = m_reqs.find(nKey);
        if (it == m_reqs.end()) return;
        int nCode = enRet;
        int nSvrRet = 0;
        if (enRet == QV_ProtoRet_SvrReply) {
            VLCmdStockQuoteSub::SubscribeSetRsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
                nSvrRet = rsp.result();
                nCode = nSvrRet == 0 ? 0 : -1;
            } else {
                QVProto_LogSvrReplyErr(kCmdSub, nCode, pData, nLen, kFile, __LINE__);
            }
        }
        const PendingReq req = it->second;
        m_reqs.erase(it);
        if (nCode == 0) {
            ClearDroppedData(m_confirmed.GetMarket(req.nMarket), req.stocks);
            m_confirmed.ReplaceMarket(req.nMarket, req.stocks);
        } else {
            m_failed.insert(req.nMarket);
        }
        QuoteLog() << "OnReply_SubOrUnSub " << static_cast<int>(kCmdSub)
                   << " nReqKey=" << QVProto_UInt64Text(nKey) << " nSenderID=" << nConnID
                   << " nSerialNo=" << nSerialNo << " enProtoRet=" << nCode
                   << " nSvrRet=" << nSvrRet << " " << "" << OMLog_End;
        if (nCode != 0) OM_WARN();
    }

    void OnClose(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        bool bQuoteConn = nConnID == m_nLastSendConnID && nConnID != 0;
        for (auto it = m_reqs.begin(); it != m_reqs.end();) {
            if (static_cast<unsigned>(it->first >> 32) == nConnID) {
                m_failed.insert(it->second.nMarket);
                it = m_reqs.erase(it);
                bQuoteConn = true;
            } else {
                ++it;
            }
        }
        if (bQuoteConn) m_bWaitReconnect = true;
    }

    // ---- Push intake and events.

    void OnPush(const char* pData, int nLen) {
        if (!pData || nLen <= 0) {
            OM_WARN();
            return;
        }
        // The push lives in an arena that starts on the stack (see the parser).
        alignas(std::max_align_t) char buffer[16384];
        google::protobuf::ArenaOptions options;
        options.initial_block = buffer;
        options.initial_block_size = sizeof(buffer);
        google::protobuf::Arena arena(options);
        auto& msg = *google::protobuf::Arena::CreateMessage<VLCmdStockQuoteSub::QuotePush>(&arena);
        if (!QVProto_ParseFromArray(msg, pData, nLen)) {
            QVProto_LogSvrPushErr(kCmdPush, pData, nLen, kFile, __LINE__);
            OM_WARN();
            return;
        }
        QVQuote_ChangedMap changed;
        const bool bParsed = QVBiz_Qot_StockQuotePbParser::ParsePushStockList(msg, &changed);
        const std::int64_t nNow = OM::GetTimeStamp();
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            for (const auto& [nBit, ids] : changed)
                for (const std::uint64_t id : ids) CountPush(id, nBit, nNow);
        }
        for (const auto& [nBit, ids] : changed)
            for (const std::uint64_t id : ids) QueueChangedStock(nBit, id);
        // K-line and time-share blocks belong to the K-line module.
        for (const auto& stock : msg.quote_list()) {
            for (const auto& bq : stock.bit_quote_list()) {
                if (!bq.has_data() || !bq.has_bit()) continue;
                const std::uint32_t nBit = bq.bit();
                const bool bTimeShare = nBit == 20 || nBit == 32;
                const bool bKline = (nBit >= 21 && nBit <= 31) || nBit == 36 || nBit == 37;
                if (!bTimeShare && !bKline) continue;
                if (bTimeShare)
                    IQVProto_Quote_Kline::OnPush_TimeShare(stock.stock_id(),
                                                           static_cast<QV_SubscribeBit>(nBit), bq.data());
                else
                    IQVProto_Quote_Kline::OnPush_Kline(stock.stock_id(),
                                                       static_cast<QV_SubscribeBit>(nBit), bq.data());
                OMCriticalSectionAutoEL lock(&m_lock);
                CountPush(stock.stock_id(), nBit, nNow);
            }
        }
        if (!bParsed) {
            QVProto_LogSvrPushErr(kCmdPush, pData, nLen, kFile, __LINE__);
            OM_WARN();
        }
    }

    void QueueChangedStock(std::uint32_t nBit, std::uint64_t nSecID) {
        std::uint32_t nInterval = 0;
        bool bTimerRunning = false;
        {
            OMCriticalSectionAutoEL lock(&m_evLock);
            // Ids in arrival order, each once; the set answers "already queued"
            // without walking a list that grows over a long interval.
            QueuedIds& queued = m_queue[nBit];
            if (queued.seen.insert(nSecID).second) queued.ids.push_back(nSecID);
            nInterval = m_nEventInterval;
            bTimerRunning = m_bEventTimer;
        }
        if (nInterval == 0) {
            FlushEvents();
        } else if (!bTimerRunning) {
            FlushEvents();
            OMCriticalSectionAutoEL lock(&m_evLock);
            IMgr_Timer::KillTimer(this, kTimerEvent);
            IMgr_Timer::SetTimer(this, kTimerEvent, nInterval, false, nullptr);
            m_bEventTimer = true;
        }
    }

    void FlushEvents() {
        OMCriticalSectionAutoEL lock(&m_evLock);
        if (m_queue.empty()) {
            StopTimer(kTimerEvent, m_bEventTimer);
            return;
        }
        for (const auto& [nBit, queued] : m_queue)
            if (!queued.ids.empty()) RaiseIds(QV_Event_QotPushChanged, nBit, queued.ids);
        m_queue.clear();
    }

    void SetPushEventInterval(std::uint32_t nMs) {
        OMCriticalSectionAutoEL lock(&m_evLock);
        m_nEventInterval = nMs;
    }

    void ClearTickerData(std::uint64_t nSecID) {
        Qdt_Qot_SecQot_Ticker* pList = nullptr;
        const int nCount = IQVData_Qot_SecQot::GetTickerList(nSecID, &pList);
        if (pList) ITallyhouse::DeleteArr(pList);
        if (nCount <= 0) return;
        IQVData_Qot_SecQot::ClearTickerList(nSecID);
        QueueChangedStock(35, nSecID);
    }

    void SwitchTradeDate(std::int32_t nMarket) {
        if (nMarket == -1) return;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            m_confirmed.ForEachMarketEntry(
                nMarket, [this](std::uint64_t nSecID, std::uint32_t nBit, std::uint32_t) {
                    if (nBit == 3 || nBit == 4 || nBit == 9 || nBit == 35) {
                        ClearDataCache(nBit, nSecID);
                        QueueChangedStock(nBit, nSecID);
                    } else if (nBit == 12) {
                        Qdt_Qot_SecQot_USPreMarketAfterHours r;
                        if (IQVData_Qot_SecQot::GetUSPreMarketAfterHours(nSecID, &r) &&
                            r.enStatus != 0 && r.enStatus != -1) {
                            r.enStatus = 0;
                            IQVData_Qot_SecQot::SetUSPreMarketAfterHours(nSecID, &r);
                            QueueChangedStock(nBit, nSecID);
                            QuoteLog() << "ClearDataCache  type=" << static_cast<int>(nBit)
                                       << " stockid=" << QVProto_UInt64Text(nSecID) << OMLog_End;
                        }
                    }
                });
        }
        ReSubAll();
    }

    static void ClearDataCache(std::uint32_t nBit, std::uint64_t nSecID) {
        switch (nBit) {
        case 0: IQVData_Qot_SecQot::SetPrice(nSecID, nullptr); break;
        case 1: IQVData_Qot_SecQot::SetStockStatus(nSecID, nullptr); break;
        case 2: IQVData_Qot_SecQot::SetStockTypeSpecific(nSecID, nullptr); break;
        case 3: IQVData_Qot_SecQot::SetOrderBook(nSecID, nullptr); break;
        case 4: IQVData_Qot_SecQot::SetOrderBookSimple(nSecID, nullptr); break;
        case 5: IQVData_Qot_SecQot::SetDealStatistics(nSecID, nullptr); break;
        case 6: IQVData_Qot_SecQot::SetHistoryHighLowPrice(nSecID, nullptr); break;
        case 7: IQVData_Qot_SecQot::SetHistoryClosePrice(nSecID, nullptr); break;
        case 8: IQVData_Qot_SecQot::SetFinacialIndicator(nSecID, nullptr); break;
        case 9: IQVData_Qot_SecQot::SetHKBrokerQueue(nSecID, nullptr); break;
        case 10: IQVData_Qot_SecQot::SetHKCASInfo(nSecID, nullptr); break;
        case 11: IQVData_Qot_SecQot::SetHKVCMInfo(nSecID, nullptr); break;
        case 12: IQVData_Qot_SecQot::SetUSPreMarketAfterHours(nSecID, nullptr); break;
        case 13: IQVData_Qot_SecQot::SetUSPreMarketAfterHoursDetail(nSecID, nullptr); break;
        case 14: IQVData_Qot_SecQot::SetCNOrderBookDetail(nSecID, nullptr); break;
        case 15: IQVData_Qot_SecQot::SetMargin_Info(nSecID, nullptr); break;
        case 16: IQVData_Qot_SecQot::SetDepositoryReceipt(nSecID, nullptr); break;
        case 17:
        case 19: IQVData_Qot_SecQot::SetUSLV2OrderList(nSecID, -1, nullptr); break;
        case 35: IQVData_Qot_SecQot::ClearTickerList(nSecID); break;
        default: break;
        }
        QuoteLog() << "ClearDataCache type=" << static_cast<int>(nBit)
                   << " stockid=" << QVProto_UInt64Text(nSecID) << OMLog_End;
    }

    static bool IsMarketSubscribable(std::int32_t nMarket) {
        switch (nMarket) {
        case 1:
        case 5:
        case 6: return IQVBiz_Qot_Permission::GetHKQotStatus() != 2;
        case 2: return IQVBiz_Qot_Permission::GetUSQotStatus() != 2;
        case 7: return IQVBiz_Qot_Permission::HasUSOptionsQotAuth();
        case 9: return IQVBiz_Qot_Permission::GetHKOptionQotStatus() != 2;
        default: return true;
        }
    }

private:
    struct PendingReq {
        std::int32_t nMarket = 0;
        CQotSubBitMgr::StockMap stocks;  // the local set of the market when sent
    };

    // Only the first add and the last release of a key touch the local set
    // and the marks; opposite marks of one interval cancel.
    bool AddOrRelease(bool bSub, std::uint64_t nOwner, const SubKey& key) {
        std::int32_t nMarket = 0;
        if (!QVQuote_GetMarket(key.nSecID, &nMarket)) return false;
        OMCriticalSectionAutoEL lock(&m_lock);
        if (bSub) {
            m_owners[key].insert(nOwner);
            if (!m_local.HasSubBitDetail(nMarket, key.nSecID, key.nBit, key.nParam, key.strDetail)) {
                m_local.AddSubBit(nMarket, key.nSecID, key.nBit, key.nParam, key.strDetail);
                Mark(m_markSub, m_markUnSub, nMarket, key);
                StartSendTimer();
            }
            return true;
        }
        const auto it = m_owners.find(key);
        if (it != m_owners.end()) {
            it->second.erase(nOwner);
            if (!it->second.empty()) return true;
            m_owners.erase(it);
        }
        m_local.RemoveSubBit(nMarket, key.nSecID, key.nBit, key.nParam, key.strDetail);
        Mark(m_markUnSub, m_markSub, nMarket, key);
        StartSendTimer();
        return true;
    }

    static void Mark(std::map<std::int32_t, std::set<SubKey>>& mine,
                     std::map<std::int32_t, std::set<SubKey>>& opposite, std::int32_t nMarket,
                     const SubKey& key) {
        const auto it = opposite.find(nMarket);
        if (it != opposite.end() && it->second.erase(key)) {
            if (it->second.empty()) opposite.erase(it);
            return;
        }
        mine[nMarket].insert(key);
    }

    void ClearDroppedData(const CQotSubBitMgr::StockMap& oldStocks,
                          const CQotSubBitMgr::StockMap& newStocks) {
        for (const auto& [nSecID, oldEntries] : oldStocks) {
            const auto itNew = newStocks.find(nSecID);
            if (itNew == newStocks.end()) {
                std::set<std::uint32_t> bits;
                for (const QVQuote_SubEntry& e : oldEntries) bits.insert(e.nBit);
                for (const std::uint32_t b : bits) ClearDataCache(b, nSecID);
                continue;
            }
            for (const QVQuote_SubEntry& e : oldEntries) {
                if (QVQuote_IsLV2Bit(static_cast<std::int32_t>(e.nBit))) {
                    const bool bHas = std::any_of(itNew->second.begin(), itNew->second.end(),
                                                  [&](const QVQuote_SubEntry& n) { return n.nBit == e.nBit; });
                    if (!bHas) ClearDataCache(e.nBit, nSecID);
                } else if (!itNew->second.count(e)) {
                    ClearDataCache(e.nBit, nSecID);
                }
            }
        }
    }

    void CountPush(std::uint64_t nSecID, std::uint32_t nBit, std::int64_t nNow) {
        auto& stat = m_stats[nSecID][nBit];
        ++stat.first;
        stat.second = nNow;
    }

    void PrintS2CPushStatistics() {
        OMCriticalSectionAutoEL lock(&m_lock);
        if (m_stats.empty()) return;
        QuoteLog() << "--------------- PrintS2CPushStatistics suc sub ---------------" << OMLog_End;
        m_confirmed.PrintSubBitInfo();
        QuoteLog() << "--------------- PrintS2CPushStatistics ---------------" << OMLog_End;
        for (const auto& [nSecID, bits] : m_stats) {
            Qdt_StockBasicInfo info{};
            char code[128] = {};
            if (IQVInter_StockInfo::GetBasicInfoByID(nSecID, &info))
                OM::TCharToUTF8(info.szCode, code, static_cast<int>(sizeof(code)));
            QuoteLog() << "strStockCode" << " = " << code << OMLog_End;
            std::string text;
            for (const auto& [nBit, stat] : bits) {
                char szTime[OM::OM_TIME_STR_CAPACITY] = {};
                OM::TimeStampToTimeStr(stat.second, szTime, OM::OMTimeFmt_HMS, "-", 8);
                text += QVQuote_BitName(static_cast<std::int32_t>(nBit));
                text += '(';
                text += std::to_string(stat.first);
                text += ")(";
                text += szTime;
                text += ") ";
            }
            if (!bits.empty()) QuoteLog() << "strPush" << " = " << text << OMLog_End;
        }
        m_stats.clear();
    }

    // US securities at US quote level 2 get no pushes for their primary and
    // full blocks: they are pulled at once and then every pull interval.
    void USPullRule(bool bSub, std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                    std::uint32_t nFlags) {
        if (nMarket != 2) return;
        const bool bPrimary = nBit == 0 || nBit == 1;
        static const std::set<std::uint32_t> kFull = {2, 4, 5, 6, 8, 10, 11, 12, 13, 16};
        const bool bFull = kFull.count(nBit) != 0;
        if (!bPrimary && !bFull) return;
        if (IQVBiz_Qot_Permission::GetUSQotStatus() != 2) return;
        OMCriticalSectionAutoEL lock(&m_lock);
        std::map<std::uint64_t, std::uint32_t>& list = bPrimary ? m_pullPrimary : m_pullFull;
        if (bSub) {
            if (bPrimary)
                IQVBiz_Qot_PullQot::PullPrimary(nSecID, nFlags);
            else
                IQVBiz_Qot_PullQot::PullMost(nSecID, nFlags);
            list[nSecID] |= nFlags;
            if (!m_bPullTimer) {
                IMgr_Timer::KillTimer(this, kTimerPull);
                IMgr_Timer::SetTimer(this, kTimerPull, kPullIntervalMs, false, nullptr);
                m_bPullTimer = true;
            }
            return;
        }
        // A release takes the security off its list; the timer stops once
        // neither list holds anything.
        list.erase(nSecID);
        if (m_pullPrimary.empty() && m_pullFull.empty()) StopTimer(kTimerPull, m_bPullTimer);
    }

    void PullPass() {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto pullGroups = [](const std::map<std::uint64_t, std::uint32_t>& list, bool bPrimary) {
            std::map<std::uint32_t, std::vector<std::uint64_t>> byFlags;
            for (const auto& [id, flags] : list) byFlags[flags].push_back(id);
            for (const auto& [flags, ids] : byFlags) {
                if (bPrimary)
                    IQVBiz_Qot_PullQot::PullPrimary_Lot(ids.data(), static_cast<int>(ids.size()), flags);
                else
                    IQVBiz_Qot_PullQot::PullMost_Lot(ids.data(), static_cast<int>(ids.size()), flags);
            }
        };
        pullGroups(m_pullPrimary, true);
        pullGroups(m_pullFull, false);
    }

    void StartSendTimer() {
        if (m_bSendTimer) return;
        IMgr_Timer::KillTimer(this, kTimerSend);
        IMgr_Timer::SetTimer(this, kTimerSend, kSendIntervalMs, false, nullptr);
        m_bSendTimer = true;
    }

    void StopTimer(unsigned nTimer, bool& bRunning) {
        IMgr_Timer::KillTimer(this, nTimer);
        bRunning = false;
    }

public:
    OMCriticalSection m_lock;  // subscription lock
    std::map<SubKey, std::set<std::uint64_t>> m_owners;
    std::map<std::int32_t, std::set<SubKey>> m_markSub;
    std::map<std::int32_t, std::set<SubKey>> m_markUnSub;
    std::map<std::uint64_t, std::uint32_t> m_pullPrimary;  // security -> prob flags
    std::map<std::uint64_t, std::uint32_t> m_pullFull;
    CQotSubBitMgr m_local;
    CQotSubBitMgr m_confirmed;
    std::map<std::uint64_t, PendingReq> m_reqs;
    std::set<std::int32_t> m_failed;
    bool m_bForce = false;
    bool m_bSendTimer = false;
    bool m_bPullTimer = false;
    // Set by a close of the quote connection, cleared by ReSubAll (which the
    // next login brings): failed markets wait meanwhile.
    bool m_bWaitReconnect = false;
    unsigned m_nLastSendConnID = 0;
    std::map<std::uint64_t, std::map<std::uint32_t, std::pair<std::uint32_t, std::int64_t>>> m_stats;

    OMCriticalSection m_evLock;  // push event lock
    std::uint32_t m_nEventInterval = 0;
    bool m_bEventTimer = false;
    struct QueuedIds {
        std::vector<std::uint64_t> ids;
        std::unordered_set<std::uint64_t> seen;
    };
    std::map<std::uint32_t, QueuedIds> m_queue;
};

// ---- Facade.

QV_PROTO_FACADE_ONE(IQVBiz_Qot_PushQot, QVBiz_Qot_PushQot)

void IQVBiz_Qot_PushQot::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdSub, &IQVBiz_Qot_PushQot::OnReply_SubOrUnSub);
    IProtoforge::RegisterCallBack_OnPush(kCmdPush, &IQVBiz_Qot_PushQot::OnPush_PushQot);
    IProtoforge::RegisterCallBack_OnClose(&IQVBiz_Qot_PushQot::OnClose);
}

#define QV_PUSH_IMPL_OR(result) \
    if (!ms_pImpl) {            \
        OM_WARN();              \
        return result;          \
    }

namespace {

template <typename Item, typename Prob>
bool EncodeLV2(const Item* pItems, int nCount, std::string& out) {
    if (!pItems || nCount <= 0) {
        OM_WARN();
        return false;
    }
    Prob prob;
    for (int i = 0; i < nCount; ++i) {
        auto* pItem = prob.add_item_list();
        pItem->set_order_type(pItems[i].nOrderType);
        pItem->set_level_count(pItems[i].nLevelCount);
    }
    QVProto_SerializeToString(prob, out);
    return true;
}

}  // namespace

bool IQVBiz_Qot_PushQot::Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                             std::uint32_t nBitCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->SubOrUnSub(true, nOwner, &nSecID, 1, pBits, nBitCount, nParam, {});
}

bool IQVBiz_Qot_PushQot::Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                             std::uint32_t nBitCount, const QV_USLV2OrderSubItem* pItems,
                             int nItemCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    std::string detail;
    if (!EncodeLV2<QV_USLV2OrderSubItem, VLCmdStockQuoteSubData::USLV2OrderSubProb>(pItems, nItemCount, detail))
        return false;
    return ms_pImpl->SubOrUnSub(true, nOwner, &nSecID, 1, pBits, nBitCount, nParam, detail);
}

bool IQVBiz_Qot_PushQot::Sub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                             std::uint32_t nBitCount, const QV_USOptLV2OrderSubItem* pItems,
                             int nItemCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    std::string detail;
    if (!EncodeLV2<QV_USOptLV2OrderSubItem, VLCmdStockQuoteSubData::USOptLV2OrderSubProb>(pItems, nItemCount,
                                                                                         detail))
        return false;
    return ms_pImpl->SubOrUnSub(true, nOwner, &nSecID, 1, pBits, nBitCount, nParam, detail);
}

bool IQVBiz_Qot_PushQot::Sub_Lot(std::uint64_t nOwner, const std::uint64_t* pSecIDs,
                                 std::uint32_t nCount, const std::uint64_t* pBits,
                                 std::uint32_t nBitCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->SubOrUnSub(true, nOwner, pSecIDs, nCount, pBits, nBitCount, nParam, {});
}

bool IQVBiz_Qot_PushQot::UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                               std::uint32_t nBitCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->SubOrUnSub(false, nOwner, &nSecID, 1, pBits, nBitCount, nParam, {});
}

bool IQVBiz_Qot_PushQot::UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                               std::uint32_t nBitCount, const QV_USLV2OrderSubItem* pItems,
                               int nItemCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    std::string detail;
    if (!EncodeLV2<QV_USLV2OrderSubItem, VLCmdStockQuoteSubData::USLV2OrderSubProb>(pItems, nItemCount, detail))
        return false;
    return ms_pImpl->SubOrUnSub(false, nOwner, &nSecID, 1, pBits, nBitCount, nParam, detail);
}

bool IQVBiz_Qot_PushQot::UnSub(std::uint64_t nOwner, std::uint64_t nSecID, const std::uint64_t* pBits,
                               std::uint32_t nBitCount, const QV_USOptLV2OrderSubItem* pItems,
                               int nItemCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    std::string detail;
    if (!EncodeLV2<QV_USOptLV2OrderSubItem, VLCmdStockQuoteSubData::USOptLV2OrderSubProb>(pItems, nItemCount,
                                                                                         detail))
        return false;
    return ms_pImpl->SubOrUnSub(false, nOwner, &nSecID, 1, pBits, nBitCount, nParam, detail);
}

bool IQVBiz_Qot_PushQot::UnSub_Lot(std::uint64_t nOwner, const std::uint64_t* pSecIDs,
                                   std::uint32_t nCount, const std::uint64_t* pBits,
                                   std::uint32_t nBitCount, std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->SubOrUnSub(false, nOwner, pSecIDs, nCount, pBits, nBitCount, nParam, {});
}

bool IQVBiz_Qot_PushQot::UnSubAllType(std::uint64_t nOwner) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->UnSubAllType(nOwner);
}

bool IQVBiz_Qot_PushQot::UnSubAll() {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->UnSubAll();
}

bool IQVBiz_Qot_PushQot::ReSubAll() {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->ReSubAll();
}

void IQVBiz_Qot_PushQot::SetPushEventInterval(std::uint32_t nMilliseconds) {
    QV_PUSH_IMPL_OR();
    if (nMilliseconds > 10000) OM_WARN();
    ms_pImpl->SetPushEventInterval(nMilliseconds);
}

void IQVBiz_Qot_PushQot::PrintSubBit() {
    QV_PUSH_IMPL_OR();
    ms_pImpl->PrintSubBit();
}

void IQVBiz_Qot_PushQot::PrintServerSubBit() {
    QV_PUSH_IMPL_OR();
    ms_pImpl->PrintSubBit();
}

void IQVBiz_Qot_PushQot::ClearTickerData(std::uint64_t nSecID) {
    QV_PUSH_IMPL_OR();
    ms_pImpl->ClearTickerData(nSecID);
}

void IQVBiz_Qot_PushQot::StartPushMonitorReport(std::uint32_t) { QV_PUSH_IMPL_OR(); }

void IQVBiz_Qot_PushQot::StopPushMonitorReport() { QV_PUSH_IMPL_OR(); }

void IQVBiz_Qot_PushQot::SwitchTradeDate(QV_QuoteMktType enMarket) {
    QV_PUSH_IMPL_OR();
    ms_pImpl->SwitchTradeDate(enMarket);
}

bool IQVBiz_Qot_PushQot::IsSvrSubExist(std::uint64_t nSecID, QV_PushQot_Type_HighAccuracy enBit,
                                       std::uint32_t nParam) {
    QV_PUSH_IMPL_OR(false);
    return ms_pImpl->IsSvrSubExist(nSecID, static_cast<std::uint32_t>(enBit), nParam);
}

int IQVBiz_Qot_PushQot::GetPushTypeEventID(std::int32_t nBit) {
    switch (nBit) {
    case 0: return 44335;
    case 1:
    case 2:
    case 5: return 44336;
    case 3: return 44345;
    case 7: return 44353;
    case 9: return 44352;
    case 14: return 44346;
    case 15: return 44339;
    case 35: return 44349;
    default: return -1;
    }
}

void IQVBiz_Qot_PushQot::OnReply_SubOrUnSub(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                            const char* pData, int nLen) {
    // The merged-set path sends 6211 too; its answers are handed to it.
    if (QVProto_QuoteSubscribe_TakeReply(nConnID, nSerialNo, enRet, pData, nLen)) return;
    QV_PUSH_IMPL_OR();
    ms_pImpl->OnReply(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVBiz_Qot_PushQot::OnPush_PushQot(unsigned, const char* pData, int nLen) {
    QV_PUSH_IMPL_OR();
    ms_pImpl->OnPush(pData, nLen);
}

void IQVBiz_Qot_PushQot::OnClose(unsigned nConnID) {
    QVProto_QuoteSubscribe_OnClose(nConnID);
    if (!ms_pImpl) return;
    ms_pImpl->OnClose(nConnID);
}

void IQVBiz_Qot_PushQot::SendSubReqForTesting() {
    QV_PUSH_IMPL_OR();
    ms_pImpl->SendSubReq();
}
