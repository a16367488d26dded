#include <Dealhouse/QVBusiness_Quote_Kline_User.h>

#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

int KlinePushType(QV_Quote_KlineType enType) {
    switch (enType) {
    case QV_Quote_KlineType_Day: return 27;
    case QV_Quote_KlineType_Week: return 28;
    case QV_Quote_KlineType_Month: return 29;
    case QV_Quote_KlineType_Quarter: return 30;
    case QV_Quote_KlineType_Year: return 31;
    case QV_Quote_KlineType_1Min: return 21;
    case QV_Quote_KlineType_3Min: return 22;
    case QV_Quote_KlineType_5Min: return 23;
    case QV_Quote_KlineType_15Min: return 24;
    case QV_Quote_KlineType_30Min: return 25;
    case QV_Quote_KlineType_60Min: return 26;
    case QV_Quote_KlineType_120Min: return 36;
    case QV_Quote_KlineType_240Min: return 37;
    default: return 0;
    }
}

unsigned ExRightBits(QV_Quote_KlineExRightType enType) {
    switch (enType) {
    case QV_Quote_KlineExRightType_None: return 1;
    case QV_Quote_KlineExRightType_Forward: return 2;
    case QV_Quote_KlineExRightType_Backword: return 4;
    default: return 0;
    }
}

constexpr const char* kTag = "KlineBLUS";

// A line of the user's log: tag, the writing function, its line.
IOMLog& UserLog(const char* pszName, int nLine) {
    return QVBase_LogBeginWarn(kTag, pszName, nLine);
}

#define QV_USER_LOG(name) UserLog("QVBusiness_Quote_Kline_User::" name, __LINE__)

std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pszFormat, ...) {
    char buf[512] = {};
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(buf, sizeof(buf), pszFormat, args);
    va_end(args);
    return buf;
}

std::string TimeText(std::uint64_t nTime) {
    char buf[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(static_cast<std::int64_t>(nTime), buf, OM::OMTimeFmtType(4), "-", 8)) return {};
    return buf;
}

}  // namespace

QVBusiness_Quote_Kline_User::QVBusiness_Quote_Kline_User(const Qdt_Quote_KlineDataIdentifier& id,
                                                         std::uint64_t nHash)
    : m_id(id), m_nHash(nHash) {
    m_subscribe.nSecID = id.nStockID;
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    m_subscribe.nMktType = id.nMarketType;
    for (unsigned i = 0; i < nCount; ++i) m_subscribe.items.emplace(static_cast<int>(types[i]), nBits);
}

QVBusiness_Quote_Kline_User::~QVBusiness_Quote_Kline_User() {
    ReleaseData();
    delete m_pLastReqPacket;
    ClearCachedCurrentReqPacket();
    ClearPhase2KlineReqPacket();
    delete m_pCentreLeft;
    delete m_pCentreRight;
}

std::uint64_t QVBusiness_Quote_Kline_User::GenerateNewHash() {
    static std::uint64_t s_nCounter = 0;
    return ++s_nCounter;
}

bool QVBusiness_Quote_Kline_User::PushTypes(std::uint64_t* pTypes, unsigned& nCount, unsigned& nBits) const {
    if (m_id.IsTimeShare()) {
        pTypes[0] = 20;
        pTypes[1] = 32;
        nCount = 2;
        nBits = 0;
        return true;
    }
    const int nType = KlinePushType(m_id.enKlineType);
    nBits = ExRightBits(m_id.enExRightType);
    if (nType == 0 || nBits == 0) return false;
    pTypes[0] = static_cast<std::uint64_t>(nType);
    nCount = 1;
    return true;
}

void QVBusiness_Quote_Kline_User::AddSubscribe() {
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    IQVInter_StockInfo::Sub(m_nHash, m_id.nStockID, types, nCount, nBits);
}

void QVBusiness_Quote_Kline_User::RemoveSubscribe() {
    std::uint64_t types[2] = {};
    unsigned nCount = 0;
    unsigned nBits = 0;
    if (!PushTypes(types, nCount, nBits)) {
        OM_WARN();
        return;
    }
    IQVInter_StockInfo::UnSub(m_nHash, m_id.nStockID, types, nCount, nBits);
}

QVData_Quote_Kline* QVBusiness_Quote_Kline_User::KlineData() const {
    return dynamic_cast<QVData_Quote_Kline*>(m_pData);
}

QVData_Quote_TimeShare* QVBusiness_Quote_Kline_User::TimeShareData() const {
    return dynamic_cast<QVData_Quote_TimeShare*>(m_pData);
}

