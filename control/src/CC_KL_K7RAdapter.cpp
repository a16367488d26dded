#include <Conductor/CC_KL_K7RAdapter.h>

#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Logbook/Logbook.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstring>
#include <mutex>
#include <string>

#include "vlqv_msg.pb.h"

namespace {

std::atomic<CC_KL_K7RAdapter*> g_instance{nullptr};
std::mutex g_instanceLock;

// The scheduler hands a packet over with its answer; whichever way the task
// ends (run, or dropped with its owner) the packet goes back to it.
using RspHolder = std::shared_ptr<const Qdt_Quote_KlineRspBasePacket>;
RspHolder HoldPacket(const Qdt_Quote_KlineRspBasePacket* pRsp) {
    return RspHolder(pRsp, [](const Qdt_Quote_KlineRspBasePacket* p) {
        if (p) IQVBusiness_Quote_Kline::DeleteRspPacket(p);
    });
}

// The maps below are touched on the user-interface thread only: every task
// that reads or writes them runs there, and so does the push log.
std::map<std::uint64_t, unsigned>& ReloadCounts() {
    static auto* map = new std::map<std::uint64_t, unsigned>;  // never destroyed
    return *map;
}
std::map<std::uint64_t, std::time_t>& DetailedLogTimes() {
    static auto* map = new std::map<std::uint64_t, std::time_t>;  // never destroyed
    return *map;
}
std::map<std::uint64_t, std::time_t>& BriefLogTimes() {
    static auto* map = new std::map<std::uint64_t, std::time_t>;  // never destroyed
    return *map;
}

void SendChart(unsigned code, std::uint64_t key, std::uint64_t p2, bool withP2, const Qdt_Quote_KlineTimeRange* range) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(key);
    if (withP2) body->set_p2(p2);
    if (range) {
        body->set_p3(range->nBeginTime);
        body->set_p4(range->nEndTime);
    }
    qv_common::IMessageDispatch::Send(CC_KL_K7RAdapter::kChannel, code, std::move(body), true);
}

void WriteIdentifier(Logbook& log, std::uint64_t key, const Qdt_Quote_KlineDataIdentifier& id) {
    log << " UserHash=" << key << " StockCode=" << std::string(id.szCode, strnlen(id.szCode, sizeof(id.szCode))) << " StockId=" << id.nStockID
        << " KlineType=" << static_cast<int>(id.enKlineType) << " IsSnap=" << (id.bIsSnapshot ? 1 : 0)
        << " ExRight=" << static_cast<int>(id.enExRightType);
}

Qdt_Quote_KlineDataIdentifier IdentifierOf(const QVBusiness_Quote_Kline_User* pUser) {
    return pUser ? pUser->DataIdentifier() : Qdt_Quote_KlineDataIdentifier();
}

const char* RspName(CC_KL_K7RCallback::RspKind kind) {
    switch (kind) {
    case CC_KL_K7RCallback::RspKind::TimeShare:
        return "OnResponseTimeShare";
    case CC_KL_K7RCallback::RspKind::Kline:
        return "OnResponseKline";
    case CC_KL_K7RCallback::RspKind::Latest:
        return "OnResponseKlineLatest";
    case CC_KL_K7RCallback::RspKind::Center:
        return "OnResponseKlineCenter";
    }
    return "";
}

// Throttled per key: a detailed line at most every 300 s, between them a
// brief one at most every 10 s. Runs in the posted task so the user's
// identifier is read on the thread that owns the users map.
void LogPushInfo(std::uint64_t key, bool blank, double close) {
    CC_KL_K7RAdapter* adapter = g_instance.load();
    const QVBusiness_Quote_Kline_User* pUser = adapter ? adapter->GetKlineUser(key) : nullptr;
    if (!pUser) return;
    const std::time_t now = std::time(nullptr);
    int level = 3;
    auto detailed = DetailedLogTimes().find(key);
    if (detailed != DetailedLogTimes().end() && now - detailed->second < 300) {
        auto& brief = BriefLogTimes()[key];
        if (brief != 0 && now - brief < 10) return;
        brief = now;
        level = 1;
    } else {
        DetailedLogTimes()[key] = now;
    }
    if (!Logbook::IsLevelEnable(level)) return;
    const Qdt_Quote_KlineDataIdentifier& id = pUser->DataIdentifier();
    Logbook(level, "QT", "CC_KL_K7RAdapter", "CC_KL_K7RCallback::LogPushInfo", __LINE__)
        << "CC_KL_K7RCallback::LogPushInfo StockID=" << id.nStockID << " UserHash=" << key
        << " KLType=" << static_cast<int>(id.enKlineType) << " IsBlank=" << (blank ? 1 : 0) << " Close=" << close;
}

