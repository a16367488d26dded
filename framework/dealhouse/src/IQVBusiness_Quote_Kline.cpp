#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/IQVBusiness_Quote_Subscribe.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>

#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

#define QV_SCHED_LOG(name) QVBase_LogBeginWarn("KlineBL__", "QVBusiness_Quote_Kline::" name, __LINE__)

// Numbers every request record of the process, first 1.
std::atomic<long long> g_nRequestSerial{0};

std::string TimeText(std::uint64_t nTime) {
    char buf[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(static_cast<std::int64_t>(nTime), buf, OM::OMTimeFmtType(4), "-", 8)) return {};
    return buf;
}

}  // namespace

class QVBusiness_Quote_Kline : public QVProto_Quote_Kline_Delegate {
public:
    QVBusiness_Quote_Kline() { IQVProto_Quote_Kline::SetQuoteKlineDelegate(this); }
    ~QVBusiness_Quote_Kline() override {
        IQVProto_Quote_Kline::SetQuoteKlineDelegate(nullptr);
        m_pCallback = nullptr;
        OMCriticalSectionAutoEL lock(&m_lock);
        m_users.clear();
    }

    void Clear() {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_users.clear();
    }

    bool AddKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto [it, bNew] = m_users.emplace(pUser->Hash(), pUser);
        if (bNew) {
            if (!pUser->CreateData()) {
                OM_WARN();
                return false;
            }
            if (m_bSubscribeStrategy && bResubscribe) pUser->AddSubscribe();
            QV_SCHED_LOG("AddKlineUser") << "Hash:" << pUser->Hash() << " SecurityId:"
                                         << pUser->DataIdentifier().nStockID << " Resubscribe:" << bResubscribe
                                         << OMLog_End;
            pUser->DataIdentifier().PrintLog(QV_LogLevel_Warning);
            return true;
        }
        if (!it->second || it->second->DataIdentifier().Hash() != pUser->DataIdentifier().Hash()) {
            OM_WARN();
            return false;
        }
        QV_SCHED_LOG("AddKlineUser") << "AddKlineUser more than once." << OMLog_End;
        return true;
    }

    bool RemoveKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe) {
        bool bRet = false;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            bRet = m_users.erase(pUser->Hash()) != 0;
        }
        if (m_bSubscribeStrategy && bResubscribe) pUser->RemoveSubscribe();
        QV_SCHED_LOG("RemoveKlineUser") << "Hash:" << pUser->Hash() << " SecurityId:"
                                        << pUser->DataIdentifier().nStockID << " Resubscribe:" << bResubscribe
                                        << " bRet:" << bRet << OMLog_End;
        pUser->DataIdentifier().PrintLog(QV_LogLevel_Warning);
        return bRet;
    }

    QVBusiness_Quote_Kline_User* GetKlineUser(std::uint64_t nHash) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto it = m_users.find(nHash);
        if (it == m_users.end()) {
            QV_SCHED_LOG("GetKlineUser") << "klineUserHash:" << nHash << " not existed." << OMLog_End;
            return nullptr;
        }
        return it->second;
    }

    void CancelCurrentRequest(QVBusiness_Quote_Kline_User* pUser) {
        if (!pUser) return;
        OMCriticalSectionAutoEL lock(&m_lock);
        const std::uint64_t nKey = pUser->GetCurrentReqKey();
        if (nKey == 0) return;
        char szLine[96] = {};
        std::snprintf(szLine, sizeof(szLine), "request cancel: reqKey=%llu; kuHash=%llu",
                      static_cast<unsigned long long>(nKey), static_cast<unsigned long long>(pUser->Hash()));
        QV_SCHED_LOG("CancelCurrentRequest") << szLine << OMLog_End;
        pUser->SetCurrentReqKey(0, QV_Kline_RequestResult_None);
        pUser->ClearCachedCurrentReqPacket();
        m_latestKeys.erase(nKey);
        m_centreKeys.erase(nKey);
        IQVProto_Quote_Kline::CancelRspPacket(nKey);
    }

    void OnKlineResponse(std::uint64_t nKey, Qdt_Quote_KlineRspPacket* pRsp) override {
        if (nKey == 0 || !pRsp) {
            OM_WARN();
            if (pRsp) IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
            return;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBusiness_Quote_Kline_User* pUser = UserWithKey(nKey);
        const bool bLatest = m_latestKeys.erase(nKey) != 0;
        const bool bCentre = m_centreKeys.erase(nKey) != 0;
        if (!pUser) {
            IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
            return;
        }
        if (pRsp->bIsSuccess)
            IQVData_Quote_Kline::UpdateWithResponsePacket(pRsp, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
        if (!m_pCallback) {
            IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
            return;
        }
        if (bLatest)
            m_pCallback->OnKlineLatestRequestResult(pUser->Hash(), QV_Kline_RequestResult_Sent, pRsp);
        else if (bCentre)
            m_pCallback->OnKlineCenterRequestResult(pUser->Hash(), QV_Kline_RequestResult_Sent, pRsp);
        else
            m_pCallback->OnKlineRequestResult(pUser->Hash(), QV_Kline_RequestResult_Sent, pRsp);
    }

    void OnTimeShareResponse(std::uint64_t nKey, Qdt_Quote_TimeShareRspPacket* pRsp) override {
        if (nKey == 0 || !pRsp) {
            OM_WARN();
            if (pRsp) IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
            return;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        QVBusiness_Quote_Kline_User* pUser = UserWithKey(nKey);
        if (!pUser) {
            IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
            return;
        }
        if (pRsp->bIsSuccess)
            IQVData_Quote_Kline::UpdateWithResponsePacket(pRsp, QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
        if (m_pCallback)
            m_pCallback->OnTimeShareRequestResult(pUser->Hash(), QV_Kline_RequestResult_Sent, pRsp);
        else
            IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
    }

    void OnKlinePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_KlinePoint& point) override {
        if (id.IsTimeShare()) {
            OM_WARN();
            return;
        }
        Qdt_Quote_KlinePoint scratch(0, 8);
        Push(id, point, scratch, false);
    }

    void OnTimeSharePush(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_TimeSharePoint& point) override {
        if (!id.IsTimeShare()) {
            OM_WARN();
            return;
        }
        Qdt_Quote_TimeSharePoint scratch(0, 8);
        Push(id, point, scratch, true);
    }

    void ReloadDataForUser(std::uint64_t nHash) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto it = m_users.find(nHash);
        if (!m_pCallback || it == m_users.end() || !it->second) {
            OM_WARN();
            return;
        }
        const Qdt_Quote_KlineDataIdentifier id = it->second->DataIdentifier();
        std::vector<std::uint64_t> hashes;
        for (const auto& [h, pUser] : m_users)
            if (pUser && pUser->DataIdentifier().Hash() == id.Hash()) hashes.push_back(h);
        for (const std::uint64_t h : hashes) m_pCallback->OnBeforeReloadData(h);
        IQVData_Quote_Kline::RemoveData(id);
        for (const std::uint64_t h : hashes) m_pCallback->OnAfterReloadData(h);
    }

    void ReloadMarket(QV_QuoteMktID enMarket) {
        if (enMarket == QV_QuoteMktID(0)) {
            OM_WARN();
            return;
        }
        OMCriticalSectionAutoEL lock(&m_lock);
        std::vector<std::uint64_t> hashes;
        if (m_pCallback)
            for (const auto& [h, pUser] : m_users)
                if (pUser && pUser->DataIdentifier().enMarketID == enMarket) hashes.push_back(h);
        for (const std::uint64_t h : hashes) m_pCallback->OnBeforeReloadData(h);
        IQVData_Quote_Kline::RemoveDataForMarket(enMarket);
        for (const std::uint64_t h : hashes) m_pCallback->OnAfterReloadData(h);
    }

    void ReloadAll() {
        OMCriticalSectionAutoEL lock(&m_lock);
        std::vector<std::uint64_t> hashes;
        if (m_pCallback)
            for (const auto& entry : m_users) hashes.push_back(entry.first);
        for (const std::uint64_t h : hashes) m_pCallback->OnBeforeReloadData(h);
        IQVData_Quote_Kline::RemoveAllData();
        for (const std::uint64_t h : hashes) m_pCallback->OnAfterReloadData(h);
    }

    void SetMarketState(QV_QuoteMktType enType, QV_Quote_MarketState enState) {
        if (enType != QV_QuoteMktType_US) return;
        OMCriticalSectionAutoEL lock(&m_lock);
        if (enState == m_enUsState) return;
        QV_SCHED_LOG("SetMarketState") << "US market state change from:" << m_enUsState << " to:" << enState
                                       << OMLog_End;
        m_enUsState = enState;
        std::vector<std::uint64_t> hashes;
        for (const auto& [h, pUser] : m_users)
            if (pUser && pUser->DataIdentifier().IsUsStockWithBeforeAfter()) hashes.push_back(h);
        for (const std::uint64_t h : hashes) ReloadDataForUser(h);
    }

    Qdt_Quote_TimeShareViewTradeSectionInfo TradeSections(const Qdt_Quote_KlineDataIdentifier& id, bool bExtended) {
        Qdt_Quote_TimeShareViewTradeSectionInfo info;
        const auto add = [&info](QV_Quote_TimeShareReqTradeSection s, int nDay) {
            info.arrSections[info.nCount].enTradeSection = s;
            info.arrSections[info.nCount].enNaturalDayType = QV_Quote_TimeShareNaturalDayType(nDay);
            ++info.nCount;
        };
        if (!id.IsUsStockWithBeforeAfter()) {
            add(QV_TS_Normal, 0);
            return info;
        }
        QV_Quote_MarketState enState = 0;
        {
            OMCriticalSectionAutoEL lock(&m_lock);
            enState = m_enUsState == 9 ? 8 : m_enUsState;
        }
        if (!bExtended) {
            add(QV_TS_Normal, 1);
        } else if (enState == 3 || enState == 5) {
            add(QV_TS_PerMarket, 1);
            add(QV_TS_Normal, 1);
            add(QV_TS_AfterHours, 2);
        } else if (enState == 8) {
            add(QV_TS_PerMarket, 1);
            add(QV_TS_Normal, 2);
            add(QV_TS_AfterHours, 2);
        } else {
            add(QV_TS_PerMarket, 1);
            add(QV_TS_Normal, 1);
            add(QV_TS_AfterHours, 1);
        }
        add(QV_TS_Full, 0);
        return info;
    }

    std::uint64_t GetLatestTradeTime(QV_QuoteMktID enMarket) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto it = m_tradeTimes.find(enMarket);
        return it == m_tradeTimes.end() ? QV_KLINE_TIME_ALL_ONES : it->second;
    }

    void UpdateLatestTradeTime(const std::map<QV_QuoteMktID, std::uint64_t>& times) {
        OMCriticalSectionAutoEL lock(&m_lock);
        struct Change {
            QV_QuoteMktID enMarket;
            std::uint64_t nOld, nNew;
        };
        std::vector<Change> changed;
        for (const auto& [enMarket, nTime] : times) {
            std::uint64_t& stored = m_tradeTimes[enMarket];
            if (stored != nTime) changed.push_back({enMarket, stored, nTime});
            stored = nTime;
        }
        for (const Change& c : changed) {
            QV_SCHED_LOG("UpdateLatestTradeTime")
                << "MktID:" << static_cast<int>(c.enMarket) << " oldTime:" << TimeText(c.nOld)
                << " newTime:" << TimeText(c.nNew) << " oldTime:" << c.nOld << " newTime:" << c.nNew << OMLog_End;
            ReloadMarket(c.enMarket);
        }
    }

    void UpdateIsQuoteLogined(bool bLogined) {
        QV_SCHED_LOG("UpdateIsQuoteLogined") << "IsQuoteLogined(new):" << bLogined << " (old):" << m_bQuoteLogined
                                             << OMLog_End;
        OMCriticalSectionAutoEL lock(&m_lock);
        if (bLogined == m_bQuoteLogined) return;
        m_bQuoteLogined = bLogined;
        if (!bLogined) return;
        if (m_enCacheStrategy == 2) {
            ReloadAll();
        } else if (m_pCallback) {
            for (const auto& [h, pUser] : m_users) {
                QV_SCHED_LOG("UpdateIsQuoteLogined")
                    << "CallbackTo OnRequestLatestData KlineUserHash:" << h
                    << " DataIDHash:" << (pUser ? pUser->DataIdentifier().Hash() : 0) << OMLog_End;
                m_pCallback->OnRequestLatestData(h);
            }
        }
        if (m_bSubscribeStrategy) IQVBusiness_Quote_Subscribe::ResubscribeAll();
    }

    void ConfigSubscribeStrategy(bool bOn) {
        QV_SCHED_LOG("ConfigSubscribeStrategy") << "ConfigSubscribeStrategy(new):" << bOn
                                                << " (old):" << m_bSubscribeStrategy << OMLog_End;
        OMCriticalSectionAutoEL lock(&m_lock);
        m_bSubscribeStrategy = bOn;
        // The protocol center keeps one push handler per command and removes
        // whichever one a command has: only the handler registered here may
        // be removed here, or turning the strategy off would silence the
        // quote push module's handler of the same command.
        if (bOn) {
            if (IProtoforge::RegisterCallBack_OnPush(6212, &IQVProto_Quote_Subscribe::OnPush_QuotePush))
                m_bOwnsPushHandler = true;
        } else if (m_bOwnsPushHandler) {
            IProtoforge::UnRegisterCallBack_OnPush(6212, &IQVProto_Quote_Subscribe::OnPush_QuotePush);
            m_bOwnsPushHandler = false;
        }
    }

    void ConfigCacheStrategy(QVBusiness_Quote_Kline_Cache_Strategy enStrategy) {
        QV_SCHED_LOG("ConfigCacheStrategy") << "ConfigCacheStrategy(new):" << enStrategy
                                            << " (old):" << m_enCacheStrategy << OMLog_End;
        OMCriticalSectionAutoEL lock(&m_lock);
        m_enCacheStrategy = enStrategy;
        IQVData_Quote_Kline::SetCacheStrategy(enStrategy == 1   ? QV_Quote_Kline_Cache_Strategy_Medium
                                              : enStrategy == 2 ? QV_Quote_Kline_Cache_Strategy_Large
                                                                : QV_Quote_Kline_Cache_Strategy_Small);
    }

    const Qdt_Quote_KlineReqBasePacket* CurrentPacket(const QVBusiness_Quote_Kline_User* pUser) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return pUser->GetCurrentReqPacket();
    }

    void MarkInFlight(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nKey, int nKind) {
        OMCriticalSectionAutoEL lock(&m_lock);
        pUser->SetCurrentReqKey(nKey, QV_Kline_RequestResult_Sent);
        if (nKind == 1) m_latestKeys.insert(nKey);
        if (nKind == 2) m_centreKeys.insert(nKey);
    }


    // ---- request operations ----

    enum class Notice { Kline, Latest, Centre };

    struct Result {
        QV_Kline_RequestResult enCode = QV_Kline_RequestResult_NotProcessed;
        std::string strDetail = "none.";
        long long nSerial = ++g_nRequestSerial;

        std::string Description() const {
            char szHead[96] = {};
            std::snprintf(szHead, sizeof(szHead), "<Qdt_Kline_RequestResult: %lld %d ", nSerial,
                          static_cast<int>(enCode));
            return szHead + strDetail + ">";
        }
    };

    // Writes an operation's closing lines when it returns: its result unless
    // served from the cache or refused as busy, then the user it was for.
    struct ClosingLog {
        const QVBusiness_Quote_Kline_User* pUser;
        const Result& r;
        const char* pszName;
        bool bEnabled = true;
        ~ClosingLog() {
            if (!bEnabled) return;
            if (r.enCode != QV_Kline_RequestResult_Cached && r.enCode != QV_Kline_RequestResult_Busy)
                QVBase_LogBeginWarn("KlineBL__", pszName, __LINE__) << r.Description() << OMLog_End;
            QVBase_LogBeginWarn("KlineBL__", pszName, __LINE__)
                << "LogReq Return" << " KlineUserHash:" << (pUser ? pUser->Hash() : 0)
                << " DataIDHash:" << (pUser ? pUser->DataIdentifier().Hash() : 0) << r.Description() << OMLog_End;
        }
    };

    void Tell(const QVBusiness_Quote_Kline_User* pUser, Notice enNotice, QV_Kline_RequestResult enCode) {
        if (!m_pCallback) return;
        const std::uint64_t h = pUser->Hash();
        if (pUser->DataIdentifier().IsTimeShare())
            m_pCallback->OnTimeShareRequestResult(h, enCode, nullptr);
        else if (enNotice == Notice::Latest)
            m_pCallback->OnKlineLatestRequestResult(h, enCode, nullptr);
        else if (enNotice == Notice::Centre)
            m_pCallback->OnKlineCenterRequestResult(h, enCode, nullptr);
        else
            m_pCallback->OnKlineRequestResult(h, enCode, nullptr);
    }

    // False when the operation ends here (result and notice already given).
    bool PreCheck(QVBusiness_Quote_Kline_User* pUser, Notice enNotice, Result& r, bool bTimeCheck = true,
                  bool bTimeShare = false) {
        if (!pUser || (!pUser->KlineData() && !pUser->TimeShareData()) || !m_pCallback) {
            OM_WARN();
            return false;
        }
        const auto it = m_tradeTimes.find(pUser->DataIdentifier().enMarketID);
        if (bTimeCheck && (it == m_tradeTimes.end() || it->second == 0)) {
            r.enCode = QV_Kline_RequestResult_NoTradeTime;
            r.strDetail = "latest trade day time should be initialized!";
        } else if (bTimeShare && !pUser->TimeShareData()) {
            OM_WARN();
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "klineUser->TimeShareData nullptr";
        } else if (!bTimeShare && !pUser->KlineData()) {
            OM_WARN();
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "klineUser->KlineData nullptr";
        } else if (pUser->GetCurrentReqKey() != 0) {
            r.enCode = QV_Kline_RequestResult_Busy;
            r.strDetail = "previous req not done. reqKey=" + std::to_string(pUser->GetCurrentReqKey());
        } else {
            return true;
        }
        Tell(pUser, enNotice, r.enCode);
        return false;
    }

    // Sends one K-line packet for the user; a failure gives code 3 with the
    // given notice (or none when bTellFailure is false).
    bool Send(QVBusiness_Quote_Kline_User* pUser, const Qdt_Quote_KlineReqPacket& packet, Notice enNotice,
              Result& r, std::set<std::uint64_t>* pKeys, const char* szSent, const char* szFailed,
              bool bTellFailure = true) {
        const std::uint64_t nKey = IQVProto_Quote_Kline::RequestKline(packet);
        if (nKey == 0) {
            r.enCode = QV_Kline_RequestResult_SendFailed;
            r.strDetail = szFailed;
            if (bTellFailure) Tell(pUser, enNotice, r.enCode);
            return false;
        }
        r.enCode = QV_Kline_RequestResult_Sent;
        r.strDetail = szSent;
        pUser->SetCurrentReqKey(nKey, QV_Kline_RequestResult_Sent);
        if (pKeys && !pKeys->insert(nKey).second) OM_WARN();
        return true;
    }

    // A centre send that failed: the user shows what its copy holds of the
    // centre pair, then hears of the failure.
    void FailedCentreSend(QVBusiness_Quote_Kline_User* pUser) {
        pUser->UpdateKlineCacheRangeForCenterRequest();
        Tell(pUser, Notice::Centre, QV_Kline_RequestResult_SendFailed);
    }

    void Served(QVBusiness_Quote_Kline_User* pUser, Notice enNotice, Result& r, const char* szDetail) {
        r.enCode = QV_Kline_RequestResult_Cached;
        r.strDetail = szDetail;
        Tell(pUser, enNotice, r.enCode);
    }

    QV_Kline_RequestResult Latest(QVBusiness_Quote_Kline_User* pUser, unsigned nCount, unsigned nOffset,
                                  unsigned nInvisible) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r, "QVBusiness_Quote_Kline::RequestKlineLatest"};
        if (!PreCheck(pUser, Notice::Latest, r)) return r.enCode;
        Qdt_Quote_KlineReqRange range(nCount, QV_KLINE_TIME_ALL_ONES, static_cast<std::int32_t>(nOffset));
        range.nInvisible = static_cast<std::int32_t>(nInvisible);
        const Qdt_Quote_KlineReqPacket packet(pUser->DataIdentifier(), range);
        pUser->SetCurrentReqPacketForCache(new Qdt_Quote_KlineReqPacket(packet));
        Qdt_Quote_KlineReqPacket network(packet);
        QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(network);
        QVData_Quote_Kline* pKline = pUser->KlineData();
        if (pKline->GetAllKlinePoints().empty()) {
            Send(pUser, network, Notice::Latest, r, &m_latestKeys, "empty send.", "empty failed on send.");
            return r.enCode;
        }
        const auto it = m_tradeTimes.find(pUser->DataIdentifier().enMarketID);
        const std::uint64_t nTradeTime = it == m_tradeTimes.end() ? QV_KLINE_TIME_ALL_ONES : it->second;
        Qdt_Quote_KlineReqPacket incremental(network);
        if (pKline->GetIncrementalRequestForLatestTradeDay(nTradeTime, incremental)) {
            Send(pUser, incremental, Notice::Latest, r, &m_latestKeys, "incremental send.",
                 "incremental failed on send.");
            return r.enCode;
        }
        Qdt_Quote_KlineReqPacket real(network);
        if (!pUser->ConvertKlineVirtualMarkRequest(real)) {
            pUser->UpdateKlineCacheRange();
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "not incremental failed on klineUser->ConvertKlineVirtualMarkRequest.";
            Tell(pUser, Notice::Latest, r.enCode);
            return r.enCode;
        }
        if (pKline->HasEnoughForRequest(real)) {
            pUser->UpdateKlineCacheRange();
            Served(pUser, Notice::Latest, r, "not incremental hasEnough.");
            return r.enCode;
        }
        Send(pUser, real, Notice::Latest, r, &m_latestKeys, "not incremental send.", "not incremental failed on send.");
        return r.enCode;
    }

    QV_Kline_RequestResult Phase2(QVBusiness_Quote_Kline_User* pUser, bool bCentre) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r,
                           bCentre ? "QVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2"
                                   : "QVBusiness_Quote_Kline::RequestKlineLatestPhase2"};
        if (!pUser || !pUser->GetPhase2KlineReqPacket()) {
            OM_WARN();
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "failed on klineUser->GetPhase2KlineReqPacket return nullptr.";
            return r.enCode;
        }
        const Qdt_Quote_KlineReqPacket packet(*pUser->GetPhase2KlineReqPacket());
        if (bCentre) pUser->ClearPhase2KlineReqPacket();
        Send(pUser, packet, bCentre ? Notice::Centre : Notice::Latest, r, bCentre ? &m_centreKeys : &m_latestKeys,
             "send.", "failed on send.");
        return r.enCode;
    }

    QV_Kline_RequestResult Bounded(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nTime, unsigned nCount,
                                   unsigned nInvisible, bool bBegin) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r,
                           bBegin ? "QVBusiness_Quote_Kline::RequestKlineWithBeginTime"
                                  : "QVBusiness_Quote_Kline::RequestKlineWithEndTime"};
        if (!PreCheck(pUser, Notice::Kline, r)) return r.enCode;
        if (nTime == 0 || nTime == QV_KLINE_TIME_ALL_ONES) {
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = bBegin ? "failed on beginTime is QV_Quote_KlineLatestPointTimeVirtualMark or zero."
                                 : "failed on endTime is QV_Quote_KlineLatestPointTimeVirtualMark or zero.";
            Tell(pUser, Notice::Kline, r.enCode);
            return r.enCode;
        }
        Qdt_Quote_KlineReqRange range = bBegin ? Qdt_Quote_KlineReqRange(nTime, nCount)
                                               : Qdt_Quote_KlineReqRange(nCount, nTime, 0);
        range.nInvisible = static_cast<std::int32_t>(nInvisible);
        const Qdt_Quote_KlineReqPacket packet(pUser->DataIdentifier(), range);
        pUser->SetCurrentReqPacketForCache(new Qdt_Quote_KlineReqPacket(packet));
        Qdt_Quote_KlineReqPacket q(packet);
        QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(q);
        if (pUser->KlineData()->HasEnoughForRequest(q)) {
            pUser->UpdateKlineCacheRange();
            Served(pUser, Notice::Kline, r, "hasEnough.");
        } else {
            Send(pUser, q, Notice::Kline, r, nullptr, "!hasEnough send.", "!hasEnough failed on send.");
        }
        return r.enCode;
    }

    QV_Kline_RequestResult Centre(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nTime, unsigned nLeft,
                                  unsigned nRight, unsigned nLeftInvisible, unsigned nRightInvisible) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r, "QVBusiness_Quote_Kline::RequestKlineWithCenterTime"};
        if (!PreCheck(pUser, Notice::Centre, r)) return r.enCode;
        if ((nLeft == 0 && nRight == 0) || nTime == QV_KLINE_TIME_ALL_ONES) {
            r.enCode = QV_Kline_RequestResult_Invalid;
            char szDetail[192] = {};
            std::snprintf(szDetail, sizeof(szDetail),
                          "failed on invalid params, time:%llu left:%d right:%d left_invisible:%d right_invisible:%d",
                          static_cast<unsigned long long>(nTime), static_cast<int>(nLeft), static_cast<int>(nRight),
                          static_cast<int>(nLeftInvisible), static_cast<int>(nRightInvisible));
            r.strDetail = szDetail;
            Tell(pUser, Notice::Centre, r.enCode);
            return r.enCode;
        }
        if (nLeft == 0 || nRight == 0) {
            // The called form writes the closing lines.
            closing.bEnabled = false;
            QV_SCHED_LOG("RequestKlineWithCenterTime")
                << (nLeft == 0 ? "switch to call RequestKlineWithBeginTime" : "switch to call RequestKlineWithEndTime")
                << OMLog_End;
            return nLeft == 0 ? Bounded(pUser, nTime, nRight, nRightInvisible, true)
                              : Bounded(pUser, nTime, nLeft, nLeftInvisible, false);
        }
        Qdt_Quote_KlineReqRange leftRange(nLeft, nTime, 0);
        leftRange.nInvisible = static_cast<std::int32_t>(nLeftInvisible);
        Qdt_Quote_KlineReqRange rightRange(nTime, nRight);
        rightRange.nInvisible = static_cast<std::int32_t>(nRightInvisible);
        const Qdt_Quote_KlineReqPacket left(pUser->DataIdentifier(), leftRange);
        const Qdt_Quote_KlineReqPacket right(pUser->DataIdentifier(), rightRange);
        pUser->SetKlineRequestWithCenterTimeTypeForCache(left, right);
        QVData_Quote_Kline* pKline = pUser->KlineData();
        Qdt_Quote_KlineReqPacket rq(right);
        QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(rq);
        if (!pKline->HasEnoughForRequest(rq)) {
            if (Send(pUser, rq, Notice::Centre, r, &m_centreKeys, "right_not_enough send.",
                     "right_not_enough failed on send.", false))
                pUser->SetPhase2KlineReqPacket(left);
            else
                FailedCentreSend(pUser);
            return r.enCode;
        }
        Qdt_Quote_KlineReqPacket lq(left);
        QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(lq);
        if (pKline->HasEnoughForRequest(lq)) {
            pUser->UpdateKlineCacheRangeForCenterRequest();
            Served(pUser, Notice::Centre, r, "right_enough, left_enough.");
        } else if (!Send(pUser, lq, Notice::Centre, r, &m_centreKeys, "right_enough, left_not_enough send.",
                         "right_enough, left_not_enough failed on send.", false)) {
            FailedCentreSend(pUser);
        }
        return r.enCode;
    }

    QV_Kline_RequestResult Incremental(QVBusiness_Quote_Kline_User* pUser, unsigned nOffset) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r, "QVBusiness_Quote_Kline::RequestKlineLatestIncrementally"};
        if (!PreCheck(pUser, Notice::Kline, r)) return r.enCode;
        closing.bEnabled = false;  // only a refusal is closed with the two lines
        Qdt_Quote_KlineReqPacket packet(pUser->DataIdentifier(),
                                        Qdt_Quote_KlineReqRange(QV_Quote_KlineReqRangeType_BeginEnd,
                                                                QV_KLINE_TIME_ALL_ONES, QV_KLINE_TIME_ALL_ONES, 0,
                                                                static_cast<std::int32_t>(nOffset)));
        const std::uint64_t nTradeTime = m_tradeTimes[pUser->DataIdentifier().enMarketID];
        if (!pUser->KlineData()->GetIncrementalRequestForLatestTradeDay(nTradeTime, packet))
            Served(pUser, Notice::Kline, r, "none.");
        else
            Send(pUser, packet, Notice::Kline, r, nullptr, "none.", "none.");
        return r.enCode;
    }


    // Moves a US time-share request onto the days its section lives on,
    // given the market's state and how fresh the latest trade time is.
    bool AdjustForUs(Qdt_Quote_TimeShareReqPacket& p, std::uint64_t nTradeTime) const {
        Qdt_Quote_TimeShareReqRange& r = p.stReqRange;
        const std::int32_t nDays = r.nEndOffset - r.nBeginOffset + 1;
        if (nDays <= 0) {
            OM_WARN();
            return false;
        }
        const bool bUs = p.stDataIdentifier.IsUsStockWithBeforeAfter();
        const QV_Quote_MarketState enState = m_enUsState == 9 ? 8 : m_enUsState;
        const std::int64_t nAge = OM::GetSvrTimeStamp() - static_cast<std::int64_t>(nTradeTime);
        const bool bRecent = nAge >= 0 && nAge < 86400;
        const bool bLate = (enState == 8 && bRecent) || enState == 3 || enState == 5;
        const auto set = [&r](std::int32_t b, std::int32_t e) {
            r.nBeginOffset = b;
            r.nEndOffset = e;
        };
        if (nDays > 1) {
            if (p.enTradeSection == QV_TS_Full && bUs) {
                r.nBeginOffset -= r.nEndOffset;
                r.nEndOffset = 1;
                p.bFirstDayAfterHoursOnly = true;
            }
            return true;
        }
        switch (p.enTradeSection) {
        case QV_TS_Normal: set(0, 0); return true;
        case QV_TS_PerMarket:
            if (!bUs) break;
            if (enState == 8 && !bRecent)
                set(1, 1);
            else
                set(0, 0);
            return true;
        case QV_TS_AfterHours:
            if (!bUs) break;
            if (bLate)
                set(-1, -1);
            else
                set(0, 0);
            return true;
        case QV_TS_Full:
            if (!bUs) break;
            if (bLate)
                set(-1, 0);
            else
                set(0, 1);
            p.bFirstDayAfterHoursOnly = true;
            return true;
        default: return true;
        }
        OM_WARN();
        return false;
    }

    bool SendTimeShare(QVBusiness_Quote_Kline_User* pUser, const Qdt_Quote_TimeShareReqPacket& packet, Result& r,
                       const std::string& strSent, const std::string& strFailed) {
        const std::uint64_t nKey = IQVProto_Quote_Kline::RequestTimeShare(packet);
        if (nKey == 0) {
            r.enCode = QV_Kline_RequestResult_SendFailed;
            r.strDetail = strFailed;
            Tell(pUser, Notice::Kline, r.enCode);
            return false;
        }
        r.enCode = QV_Kline_RequestResult_Sent;
        r.strDetail = strSent + std::to_string(nKey);
        pUser->SetCurrentReqKey(nKey, QV_Kline_RequestResult_Sent);
        return true;
    }

    QV_Kline_RequestResult TimeShare(QVBusiness_Quote_Kline_User* pUser, unsigned nDays, std::uint64_t nEnd,
                                     QV_Quote_TimeShareReqTradeSection enSection, int nEndOffset,
                                     unsigned nExtraDays) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r, "QVBusiness_Quote_Kline::RequestTimeShare"};
        QV_SCHED_LOG("RequestTimeShare") << "Begin: klineUser:" << (pUser ? pUser->Hash() : 0) << " dayCount:" << nDays
                                         << " endTime" << nEnd << " tradeSection:" << static_cast<int>(enSection)
                                         << " endTimeOffset:" << nEndOffset << " reqResult:" << r.Description()
                                         << OMLog_End;
        if (pUser) pUser->DataIdentifier().PrintLog(QV_LogLevel_Warning);
        const bool bLatest = nEnd == QV_KLINE_TIME_ALL_ONES;
        if (!PreCheck(pUser, Notice::Kline, r, bLatest, true)) return r.enCode;
        Qdt_Quote_TimeShareReqPacket p(
            pUser->DataIdentifier(),
            Qdt_Quote_TimeShareReqRange(nEnd, nEndOffset - static_cast<std::int32_t>(nDays) + 1, nEndOffset,
                                        static_cast<std::int32_t>(nExtraDays)),
            enSection);
        const auto it = m_tradeTimes.find(pUser->DataIdentifier().enMarketID);
        const std::uint64_t nTradeTime = it == m_tradeTimes.end() ? 0 : it->second;
        if (p.stReqRange.nBaseTime == QV_KLINE_TIME_ALL_ONES && it != m_tradeTimes.end())
            p.stReqRange.nBaseTime = nTradeTime;
        if (nTradeTime != 0 && bLatest && nEndOffset == 0 && !AdjustForUs(p, nTradeTime)) {
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "Invalid parameters";
            return r.enCode;
        }
        Qdt_Quote_TimeShareReqPacket q(p);
        QVBusiness_Quote_Kline_User::ConvertTimeShareRequestForNetwork(q);
        QVData_Quote_TimeShare* pData = pUser->TimeShareData();
        const bool bEnough = pData->HasEnoughForRequest(q);
        pUser->SetCurrentReqPacketForCache(new Qdt_Quote_TimeShareReqPacket(p));
        if (!bEnough) {
            SendTimeShare(pUser, q, r, "!hasEnough send. reqKey=", "!hasEnough failed on send. reqKey=0");
        } else if (pData->GetIncrementalRequestForLatestTradeDay(nTradeTime, q)) {
            SendTimeShare(pUser, q, r, "hasEnough incremental send.", "hasEnough incremental but failed on send.");
        } else {
            pUser->UpdateTimeShareCache();
            Served(pUser, Notice::Kline, r, "hasEnough not incremental.");
        }
        return r.enCode;
    }

    QV_Kline_RequestResult TimeShareIncremental(QVBusiness_Quote_Kline_User* pUser,
                                                QV_Quote_TimeShareReqTradeSection enSection) {
        OMCriticalSectionAutoEL lock(&m_lock);
        Result r;
        ClosingLog closing{pUser, r, "QVBusiness_Quote_Kline::RequestTimeShareLatestIncrementally"};
        QV_SCHED_LOG("RequestTimeShareLatestIncrementally")
            << "LogReq begin: klineUser:" << (pUser ? pUser->Hash() : 0)
            << " tradeSection:" << static_cast<int>(enSection) << " reqResult:" << r.Description() << OMLog_End;
        if (pUser) pUser->DataIdentifier().PrintLog(QV_LogLevel_Warning);
        if (!PreCheck(pUser, Notice::Kline, r, true, true)) return r.enCode;
        Qdt_Quote_TimeShareReqPacket p(pUser->DataIdentifier(),
                                       Qdt_Quote_TimeShareReqRange(QV_KLINE_TIME_ALL_ONES, 0, 0, 0), enSection);
        const auto it = m_tradeTimes.find(pUser->DataIdentifier().enMarketID);
        const std::uint64_t nTradeTime = it == m_tradeTimes.end() ? 0 : it->second;
        if (it != m_tradeTimes.end()) p.stReqRange.nBaseTime = nTradeTime;
        Qdt_Quote_TimeShareReqPacket q(p);
        if (nTradeTime != 0 && !AdjustForUs(q, nTradeTime)) {
            r.enCode = QV_Kline_RequestResult_Invalid;
            r.strDetail = "Invalid parameters";
            return r.enCode;
        }
        if (!pUser->TimeShareData()->GetIncrementalRequestForLatestTradeDay(nTradeTime, q))
            Served(pUser, Notice::Kline, r, "none.");
        else
            SendTimeShare(pUser, q, r, "send. reqKey=", "failed on send.");
        return r.enCode;
    }

    QVBusiness_Quote_Kline_Cache_Strategy m_enCacheStrategy = 0;
    bool m_bSubscribeStrategy = true;
    bool m_bOwnsPushHandler = false;  // 6212's handler is the one ConfigSubscribeStrategy registered
    OMCriticalSection m_lock;
    bool m_bQuoteLogined = false;
    std::map<QV_QuoteMktID, std::uint64_t> m_tradeTimes;
    QV_Quote_MarketState m_enUsState = 0;
    std::map<std::uint64_t, QVBusiness_Quote_Kline_User*> m_users;
    std::set<std::uint64_t> m_latestKeys;
    std::set<std::uint64_t> m_centreKeys;
    IQVBusiness_Quote_Kline_Callback* m_pCallback = nullptr;

