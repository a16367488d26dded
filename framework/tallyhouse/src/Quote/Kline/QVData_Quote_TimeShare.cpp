#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/QVData_Quote_TimeShare.h>

#include "Quote/Kline/KlineSupport.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kTag = "KlineDMTS";

// The order in which a day's periods are listed for a chart.
constexpr std::int32_t kSectionOrder[] = {0x10, 0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100, 0x20, 0x200};

bool IsValidTradeSection(std::int32_t section) { return section >= QV_TS_Normal && section <= QV_TS_AfterHours; }

void GrowRange(Qdt_Quote_KlineTimeRange& range, std::uint64_t begin, std::uint64_t end) {
    if (begin != 0 && (range.nBeginTime == 0 || begin < range.nBeginTime)) range.nBeginTime = begin;
    if (end != 0 && end > range.nEndTime) range.nEndTime = end;
}

std::uint64_t TimeOf(const Qdt_Quote_TimeSharePoint* point) { return point ? point->GetTime() : 0; }

}  // namespace

// ---- view -------------------------------------------------------------------

void Qdt_Quote_TimeShareCache::Reset() {
    m_vectCachePoints.clear();
    m_vectSectionInfos.clear();
    m_stRequestRange.Reset();
    m_nRequestTradeSection = -1;
    m_bFirstDayAfterHoursOnly = false;
}

bool Qdt_Quote_TimeShareCache::HitCache(const Qdt_Quote_TimeShareReqRange& range, std::int32_t tradeSection,
                                        bool firstDayAfterHoursOnly) const {
    return m_stRequestRange == range && m_nRequestTradeSection == tradeSection &&
           m_bFirstDayAfterHoursOnly == firstDayAfterHoursOnly;
}

void Qdt_Quote_TimeShareCache::SetCache(const Qdt_Quote_TimeShareReqRange& range, std::int32_t tradeSection,
                                        bool firstDayAfterHoursOnly, const Qdt_Quote_TimeSharePointVector& points,
                                        Qdt_Quote_TimeShareSectionCacheInfoVector infos) {
    Reset();
    m_stRequestRange = range;
    m_nRequestTradeSection = tradeSection;
    m_bFirstDayAfterHoursOnly = firstDayAfterHoursOnly;
    m_vectCachePoints = points;
    std::stable_sort(infos.begin(), infos.end(),
                     [](const Qdt_Quote_TimeShareSectionCacheInfo& a, const Qdt_Quote_TimeShareSectionCacheInfo& b) {
                         return a.nFirstPointTime < b.nFirstPointTime;
                     });
    m_vectSectionInfos = std::move(infos);
    FillTradeSectionCacheIndex();
    if (!m_vectSectionInfos.empty() && m_vectSectionInfos.front().fLastClose == 0) {
        double price = 0;
        for (const Qdt_Quote_TimeSharePoint* point : m_vectCachePoints) {
            if (!point->bBlank) {
                price = point->fPrice;
                break;
            }
        }
        for (auto& info : m_vectSectionInfos) {
            if (info.fLastClose == 0) info.fLastClose = price;
        }
    }
}

void Qdt_Quote_TimeShareCache::FillTradeSectionCacheIndex() {
    auto find = [this](std::size_t from, std::uint64_t time) -> std::int32_t {
        for (std::size_t i = from; i < m_vectCachePoints.size(); ++i) {
            if (m_vectCachePoints[i]->GetTime() == time) return static_cast<std::int32_t>(i);
        }
        OM_WARN();
        return -1;
    };
    std::size_t position = 0;
    for (auto& info : m_vectSectionInfos) {
        if (position >= m_vectCachePoints.size()) {
            OM_WARN();
            return;
        }
        info.nFirstPointIndex = find(position, info.nFirstPointTime);
        const std::size_t from = info.nFirstPointIndex >= 0 ? static_cast<std::size_t>(info.nFirstPointIndex) : position;
        info.nLastPointIndex = find(from, info.nLastPointTime);
        if (info.nLastPointIndex >= 0) position = static_cast<std::size_t>(info.nLastPointIndex);
    }
}

bool Qdt_Quote_TimeShareCache::ContainsTime(std::uint64_t time) const {
    std::size_t index = 0;
    return FindItemIndexByTime(&m_vectCachePoints, time, &index);
}

