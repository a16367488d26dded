#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include "Quote/Kline/KlineSupport.h"

#include <algorithm>

namespace {

constexpr const char* kTag = "KlineDMTD";
constexpr std::size_t kNoIndex = ~std::size_t{0};

// The first stored regular section, in the order the updated time is read.
constexpr std::int32_t kRegularOrder[] = {0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100, 0x200};

bool PointsDiffer(const Qdt_Quote_TimeSharePoint& a, const Qdt_Quote_TimeSharePoint& b) {
    return !a.IsEqual(b, false);
}

}  // namespace

Qdt_Quote_TimeShareDay::Qdt_Quote_TimeShareDay(const Qdt_Quote_TimeShareDay& other)
    : Qdt_Quote_KlineBaseItem(other), m_nFinishedSectionTypes(other.m_nFinishedSectionTypes) {
    for (const auto& entry : other.m_mapSections) UpdateSection(entry.second);
    CopyItemVector(&other.m_vectNormalPoints, &m_vectNormalPoints);
    CopyItemVector(&other.m_vectPreMarketPoints, &m_vectPreMarketPoints);
    CopyItemVector(&other.m_vectAfterHoursPoints, &m_vectAfterHoursPoints);
}

Qdt_Quote_TimeShareDay::~Qdt_Quote_TimeShareDay() {
    FreeItemVector(&m_vectNormalPoints);
    FreeItemVector(&m_vectPreMarketPoints);
    FreeItemVector(&m_vectAfterHoursPoints);
}

bool Qdt_Quote_TimeShareDay::UpdateSection(const Qdt_Quote_TimeShareSection& section) {
    if (section.enSectionType == 0) {
        OM_WARN();
        return false;
    }
    m_mapSections[section.enSectionType] = section;
    m_vectSectionTypes.clear();
    for (const auto& entry : m_mapSections) m_vectSectionTypes.push_back(entry.first);
    return true;
}

bool Qdt_Quote_TimeShareDay::AppendSectionWithPoints(std::int32_t sectionType, double lastClose,
                                                     std::int32_t timeZone, Qdt_Quote_TimeSharePointVector* points,
                                                     bool useClosePrice) {
    if (sectionType == 0 || !points || points->empty()) {
        OM_WARN();
        return false;
    }
    Qdt_Quote_TimeSharePointVector* target = nullptr;
    if (QV_TSSectionIsRegular(sectionType)) {
        target = &m_vectNormalPoints;
    } else if (sectionType == QV_TSSection_PreMarket) {
        target = &m_vectPreMarketPoints;
        useClosePrice = false;
    } else if (sectionType == QV_TSSection_AfterHours) {
        target = &m_vectAfterHoursPoints;
        useClosePrice = false;
    }
    // A period joins the vector at its place in time, so a night session sent
    // after the day's sessions keeps the vector in order. Points that overlap
    // the stored ones, or are out of order themselves, stay with the caller.
    auto at = target ? target->end() : Qdt_Quote_TimeSharePointVector::iterator();
    if (target) {
        const auto later = [](std::uint64_t t, const Qdt_Quote_TimeSharePoint* p) { return t < p->GetTime(); };
        at = std::upper_bound(target->begin(), target->end(), points->front()->GetTime(), later);
        const bool fits = (at == target->begin() || (*(at - 1))->GetTime() < points->front()->GetTime()) &&
                          (at == target->end() || points->back()->GetTime() < (*at)->GetTime());
        if (!IsItemVectorInOrder(points) || !fits) {
            OM_WARN();
            return false;
        }
    }
    Qdt_Quote_TimeShareSection section;
    section.enSectionType = sectionType;
    section.fLastClose = lastClose;
    section.nTimeZone = timeZone;
    section.nPointCount = static_cast<std::int32_t>(points->size());
    section.nBeginTime = points->front()->GetTime();
    section.nEndTime = points->back()->GetTime();
    section.nUpdatedTime = qv_kline::ServerNow();
    UpdateSection(section);
    if (!target) return false;
    target->insert(at, points->begin(), points->end());
    CalculateAverage(*target, useClosePrice);
    return true;
}

