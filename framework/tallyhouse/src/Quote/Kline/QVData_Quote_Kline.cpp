#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>

#include "Quote/Kline/KlineSupport.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace {

// The exact class costs one type comparison; only another class derived
// from the point pays for the full cast.
template <typename Item>
auto AsPoint(Item* item) {
    using Point = std::conditional_t<std::is_const_v<Item>, const Qdt_Quote_KlinePoint, Qdt_Quote_KlinePoint>;
    if (typeid(*item) == typeid(Qdt_Quote_KlinePoint)) return static_cast<Point*>(item);
    return dynamic_cast<Point*>(item);
}

bool IsMinuteType(QV_Quote_KlineType type) {
    return type >= QV_Quote_KlineType_1Min && type <= QV_Quote_KlineType_240Min;
}

}  // namespace

// ---- base -------------------------------------------------------------------

std::int32_t QVData_Quote_KlineBase::IncreaseUsageCount() {
    ++m_nUsageCount;
    m_nLastDeactivedTime = 0;
    return m_nUsageCount;
}

std::int32_t QVData_Quote_KlineBase::DecreaseUsageCount() {
    --m_nUsageCount;
    if (m_nUsageCount <= 0) m_nLastDeactivedTime = qv_kline::ServerNow();
    return m_nUsageCount;
}

std::int32_t QV_Quote_KlinePageSize(QV_Quote_KlineType type) {
    switch (type) {
        case QV_Quote_KlineType_Day: return 300;
        case QV_Quote_KlineType_Week: return 200;
        case QV_Quote_KlineType_Month: return 100;
        case QV_Quote_KlineType_Quarter: return 50;
        case QV_Quote_KlineType_Year: return 30;
        case QV_Quote_KlineType_1Min: return 1440;
        case QV_Quote_KlineType_3Min: return 960;
        case QV_Quote_KlineType_5Min: return 864;
        case QV_Quote_KlineType_15Min:
        case QV_Quote_KlineType_30Min:
        case QV_Quote_KlineType_60Min:
        case QV_Quote_KlineType_120Min:
        case QV_Quote_KlineType_240Min: return 480;
        default: return 0;
    }
}

// ---- K-line series ----------------------------------------------------------

QVData_Quote_Kline::QVData_Quote_Kline(const Qdt_Quote_KlineDataIdentifier& id) : QVData_Quote_KlineBase(id) {
    if (id.IsTimeShare()) OM_WARN();
}

QVData_Quote_Kline::QVData_Quote_Kline(const QVData_Quote_Kline& other)
    : QVData_Quote_KlineBase(other),
      m_bRemoteHasOlder(other.m_bRemoteHasOlder),
      m_nRemoteOldestTime(other.m_nRemoteOldestTime) {
    CopyItemVector(&other.m_vectPoints, &m_vectPoints);
}

QVData_Quote_Kline::~QVData_Quote_Kline() { Clear(); }

QVData_Quote_KlineBase* QVData_Quote_Kline::Clone() const { return new (std::nothrow) QVData_Quote_Kline(*this); }

void QVData_Quote_Kline::Clear() {
    m_bRemoteHasOlder = true;
    m_nRemoteOldestTime = 0;
    FreeItemVector(&m_vectPoints);
}

std::int32_t QVData_Quote_Kline::GetLatestNotBlankPointIndex() const {
    if (m_vectPoints.empty()) return -1;
    for (std::size_t i = m_vectPoints.size(); i-- > 0;) {
        if (!m_vectPoints[i]->bBlank) return static_cast<std::int32_t>(i);
    }
    return 0;
}

std::int32_t QVData_Quote_Kline::GetBlankPointCount() const {
    if (m_vectPoints.empty()) return 0;
    return static_cast<std::int32_t>(m_vectPoints.size()) - GetLatestNotBlankPointIndex();
}

Qdt_Quote_KlineRspBasePacket* QVData_Quote_Kline::QueryRequest(const Qdt_Quote_KlineReqBasePacket&) {
    OM_WARN();
    return nullptr;
}

