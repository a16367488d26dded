// One trading day of a time-share series: its periods and its minutes split
// into pre-market, regular and after-hours vectors.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Qdt_Quote_TimeSharePointVector = std::vector<Qdt_Quote_TimeSharePoint*>;

class TALLYHOUSE_EXPORT Qdt_Quote_TimeShareDay : public Qdt_Quote_KlineBaseItem {
public:
    Qdt_Quote_TimeShareDay() = default;
    Qdt_Quote_TimeShareDay(const Qdt_Quote_TimeShareDay& other);
    Qdt_Quote_TimeShareDay& operator=(const Qdt_Quote_TimeShareDay&) = delete;
    ~Qdt_Quote_TimeShareDay() override;

    const Qdt_Quote_TimeSharePointVector& GetPreMarketPoints() const { return m_vectPreMarketPoints; }
    const Qdt_Quote_TimeSharePointVector& GetNormalPoints() const { return m_vectNormalPoints; }
    const Qdt_Quote_TimeSharePointVector& GetAfterHoursPoints() const { return m_vectAfterHoursPoints; }
    const std::vector<std::int32_t>& GetSectionTypeVector() const { return m_vectSectionTypes; }
    const std::map<std::int32_t, Qdt_Quote_TimeShareSection>& GetSectionMap() const { return m_mapSections; }
    std::int32_t GetFinishedSectionTypes() const { return m_nFinishedSectionTypes; }

    void MarkFinishReqStatusForSectionTypes(std::int32_t bits) { m_nFinishedSectionTypes = bits; }
    // Takes ownership of the points in `points`; the vector object stays the
    // caller's. On refusal the points stay the caller's as well.
    bool AppendSectionWithPoints(std::int32_t sectionType, double lastClose, std::int32_t timeZone,
                                 Qdt_Quote_TimeSharePointVector* points, bool useClosePrice);

    // All ones for an empty vector.
    static std::size_t GetLatestNotBlankPointIndex(const Qdt_Quote_TimeSharePointVector& points);
    static Qdt_Quote_TimeShareDay* FindTimeShareDayByPointTime(std::uint64_t time,
                                                               const std::vector<Qdt_Quote_TimeShareDay*>& days);
    const Qdt_Quote_TimeSharePoint* FrontPoint() const;
    const Qdt_Quote_TimeSharePoint* BackPoint() const;
    bool ContainsSection(QV_Quote_TimeShareReqTradeSection section) const;
    bool ShouldUpdateIncrementally(std::int32_t sectionBits) const;
    QV_Quote_KlineDataUpdateResult UpdateWithDay(const Qdt_Quote_TimeShareDay& other,
                                                 Qdt_Quote_KlineTimeRange& changed);
    QV_Quote_KlineDataUpdateResult UpdateWithPushPoint(const Qdt_Quote_TimeSharePoint* push,
                                                       Qdt_Quote_TimeSharePoint& merged, bool useClosePrice);

    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;

private:
    bool UpdateSection(const Qdt_Quote_TimeShareSection& section);
    static Qdt_Quote_KlineTimeRange CalculateAverage(Qdt_Quote_TimeSharePointVector& points, bool useClosePrice);

    std::int32_t m_nFinishedSectionTypes = 0;
    Qdt_Quote_TimeSharePointVector m_vectNormalPoints;
    Qdt_Quote_TimeSharePointVector m_vectPreMarketPoints;
    Qdt_Quote_TimeSharePointVector m_vectAfterHoursPoints;
    std::map<std::int32_t, Qdt_Quote_TimeShareSection> m_mapSections;
    std::vector<std::int32_t> m_vectSectionTypes;
};