bool Qdt_Quote_TimeShareCache::ContainsTimeRange(const Qdt_Quote_KlineTimeRange& range) const {
    if (m_vectCachePoints.empty()) return false;
    const std::uint64_t first = m_vectCachePoints.front()->GetTime();
    const std::uint64_t last = m_vectCachePoints.back()->GetTime();
    auto inside = [first, last](std::uint64_t t) { return first <= t && t <= last; };
    return inside(range.nBeginTime) || inside(range.nEndTime) || (range.nBeginTime <= first && last <= range.nEndTime);
}

// ---- series -----------------------------------------------------------------

QVData_Quote_TimeShare::QVData_Quote_TimeShare(const Qdt_Quote_KlineDataIdentifier& id) : QVData_Quote_KlineBase(id) {
    if (!id.IsTimeShare()) OM_WARN();
}

QVData_Quote_TimeShare::QVData_Quote_TimeShare(const QVData_Quote_TimeShare& other) : QVData_Quote_KlineBase(other) {
    m_vectDays.reserve(other.m_vectDays.size());
    for (const Qdt_Quote_TimeShareDay* day : other.m_vectDays) {
        auto* copy = new (std::nothrow) Qdt_Quote_TimeShareDay(*day);
        if (!copy) {
            OM_WARN();
            continue;
        }
        m_vectDays.push_back(copy);
    }
}

QVData_Quote_TimeShare::~QVData_Quote_TimeShare() { Clear(); }

QVData_Quote_KlineBase* QVData_Quote_TimeShare::Clone() const {
    return new (std::nothrow) QVData_Quote_TimeShare(*this);
}

void QVData_Quote_TimeShare::Clear() {
    m_stCache.Reset();
    FreeItemVector(&m_vectDays);
}

Qdt_Quote_KlineRspBasePacket* QVData_Quote_TimeShare::QueryRequest(const Qdt_Quote_KlineReqBasePacket&) {
    OM_WARN();
    return nullptr;
}

bool QVData_Quote_TimeShare::FindDayIndex(std::uint64_t dayTime, std::size_t* index) const {
    return FindItemIndexByTime(&m_vectDays, dayTime, index);
}

bool QVData_Quote_TimeShare::DaysContainSection(std::size_t first, std::size_t last,
                                                QV_Quote_TimeShareReqTradeSection section) const {
    for (std::size_t i = first; i <= last && i < m_vectDays.size(); ++i) {
        if (!m_vectDays[i]->ContainsSection(section)) return false;
    }
    return true;
}

std::uint64_t QVData_Quote_TimeShare::GetNextTradeDayTime(std::uint64_t dayTime) const {
    std::size_t i = 0;
    if (!FindDayIndex(dayTime, &i) || i + 1 >= m_vectDays.size()) return 0;
    const std::uint64_t next = m_vectDays[i + 1]->GetTime();
    if (next <= dayTime) {
        OM_WARN();
        return 0;
    }
    return next;
}

const std::vector<std::int32_t>* QVData_Quote_TimeShare::GetSectionTypesInDay(std::uint64_t dayTime) const {
    std::size_t i = 0;
    if (dayTime == 0 || !FindDayIndex(dayTime, &i)) {
        OM_WARN();
        return nullptr;
    }
    return &m_vectDays[i]->GetSectionTypeVector();
}