Qdt_Quote_KlineUpdateResult QVData_Quote_Kline::UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* base,
                                                                         QV_Quote_KlineDataUpdateStrategy strategy) {
    Qdt_Quote_KlineUpdateResult result;
    const auto* response = dynamic_cast<const Qdt_Quote_KlineRspPacket*>(base);
    if (!response) {
        OM_WARN();
        result.Set(QV_Quote_KlineDataUpdate_InvalidInput, "rspPacket is nullptr.");
        return result;
    }
    const Qdt_Quote_KlinePointVector* points = response->pVectPoints;
    // A disordered answer would corrupt the series whichever way it is taken.
    if (!IsItemVectorInOrder(points)) {
        OM_WARN();
        result.Set(QV_Quote_KlineDataUpdate_InvalidInput, "rspPacket->vectPoints is not in order.");
        return result;
    }
    // Only an answer tells what the server holds: a failed request (time-out,
    // send failure) carries no has-older flag of the server's.
    if (response->bIsSuccess && response->stRequest.stReqRange.enRangeType == QV_Quote_KlineReqRangeType_EndCount &&
        !response->bHasOlderItem) {
        m_nRemoteOldestTime = (points && !points->empty()) ? points->front()->GetTime()
                                                           : response->stRequest.stReqRange.nEndTime;
        m_bRemoteHasOlder = false;
    }
    if (!points || points->empty()) {
        result.Set(response->bIsSuccess ? QV_Quote_KlineDataUpdate_NoChange : QV_Quote_KlineDataUpdate_InvalidInput,
                   "rspPacket->vectPoints is empty.");
        return result;
    }

    const std::uint64_t first = points->front()->GetTime();
    const std::uint64_t last = points->back()->GetTime();
    if (!m_vectPoints.empty() &&
        (first > m_vectPoints.back()->GetTime() || last < m_vectPoints.front()->GetTime())) {
        if (qv_kline::ResponseReplacesCache(strategy, first > m_vectPoints.back()->GetTime())) {
            if (!qv_kline::ReplaceReusingItems(m_vectPoints, *points)) {
                result.Set(QV_Quote_KlineDataUpdate_Failure, "CopyItemVector failed.");
                return result;
            }
            // What Clear() resets besides the points.
            m_bRemoteHasOlder = true;
            m_nRemoteOldestTime = 0;
            UpdateDataStructureSequence();
            result.enResult = QV_Quote_KlineDataUpdate_Changed;
            result.stRange = {m_vectPoints.front()->GetTime(), m_vectPoints.back()->GetTime()};
            return result;
        }
        result.Set(QV_Quote_KlineDataUpdate_NoChange, "rspPacket->vectPoints is older than existed one.");
        return result;
    }

    const std::size_t countBefore = m_vectPoints.size();
    Qdt_Quote_KlineTimeRange range;
    // The answer was checked above and the cache keeps its order by
    // construction: neither needs another pass.
    if (!MergeOrderedItemVectorSteadily(&m_vectPoints, points, &range)) {
        result.Set(QV_Quote_KlineDataUpdate_Failure, "MergeItemVectorSteadily failed.");
        return result;
    }
    if (m_vectPoints.size() != countBefore) {
        UpdateDataStructureSequence();
        if (!range.IsValid()) OM_WARN();
    }
    if (range.IsValid()) UpdateDataValueSequence();
    result.enResult = QV_Quote_KlineDataUpdate_Changed;
    result.stRange = range;
    return result;
}

QV_Quote_KlineDataUpdateResult QVData_Quote_Kline::UpdateWithPushItem(const Qdt_Quote_KlineBaseItem& item,
                                                                      Qdt_Quote_KlineBaseItem& merged) {
    const auto* push = AsPoint(&item);
    auto* out = AsPoint(&merged);
    if (!push || !out) {
        OM_WARN();
        return QV_Quote_KlineDataUpdate_InvalidInput;
    }
    // Nearly every push updates the newest point: look there before searching.
    std::size_t i = 0;
    if (!m_vectPoints.empty() && push->GetTime() != 0 && m_vectPoints.back()->GetTime() == push->GetTime()) {
        i = m_vectPoints.size() - 1;
    } else if (!FindItemIndexByTime(&m_vectPoints, push->GetTime(), &i)) {
        return QV_Quote_KlineDataUpdate_TimeNotFound;
    }
    for (std::size_t k = i, steps = 0; k-- > 0 && steps < 10; ++steps) {
        if (m_vectPoints[k]->bBlank) return QV_Quote_KlineDataUpdate_BlankBefore;
    }
    if (i + 1 < m_vectPoints.size() && !m_vectPoints[i + 1]->bBlank) {
        QV_KLINE_WARN_LINE("KlineDMKL", "QVData_Quote_Kline::UpdateWithPushItem",
                           qv_kline::FormatFixed<256>("kline discard old pushPointTime:%llu pNextPoint:%llu",
                                                      static_cast<unsigned long long>(push->GetTime()),
                                                      static_cast<unsigned long long>(m_vectPoints[i + 1]->GetTime())));
        return QV_Quote_KlineDataUpdate_NoChange;
    }
    Qdt_Quote_KlinePoint* point = m_vectPoints[i];
    if (*point == *push) return QV_Quote_KlineDataUpdate_NoChange;
    const double lastClose = point->fLastClose;
    *point = *push;
    if (lastClose > 0) {
        point->fLastClose = lastClose;
    } else if (i > 0) {
        point->fLastClose = m_vectPoints[i - 1]->fClose;
    } else {
        QV_KLINE_WARN_LINE("KlineDMKL", "QVData_Quote_Kline::UpdateWithPushItem",
                           qv_kline::FormatFixed<256>("补点超出范围且没有数据 %d|:%llu", static_cast<int>(i),
                                                      static_cast<unsigned long long>(push->GetTime())));
    }
    UpdateDataValueSequence();
    *out = *point;
    return QV_Quote_KlineDataUpdate_Changed;
}