Qdt_Quote_KlineTimeRange Qdt_Quote_TimeShareDay::CalculateAverage(Qdt_Quote_TimeSharePointVector& points,
                                                                  bool useClosePrice) {
    Qdt_Quote_KlineTimeRange range;
    std::size_t start = 0;
    if (!points.empty() && points.front()->bBlank) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!points[i]->bBlank) {
                start = i;
                break;
            }
        }
    }
    double sumPrice = 0;
    double sumVolume = 0;
    double sumTurnover = 0;
    double average = -1;
    std::size_t seen = 0;
    for (std::size_t i = start; i < points.size() && !points[i]->bBlank; ++i) {
        Qdt_Quote_TimeSharePoint* point = points[i];
        double value = 0;
        if (useClosePrice) {
            sumPrice += point->fPrice;
            ++seen;
            value = sumPrice / static_cast<double>(seen);
        } else {
            sumVolume += point->fVolume;
            sumTurnover += point->fTurnover;
            if (sumVolume > 0 || average < 0) average = sumVolume > 0 ? sumTurnover / sumVolume : point->fPrice;
            value = average;
        }
        if (point->fAverage != value) {
            point->fAverage = value;
            range.nEndTime = point->GetTime();
            if (range.nBeginTime == 0) range.nBeginTime = point->GetTime();
        }
    }
    return range;
}

std::size_t Qdt_Quote_TimeShareDay::GetLatestNotBlankPointIndex(const Qdt_Quote_TimeSharePointVector& points) {
    if (points.empty()) return kNoIndex;
    if (!points.front()->bBlank) {
        std::size_t i = 0;
        while (i + 1 < points.size() && !points[i + 1]->bBlank) ++i;
        return i;
    }
    for (std::size_t i = points.size(); i-- > 0;) {
        if (!points[i]->bBlank) return i;
    }
    return 0;
}

Qdt_Quote_TimeShareDay* Qdt_Quote_TimeShareDay::FindTimeShareDayByPointTime(
    std::uint64_t time, const std::vector<Qdt_Quote_TimeShareDay*>& days) {
    auto encloses = [time](const Qdt_Quote_TimeSharePointVector& points) {
        return !points.empty() && points.front()->GetTime() <= time && time <= points.back()->GetTime();
    };
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        const Qdt_Quote_TimeShareDay* day = *it;
        if (day && (encloses(day->m_vectNormalPoints) || encloses(day->m_vectPreMarketPoints) ||
                    encloses(day->m_vectAfterHoursPoints))) {
            return *it;
        }
    }
    return nullptr;
}

const Qdt_Quote_TimeSharePoint* Qdt_Quote_TimeShareDay::FrontPoint() const {
    for (const auto* points : {&m_vectPreMarketPoints, &m_vectNormalPoints, &m_vectAfterHoursPoints}) {
        if (!points->empty()) return points->front();
    }
    return nullptr;
}

const Qdt_Quote_TimeSharePoint* Qdt_Quote_TimeShareDay::BackPoint() const {
    for (const auto* points : {&m_vectAfterHoursPoints, &m_vectNormalPoints, &m_vectPreMarketPoints}) {
        if (!points->empty()) return points->back();
    }
    return nullptr;
}

bool Qdt_Quote_TimeShareDay::ContainsSection(QV_Quote_TimeShareReqTradeSection section) const {
    bool regular = false;
    for (const auto& entry : m_mapSections) regular = regular || QV_TSSectionIsRegular(entry.first);
    const bool preMarket = m_mapSections.count(QV_TSSection_PreMarket) != 0 ||
                           (m_nFinishedSectionTypes & QV_TSSection_PreMarket) != 0;
    const bool afterHours = m_mapSections.count(QV_TSSection_AfterHours) != 0 ||
                            (m_nFinishedSectionTypes & QV_TSSection_AfterHours) != 0;
    switch (section) {
        case QV_TS_Normal: return regular;
        case QV_TS_Full: return regular && preMarket && afterHours;
        case QV_TS_PerMarket: return preMarket;
        case QV_TS_AfterHours: return afterHours;
    }
    return false;
}

bool Qdt_Quote_TimeShareDay::ShouldUpdateIncrementally(std::int32_t sectionBits) const {
    const std::uint64_t now = qv_kline::ServerNow();
    auto updatedTime = [this](std::int32_t type) -> std::uint64_t {
        auto it = m_mapSections.find(type);
        return it == m_mapSections.end() ? 0 : it->second.nUpdatedTime;
    };
    struct Candidate {
        const Qdt_Quote_TimeSharePointVector* points;
        bool wanted;
        bool normal;
    };
    const Candidate candidates[] = {
        {&m_vectPreMarketPoints, (sectionBits & QV_TSSection_PreMarket) != 0, false},
        {&m_vectNormalPoints, (sectionBits & QV_TSSECTION_REGULAR_MASK) != 0, true},
        {&m_vectAfterHoursPoints, (sectionBits & QV_TSSection_AfterHours) != 0, false},
    };
    for (const Candidate& c : candidates) {
        if (!c.wanted || c.points->empty()) continue;
        const std::size_t index = GetLatestNotBlankPointIndex(*c.points);
        if ((*c.points)[index]->bBlank) continue;
        const std::uint64_t newest = (*c.points)[index]->GetTime();
        std::uint64_t updated = 0;
        if (c.normal) {
            for (std::int32_t type : kRegularOrder) {
                if (m_mapSections.count(type)) {
                    updated = updatedTime(type);
                    break;
                }
            }
        } else {
            updated = updatedTime(c.points == &m_vectPreMarketPoints ? QV_TSSection_PreMarket
                                                                     : QV_TSSection_AfterHours);
        }
        // A period stored soon after its newest minute may still be running;
        // one stored a minute ago or longer may have moved on.
        if (updated < newest + 300 || now >= updated + 60) return true;
        if (c.normal) {
            QV_KLINE_WARN_LINE(kTag, "Qdt_Quote_TimeShareDay::ShouldUpdateIncrementally",
                               "Should not update incremental(normal section): lastUpdateTime:" +
                                   qv_kline::TimeText(updated, 8) +
                                   " nonBlankPointTime:" + qv_kline::TimeText(newest, 8));
        }
    }
    return false;
}