bool QVBusiness_Quote_Kline_User::CreateData() {
    if (m_pData) {
        OM_WARN();
        return true;
    }
    m_pData = IQVData_Quote_Kline::CopyData(m_id);
    if (!m_pData) {
        OM_WARN();
        return false;
    }
    if (m_id.IsTimeShare()) {
        QVData_Quote_TimeShare* pTimeShare = TimeShareData();
        if (!pTimeShare) {
            OM_WARN();
            ReleaseData();
            return false;
        }
        const SectionInfoVector* pSections = nullptr;
        m_pTimeSharePoints = &pTimeShare->GetCachePoints(nullptr, &pSections);
        m_pSections = pSections;
        return true;
    }
    const QVData_Quote_Kline* pKline = KlineData();
    if (!pKline) {
        OM_WARN();
        ReleaseData();
        return false;
    }
    m_pKlinePoints = &pKline->GetAllKlinePoints();
    return true;
}

void QVBusiness_Quote_Kline_User::ReleaseData() {
    // The views point into the copy.
    m_pKlinePoints = nullptr;
    m_pTimeSharePoints = nullptr;
    m_pSections = nullptr;
    if (m_pData) IQVData_Quote_Kline::DeleteCopiedData(m_pData);
    m_pData = nullptr;
}

void QVBusiness_Quote_Kline_User::SetCurrentReqPacketForCache(Qdt_Quote_KlineReqBasePacket* pPacket) {
    ClearCachedCurrentReqPacket();
    m_pCurrentReqPacket = pPacket;
}

void QVBusiness_Quote_Kline_User::ClearCachedCurrentReqPacket() {
    delete m_pCurrentReqPacket;
    m_pCurrentReqPacket = nullptr;
}

void QVBusiness_Quote_Kline_User::SetKlineRequestWithCenterTimeTypeForCache(const Qdt_Quote_KlineReqPacket& left,
                                                                            const Qdt_Quote_KlineReqPacket& right) {
    SetCurrentReqPacketForCache(new Qdt_Quote_KlineReqPacket(left));
    delete m_pCentreLeft;
    delete m_pCentreRight;
    m_pCentreLeft = new Qdt_Quote_KlineReqPacket(left);
    m_pCentreRight = new Qdt_Quote_KlineReqPacket(right);
}

void QVBusiness_Quote_Kline_User::SetPhase2KlineReqPacket(const Qdt_Quote_KlineReqPacket& packet) {
    ClearPhase2KlineReqPacket();
    m_pPhase2Packet = new Qdt_Quote_KlineReqPacket(packet);
}

void QVBusiness_Quote_Kline_User::ClearPhase2KlineReqPacket() {
    delete m_pPhase2Packet;
    m_pPhase2Packet = nullptr;
}

void QVBusiness_Quote_Kline_User::ConvertKlineRequestForNetwork(Qdt_Quote_KlineReqPacket& packet) {
    Qdt_Quote_KlineReqRange& r = packet.stReqRange;
    if (r.enRangeType != QV_Quote_KlineReqRangeType_BeginCount && r.enRangeType != QV_Quote_KlineReqRangeType_EndCount)
        return;
    r.nCount += static_cast<std::uint32_t>(r.nInvisible);
    r.nInvisible = 0;
}

bool QVBusiness_Quote_Kline_User::ConvertKlineVirtualMarkRequest(Qdt_Quote_KlineReqPacket& packet) const {
    Qdt_Quote_KlineReqRange& r = packet.stReqRange;
    if (r.enRangeType != QV_Quote_KlineReqRangeType_EndCount || r.nEndTime != QV_KLINE_TIME_ALL_ONES) {
        OM_WARN();
        return false;
    }
    const QVData_Quote_Kline* pKline = KlineData();
    if (!pKline) {
        OM_WARN();
        return false;
    }
    const auto& points = pKline->GetAllKlinePoints();
    const std::int32_t nLatest = pKline->GetLatestNotBlankPointIndex();
    if (points.empty() || nLatest < 0) return false;
    std::int32_t nOffset = r.nOffset;
    if (nOffset < 0) {
        OM_WARN();
        nOffset = 0;
    }
    const std::size_t nIndex =
        std::min(static_cast<std::size_t>(nLatest) + static_cast<std::size_t>(nOffset), points.size() - 1);
    r.nEndTime = points[nIndex]->GetTime();
    r.nCount += static_cast<std::uint32_t>(r.nInvisible);
    r.nOffset = 0;
    r.nInvisible = 0;
    return true;
}

