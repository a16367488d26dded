// Cache object of one time-share series: its trading days and the view of
// points last built for a chart.
#pragma once

#include <Tallyhouse/QVData_Quote_Kline.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <cstdint>
#include <vector>

using Qdt_Quote_TimeShareSectionCacheInfoVector = std::vector<Qdt_Quote_TimeShareSectionCacheInfo>;

// The points a chart was last given (they belong to the days) and one record
// per trading period among them.
class TALLYHOUSE_EXPORT Qdt_Quote_TimeShareCache {
public:
    const Qdt_Quote_TimeSharePointVector& GetCachePoints() const { return m_vectCachePoints; }
    const Qdt_Quote_TimeShareSectionCacheInfoVector& GetCacheSectionInfo() const { return m_vectSectionInfos; }
    const Qdt_Quote_TimeShareReqRange& GetRequestRange() const { return m_stRequestRange; }
    void Reset();
    bool HitCache(const Qdt_Quote_TimeShareReqRange& range, std::int32_t tradeSection,
                  bool firstDayAfterHoursOnly) const;
    void SetCache(const Qdt_Quote_TimeShareReqRange& range, std::int32_t tradeSection, bool firstDayAfterHoursOnly,
                  const Qdt_Quote_TimeSharePointVector& points, Qdt_Quote_TimeShareSectionCacheInfoVector infos);
    bool ContainsTime(std::uint64_t time) const;
    bool ContainsTimeRange(const Qdt_Quote_KlineTimeRange& range) const;

private:
    void FillTradeSectionCacheIndex();

    Qdt_Quote_TimeSharePointVector m_vectCachePoints;
    Qdt_Quote_TimeShareSectionCacheInfoVector m_vectSectionInfos;
    Qdt_Quote_TimeShareReqRange m_stRequestRange;
    std::int32_t m_nRequestTradeSection = -1;
    bool m_bFirstDayAfterHoursOnly = false;
};

class TALLYHOUSE_EXPORT QVData_Quote_TimeShare : public QVData_Quote_KlineBase {
public:
    explicit QVData_Quote_TimeShare(const Qdt_Quote_KlineDataIdentifier& id);
    QVData_Quote_TimeShare(const QVData_Quote_TimeShare& other);
    ~QVData_Quote_TimeShare() override;

    bool GetIncrementalRequestForLatestTradeDay(std::uint64_t time, Qdt_Quote_KlineReqBasePacket& request) override;
    bool HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& request) override;
    Qdt_Quote_KlineUpdateResult UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* response,
                                                         QV_Quote_KlineDataUpdateStrategy strategy) override;
    QV_Quote_KlineDataUpdateResult UpdateWithPushItem(const Qdt_Quote_KlineBaseItem& item,
                                                      Qdt_Quote_KlineBaseItem& merged) override;
    Qdt_Quote_KlineRspBasePacket* QueryRequest(const Qdt_Quote_KlineReqBasePacket& request) override;
    QVData_Quote_KlineBase* Clone() const override;

    const Qdt_Quote_TimeShareDayVector& GetDays() const { return m_vectDays; }
    std::uint64_t GetCacheDataValueSequence() const { return m_nCacheDataValueSequence; }
    std::uint64_t GetCacheDataStructureSequence() const { return m_nCacheDataStructureSequence; }
    std::uint64_t GetNextTradeDayTime(std::uint64_t dayTime) const;
    const std::vector<std::int32_t>* GetSectionTypesInDay(std::uint64_t dayTime) const;
    // The points to show for the request; `infos` (when not null) receives the
    // view's period records. The view stays valid until the next call or merge.
    const Qdt_Quote_TimeSharePointVector& GetCachePoints(const Qdt_Quote_TimeShareReqPacket* request,
                                                         const Qdt_Quote_TimeShareSectionCacheInfoVector** infos);

private:
    void Clear();
    void UpdateCacheDataValueSequence() { ++m_nCacheDataValueSequence; }
    void UpdateCacheDataStructureSequence() {
        ++m_nCacheDataStructureSequence;
        ++m_nCacheDataValueSequence;
    }
    bool FindDayIndex(std::uint64_t dayTime, std::size_t* index) const;
    bool DaysContainSection(std::size_t first, std::size_t last, QV_Quote_TimeShareReqTradeSection section) const;

    Qdt_Quote_TimeShareDayVector m_vectDays;
    Qdt_Quote_TimeShareCache m_stCache;
    std::uint64_t m_nCacheDataValueSequence = 0;
    std::uint64_t m_nCacheDataStructureSequence = 0;
};