bool QVData_Quote_Kline::HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& base) {
    auto* request = dynamic_cast<Qdt_Quote_KlineReqPacket*>(&base);
    if (!request) {
        OM_WARN();
        return false;
    }
    Qdt_Quote_KlineReqRange& range = request->stReqRange;
    const std::size_t count = m_vectPoints.size();
    std::size_t i = 0;
    switch (range.enRangeType) {
        case QV_Quote_KlineReqRangeType_BeginCount: {
            if (qv_kline::IsAllOnesTime(range.nBeginTime)) return false;
            if (!m_bRemoteHasOlder && range.nBeginTime < m_nRemoteOldestTime) range.nBeginTime = m_nRemoteOldestTime;
            if (!FindItemIndexByTime(&m_vectPoints, range.nBeginTime, &i)) return false;
            const std::int64_t last = static_cast<std::int64_t>(i) + range.nCount - 1;
            if (last >= 0 && last < static_cast<std::int64_t>(count)) return true;
            const std::int64_t missing = last + 1 - static_cast<std::int64_t>(count);
            const std::int64_t room = QV_Quote_KlinePageSize(DataIdentifier().enKlineType) - GetBlankPointCount();
            if (room <= 0) return true;
            range.nBeginTime = m_vectPoints.back()->GetTime();
            range.nCount = static_cast<std::uint32_t>(std::min(missing, room));
            const std::int32_t j = GetLatestNotBlankPointIndex();
            if (m_vectPoints.back()->bBlank && static_cast<std::size_t>(j) + 1 != count) {
                range.nBeginTime = m_vectPoints[static_cast<std::size_t>(j)]->GetTime();
                range.nCount += static_cast<std::uint32_t>(count - static_cast<std::size_t>(j));
            }
            return false;
        }
        case QV_Quote_KlineReqRangeType_EndCount: {
            if (qv_kline::IsAllOnesTime(range.nEndTime)) return false;
            if (!FindItemIndexByTime(&m_vectPoints, range.nEndTime, &i)) return false;
            if (i + 1 >= range.nCount) return true;
            range.nEndTime = m_vectPoints.front()->GetTime();
            range.nCount = std::max<std::uint32_t>(range.nCount - static_cast<std::uint32_t>(i) - 1, 500);
            return !m_bRemoteHasOlder && range.nEndTime == m_nRemoteOldestTime;
        }
        case QV_Quote_KlineReqRangeType_BeginEnd: {
            if (qv_kline::IsAllOnesTime(range.nEndTime) || qv_kline::IsAllOnesTime(range.nBeginTime)) return false;
            if (!m_bRemoteHasOlder) {
                if (range.nEndTime < m_nRemoteOldestTime) return false;
                if (range.nBeginTime < m_nRemoteOldestTime) range.nBeginTime = m_nRemoteOldestTime;
            }
            const bool beginFound = FindItemIndexByTime(&m_vectPoints, range.nBeginTime, &i);
            const bool endFound = FindItemIndexByTime(&m_vectPoints, range.nEndTime, &i);
            if (beginFound && endFound) return true;
            if (beginFound) range.nBeginTime = m_vectPoints.back()->GetTime();
            if (endFound) range.nEndTime = m_vectPoints.front()->GetTime();
            return false;
        }
    }
    OM_WARN();
    return false;
}

bool QVData_Quote_Kline::GetIncrementalRequestForLatestTradeDay(std::uint64_t, Qdt_Quote_KlineReqBasePacket& base) {
    auto* request = dynamic_cast<Qdt_Quote_KlineReqPacket*>(&base);
    if (!request) {
        OM_WARN();
        return false;
    }
    Qdt_Quote_KlineReqRange& range = request->stReqRange;
    const std::int32_t page = QV_Quote_KlinePageSize(DataIdentifier().enKlineType);
    if (range.nOffset > page) range.nOffset = page;
    const std::int32_t j = GetLatestNotBlankPointIndex();
    if (j < 0) return false;
    if (IsMinuteType(DataIdentifier().enKlineType)) {
        range.enRangeType = QV_Quote_KlineReqRangeType_BeginEnd;
        range.nBeginTime = m_vectPoints[static_cast<std::size_t>(j > 0 ? j - 1 : 0)]->GetTime();
        range.nEndTime = QV_KLINE_TIME_ALL_ONES;
        range.nCount = 0;
    } else {
        range.enRangeType = QV_Quote_KlineReqRangeType_BeginCount;
        range.nBeginTime = m_vectPoints[static_cast<std::size_t>(j)]->GetTime();
        range.nCount = 1;
        range.nEndTime = 0;
    }
    return true;
}