void QVBusiness_Quote_Kline_User::ConvertTimeShareRequestForNetwork(Qdt_Quote_TimeShareReqPacket& packet) {
    packet.stReqRange.nBeginOffset -= packet.stReqRange.nInvisibleDayCount;
    packet.stReqRange.nInvisibleDayCount = 0;
}

// ---- Update results.

void Qdt_Quote_KlineUserUpdateResult::SetFromData(std::int32_t nDataResult, const Qdt_Quote_KlineTimeRange& range,
                                                  const char* pszDetail) {
    switch (nDataResult) {
    case QV_Quote_KlineDataUpdate_NoChange:
    case QV_Quote_KlineDataUpdate_TimeNotFound: enType = QV_Quote_KlineUserUpdate_NoChange; break;
    case QV_Quote_KlineDataUpdate_Changed: enType = QV_Quote_KlineUserUpdate_Changed; break;
    case QV_Quote_KlineDataUpdate_BlankBefore: enType = QV_Quote_KlineUserUpdate_BlankBefore; break;
    case QV_Quote_KlineDataUpdate_NotFit: enType = QV_Quote_KlineUserUpdate_NoData; break;
    default: enType = QV_Quote_KlineUserUpdate_Failed; break;
    }
    strDetail = pszDetail ? pszDetail : "";
    stRange = range;
}

std::string Qdt_Quote_KlineUserUpdateResult::Description() const {
    return "<Qdt_Quote_KlineUserUpdateResult: " + std::to_string(static_cast<int>(enType)) + " " + strDetail + ">";
}

// ---- Reading the copy.

const Qdt_Quote_KlinePointVector& QVBusiness_Quote_Kline_User::GetCacheKlinePoints(int& nBegin, int& nEnd) {
    if (!KlineData() || !m_pKlinePoints) {
        OM_WARN();
        nBegin = -1;
        nEnd = -1;
        if (!m_pEmptyKlinePoints) m_pEmptyKlinePoints = std::make_unique<Qdt_Quote_KlinePointVector>();
        return *m_pEmptyKlinePoints;
    }
    nBegin = m_nCacheBegin;
    nEnd = m_nCacheEnd;
    return *m_pKlinePoints;
}

const Qdt_Quote_TimeSharePointVector& QVBusiness_Quote_Kline_User::GetCacheTimeSharePoints(
    double& fLastClose, const SectionInfoVector** ppSections) {
    if (!TimeShareData() || !m_pTimeSharePoints || !m_pSections) {
        OM_WARN();
        fLastClose = 0;
        if (!m_pEmptyTimeSharePoints) m_pEmptyTimeSharePoints = std::make_unique<Qdt_Quote_TimeSharePointVector>();
        if (!m_pEmptySections) m_pEmptySections = std::make_unique<SectionInfoVector>();
        if (ppSections) *ppSections = m_pEmptySections.get();
        return *m_pEmptyTimeSharePoints;
    }
    fLastClose = m_fRefLastClose;
    if (ppSections) *ppSections = m_pSections;
    return *m_pTimeSharePoints;
}

std::uint64_t QVBusiness_Quote_Kline_User::GetCacheDataValueSequence() const {
    if (const QVData_Quote_TimeShare* p = TimeShareData()) return p->GetCacheDataValueSequence();
    return m_pData ? m_pData->GetDataValueSequence() : 0;
}

std::uint64_t QVBusiness_Quote_Kline_User::GetCacheDataStructureSequence() const {
    if (const QVData_Quote_TimeShare* p = TimeShareData()) return p->GetCacheDataStructureSequence();
    return m_pData ? m_pData->GetDataStructureSequence() : 0;
}

std::uint64_t QVBusiness_Quote_Kline_User::GetDataStructureSequence() const {
    return m_pData ? m_pData->GetDataStructureSequence() : 0;
}

std::uint64_t QVBusiness_Quote_Kline_User::GetDataValueSequence() const {
    return m_pData ? m_pData->GetDataValueSequence() : 0;
}

bool QVBusiness_Quote_Kline_User::IsRemoteHasOlderPointForKline() const {
    const QVData_Quote_Kline* p = KlineData();
    return p && p->IsRemoteHasOlderPoint();
}

// ---- Packet holders.