private:
    QVBusiness_Quote_Kline_User* UserWithKey(std::uint64_t nKey) const {
        for (const auto& entry : m_users)
            if (entry.second && entry.second->GetCurrentReqKey() == nKey) return entry.second;
        return nullptr;
    }

    void Push(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_KlineBaseItem& item,
              Qdt_Quote_KlineBaseItem& scratch, bool bTimeShare) {
        OMCriticalSectionAutoEL lock(&m_lock);
        std::vector<std::uint64_t> hashes;
        for (const auto& [h, pUser] : m_users)
            if (pUser && pUser->DataIdentifier().Hash() == id.Hash()) hashes.push_back(h);
        if (hashes.empty()) return;
        IQVData_Quote_Kline::UpdateWithPushItem(id, item, scratch);
        if (!m_pCallback) return;
        for (const std::uint64_t h : hashes) {
            if (bTimeShare)
                m_pCallback->OnTimeSharePushItem(h, item);
            else
                m_pCallback->OnKlinePushItem(h, item);
        }
    }
};

QVBusiness_Quote_Kline* IQVBusiness_Quote_Kline::ms_pImpl = nullptr;

void IQVBusiness_Quote_Kline::Init() {
    if (!ms_pImpl) ms_pImpl = new QVBusiness_Quote_Kline();
}