QV_Quote_KlineDataUpdateResult Qdt_Quote_TimeShareDay::UpdateWithDay(const Qdt_Quote_TimeShareDay& other,
                                                                     Qdt_Quote_KlineTimeRange& changed) {
    changed = Qdt_Quote_KlineTimeRange();
    QV_Quote_KlineDataUpdateResult result = QV_Quote_KlineDataUpdate_InvalidInput;
    std::string text;
    if (other.GetTime() != GetTime()) {
        text = qv_kline::FormatFixed<256>("updateResult:%d, failed on day time not equal, %llu != %llu.", 5,
                                          static_cast<unsigned long long>(other.GetTime()),
                                          static_cast<unsigned long long>(GetTime()));
    } else {
        for (const auto& entry : other.m_mapSections) UpdateSection(entry.second);
        std::pair<Qdt_Quote_TimeSharePointVector*, const Qdt_Quote_TimeSharePointVector*> pairs[] = {
            {&m_vectPreMarketPoints, &other.m_vectPreMarketPoints},
            {&m_vectNormalPoints, &other.m_vectNormalPoints},
            {&m_vectAfterHoursPoints, &other.m_vectAfterHoursPoints},
        };
        // Every pair is checked before any point is written, so a refused day
        // leaves all points as they were.
        for (const auto& [mine, theirs] : pairs) {
            if (theirs->empty() || mine->empty()) continue;
            if (mine->size() != theirs->size()) {
                result = QV_Quote_KlineDataUpdate_NotFit;
                text = qv_kline::FormatFixed<256>("failed on vector size not equal, %d != %d.",
                                                  static_cast<int>(mine->size()), static_cast<int>(theirs->size()));
                break;
            }
            for (std::size_t i = 0; i < mine->size(); ++i) {
                if ((*mine)[i]->GetTime() != (*theirs)[i]->GetTime()) {
                    result = QV_Quote_KlineDataUpdate_NotFit;
                    text = qv_kline::FormatFixed<256>(
                        "failed on points' time is not consistent, index=%d, %llu != %llu", static_cast<int>(i),
                        static_cast<unsigned long long>((*mine)[i]->GetTime()),
                        static_cast<unsigned long long>((*theirs)[i]->GetTime()));
                    break;
                }
            }
            if (result == QV_Quote_KlineDataUpdate_NotFit) break;
        }
        if (result != QV_Quote_KlineDataUpdate_NotFit) {
            for (const auto& [mine, theirs] : pairs) {
                if (theirs->empty()) continue;
                if (mine->empty()) {
                    if (CopyItemVector(theirs, mine) && !mine->empty()) {
                        if (changed.nBeginTime == 0) changed.nBeginTime = mine->front()->GetTime();
                        changed.nEndTime = mine->back()->GetTime();
                        result = QV_Quote_KlineDataUpdate_Changed;
                    } else {
                        FreeItemVector(mine);
                        result = QV_Quote_KlineDataUpdate_Failure;
                        text = qv_kline::FormatFixed<256>("failed on copy vector, result=%d", static_cast<int>(result));
                    }
                    continue;
                }
                bool seenData = false;
                for (std::size_t i = 0; i < mine->size(); ++i) {
                    const Qdt_Quote_TimeSharePoint& from = *(*theirs)[i];
                    Qdt_Quote_TimeSharePoint& to = *(*mine)[i];
                    if (PointsDiffer(to, from)) {
                        to = from;
                        changed.nEndTime = to.GetTime();
                        if (changed.nBeginTime == 0) changed.nBeginTime = to.GetTime();
                    }
                    if (!from.bBlank) {
                        seenData = true;
                    } else if (seenData) {
                        break;
                    }
                }
                result = changed.IsValid() ? QV_Quote_KlineDataUpdate_Changed : QV_Quote_KlineDataUpdate_NoChange;
            }
        }
        if (result == QV_Quote_KlineDataUpdate_NoChange || result == QV_Quote_KlineDataUpdate_Changed) {
            m_nFinishedSectionTypes = other.m_nFinishedSectionTypes;
        }
    }
    QV_KLINE_WARN_LINE(kTag, "Qdt_Quote_TimeShareDay::UpdateWithDay",
                       "updateResult: " + std::to_string(result) + ", " + text);
    if (result != QV_Quote_KlineDataUpdate_NoChange && result != QV_Quote_KlineDataUpdate_Changed) {
        QV_KLINE_WARN_LINE(kTag, "Qdt_Quote_TimeShareDay::UpdateWithDay", other.Description());
    }
    return result;
}