void QVBusiness_Quote_Kline_User::SetLastReqPacketForCache(const Qdt_Quote_KlineReqBasePacket& packet) {
    Qdt_Quote_KlineReqBasePacket* pCopy = nullptr;
    if (m_id.IsTimeShare()) {
        if (const auto* p = dynamic_cast<const Qdt_Quote_TimeShareReqPacket*>(&packet))
            pCopy = new Qdt_Quote_TimeShareReqPacket(*p);
    } else if (const auto* p = dynamic_cast<const Qdt_Quote_KlineReqPacket*>(&packet)) {
        pCopy = new Qdt_Quote_KlineReqPacket(*p);
    }
    if (!pCopy) {
        OM_WARN();
        return;
    }
    delete m_pLastReqPacket;
    m_pLastReqPacket = pCopy;
}

void QVBusiness_Quote_Kline_User::ReplaceLastReqPacketWithCurrent() {
    delete m_pLastReqPacket;
    m_pLastReqPacket = m_pCurrentReqPacket;
    m_pCurrentReqPacket = nullptr;
}

bool QVBusiness_Quote_Kline_User::IsRspPacketCanceled(const Qdt_Quote_KlineRspBasePacket* pRsp) const {
    if (!pRsp) return false;
    if (pRsp->GetReqKey() == 0) OM_WARN();
    return pRsp->GetReqKey() != m_currentReqKey;
}

void QVBusiness_Quote_Kline_User::ReplaceLastReqPacketWithCurrentIfNotCanceled(
    const Qdt_Quote_KlineRspBasePacket* pRsp) {
    if (IsRspPacketCanceled(pRsp)) return;
    if (m_pCurrentReqPacket) ReplaceLastReqPacketWithCurrent();
}

const Qdt_Quote_KlineReqPacket* QVBusiness_Quote_Kline_User::SetKlineRequestWithLatestCountForCache(
    unsigned nCount, unsigned nOffset, unsigned nInvisible) {
    Qdt_Quote_KlineReqRange range(nCount, QV_KLINE_TIME_ALL_ONES, static_cast<std::int32_t>(nOffset));
    range.nInvisible = static_cast<std::int32_t>(nInvisible);
    auto* pPacket = new Qdt_Quote_KlineReqPacket(m_id, range);
    SetCurrentReqPacketForCache(pPacket);
    return pPacket;
}

void QVBusiness_Quote_Kline_User::ClearKlineRequestWithCenterTimeType() {
    delete m_pCentreLeft;
    delete m_pCentreRight;
    m_pCentreLeft = nullptr;
    m_pCentreRight = nullptr;
}

Qdt_Quote_KlineReqPacket QVBusiness_Quote_Kline_User::ConvertKlineRequestCenterForCache(
    const Qdt_Quote_KlineReqPacket& left, const Qdt_Quote_KlineReqPacket& right) const {
    Qdt_Quote_KlineReqPacket result(left);
    const QVData_Quote_Kline* pKline = KlineData();
    if (left.stReqRange.enRangeType != QV_Quote_KlineReqRangeType_EndCount ||
        right.stReqRange.enRangeType != QV_Quote_KlineReqRangeType_BeginCount || !pKline ||
        pKline->GetAllKlinePoints().empty()) {
        OM_WARN();
        return result;
    }
    const Qdt_Quote_KlinePointVector& points = pKline->GetAllKlinePoints();
    const std::uint64_t nTime = right.stReqRange.nBeginTime;
    if (nTime == 0) return result;
    const auto it = std::lower_bound(points.begin(), points.end(), nTime,
                                     [](const Qdt_Quote_KlinePoint* p, std::uint64_t t) { return p->GetTime() < t; });
    if (it == points.end() || (*it)->GetTime() != nTime) return result;
    const std::int64_t i = it - points.begin();
    const std::int64_t j =
        std::min<std::int64_t>(i + right.stReqRange.nCount, static_cast<std::int64_t>(points.size()) - 1);
    Qdt_Quote_KlineReqRange& r = result.stReqRange;
    r.enRangeType = QV_Quote_KlineReqRangeType_EndCount;
    r.nEndTime = points[static_cast<std::size_t>(j)]->GetTime();
    r.nCount = static_cast<std::uint32_t>(left.stReqRange.nCount + (j - i) + 1);
    r.nBeginTime = 0;
    r.nInvisible = 0;
    return result;
}

// ---- Applying responses.