void IQVBusiness_Quote_Kline::UnInit() {
    QVBusiness_Quote_Kline* p = ms_pImpl;
    ms_pImpl = nullptr;
    delete p;
}

bool IQVBusiness_Quote_Kline::IsInited() {
    return ms_pImpl != nullptr;
}

#define QV_KLINE_IMPL_OR(...) \
    if (!ms_pImpl) {          \
        OM_WARN();            \
        return __VA_ARGS__;   \
    }

void IQVBusiness_Quote_Kline::Clear() {
    QV_KLINE_IMPL_OR();
    ms_pImpl->Clear();
}

void IQVBusiness_Quote_Kline::SetCallBack(IQVBusiness_Quote_Kline_Callback* pCallback) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->m_pCallback = pCallback;
}

IQVBusiness_Quote_Kline_Callback* IQVBusiness_Quote_Kline::GetCallBack() {
    QV_KLINE_IMPL_OR(nullptr);
    return ms_pImpl->m_pCallback;
}

OMCriticalSection* IQVBusiness_Quote_Kline::GetCriticalSection() {
    QV_KLINE_IMPL_OR(nullptr);
    return &ms_pImpl->m_lock;
}

bool IQVBusiness_Quote_Kline::AddKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe) {
    QV_KLINE_IMPL_OR(false);
    if (!pUser) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->AddKlineUser(pUser, bResubscribe);
}

