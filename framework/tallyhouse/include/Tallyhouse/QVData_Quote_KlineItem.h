// Points of K-line and time-share series, trading-period sections and the
// per-period information that the time-share cache hands to charts.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstdint>
#include <string>

class TALLYHOUSE_EXPORT Qdt_Quote_KlineBaseItem {
public:
    Qdt_Quote_KlineBaseItem() = default;
    Qdt_Quote_KlineBaseItem(std::uint64_t time, std::int32_t timeZone) : m_nTime(time), m_nTimeZone(timeZone) {}
    Qdt_Quote_KlineBaseItem(const Qdt_Quote_KlineBaseItem&) = default;
    Qdt_Quote_KlineBaseItem& operator=(const Qdt_Quote_KlineBaseItem&) = default;
    virtual ~Qdt_Quote_KlineBaseItem() = default;

    bool operator==(const Qdt_Quote_KlineBaseItem& o) const {
        return m_nTime == o.m_nTime && m_nTimeZone == o.m_nTimeZone;
    }
    bool operator!=(const Qdt_Quote_KlineBaseItem& o) const { return !(*this == o); }

    std::uint64_t GetTime() const { return m_nTime; }
    std::int32_t GetTimeZone() const { return m_nTimeZone; }
    void SetTime(std::uint64_t time) { m_nTime = time; }
    void SetTime(std::uint64_t time, std::int32_t timeZone) {
        m_nTime = time;
        m_nTimeZone = timeZone;
    }
    void SetTimeZone(std::int32_t timeZone) { m_nTimeZone = timeZone; }
    std::string GetDebugTimeString() const;

protected:
    std::uint64_t m_nTime = 0;
    std::int32_t m_nTimeZone = 8;
};

class TALLYHOUSE_EXPORT Qdt_Quote_KlinePoint : public Qdt_Quote_KlineBaseItem {
public:
    bool bBlank = true;
    double fOpen = 0;
    double fHigh = 0;
    double fLow = 0;
    double fClose = 0;
    double fLastClose = 0;
    double fVolume = 0;
    double fTurnover = 0;
    double fTurnoverRate = 0;
    double fPE = 0;
    double fSV = 0;
    double fSTR = 0;
    double fIV = 0;

    Qdt_Quote_KlinePoint() = default;
    Qdt_Quote_KlinePoint(std::uint64_t time, std::int32_t timeZone) : Qdt_Quote_KlineBaseItem(time, timeZone) {}
    Qdt_Quote_KlinePoint(const Qdt_Quote_KlinePoint&) = default;
    Qdt_Quote_KlinePoint& operator=(const Qdt_Quote_KlinePoint&) = default;

    // Every field exactly equal. Inline: merges and pushes compare every
    // point they touch.
    bool operator==(const Qdt_Quote_KlinePoint& o) const {
        return Qdt_Quote_KlineBaseItem::operator==(o) && bBlank == o.bBlank && fOpen == o.fOpen && fHigh == o.fHigh &&
               fLow == o.fLow && fClose == o.fClose && fLastClose == o.fLastClose && fVolume == o.fVolume &&
               fTurnover == o.fTurnover && fTurnoverRate == o.fTurnoverRate && fPE == o.fPE && fSV == o.fSV &&
               fSTR == o.fSTR && fIV == o.fIV;
    }
    bool operator!=(const Qdt_Quote_KlinePoint& o) const { return !(*this == o); }
    void GetContent(bool* blank, double* open, double* high, double* low, double* close, double* lastClose,
                    double* volume, double* turnover, double* turnoverRate, double* pe, double* sv, double* str,
                    double* iv) const;
    bool IsPriceValid() const { return fOpen != 0 && fHigh != 0 && fLow != 0 && fClose != 0; }
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_KlinePoint) == 120);

class TALLYHOUSE_EXPORT Qdt_Quote_TimeSharePoint : public Qdt_Quote_KlineBaseItem {
public:
    bool bBlank = true;
    double fPrice = 0;
    double fOpen = 0;
    double fHigh = 0;
    double fLow = 0;
    double fAverage = 0;
    double fVolume = 0;
    double fTurnover = 0;
    double fIV = 0;