bool QVBusiness_Quote_Kline_User::OnResponseParametersCheck(const QV_Kline_RequestResult& enResult,
                                                            const Qdt_Quote_KlineRspBasePacket* pRsp,
                                                            Qdt_Quote_KlineUserUpdateResult& result) {
    if (IsRspPacketCanceled(pRsp)) {
        result.Set(QV_Quote_KlineUserUpdate_Failed,
                   Format("reqKey different, request may be canceled. rspPacket.reqKey=%llu, currentReqKey=%llu",
                          static_cast<unsigned long long>(pRsp->GetReqKey()),
                          static_cast<unsigned long long>(m_currentReqKey)));
        return false;
    }
    if (enResult == QV_Kline_RequestResult_Cached) {
        result.Set(QV_Quote_KlineUserUpdate_NoChange, "cache is enough, no update.");
        return false;
    }
    if (enResult != QV_Kline_RequestResult_Sent) {
        result.Set(QV_Quote_KlineUserUpdate_Failed, "failed on reqResultType is " + std::to_string(enResult));
        return false;
    }
    const bool bHasCopy = m_id.IsTimeShare() ? TimeShareData() != nullptr : KlineData() != nullptr;
    if (!bHasCopy) {
        result.Set(QV_Quote_KlineUserUpdate_NoData, "failed on kline or timeshare data is nullptr!");
    } else if (m_currentReqKey != 0 && m_pLastReqPacket) {
        if (pRsp && pRsp->bIsSuccess) {
            m_currentReqKey = 0;
            return true;
        }
        if (!pRsp)
            result.Set(QV_Quote_KlineUserUpdate_Failed, "failed on rspPacket is nullptr!");
        else
            result.Set(QV_Quote_KlineUserUpdate_Failed,
                       std::string("failed on rspPacket is not success! detail:<") + pRsp->szError + ">");
    } else {
        result.Set(QV_Quote_KlineUserUpdate_Failed, "failed on m_pLastReqPacket is nullptr or m_currentReqKey is zero!");
    }
    // A failed answer ends the request all the same: the user may ask again.
    if (pRsp) m_currentReqKey = 0;
    return false;
}