const Qdt_Quote_TimeSharePointVector& QVData_Quote_TimeShare::GetCachePoints(
    const Qdt_Quote_TimeShareReqPacket* request, const Qdt_Quote_TimeShareSectionCacheInfoVector** infos) {
    constexpr const char* kPlace = "QVData_Quote_TimeShare::GetCachePoints";
    auto answer = [this, infos]() -> const Qdt_Quote_TimeSharePointVector& {
        if (infos) *infos = &m_stCache.GetCacheSectionInfo();
        return m_stCache.GetCachePoints();
    };
    if (!request) {
        OM_WARN();
        m_stCache.Reset();
        return answer();
    }
    const std::int32_t section = request->enTradeSection;
    const Qdt_Quote_TimeShareReqRange& range = request->stReqRange;
    if (!IsValidTradeSection(section)) {
        QV_KLINE_WARN_LINE(kTag, kPlace, "requestTradeSection invalid:" + std::to_string(section));
        OM_WARN();
        m_stCache.Reset();
        return answer();
    }
    if (!range.IsValid() || range.nBaseTime == QV_KLINE_TIME_ALL_ONES) {
        QV_KLINE_WARN_LINE(kTag, kPlace, "requestRange invalid:" + range.Description());
        OM_WARN();
        m_stCache.Reset();
        return answer();
    }
    if (m_vectDays.empty()) {
        QV_KLINE_WARN_LINE(kTag, kPlace, "m_vectDays.empty()");
        return answer();
    }
    const bool flag = request->bFirstDayAfterHoursOnly;
    if (m_stCache.HitCache(range, section, flag)) return answer();
    std::size_t base = 0;
    if (!FindDayIndex(range.nBaseTime, &base)) {
        QV_KLINE_WARN_LINE(kTag, kPlace, "nBaseTime not found:" + std::to_string(range.nBaseTime));
        return answer();
    }
    const std::int64_t dayCount = static_cast<std::int64_t>(m_vectDays.size());
    const std::int64_t first = static_cast<std::int64_t>(base) + range.nBeginOffset;
    const std::int64_t last = static_cast<std::int64_t>(base) + range.nEndOffset;
    if (first < 0 || first >= dayCount || last < 0 || last >= dayCount) return answer();

    const std::int64_t invisible = range.nInvisibleDayCount;
    const std::int32_t mask = QV_Quote_TimeShareSectionTypeFromReqSection(section);
    const bool full = section == QV_TS_Full;
    const std::int64_t walkStart = first - invisible;
    Qdt_Quote_TimeSharePointVector points;
    Qdt_Quote_TimeShareSectionCacheInfoVector sectionInfos;
    // The invisible days ahead of the range may reach past the oldest cached
    // day; the walk then starts at the oldest day and keeps each day's place.
    for (std::int64_t index = std::max<std::int64_t>(walkStart, 0); index <= last; ++index) {
        const std::int64_t k = index - walkStart;
        const Qdt_Quote_TimeShareDay* day = m_vectDays[static_cast<std::size_t>(index)];
        const bool lastDay = index == last;
        const auto& sections = day->GetSectionMap();
        for (std::int32_t type : kSectionOrder) {
            bool visible = k >= invisible;
            if (flag && type != QV_TSSection_AfterHours) {
                if (invisible == 0 && k == 0) continue;
                if (invisible > 0 && k == invisible) visible = false;
            }
            if ((type & mask) == 0) continue;
            if (full && lastDay && type == QV_TSSection_AfterHours) continue;
            auto it = sections.find(type);
            if (it == sections.end()) continue;
            Qdt_Quote_TimeShareSectionCacheInfo info;
            info.nDayTime = day->GetTime();
            info.enSectionType = type;
            info.nFirstPointTime = it->second.nBeginTime;
            info.nLastPointTime = it->second.nEndTime;
            info.nPointCount = static_cast<std::uint64_t>(std::max(it->second.nPointCount, 0));
            info.fLastClose = it->second.fLastClose;
            info.bIsVisible = visible;
            sectionInfos.push_back(info);
        }
        auto append = [&points](const Qdt_Quote_TimeSharePointVector& v) {
            points.insert(points.end(), v.begin(), v.end());
        };
        if (full && flag && invisible == 0 && k == 0) {
            append(day->GetAfterHoursPoints());
        } else if (full && lastDay) {
            append(day->GetPreMarketPoints());
            append(day->GetNormalPoints());
        } else {
            if (section == QV_TS_Full || section == QV_TS_PerMarket) append(day->GetPreMarketPoints());
            if (section == QV_TS_Normal || section == QV_TS_Full) append(day->GetNormalPoints());
            if (section == QV_TS_AfterHours || section == QV_TS_Full) append(day->GetAfterHoursPoints());
        }
    }
    m_stCache.SetCache(range, section, flag, points, std::move(sectionInfos));
    UpdateCacheDataStructureSequence();
    return answer();
}

