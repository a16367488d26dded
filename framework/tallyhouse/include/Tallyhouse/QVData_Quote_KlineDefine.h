// Records with which every module talks about K-line and time-share series:
// the series identifier, request ranges and packets, response packets and the
// result of merging an answer or a push into a cache.
#pragma once

#include <Tallyhouse/QVData_Define.h>
#include <Tallyhouse/TallyhouseExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum QV_Quote_KlineType : std::int32_t {
    QV_Quote_KlineType_Unknown = 0,
    QV_Quote_KlineType_TimeShare = 1,
    QV_Quote_KlineType_Day = 2,
    QV_Quote_KlineType_Week = 3,
    QV_Quote_KlineType_Month = 4,
    QV_Quote_KlineType_Quarter = 5,
    QV_Quote_KlineType_Year = 6,
    QV_Quote_KlineType_1Min = 7,
    QV_Quote_KlineType_3Min = 8,
    QV_Quote_KlineType_5Min = 9,
    QV_Quote_KlineType_15Min = 10,
    QV_Quote_KlineType_30Min = 11,
    QV_Quote_KlineType_60Min = 12,
    QV_Quote_KlineType_120Min = 13,
    QV_Quote_KlineType_240Min = 14,
};

enum QV_Quote_KlineExRightType : std::int32_t {
    QV_Quote_KlineExRightType_None = 0,
    QV_Quote_KlineExRightType_Forward = 1,
    QV_Quote_KlineExRightType_Backword = 2,
};

enum QV_Quote_KlineReqRangeType : std::int32_t {
    QV_Quote_KlineReqRangeType_BeginEnd = 0,
    QV_Quote_KlineReqRangeType_BeginCount = 1,
    QV_Quote_KlineReqRangeType_EndCount = 2,
};

enum QV_Quote_TimeShareReqTradeSection : std::int32_t {
    QV_TS_Normal = 0,
    QV_TS_Full = 1,
    QV_TS_PerMarket = 2,
    QV_TS_AfterHours = 3,
};

enum QV_Quote_TimeShareNaturalDayType : std::int32_t {};

enum QV_Quote_KlineResponseResult : std::int32_t {
    QV_Quote_KlineResponseResult_Success = 0,
    QV_Quote_KlineResponseResult_Failed = 1,
    QV_Quote_KlineResponseResult_Ret2000 = 2,
    QV_Quote_KlineResponseResult_Ret2001 = 3,
    QV_Quote_KlineResponseResult_Ret9999 = 4,
    QV_Quote_KlineResponseResult_TimeOut = 5,
    QV_Quote_KlineResponseResult_NotSent = 6,
    QV_Quote_KlineResponseResult_Other = 7,
};

enum QV_Quote_KlineDataUpdateResult : std::int32_t {
    QV_Quote_KlineDataUpdate_NoChange = 0,
    QV_Quote_KlineDataUpdate_Changed = 1,
    QV_Quote_KlineDataUpdate_BlankBefore = 2,
    QV_Quote_KlineDataUpdate_TimeNotFound = 3,
    QV_Quote_KlineDataUpdate_NotFit = 4,
    QV_Quote_KlineDataUpdate_InvalidInput = 5,
    QV_Quote_KlineDataUpdate_Failure = 6,
};

enum QV_Quote_KlineDataUpdateStrategy : std::int32_t {
    QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer = 0,
    QV_Quote_KlineDataUpdateStrategy_AlwaysReplace = 1,
};

// All ones: "no time yet" in requests.
inline constexpr std::uint64_t QV_KLINE_TIME_ALL_ONES = ~std::uint64_t{0};