QV_Quote_KlineDataUpdateResult Qdt_Quote_TimeShareDay::UpdateWithPushPoint(const Qdt_Quote_TimeSharePoint* push,
                                                                           Qdt_Quote_TimeSharePoint& merged,
                                                                           bool useClosePrice) {
    constexpr const char* kPlace = "Qdt_Quote_TimeShareDay::UpdateWithPushPoint";
    auto merge = [&]() -> QV_Quote_KlineDataUpdateResult {
        if (!push || push->bBlank) {
            OM_WARN();
            return QV_Quote_KlineDataUpdate_InvalidInput;
        }
        const std::uint64_t time = push->GetTime();
        Qdt_Quote_TimeSharePointVector* points = nullptr;
        for (Qdt_Quote_TimeSharePointVector* v : {&m_vectPreMarketPoints, &m_vectNormalPoints, &m_vectAfterHoursPoints}) {
            if (!v->empty() && v->front()->GetTime() <= time && time <= v->back()->GetTime()) {
                points = v;
                break;
            }
        }
        if (!points) return QV_Quote_KlineDataUpdate_TimeNotFound;
        const auto at = std::lower_bound(points->begin(), points->end(), time,
                                         [](const Qdt_Quote_TimeSharePoint* p, std::uint64_t t) { return p->GetTime() < t; });
        const auto blank = std::find_if(points->begin(), at, [](const Qdt_Quote_TimeSharePoint* p) { return p->bBlank; });
        if (blank != at) {
            QV_KLINE_WARN_LINE(kTag, kPlace,
                               "blankInMiddle: blankPoint:" + (*blank)->Description() + " pushPoint:" + push->Description());
            return QV_Quote_KlineDataUpdate_BlankBefore;
        }
        const std::size_t index = static_cast<std::size_t>(at - points->begin());
        Qdt_Quote_TimeSharePoint& point = *(*points)[index];
        if (point.GetTime() != time) {
            OM_WARN();
            return QV_Quote_KlineDataUpdate_TimeNotFound;
        }
        if (index + 1 < points->size() && !(*points)[index + 1]->bBlank) {
            QV_KLINE_WARN_LINE(kTag, kPlace,
                               qv_kline::FormatFixed<256>("timeshare discard old pushPointTime:%llu pNextPoint:%llu",
                                                          static_cast<unsigned long long>(time),
                                                          static_cast<unsigned long long>((*points)[index + 1]->GetTime())));
            return QV_Quote_KlineDataUpdate_NoChange;
        }
        if (point.IsEqual(*push, true)) return QV_Quote_KlineDataUpdate_NoChange;
        point = *push;
        const Qdt_Quote_KlineTimeRange range =
            CalculateAverage(*points, points == &m_vectNormalPoints && useClosePrice);
        if (range.nBeginTime != range.nEndTime) OM_WARN();
        merged = point;
        return QV_Quote_KlineDataUpdate_Changed;
    };
    const QV_Quote_KlineDataUpdateResult result = merge();
    QV_KLINE_WARN_LINE(kTag, kPlace, "updateResult: " + std::to_string(result) + ", ");
    if (result == QV_Quote_KlineDataUpdate_BlankBefore || result == QV_Quote_KlineDataUpdate_TimeNotFound) {
        QV_KLINE_WARN_LINE(kTag, kPlace, push->Description() + " " + Description());
    }
    return result;
}

void Qdt_Quote_TimeShareDay::PrintLog(QV_LogLevel level) const {
    qv_kline::LogRecord(level, Description());
}

std::string Qdt_Quote_TimeShareDay::Description() const {
    std::string text = "  <TimeShareDay: " + std::to_string(m_mapSections.size()) + " ";
    for (const auto& entry : m_mapSections) text += "\n    " + entry.second.Description();
    return text + "\n  >";
}