    Qdt_Quote_TimeSharePoint() = default;
    Qdt_Quote_TimeSharePoint(std::uint64_t time, std::int32_t timeZone) : Qdt_Quote_KlineBaseItem(time, timeZone) {}
    Qdt_Quote_TimeSharePoint(const Qdt_Quote_TimeSharePoint&) = default;
    Qdt_Quote_TimeSharePoint& operator=(const Qdt_Quote_TimeSharePoint&) = default;

    bool IsEqual(const Qdt_Quote_TimeSharePoint& o, bool ignoreAverage) const;
    bool operator==(const Qdt_Quote_TimeSharePoint& o) const { return IsEqual(o, false); }
    bool operator!=(const Qdt_Quote_TimeSharePoint& o) const { return !IsEqual(o, false); }
    void GetContent(bool* blank, double* price, double* open, double* high, double* low, double* average,
                    double* volume, double* turnover, double* iv) const;
    bool IsPriceValid() const { return fPrice != 0 && fOpen != 0 && fHigh != 0 && fLow != 0; }
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_TimeSharePoint) == 88);

enum QV_Quote_TimeShareSectionType : std::int32_t {
    QV_TSSection_Invalid = 0,
    QV_TSSection_Action = 0x1,
    QV_TSSection_Morning = 0x2,
    QV_TSSection_Afternoon = 0x4,
    QV_TSSection_Night = 0x8,
    QV_TSSection_PreMarket = 0x10,
    QV_TSSection_AfterHours = 0x20,
    QV_TSSection_DarkTrade = 0x40,
    QV_TSSection_FuturePart1 = 0x80,
    QV_TSSection_FuturePart2 = 0x100,
    QV_TSSection_STIBAfterhours = 0x200,
};

// Every period except pre-market and after-hours.
inline constexpr std::int32_t QV_TSSECTION_REGULAR_MASK = 0x3CF;

inline bool QV_TSSectionIsRegular(std::int32_t type) { return (type & QV_TSSECTION_REGULAR_MASK) != 0; }
inline bool QV_TSSectionIsPreMarket(std::int32_t type) { return (type & QV_TSSection_PreMarket) != 0; }
inline bool QV_TSSectionIsAfterHours(std::int32_t type) { return (type & QV_TSSection_AfterHours) != 0; }
TALLYHOUSE_EXPORT std::int32_t QV_Quote_TimeShareSectionTypeFromReqSection(std::int32_t reqSection);
// The texts of the set bits, pre-market first; "Invalid" for none.
TALLYHOUSE_EXPORT std::string QV_Quote_TimeShareSectionTypeText(std::int32_t type);

struct TALLYHOUSE_EXPORT Qdt_Quote_TimeShareSection {
    double fLastClose = 0;
    std::int32_t enSectionType = 0;
    std::int32_t nTimeZone = 0;
    std::int32_t nPointCount = 0;
    std::uint64_t nBeginTime = 0;
    std::uint64_t nEndTime = 0;
    std::uint64_t nUpdatedTime = 0;

    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_TimeShareSection) == 48);
static_assert(offsetof(Qdt_Quote_TimeShareSection, nBeginTime) == 24);

struct Qdt_Quote_TimeShareSectionCacheInfo {
    std::uint64_t nDayTime = 0;
    std::int32_t enSectionType = 0;
    std::uint64_t nFirstPointTime = 0;
    std::uint64_t nLastPointTime = 0;
    std::uint64_t nPointCount = 0;
    double fLastClose = 0;
    bool bIsVisible = false;
    std::int32_t nFirstPointIndex = -1;
    std::int32_t nLastPointIndex = -1;
};
static_assert(sizeof(Qdt_Quote_TimeShareSectionCacheInfo) == 64);
static_assert(offsetof(Qdt_Quote_TimeShareSectionCacheInfo, bIsVisible) == 48);
static_assert(offsetof(Qdt_Quote_TimeShareSectionCacheInfo, nLastPointIndex) == 56);