TALLYHOUSE_EXPORT const char* QV_Quote_KlineTypeText(QV_Quote_KlineType type);
TALLYHOUSE_EXPORT const char* QV_Quote_KlineExRightTypeText(QV_Quote_KlineExRightType type);
TALLYHOUSE_EXPORT const char* QV_Quote_TimeShareReqTradeSectionText(QV_Quote_TimeShareReqTradeSection section);
TALLYHOUSE_EXPORT std::int32_t QV_QuoteMarketTypeFromMarketID(QV_QuoteMktID marketID);

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineTimeRange {
    std::uint64_t nBeginTime = 0;
    std::uint64_t nEndTime = 0;

    Qdt_Quote_KlineTimeRange() = default;
    Qdt_Quote_KlineTimeRange(std::uint64_t begin, std::uint64_t end) : nBeginTime(begin), nEndTime(end) {}
    bool operator==(const Qdt_Quote_KlineTimeRange& o) const {
        return nBeginTime == o.nBeginTime && nEndTime == o.nEndTime;
    }
    bool operator!=(const Qdt_Quote_KlineTimeRange& o) const { return !(*this == o); }
    bool IsValid() const { return nBeginTime != 0 && nEndTime != 0; }
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_KlineTimeRange) == 16);

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineDataIdentifier {
    std::uint64_t nStockID = 0;
    char szCode[32] = {};
    QV_Quote_KlineType enKlineType = QV_Quote_KlineType_Unknown;
    QV_Quote_KlineExRightType enExRightType = QV_Quote_KlineExRightType_None;
    bool bIsSnapshot = false;
    QV_QuoteMktID enMarketID = QV_QuoteMktID(0);
    std::int32_t nMarketType = -1;
    QV_QuoteSecurityType enSecurityType = QV_QuoteSecurityType(0);
    std::uint64_t nHash = 0;

    Qdt_Quote_KlineDataIdentifier() = default;
    Qdt_Quote_KlineDataIdentifier(std::uint64_t stockID, QV_Quote_KlineType klineType,
                                  QV_Quote_KlineExRightType exRightType, bool isSnapshot,
                                  QV_QuoteMktID marketID, const char* code,
                                  QV_QuoteSecurityType securityType);

    // Identity is the hash alone: code, market and security type do not count.
    bool operator==(const Qdt_Quote_KlineDataIdentifier& o) const { return nHash == o.nHash; }
    bool operator!=(const Qdt_Quote_KlineDataIdentifier& o) const { return nHash != o.nHash; }
    std::uint64_t Hash() const { return nHash; }
    bool IsTimeShare() const { return enKlineType == QV_Quote_KlineType_TimeShare; }
    bool IsKline() const { return !IsTimeShare(); }
    bool IsUsStockWithBeforeAfter() const;
    bool UseClosePriceForTimeShareAverageCalculation() const;
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_KlineDataIdentifier) == 72);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, szCode) == 8);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, enKlineType) == 40);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, enExRightType) == 44);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, bIsSnapshot) == 48);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, enMarketID) == 52);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, nMarketType) == 56);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, enSecurityType) == 60);
static_assert(offsetof(Qdt_Quote_KlineDataIdentifier, nHash) == 64);

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineUpdateResult {
    QV_Quote_KlineDataUpdateResult enResult = QV_Quote_KlineDataUpdate_NoChange;
    char szText[256] = {};
    Qdt_Quote_KlineTimeRange stRange;

    static int StrLen() { return 256; }
    // Sets the result and copies the explanation.
    void Set(QV_Quote_KlineDataUpdateResult result, const char* text);
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_KlineUpdateResult) == 280);
static_assert(offsetof(Qdt_Quote_KlineUpdateResult, szText) == 4);
static_assert(offsetof(Qdt_Quote_KlineUpdateResult, stRange) == 264);

struct Qdt_Quote_TimeShareViewTradeSection {
    QV_Quote_TimeShareReqTradeSection enTradeSection = QV_TS_Normal;
    QV_Quote_TimeShareNaturalDayType enNaturalDayType = QV_Quote_TimeShareNaturalDayType(0);
};
static_assert(sizeof(Qdt_Quote_TimeShareViewTradeSection) == 8);