// Three reloads in a row at most per key; true when the response is used up.
bool ConsumeForReload(std::uint64_t key, QV_Quote_KlineUserUpdateResultType update) {
    auto& counts = ReloadCounts();
    if (update != QV_Quote_KlineUserUpdate_NoData) {
        auto found = counts.find(key);
        if (found != counts.end()) found->second = 0;
        return false;
    }
    unsigned& count = counts[key];
    if (count < CC_KL_K7RAdapter::kMaxReloadRetries) {
        ++count;
        if (CC_KL_K7RAdapter* adapter = g_instance.load()) adapter->ReloadDataForUser(key);
    }
    return true;
}

}  // namespace

// ---- Callback.

CC_KL_K7RCallback::~CC_KL_K7RCallback() { qv_common::IMessageDispatch::UnBind(this); }

unsigned CC_KL_K7RCallback::CheckCallbackResult(RspKind kind, std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                QV_Quote_KlineUserUpdateResultType enUpdate,
                                                const Qdt_Quote_KlineRspBasePacket* pRsp) {
    const int rspResult = pRsp ? static_cast<int>(pRsp->enResult) : 0;
    unsigned result = 0;
    if (enUpdate != QV_Quote_KlineUserUpdate_NoChange && enUpdate != QV_Quote_KlineUserUpdate_Changed) {
        result = (enResult == QV_Kline_RequestResult_SendFailed || rspResult == QV_Quote_KlineResponseResult_TimeOut ||
                  rspResult == QV_Quote_KlineResponseResult_NotSent)
                     ? 1
                     : 2;
    }
    const int level = result == 0 ? 3 : 4;
    if (Logbook::IsLevelEnable(level)) {
        CC_KL_K7RAdapter* adapter = g_instance.load();
        Logbook log(level, "QT", "CC_KL_K7RAdapter", "CC_KL_K7RCallback::CheckCallbackResult", __LINE__);
        log << "CC_KL_K7RCallback::" << RspName(kind) << (result == 0 ? " Success!" : " Error!");
        WriteIdentifier(log, nHash, IdentifierOf(adapter ? adapter->GetKlineUser(nHash) : nullptr));
        log << " requestResult=" << static_cast<int>(enResult) << " updateResult=" << static_cast<int>(enUpdate)
            << " rspResult=" << rspResult << " klResult=" << result;
    }
    return result;
}

void CC_KL_K7RCallback::PostResponse(RspKind kind, std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                     const Qdt_Quote_KlineRspBasePacket* pRsp) {
    RspHolder packet = HoldPacket(pRsp);
    qv_common::IMessageDispatch::Asyn(
        [kind, nHash, enResult, packet](qv_common::MsgBodyPtr) mutable {
            CC_KL_K7RAdapter* adapter = g_instance.load();
            QVBusiness_Quote_Kline_User* pUser = adapter ? adapter->GetKlineUser(nHash) : nullptr;
            if (!pUser) return;  // the holder frees the packet
            Qdt_Quote_KlineTimeRange range;
            bool needPhase2 = false;
            QV_Quote_KlineUserUpdateResultType update = QV_Quote_KlineUserUpdate_NoChange;
            const auto* kl = dynamic_cast<const Qdt_Quote_KlineRspPacket*>(packet.get());
            switch (kind) {
            case RspKind::TimeShare:
                update = pUser->OnResponseTimeShare(
                    enResult, dynamic_cast<const Qdt_Quote_TimeShareRspPacket*>(packet.get()), range);
                break;
            case RspKind::Kline:
                update = pUser->OnResponseKline(enResult, kl, range);
                break;
            case RspKind::Latest:
                update = pUser->OnResponseKlineLatest(enResult, kl, needPhase2, range);
                break;
            case RspKind::Center:
                update = pUser->OnResponseKlineCenter(enResult, kl, needPhase2, range);
                break;
            }
            const unsigned result = CheckCallbackResult(kind, nHash, enResult, update, packet.get());
            packet.reset();
            if (ConsumeForReload(nHash, update)) return;
            if (result == 0 && needPhase2) {
                if (kind == RspKind::Latest) {
                    IQVBusiness_Quote_Kline::RequestKlineLatestPhase2(pUser);
                    return;
                }
                if (kind == RspKind::Center) {
                    IQVBusiness_Quote_Kline::RequestKlineWithCenterTimePhase2(pUser);
                    return;
                }
            }
            const unsigned code = kind == RspKind::TimeShare ? 1 : kind == RspKind::Kline ? 2 : kind == RspKind::Latest ? 3 : 4;
            SendChart(code, nHash, result, true, &range);
        },
        this);
}