Qdt_Quote_KlineUpdateResult QVBusiness_Quote_Kline_User::MergeResponse(const Qdt_Quote_KlineRspBasePacket* pRsp,
                                                                       Qdt_Quote_KlineUserUpdateResult& result,
                                                                       Qdt_Quote_KlineTimeRange& changed) {
    const Qdt_Quote_KlineUpdateResult data =
        m_pData->UpdateWithResponsePacket(pRsp, QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
    result.SetFromData(data.enResult, data.stRange, data.szText);
    changed = result.stRange;
    return data;
}

void QVBusiness_Quote_Kline_User::RefreshView() {
    if (m_id.IsTimeShare())
        UpdateTimeShareCache();
    else
        UpdateKlineCacheRange();
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::ApplyResponse(const char* pszName,
                                                                              const QV_Kline_RequestResult& enResult,
                                                                              const Qdt_Quote_KlineRspBasePacket* pRsp,
                                                                              Qdt_Quote_KlineTimeRange& changed) {
    Qdt_Quote_KlineUserUpdateResult result;
    ReplaceLastReqPacketWithCurrentIfNotCanceled(pRsp);
    if (OnResponseParametersCheck(enResult, pRsp, result)) {
        const Qdt_Quote_KlineUpdateResult data = MergeResponse(pRsp, result, changed);
        RefreshView();
        UserLog(pszName, __LINE__) << result.Description() << OMLog_End;
        data.PrintLog(QV_LogLevel_Warning);
    } else {
        if (m_id.IsTimeShare() && result.enType == QV_Quote_KlineUserUpdate_NoData) OM_WARN();
        RefreshView();
        UserLog(pszName, __LINE__) << result.Description() << OMLog_End;
    }
    return result.enType;
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnResponseKline(const QV_Kline_RequestResult& enResult,
                                                                                const Qdt_Quote_KlineRspPacket* pRsp,
                                                                                Qdt_Quote_KlineTimeRange& changed) {
    return ApplyResponse("QVBusiness_Quote_Kline_User::OnResponseKline", enResult, pRsp, changed);
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnResponseTimeShare(
    const QV_Kline_RequestResult& enResult, const Qdt_Quote_TimeShareRspPacket* pRsp,
    Qdt_Quote_KlineTimeRange& changed) {
    return ApplyResponse("QVBusiness_Quote_Kline_User::OnResponseTimeShare", enResult, pRsp, changed);
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnResponseKlineLatest(
    const QV_Kline_RequestResult& enResult, const Qdt_Quote_KlineRspPacket* pRsp, bool& bNeedPhase2,
    Qdt_Quote_KlineTimeRange& changed) {
    bNeedPhase2 = false;
    Qdt_Quote_KlineUserUpdateResult result;
    ReplaceLastReqPacketWithCurrentIfNotCanceled(pRsp);
    if (!OnResponseParametersCheck(enResult, pRsp, result)) {
        ClearPhase2KlineReqPacket();
        UpdateKlineCacheRange();
        QV_USER_LOG("OnResponseKlineLatest") << result.Description() << OMLog_End;
        return result.enType;
    }
    const Qdt_Quote_KlineUpdateResult data = MergeResponse(pRsp, result, changed);
    const auto* pLast = dynamic_cast<const Qdt_Quote_KlineReqPacket*>(m_pLastReqPacket);
    if (!pLast) {
        result.Set(QV_Quote_KlineUserUpdate_NoData, "m_pLastReqPacket is null");
        UpdateKlineCacheRange();
    } else {
        Qdt_Quote_KlineReqPacket x(*pLast);
        const Qdt_Quote_KlineReqRange& asked = pRsp->stRequest.stReqRange;
        if (!ConvertKlineVirtualMarkRequest(x)) {
            ClearPhase2KlineReqPacket();
            UpdateKlineCacheRange();
            QV_USER_LOG("OnResponseKlineLatest") << "convert req range failed " << x.Description() << OMLog_End;
        } else if (asked.nEndTime == QV_KLINE_TIME_ALL_ONES &&
                   (asked.enRangeType == QV_Quote_KlineReqRangeType_BeginEnd ||
                    asked.enRangeType == QV_Quote_KlineReqRangeType_EndCount)) {
            Qdt_Quote_KlineReqPacket y(x);
            const bool bEnough = KlineData()->HasEnoughForRequest(y);
            UpdateKlineCacheRange();
            if (!bEnough && y.stReqRange.nEndTime != QV_KLINE_TIME_ALL_ONES) {
                bNeedPhase2 = true;
                SetPhase2KlineReqPacket(y);
            }
        } else {
            ClearPhase2KlineReqPacket();
            UpdateKlineCacheRange();
        }
    }
    QV_USER_LOG("OnResponseKlineLatest") << result.Description() << OMLog_End;
    data.PrintLog(QV_LogLevel_Warning);
    return result.enType;
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnResponseKlineCenter(
    const QV_Kline_RequestResult& enResult, const Qdt_Quote_KlineRspPacket* pRsp, bool& bNeedPhase2,
    Qdt_Quote_KlineTimeRange& changed) {
    bNeedPhase2 = false;
    Qdt_Quote_KlineUserUpdateResult result;
    if (IsRspPacketCanceled(pRsp)) ClearKlineRequestWithCenterTimeType();
    // The left half stands for the request until the centre window replaces
    // it: without a last packet a chart's first centre answer would be
    // refused every time.
    ReplaceLastReqPacketWithCurrentIfNotCanceled(pRsp);
    if (!OnResponseParametersCheck(enResult, pRsp, result)) {
        UpdateKlineCacheRangeForCenterRequest();
        QV_USER_LOG("OnResponseKlineCenter") << result.Description() << OMLog_End;
        return result.enType;
    }
    const Qdt_Quote_KlineUpdateResult data = MergeResponse(pRsp, result, changed);
    if (m_pPhase2Packet && m_pCentreLeft) {
        Qdt_Quote_KlineReqPacket left(*m_pCentreLeft);
        if (!KlineData()->HasEnoughForRequest(left)) {
            bNeedPhase2 = true;
            SetPhase2KlineReqPacket(left);
        }
    }
    if (!bNeedPhase2) UpdateKlineCacheRangeForCenterRequest();
    QV_USER_LOG("OnResponseKlineCenter") << result.Description() << OMLog_End;
    data.PrintLog(QV_LogLevel_Warning);
    return result.enType;
}

// ---- Pushes.

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnPushKline(const Qdt_Quote_KlinePoint& pushed,
                                                                            Qdt_Quote_KlinePoint& merged) {
    QVData_Quote_Kline* pKline = KlineData();
    if (!pKline) return QV_Quote_KlineUserUpdate_NoData;
    Qdt_Quote_KlineUserUpdateResult result;
    result.SetFromData(pKline->UpdateWithPushItem(pushed, merged), {}, "kline push");
    if (result.enType >= QV_Quote_KlineUserUpdate_BlankBefore)
        QV_USER_LOG("OnPushKline") << result.Description() << " pushTime:" << pushed.GetTime() << OMLog_End;
    return result.enType;
}

QV_Quote_KlineUserUpdateResultType QVBusiness_Quote_Kline_User::OnPushTimeShare(const Qdt_Quote_TimeSharePoint& pushed,
                                                                                Qdt_Quote_TimeSharePoint& merged) {
    QVData_Quote_TimeShare* pTimeShare = TimeShareData();
    if (!pTimeShare) return QV_Quote_KlineUserUpdate_NoData;
    Qdt_Quote_KlineUserUpdateResult result;
    result.SetFromData(pTimeShare->UpdateWithPushItem(pushed, merged), {}, "timeshare push");
    if (result.enType >= QV_Quote_KlineUserUpdate_BlankBefore)
        QV_USER_LOG("OnPushTimeShare") << result.Description() << " pushTime:" << pushed.GetTime() << OMLog_End;
    return result.enType;
}

// ---- The window.

std::int64_t QVBusiness_Quote_Kline_User::FindPointIndex(std::uint64_t nTime, bool bBegin) const {
    const Qdt_Quote_KlinePointVector& points = KlineData()->GetAllKlinePoints();
    if (nTime == 0 || points.empty() || nTime < points.front()->GetTime() || nTime > points.back()->GetTime())
        return -1;
    const auto it = std::lower_bound(points.begin(), points.end(), nTime,
                                     [](const Qdt_Quote_KlinePoint* p, std::uint64_t t) { return p->GetTime() < t; });
    const std::int64_t i = it - points.begin();
    if ((*it)->GetTime() == nTime || !bBegin) return i;  // exact, or the point after an end time
    return i - 1;                                        // the point before a begin time
}

void QVBusiness_Quote_Kline_User::UpdateKlineCacheRange() {
    QVData_Quote_Kline* pKline = KlineData();
    if (!pKline || !m_pLastReqPacket || pKline->GetAllKlinePoints().empty()) {
        m_nCacheBegin = -1;
        m_nCacheEnd = -1;
        m_fRefLastClose = 0;
        return;
    }
    const auto* pLast = dynamic_cast<const Qdt_Quote_KlineReqPacket*>(m_pLastReqPacket);
    if (!pLast) {
        OM_WARN();
        return;
    }
    const Qdt_Quote_KlinePointVector& points = pKline->GetAllKlinePoints();
    const std::int64_t n = static_cast<std::int64_t>(points.size());
    const std::int64_t nCount = pLast->stReqRange.nCount;
    const std::int64_t nOffset = pLast->stReqRange.nOffset;
    Qdt_Quote_KlineReqPacket w(*pLast);
    w.stReqRange.nInvisible = 0;
    if (w.stReqRange.enRangeType == QV_Quote_KlineReqRangeType_EndCount &&
        w.stReqRange.nEndTime == QV_KLINE_TIME_ALL_ONES)
        ConvertKlineVirtualMarkRequest(w);

    std::int64_t nBegin = -1;
    std::int64_t nEnd = -1;
    bool bFallback = false;
    switch (pLast->stReqRange.enRangeType) {
    case QV_Quote_KlineReqRangeType_BeginEnd: {
        const std::int64_t b = FindPointIndex(w.stReqRange.nBeginTime, true);
        const std::int64_t e = FindPointIndex(w.stReqRange.nEndTime, false);
        if (b >= 0 && e >= 0 && b <= e && e < n) {
            nBegin = b;
            nEnd = e;
        } else {
            bFallback = true;
        }
        break;
    }
    case QV_Quote_KlineReqRangeType_BeginCount:
        nBegin = std::max<std::int64_t>(FindPointIndex(w.stReqRange.nBeginTime, true), 0);
        nEnd = std::min(nBegin + nCount, n - 1);
        break;
    case QV_Quote_KlineReqRangeType_EndCount: {
        const std::int64_t e = FindPointIndex(w.stReqRange.nEndTime, false);
        if (e < 0) {
            bFallback = true;
        } else {
            nEnd = e;
            nBegin = e - nCount;
            if (nBegin < 0) {
                nEnd = std::min(nCount, n - 1);
                nBegin = 0;
            }
        }
        break;
    }
    default: bFallback = true; break;
    }
    if (bFallback) {
        nEnd = std::min(n - nOffset - 1, n - 1);
        nBegin = std::max<std::int64_t>(nEnd - nCount, 0);
    }
    if (nBegin < 0 || nEnd < nBegin || nEnd >= n) {
        QV_USER_LOG("UpdateKlineCacheRange")
            << Format("Invalid! cacheRange=[%lld~%lld], adjust to latest count(100)", static_cast<long long>(nBegin),
                      static_cast<long long>(nEnd))
            << OMLog_End;
        OM_WARN();
        nEnd = n - 1;
        nBegin = n > 100 ? n - 101 : 0;
    }
    m_nCacheBegin = static_cast<int>(nBegin);
    m_nCacheEnd = static_cast<int>(nEnd);
    m_fRefLastClose = points[static_cast<std::size_t>(nBegin)]->fLastClose;
    QV_USER_LOG("UpdateKlineCacheRange") << Format("cacheRange=[%d~%d]", m_nCacheBegin, m_nCacheEnd) << " "
                                         << pLast->stReqRange.Description() << OMLog_End;
}

void QVBusiness_Quote_Kline_User::UpdateKlineCacheRangeForCenterRequest() {
    ClearPhase2KlineReqPacket();
    if (m_pCentreLeft && m_pCentreRight)
        SetLastReqPacketForCache(ConvertKlineRequestCenterForCache(*m_pCentreLeft, *m_pCentreRight));
    ClearKlineRequestWithCenterTimeType();
    UpdateKlineCacheRange();
}

void QVBusiness_Quote_Kline_User::UpdateKlineCacheRangeForCenterRequestUsingCurrentReqPacketIfNotCanceled(
    const Qdt_Quote_KlineRspBasePacket* pRsp) {
    if (IsRspPacketCanceled(pRsp)) ClearKlineRequestWithCenterTimeType();
    UpdateKlineCacheRangeForCenterRequest();
}

void QVBusiness_Quote_Kline_User::UpdateTimeShareCache() {
    QVData_Quote_TimeShare* pTimeShare = TimeShareData();
    if (!pTimeShare || !m_pLastReqPacket) return;
    const auto* pLast = dynamic_cast<const Qdt_Quote_TimeShareReqPacket*>(m_pLastReqPacket);
    if (!pLast) {
        OM_WARN();
        return;
    }
    Qdt_Quote_TimeShareReqPacket request(*pLast);
    if (request.stReqRange.nBaseTime == QV_KLINE_TIME_ALL_ONES)
        request.stReqRange.nBaseTime = IQVBusiness_Quote_Kline::GetLatestTradeTime(m_id.enMarketID);
    const SectionInfoVector* pSections = nullptr;
    const Qdt_Quote_TimeSharePointVector* pPoints = &pTimeShare->GetCachePoints(&request, &pSections);
    if (pPoints != m_pTimeSharePoints) {
        OM_WARN();
        m_pTimeSharePoints = pPoints;
    }
    if (pSections != m_pSections) {
        OM_WARN();
        m_pSections = pSections;
    }
    if (pSections && !pSections->empty()) m_fRefLastClose = pSections->front().fLastClose;
}

// ---- Diagnostics.

void QVBusiness_Quote_Kline_User::LogCachePoints() {
    QVBase_LogBegin(2, 4, "Kline", nullptr, 0)
        << "Begin dump klineUser cache points. klineUserHash=" << m_nHash << OMLog_End;
    m_id.PrintLog(QV_LogLevel_Warning);
    if (TimeShareData()) {
        if (m_pSections)
            for (const Qdt_Quote_TimeShareSectionCacheInfo& s : *m_pSections)
                QVBase_LogBegin(2, 4, "Kline", nullptr, 0)
                    << "TimeShareSectionCacheInfo: " << "Day(UTF):" << TimeText(s.nDayTime) << "; "
                    << "SectionType:" << s.enSectionType << "; " << "FirstPointTime:" << TimeText(s.nFirstPointTime)
                    << "; " << "LastPointTime:" << TimeText(s.nLastPointTime) << "; " << "PointCount:"
                    << s.nPointCount << "; " << "IsVisible:" << s.bIsVisible << "; " << "FirstPointIndex:"
                    << s.nFirstPointIndex << "; " << "LastPointIndex:" << s.nLastPointIndex << "; " << OMLog_End;
        if (m_pTimeSharePoints)
            for (const Qdt_Quote_TimeSharePoint* p : *m_pTimeSharePoints) p->PrintLog(QV_LogLevel_Warning);
    } else if (const QVData_Quote_Kline* pKline = KlineData()) {
        for (const Qdt_Quote_KlinePoint* p : pKline->GetAllKlinePoints()) p->PrintLog(QV_LogLevel_Warning);
    }
    QVBase_LogBegin(2, 4, "Kline", nullptr, 0) << "End dump klineUser cache points" << OMLog_End;
}