struct Qdt_Quote_TimeShareViewTradeSectionInfo {
    std::int32_t nCount = 0;
    Qdt_Quote_TimeShareViewTradeSection arrSections[4];
};
static_assert(sizeof(Qdt_Quote_TimeShareViewTradeSectionInfo) == 36);

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineReqBasePacket {
    Qdt_Quote_KlineDataIdentifier stDataIdentifier;
    std::uint64_t nReqKey = 0;

    explicit Qdt_Quote_KlineReqBasePacket(const Qdt_Quote_KlineDataIdentifier& id, std::uint64_t reqKey = 0)
        : stDataIdentifier(id), nReqKey(reqKey) {}
    Qdt_Quote_KlineReqBasePacket(const Qdt_Quote_KlineReqBasePacket&) = default;
    Qdt_Quote_KlineReqBasePacket& operator=(const Qdt_Quote_KlineReqBasePacket&) = default;
    virtual ~Qdt_Quote_KlineReqBasePacket() = default;
    virtual bool isValid() const { return false; }
    void SetReqKey(std::uint64_t key) { nReqKey = key; }
    std::uint64_t GetReqKey() const { return nReqKey; }
};

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineReqRange {
    QV_Quote_KlineReqRangeType enRangeType = QV_Quote_KlineReqRangeType_BeginEnd;
    std::uint64_t nBeginTime = 0;
    std::uint64_t nEndTime = 0;
    std::uint32_t nCount = 0;
    std::int32_t nOffset = 0;
    std::int32_t nInvisible = 0;

    Qdt_Quote_KlineReqRange() = default;
    // end-count
    Qdt_Quote_KlineReqRange(std::uint32_t count, std::uint64_t endTime, std::int32_t offset);
    // begin-count
    Qdt_Quote_KlineReqRange(std::uint64_t beginTime, std::uint32_t count);
    // begin-end
    Qdt_Quote_KlineReqRange(std::uint64_t beginTime, std::uint64_t endTime, std::int32_t offset);
    Qdt_Quote_KlineReqRange(QV_Quote_KlineReqRangeType type, std::uint64_t beginTime, std::uint64_t endTime,
                            std::uint32_t count, std::int32_t offset);
    bool IsValid() const;
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_KlineReqRange) == 40);
static_assert(offsetof(Qdt_Quote_KlineReqRange, nCount) == 24);

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineReqPacket : Qdt_Quote_KlineReqBasePacket {
    Qdt_Quote_KlineReqRange stReqRange;

    Qdt_Quote_KlineReqPacket(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_KlineReqRange& range)
        : Qdt_Quote_KlineReqBasePacket(id), stReqRange(range) {}
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};

struct TALLYHOUSE_EXPORT Qdt_Quote_TimeShareReqRange {
    std::uint64_t nBaseTime = QV_KLINE_TIME_ALL_ONES;
    std::int32_t nBeginOffset = 0;
    std::int32_t nEndOffset = 0;
    std::int32_t nInvisibleDayCount = 0;

    Qdt_Quote_TimeShareReqRange() = default;
    Qdt_Quote_TimeShareReqRange(std::uint64_t baseTime, std::int32_t beginOffset, std::int32_t endOffset,
                                std::int32_t invisibleDayCount)
        : nBaseTime(baseTime), nBeginOffset(beginOffset), nEndOffset(endOffset),
          nInvisibleDayCount(invisibleDayCount) {}
    void Reset() {
        nBaseTime = QV_KLINE_TIME_ALL_ONES;
        nBeginOffset = 0;
        nEndOffset = 0;
    }
    bool operator==(const Qdt_Quote_TimeShareReqRange& o) const {
        return nBaseTime == o.nBaseTime && nBeginOffset == o.nBeginOffset && nEndOffset == o.nEndOffset &&
               nInvisibleDayCount == o.nInvisibleDayCount;
    }
    bool operator!=(const Qdt_Quote_TimeShareReqRange& o) const { return !(*this == o); }
    // At most ten trading days, never backwards.
    bool IsValid() const;
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
static_assert(sizeof(Qdt_Quote_TimeShareReqRange) == 24);

struct TALLYHOUSE_EXPORT Qdt_Quote_TimeShareReqPacket : Qdt_Quote_KlineReqBasePacket {
    Qdt_Quote_TimeShareReqRange stReqRange;
    QV_Quote_TimeShareReqTradeSection enTradeSection = QV_TS_Normal;
    bool bFirstDayAfterHoursOnly = false;