void CC_KL_K7RCallback::OnTimeShareRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                 const Qdt_Quote_KlineRspBasePacket* pRsp) {
    PostResponse(RspKind::TimeShare, nHash, enResult, pRsp);
}
void CC_KL_K7RCallback::OnKlineRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                             const Qdt_Quote_KlineRspBasePacket* pRsp) {
    PostResponse(RspKind::Kline, nHash, enResult, pRsp);
}
void CC_KL_K7RCallback::OnKlineLatestRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                   const Qdt_Quote_KlineRspBasePacket* pRsp) {
    PostResponse(RspKind::Latest, nHash, enResult, pRsp);
}
void CC_KL_K7RCallback::OnKlineCenterRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                                   const Qdt_Quote_KlineRspBasePacket* pRsp) {
    PostResponse(RspKind::Center, nHash, enResult, pRsp);
}

void CC_KL_K7RCallback::OnTimeSharePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) {
    const auto* point = dynamic_cast<const Qdt_Quote_TimeSharePoint*>(&item);
    if (!point) {
        OM_WARN();
        return;
    }
    qv_common::IMessageDispatch::Asyn(
        [nHash, copy = *point](qv_common::MsgBodyPtr) {
            LogPushInfo(nHash, copy.bBlank, copy.fPrice);
            CC_KL_K7RAdapter* adapter = g_instance.load();
            QVBusiness_Quote_Kline_User* pUser = adapter ? adapter->GetKlineUser(nHash) : nullptr;
            if (!pUser) return;
            Qdt_Quote_TimeSharePoint merged;
            if (pUser->OnPushTimeShare(copy, merged) == QV_Quote_KlineUserUpdate_BlankBefore) {
                SendChart(9, nHash, 0, false, nullptr);
                return;
            }
            if (merged.bBlank) return;
            // Receivers copy the point during the synchronous send.
            SendChart(5, nHash, reinterpret_cast<std::uintptr_t>(&merged), true, nullptr);
        },
        this);
}

void CC_KL_K7RCallback::OnKlinePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) {
    const auto* point = dynamic_cast<const Qdt_Quote_KlinePoint*>(&item);
    if (!point) {
        OM_WARN();
        return;
    }
    qv_common::IMessageDispatch::Asyn(
        [nHash, copy = *point](qv_common::MsgBodyPtr) {
            LogPushInfo(nHash, copy.bBlank, copy.fClose);
            CC_KL_K7RAdapter* adapter = g_instance.load();
            QVBusiness_Quote_Kline_User* pUser = adapter ? adapter->GetKlineUser(nHash) : nullptr;
            if (!pUser) return;
            Qdt_Quote_KlinePoint merged;
            if (pUser->OnPushKline(copy, merged) == QV_Quote_KlineUserUpdate_BlankBefore) {
                SendChart(9, nHash, 0, false, nullptr);
                return;
            }
            if (merged.bBlank) return;
            SendChart(6, nHash, reinterpret_cast<std::uintptr_t>(&merged), true, nullptr);
        },
        this);
}

void CC_KL_K7RCallback::OnBeforeReloadData(std::uint64_t nHash) {
    qv_common::IMessageDispatch::Asyn([nHash](qv_common::MsgBodyPtr) { SendChart(7, nHash, 0, false, nullptr); },
                                      this);
}

void CC_KL_K7RCallback::OnAfterReloadData(std::uint64_t nHash) {
    qv_common::IMessageDispatch::Asyn([nHash](qv_common::MsgBodyPtr) { SendChart(8, nHash, 0, false, nullptr); },
                                      this);
}

void CC_KL_K7RCallback::OnRequestLatestData(std::uint64_t) {}

// ---- Adapter.

CC_KL_K7RAdapter::CC_KL_K7RAdapter() : m_pCallback(std::make_unique<CC_KL_K7RCallback>()) {
    IQVBusiness_Quote_Kline::SetCallBack(m_pCallback.get());
    IQVBusiness_Quote_Kline::ConfigCacheStrategy(kCacheStrategy);
    m_eventHandler.Init();
}