bool QVData_Quote_TimeShare::HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& base) {
    auto* request = dynamic_cast<Qdt_Quote_TimeShareReqPacket*>(&base);
    if (!request || !request->stReqRange.IsValid()) {
        OM_WARN();
        return false;
    }
    Qdt_Quote_TimeShareReqRange& range = request->stReqRange;
    if (range.nBaseTime == QV_KLINE_TIME_ALL_ONES) return false;
    std::size_t i = 0;
    if (!FindDayIndex(range.nBaseTime, &i)) {
        if (range.nBeginOffset > 0) {
            range.nBeginOffset = 0;
        } else if (range.nEndOffset < 0) {
            range.nEndOffset = 0;
        }
        if (range.nEndOffset - range.nBeginOffset + 1 > 1 &&
            (request->enTradeSection == QV_TS_PerMarket || request->enTradeSection == QV_TS_AfterHours)) {
            request->enTradeSection = QV_TS_Full;
        }
        return false;
    }
    const std::int64_t n = static_cast<std::int64_t>(m_vectDays.size());
    const std::int64_t first = static_cast<std::int64_t>(i) + range.nBeginOffset;
    const std::int64_t last = static_cast<std::int64_t>(i) + range.nEndOffset;
    const bool beginIn = first >= 0 && first < n;
    const bool endIn = last >= 0 && last < n;
    const QV_Quote_TimeShareReqTradeSection section = request->enTradeSection;
    if (beginIn && endIn) {
        return DaysContainSection(static_cast<std::size_t>(first), static_cast<std::size_t>(last), section);
    }
    if (beginIn) {
        if (!DaysContainSection(static_cast<std::size_t>(first), m_vectDays.size() - 1, section)) return false;
        const std::int32_t oldBegin = range.nBeginOffset;
        range.nBaseTime = m_vectDays.back()->GetTime();
        range.nBeginOffset = 1;
        range.nEndOffset = range.nEndOffset - static_cast<std::int32_t>(n - static_cast<std::int64_t>(i)) - oldBegin + 1;
        return false;
    }
    if (endIn) {
        if (!DaysContainSection(0, static_cast<std::size_t>(last), section)) return false;
        range.nBaseTime = m_vectDays.front()->GetTime();
        range.nBeginOffset = static_cast<std::int32_t>(first - range.nEndOffset);
        range.nEndOffset = -1;
        return false;
    }
    return false;
}

bool QVData_Quote_TimeShare::GetIncrementalRequestForLatestTradeDay(std::uint64_t time,
                                                                    Qdt_Quote_KlineReqBasePacket& base) {
    auto* request = dynamic_cast<Qdt_Quote_TimeShareReqPacket*>(&base);
    if (!request) {
        OM_WARN();
        return false;
    }
    std::size_t i = 0;
    if (!FindDayIndex(time, &i)) return false;
    const std::int32_t endOffset = request->stReqRange.nEndOffset;
    if (endOffset > 0 && i + static_cast<std::size_t>(endOffset) < m_vectDays.size()) {
        i += static_cast<std::size_t>(endOffset);
        time = m_vectDays[i]->GetTime();
    }
    if (!m_vectDays[i]->ShouldUpdateIncrementally(QV_Quote_TimeShareSectionTypeFromReqSection(request->enTradeSection))) {
        return false;
    }
    request->stReqRange.nBaseTime = time;
    request->stReqRange.nBeginOffset = 0;
    request->stReqRange.nEndOffset = 0;
    return true;
}

QV_Quote_KlineDataUpdateResult QVData_Quote_TimeShare::UpdateWithPushItem(const Qdt_Quote_KlineBaseItem& item,
                                                                          Qdt_Quote_KlineBaseItem& merged) {
    const auto* push = dynamic_cast<const Qdt_Quote_TimeSharePoint*>(&item);
    auto* out = dynamic_cast<Qdt_Quote_TimeSharePoint*>(&merged);
    if (!push || !out) {
        OM_WARN();
        return QV_Quote_KlineDataUpdate_InvalidInput;
    }
    Qdt_Quote_TimeShareDay* day = Qdt_Quote_TimeShareDay::FindTimeShareDayByPointTime(push->GetTime(), m_vectDays);
    if (!day) return QV_Quote_KlineDataUpdate_TimeNotFound;
    const QV_Quote_KlineDataUpdateResult result =
        day->UpdateWithPushPoint(push, *out, DataIdentifier().UseClosePriceForTimeShareAverageCalculation());
    if (result == QV_Quote_KlineDataUpdate_Changed) {
        UpdateDataValueSequence();
        if (m_stCache.ContainsTime(push->GetTime())) UpdateCacheDataValueSequence();
    }
    return result;
}