    Qdt_Quote_TimeShareReqPacket(const Qdt_Quote_KlineDataIdentifier& id, const Qdt_Quote_TimeShareReqRange& range,
                                 QV_Quote_TimeShareReqTradeSection section)
        : Qdt_Quote_KlineReqBasePacket(id), stReqRange(range), enTradeSection(section) {}
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};

class Qdt_Quote_KlinePoint;
class Qdt_Quote_TimeShareDay;

struct TALLYHOUSE_EXPORT Qdt_Quote_KlineRspBasePacket {
    Qdt_Quote_KlineDataIdentifier stDataIdentifier;
    bool bIsSuccess = false;
    QV_Quote_KlineResponseResult enResult = QV_Quote_KlineResponseResult_Success;
    char szError[1024] = {};

    Qdt_Quote_KlineRspBasePacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                                 QV_Quote_KlineResponseResult result, const char* error);
    Qdt_Quote_KlineRspBasePacket(const Qdt_Quote_KlineRspBasePacket&) = default;
    Qdt_Quote_KlineRspBasePacket& operator=(const Qdt_Quote_KlineRspBasePacket&) = delete;
    virtual ~Qdt_Quote_KlineRspBasePacket() = default;
    virtual std::uint64_t GetReqKey() const { return 0; }

    static int StrLen() { return 1024; }
    static QV_Quote_KlineResponseResult ConvertProtoRetToResponseResult(std::int32_t protoRet);
};

using Qdt_Quote_KlinePointVector = std::vector<Qdt_Quote_KlinePoint*>;
using Qdt_Quote_TimeShareDayVector = std::vector<Qdt_Quote_TimeShareDay*>;

// Owns its points vector and every point in it.
struct TALLYHOUSE_EXPORT Qdt_Quote_KlineRspPacket : Qdt_Quote_KlineRspBasePacket {
    Qdt_Quote_KlineReqPacket stRequest;
    bool bHasOlderItem = false;
    Qdt_Quote_KlinePointVector* pVectPoints = nullptr;

    Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                             QV_Quote_KlineResponseResult result, const char* error,
                             const Qdt_Quote_KlineReqPacket& request, bool hasOlderItem,
                             Qdt_Quote_KlinePointVector* points);
    explicit Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineReqPacket& request);
    Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineRspPacket& other);
    ~Qdt_Quote_KlineRspPacket() override;
    std::uint64_t GetReqKey() const override { return stRequest.GetReqKey(); }
    void SetVectorPoints(Qdt_Quote_KlinePointVector* points);
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};

// Owns its days vector and every day in it.
struct TALLYHOUSE_EXPORT Qdt_Quote_TimeShareRspPacket : Qdt_Quote_KlineRspBasePacket {
    Qdt_Quote_TimeShareReqPacket stRequest;
    Qdt_Quote_TimeShareDayVector* pVectDays = nullptr;

    Qdt_Quote_TimeShareRspPacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                                 QV_Quote_KlineResponseResult result, const char* error,
                                 const Qdt_Quote_TimeShareReqPacket& request, Qdt_Quote_TimeShareDayVector* days);
    Qdt_Quote_TimeShareRspPacket(const Qdt_Quote_TimeShareRspPacket& other);
    ~Qdt_Quote_TimeShareRspPacket() override;
    std::uint64_t GetReqKey() const override { return stRequest.GetReqKey(); }
    void PrintLog(QV_LogLevel level) const;
    std::string Description() const;
};