CC_KL_K7RAdapter::~CC_KL_K7RAdapter() {
    m_pCallback.reset();  // unbinds from the message bus, dropping its pending tasks
    IQVBusiness_Quote_Kline::SetCallBack(nullptr);
    for (auto& [key, user] : m_users) IQVBusiness_Quote_Kline::RemoveKlineUser(user.get(), true);
    m_users.clear();
    m_userData.clear();
}

CC_KL_K7RAdapter* GetKLK7RAdapterInstance() {
    if (CC_KL_K7RAdapter* p = g_instance.load()) return p;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (CC_KL_K7RAdapter* p = g_instance.load()) return p;
    auto* p = new CC_KL_K7RAdapter;
    g_instance.store(p);
    return p;
}

CC_KL_K7RAdapter* CC_KL_K7RAdapter::InstanceIfAny() { return g_instance.load(); }

void CC_KL_K7RAdapter::ReloadStockData(std::uint64_t nStockId) {
    const Qdt_Quote_KlineDataIdentifier id(nStockId, QV_Quote_KlineType(1), QV_Quote_KlineExRightType(0), false,
                                           QV_QuoteMktID(0), "", QV_QuoteSecurityType(0));
    const std::uint64_t key = GenerateKlineUser(id, 0);
    if (key == 0) return;
    ReloadDataForUser(key);
    RemoveKlineUser(key, true);
}

void CC_KL_K7RAdapter::DestroyForTesting() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance.exchange(nullptr);
}

std::uint64_t CC_KL_K7RAdapter::GenerateKlineUser(Qdt_Quote_KlineDataIdentifier id, std::uint64_t nKey) {
    if (id.nStockID == 0) return 0;
    const bool subscribe = nKey == 0;
    if (subscribe) nKey = QVBusiness_Quote_Kline_User::GenerateNewHash();
    auto user = std::make_unique<QVBusiness_Quote_Kline_User>(id, nKey);
    QVBusiness_Quote_Kline_User* pUser = user.get();
    auto& slot = m_users[nKey];
    if (slot) {
        // The same key again: the old user leaves the scheduler before it dies.
        IQVBusiness_Quote_Kline::CancelCurrentRequest(slot.get());
        IQVBusiness_Quote_Kline::RemoveKlineUser(slot.get(), false);
    }
    slot = std::move(user);
    IQVBusiness_Quote_Kline::AddKlineUser(pUser, subscribe);
    return nKey;
}

QVBusiness_Quote_Kline_User* CC_KL_K7RAdapter::GetKlineUser(std::uint64_t nKey) const {
    const auto found = m_users.find(nKey);
    return found == m_users.end() ? nullptr : found->second.get();
}

void CC_KL_K7RAdapter::RemoveKlineUser(std::uint64_t nKey, bool bUnsubscribe) {
    auto found = m_users.find(nKey);
    if (found == m_users.end()) return;
    std::unique_ptr<QVBusiness_Quote_Kline_User> user = std::move(found->second);
    m_users.erase(found);
    m_userData.erase(nKey);
    IQVBusiness_Quote_Kline::CancelCurrentRequest(user.get());
    IQVBusiness_Quote_Kline::RemoveKlineUser(user.get(), bUnsubscribe);
}

bool CC_KL_K7RAdapter::IsRequesting(std::uint64_t nKey) const {
    const QVBusiness_Quote_Kline_User* pUser = GetKlineUser(nKey);
    return pUser && pUser->IsRequesting();
}

void CC_KL_K7RAdapter::CancelCurrentRequest(std::uint64_t nKey) {
    IQVBusiness_Quote_Kline::CancelCurrentRequest(GetKlineUser(nKey));
}

void CC_KL_K7RAdapter::ReloadDataForUser(std::uint64_t nKey) { IQVBusiness_Quote_Kline::ReloadDataForUser(nKey); }

bool CC_KL_K7RAdapter::HasKlineUserReqLatest(std::uint64_t nKey) const {
    const auto found = m_userData.find(nKey);
    return found != m_userData.end() && found->second.bReqLatest;
}
void CC_KL_K7RAdapter::SetKlineUserReqLatest(std::uint64_t nKey, bool bReqLatest) {
    m_userData[nKey].bReqLatest = bReqLatest;
}
std::uint32_t CC_KL_K7RAdapter::GetKlineUserCookie(std::uint64_t nKey) const {
    const auto found = m_userData.find(nKey);
    return found == m_userData.end() ? 0 : found->second.nCookie;
}
void CC_KL_K7RAdapter::SetKlineUserCookie(std::uint64_t nKey, std::uint32_t nCookie) {
    m_userData[nKey].nCookie = nCookie;
}