Qdt_Quote_KlineUpdateResult QVData_Quote_TimeShare::UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* base,
                                                                             QV_Quote_KlineDataUpdateStrategy strategy) {
    Qdt_Quote_KlineUpdateResult result;
    const auto* response = dynamic_cast<const Qdt_Quote_TimeShareRspPacket*>(base);
    // The days must be in order: a disordered answer would corrupt the cache.
    if (!response || !response->bIsSuccess || !response->pVectDays || response->pVectDays->empty() ||
        !response->stRequest.stReqRange.IsValid() || !IsItemVectorInOrder(response->pVectDays)) {
        OM_WARN();
        result.Set(QV_Quote_KlineDataUpdate_InvalidInput, "rspPacket is invalid.");
        return result;
    }
    const Qdt_Quote_TimeShareDayVector& days = *response->pVectDays;
    const Qdt_Quote_TimeShareReqRange& range = response->stRequest.stReqRange;
    const std::int64_t n = static_cast<std::int64_t>(m_vectDays.size());

    bool merge = std::any_of(days.begin(), days.end(), [this](const Qdt_Quote_TimeShareDay* day) {
        std::size_t index = 0;
        return FindDayIndex(day->GetTime(), &index);
    });
    std::size_t baseIndex = 0;
    if (!merge && static_cast<std::int64_t>(days.size()) == static_cast<std::int64_t>(range.nEndOffset) - range.nBeginOffset + 1 &&
        FindDayIndex(range.nBaseTime, &baseIndex)) {
        auto adjoins = [n](std::int64_t index) { return index >= -1 && index <= n; };
        merge = adjoins(static_cast<std::int64_t>(baseIndex) + range.nBeginOffset) ||
                adjoins(static_cast<std::int64_t>(baseIndex) + range.nEndOffset);
    }

    if (!merge) {
        const bool newer = m_vectDays.empty() || days.front()->GetTime() > m_vectDays.back()->GetTime();
        if (qv_kline::ResponseReplacesCache(strategy, newer)) {
            if (!qv_kline::ReplaceWithCopies(m_vectDays, days, [this] { Clear(); })) {
                result.Set(QV_Quote_KlineDataUpdate_Failure, "CopyItemVector return nullptr.");
                return result;
            }
            UpdateDataStructureSequence();
            result.enResult = QV_Quote_KlineDataUpdate_Changed;
            result.stRange = {TimeOf(m_vectDays.front()->FrontPoint()), TimeOf(m_vectDays.back()->BackPoint())};
            return result;
        }
        result.Set(QV_Quote_KlineDataUpdate_NoChange, "rspPacket points is older than existed one.");
        return result;
    }

    for (const Qdt_Quote_TimeShareDay* day : days) {
        std::size_t index = 0;
        if (FindDayIndex(day->GetTime(), &index)) {
            Qdt_Quote_KlineTimeRange dayRange;
            const QV_Quote_KlineDataUpdateResult r = m_vectDays[index]->UpdateWithDay(*day, dayRange);
            if (r != QV_Quote_KlineDataUpdate_NoChange) result.enResult = r;
            if (r == QV_Quote_KlineDataUpdate_NotFit) break;
            if (r == QV_Quote_KlineDataUpdate_Changed) {
                if (!dayRange.IsValid()) OM_WARN();
                UpdateDataValueSequence();
            }
            if ((r == QV_Quote_KlineDataUpdate_NoChange || r == QV_Quote_KlineDataUpdate_Changed) && dayRange.IsValid()) {
                GrowRange(result.stRange, dayRange.nBeginTime, dayRange.nEndTime);
            }
            continue;
        }
        auto* copy = new (std::nothrow) Qdt_Quote_TimeShareDay(*day);
        if (!copy) {
            result.Set(QV_Quote_KlineDataUpdate_Failure, "new Qdt_Quote_TimeShareDay(...) return nullptr.");
            break;
        }
        auto at = std::upper_bound(m_vectDays.begin(), m_vectDays.end(), copy->GetTime(),
                                   [](std::uint64_t t, const Qdt_Quote_TimeShareDay* d) { return t < d->GetTime(); });
        m_vectDays.insert(at, copy);
        GrowRange(result.stRange, TimeOf(copy->FrontPoint()), TimeOf(copy->BackPoint()));
        UpdateDataStructureSequence();
        result.enResult = QV_Quote_KlineDataUpdate_Changed;
    }
    if (result.enResult == QV_Quote_KlineDataUpdate_Changed && m_stCache.ContainsTimeRange(result.stRange)) {
        UpdateCacheDataValueSequence();
    }
    return result;
}