bool IQVBusiness_Quote_Kline::RemoveKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe) {
    QV_KLINE_IMPL_OR(false);
    if (!pUser) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->RemoveKlineUser(pUser, bResubscribe);
}

QVBusiness_Quote_Kline_User* IQVBusiness_Quote_Kline::GetKlineUser(std::uint64_t nHash) {
    QV_KLINE_IMPL_OR(nullptr);
    if (nHash == 0) {
        OM_WARN();
        return nullptr;
    }
    return ms_pImpl->GetKlineUser(nHash);
}

void IQVBusiness_Quote_Kline::CancelCurrentRequest(QVBusiness_Quote_Kline_User* pUser) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->CancelCurrentRequest(pUser);
}

void IQVBusiness_Quote_Kline::DeleteRspPacket(const Qdt_Quote_KlineRspBasePacket* pRsp) {
    QV_KLINE_IMPL_OR();
    if (pRsp) IQVProto_Quote_Kline::DeleteRspPacket(pRsp);
}

void IQVBusiness_Quote_Kline::ReloadDataForUser(std::uint64_t nHash) {
    QV_KLINE_IMPL_OR();
    if (nHash == 0) {
        OM_WARN();
        return;
    }
    ms_pImpl->ReloadDataForUser(nHash);
}

void IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType enType, QV_Quote_MarketState enState) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->SetMarketState(enType, enState);
}