QVBusiness_Quote_Kline_User* CC_KL_K7RAdapter::UserOrWarn(std::uint64_t nKey) const {
    QVBusiness_Quote_Kline_User* pUser = GetKlineUser(nKey);
    if (!pUser) OM_WARN();
    return pUser;
}

bool CC_KL_K7RAdapter::CheckRequestResult(std::uint64_t nKey, QV_Kline_RequestResult enResult,
                                          const char* pszName) const {
    const bool ok = enResult == QV_Kline_RequestResult_Cached || enResult == QV_Kline_RequestResult_Sent;
    const int level = ok ? 3 : 4;
    if (Logbook::IsLevelEnable(level)) {
        Logbook log(level, "QT", "CC_KL_K7RAdapter", "CC_KL_K7RAdapter::CheckRequestResult", __LINE__);
        log << "CC_KL_K7RAdapter::" << pszName << (ok ? " Success!" : " Error!");
        WriteIdentifier(log, nKey, IdentifierOf(GetKlineUser(nKey)));
        log << " requestResult=" << static_cast<int>(enResult);
    }
    return ok;
}

bool CC_KL_K7RAdapter::RequestKlineLatest(std::uint64_t nKey, unsigned nCount, unsigned nOffset, unsigned nInvisible) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestKlineLatest(pUser, nCount, nOffset, nInvisible),
                              "RequestKlineLatest");
}

bool CC_KL_K7RAdapter::RequestKlineLatestPhase2(std::uint64_t nKey) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestKlineLatestPhase2(pUser),
                              "RequestKlineLatestPhase2");
}

bool CC_KL_K7RAdapter::RequestKlineLatestIncrementally(std::uint64_t nKey, unsigned nOffset) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestKlineLatestIncrementally(pUser, nOffset),
                              "RequestKlineLatestIncrementally");
}

bool CC_KL_K7RAdapter::RequestKlineWithBeginTime(std::uint64_t nKey, std::uint64_t nBegin, unsigned nCount) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestKlineWithBeginTime(pUser, nBegin, nCount, 0),
                              "RequestKlineWithBeginTime");
}

bool CC_KL_K7RAdapter::RequestKlineWithEndTime(std::uint64_t nKey, std::uint64_t nEnd, unsigned nCount,
                                               unsigned nInvisible) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestKlineWithEndTime(pUser, nEnd, nCount, nInvisible),
                              "RequestKlineWithEndTime");
}

bool CC_KL_K7RAdapter::RequestKlineWithCenterTime(std::uint64_t nKey, std::uint64_t nTime, unsigned nLeft,
                                                  unsigned nRight, unsigned nLeftInvisible, unsigned nRightInvisible) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey,
                              IQVBusiness_Quote_Kline::RequestKlineWithCenterTime(pUser, nTime, nLeft, nRight,
                                                                                  nLeftInvisible, nRightInvisible),
                              "RequestKlineWithCenterTime");
}

bool CC_KL_K7RAdapter::RequestTimeShare(std::uint64_t nKey, unsigned nDayCount, std::uint64_t nEndTime,
                                        QV_Quote_TimeShareReqTradeSection enSection, int nEndTimeOffset,
                                        unsigned nExtraDays) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    m_eventHandler.SubStockDarkTradeState(pUser->DataIdentifier().nStockID);
    return CheckRequestResult(nKey,
                              IQVBusiness_Quote_Kline::RequestTimeShare(pUser, nDayCount, nEndTime, enSection,
                                                                        nEndTimeOffset, nExtraDays),
                              "RequestTimeShare");
}

bool CC_KL_K7RAdapter::RequestTimeShareLatestIncrementally(std::uint64_t nKey,
                                                           QV_Quote_TimeShareReqTradeSection enSection) {
    QVBusiness_Quote_Kline_User* pUser = UserOrWarn(nKey);
    if (!pUser) return false;
    return CheckRequestResult(nKey, IQVBusiness_Quote_Kline::RequestTimeShareLatestIncrementally(pUser, enSection),
                              "RequestTimeShareLatestIncrementally");
}

Qdt_Quote_TimeShareViewTradeSectionInfo CC_KL_K7RAdapter::GetTimeShareViewTradeSections(
    const Qdt_Quote_KlineDataIdentifier& id, bool bExtended) {
    return IQVBusiness_Quote_Kline::GetTimeShareViewTradeSections(id, bExtended);
}