Qdt_Quote_TimeShareViewTradeSectionInfo IQVBusiness_Quote_Kline::GetTimeShareViewTradeSections(
    const Qdt_Quote_KlineDataIdentifier& id, bool bExtended) {
    QV_KLINE_IMPL_OR({});
    return ms_pImpl->TradeSections(id, bExtended);
}

std::uint64_t IQVBusiness_Quote_Kline::GetLatestTradeTime(QV_QuoteMktID enMarket) {
    QV_KLINE_IMPL_OR(QV_KLINE_TIME_ALL_ONES);
    return ms_pImpl->GetLatestTradeTime(enMarket);
}

void IQVBusiness_Quote_Kline::UpdateLatestTradeTime(const std::map<QV_QuoteMktID, std::uint64_t>& times) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->UpdateLatestTradeTime(times);
}

void IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(bool bLogined) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->UpdateIsQuoteLogined(bLogined);
}

void IQVBusiness_Quote_Kline::ConfigSubscribeStrategy(bool bOn) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->ConfigSubscribeStrategy(bOn);
}

void IQVBusiness_Quote_Kline::ConfigCacheStrategy(QVBusiness_Quote_Kline_Cache_Strategy enStrategy) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->ConfigCacheStrategy(enStrategy);
}

QVProto_Quote_Kline_Delegate* IQVBusiness_Quote_Kline::DelegateForTesting() {
    return ms_pImpl;
}

void IQVBusiness_Quote_Kline::SetRequestInFlightForTesting(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nKey,
                                                           int nKind) {
    QV_KLINE_IMPL_OR();
    ms_pImpl->MarkInFlight(pUser, nKey, nKind);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineLatest(QVBusiness_Quote_Kline_User* pUser, unsigned nCount,
                                                                   unsigned nOffset, unsigned nInvisible) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Latest(pUser, nCount, nOffset, nInvisible);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineLatestPhase2(QVBusiness_Quote_Kline_User* pUser) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Phase2(pUser, false);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(QVBusiness_Quote_Kline_User* pUser,
                                                                          std::uint64_t nBegin, unsigned nCount,
                                                                          unsigned nInvisible) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Bounded(pUser, nBegin, nCount, nInvisible, true);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineWithEndTime(QVBusiness_Quote_Kline_User* pUser,
                                                                        std::uint64_t nEnd, unsigned nCount,
                                                                        unsigned nInvisible) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Bounded(pUser, nEnd, nCount, nInvisible, false);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(QVBusiness_Quote_Kline_User* pUser,
                                                                           std::uint64_t nTime, unsigned nLeft,
                                                                           unsigned nRight, unsigned nLeftInvisible,
                                                                           unsigned nRightInvisible) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Centre(pUser, nTime, nLeft, nRight, nLeftInvisible, nRightInvisible);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(QVBusiness_Quote_Kline_User* pUser) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Phase2(pUser, true);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestKlineLatestIncrementally(QVBusiness_Quote_Kline_User* pUser,
                                                                                unsigned nOffset) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->Incremental(pUser, nOffset);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestTimeShare(QVBusiness_Quote_Kline_User* pUser, unsigned nDayCount,
                                                                 std::uint64_t nEndTime,
                                                                 QV_Quote_TimeShareReqTradeSection enSection,
                                                                 int nEndTimeOffset, unsigned nExtraDays) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->TimeShare(pUser, nDayCount, nEndTime, enSection, nEndTimeOffset, nExtraDays);
}

QV_Kline_RequestResult IQVBusiness_Quote_Kline::RequestTimeShareLatestIncrementally(
    QVBusiness_Quote_Kline_User* pUser, QV_Quote_TimeShareReqTradeSection enSection) {
    QV_KLINE_IMPL_OR(QV_Kline_RequestResult_None);
    return ms_pImpl->TimeShareIncremental(pUser, enSection);
}

const Qdt_Quote_KlineReqBasePacket* IQVBusiness_Quote_Kline::CurrentRequestForTesting(
    const QVBusiness_Quote_Kline_User* pUser) {
    return ms_pImpl->CurrentPacket(pUser);
}
