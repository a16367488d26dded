#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include "Quote/Kline/KlineSupport.h"

#include <cstring>
#include <new>

using qv_kline::FormatFixed;
using qv_kline::TimeText;

namespace {

constexpr std::int32_t kLogTimeZone = 8;

template <typename T>
std::string PointsText(const std::vector<T*>* points) {
    if (!points) return "(nullptr)";
    if (points->empty()) return "(0)";
    std::string lastNonBlank;
    for (auto it = points->rbegin(); it != points->rend(); ++it) {
        if (*it && !(*it)->bBlank) {
            lastNonBlank = (*it)->Description();
            break;
        }
    }
    const std::string first = points->front() ? points->front()->Description() : std::string();
    const std::string last = points->back() ? points->back()->Description() : std::string();
    return FormatFixed<512>("(%d) \n  first:%s \n  last :%s\n  lastNonBlank:%s", static_cast<int>(points->size()),
                            first.c_str(), last.c_str(), lastNonBlank.c_str());
}

}  // namespace

const char* QV_Quote_KlineTypeText(QV_Quote_KlineType type) {
    static const char* const kTexts[] = {"Unknown", "TimeShare", "Day",   "Week",   "Month",  "Quarter", "Year",  "1Min",
                                         "3Min",    "5Min",      "15Min", "30Min",  "60Min",  "120Min",  "240Min"};
    if (type < 0 || type > QV_Quote_KlineType_240Min) return "Unknown";
    return kTexts[type];
}

const char* QV_Quote_KlineExRightTypeText(QV_Quote_KlineExRightType type) {
    switch (type) {
        case QV_Quote_KlineExRightType_None: return "None";
        case QV_Quote_KlineExRightType_Forward: return "Forward";
        case QV_Quote_KlineExRightType_Backword: return "Backword";
    }
    return "Unknown";
}

const char* QV_Quote_TimeShareReqTradeSectionText(QV_Quote_TimeShareReqTradeSection section) {
    switch (section) {
        case QV_TS_Normal: return "TS_Normal";
        case QV_TS_Full: return "TS_Full";
        case QV_TS_PerMarket: return "TS_PerMarket";
        case QV_TS_AfterHours: return "TS_AfterHours";
    }
    return "TS_Invalid";
}

std::int32_t QV_QuoteMarketTypeFromMarketID(QV_QuoteMktID marketID) {
    const std::int32_t id = marketID;
    if (id >= 1 && id <= 4) return 1;
    if (id == 5) return 5;
    if (id == 6) return 6;
    if (id == 7 || id == 8) return 9;
    if (id >= 10 && id <= 29) return 2;
    if (id == 30) return 3;
    if (id == 31) return 4;
    if (id == 32) return 10;
    if (id == 41) return 7;
    if (id >= 60 && id <= 109) return 8;
    if (id >= 110 && id <= 114) return 6;
    return -1;
}

// ---- time range -------------------------------------------------------------

void Qdt_Quote_KlineTimeRange::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineTimeRange::Description() const {
    return FormatFixed<256>("<Qdt_Quote_KlineTimeRange:[%llu ~ %llu] %s %s>",
                            static_cast<unsigned long long>(nBeginTime), static_cast<unsigned long long>(nEndTime),
                            TimeText(nBeginTime, kLogTimeZone).c_str(), TimeText(nEndTime, kLogTimeZone).c_str());
}

// ---- identifier -------------------------------------------------------------

Qdt_Quote_KlineDataIdentifier::Qdt_Quote_KlineDataIdentifier(std::uint64_t stockID, QV_Quote_KlineType klineType,
                                                             QV_Quote_KlineExRightType exRightType, bool isSnapshot,
                                                             QV_QuoteMktID marketID, const char* code,
                                                             QV_QuoteSecurityType securityType)
    : nStockID(stockID),
      enKlineType(klineType),
      enExRightType(exRightType),
      bIsSnapshot(isSnapshot),
      enMarketID(marketID),
      nMarketType(QV_QuoteMarketTypeFromMarketID(marketID)),
      enSecurityType(securityType) {
    if (stockID == 0) OM_WARN();
    if (klineType == QV_Quote_KlineType_TimeShare && isSnapshot) OM_WARN();
    if (klineType == QV_Quote_KlineType_TimeShare && exRightType != QV_Quote_KlineExRightType_None) OM_WARN();
    if (klineType == QV_Quote_KlineType_Unknown) OM_WARN();
    if (code) OM::StrCopy(szCode, code, 31);
    char key[64] = {};
    OM::om_sprintf(key, static_cast<int>(sizeof(key)), "%llu_%d_%d_%d", static_cast<unsigned long long>(stockID),
                  static_cast<int>(klineType), static_cast<int>(exRightType), isSnapshot ? 1 : 0);
    nHash = OM::HashStrToUInt64(key);
}

bool Qdt_Quote_KlineDataIdentifier::IsUsStockWithBeforeAfter() const {
    if (nMarketType != 2) return false;
    const std::int32_t type = enSecurityType;
    if (type == 0 || type == 6 || type == 7 || type == 9) return false;
    return nStockID < 20000000ull || nStockID > 50000000ull;
}

bool Qdt_Quote_KlineDataIdentifier::UseClosePriceForTimeShareAverageCalculation() const {
    const std::int32_t type = enSecurityType;
    return !((type >= 1 && type <= 5) || type == 8);
}

void Qdt_Quote_KlineDataIdentifier::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineDataIdentifier::Description() const {
    return FormatFixed<256>(
        "<KlineDataIdentifier ID:%llu Code:%s Kline:%s ExRight:%s IsSnapshot:%d MarketID:%d MarketType:%d "
        "SecurityType:%d Hash:%llu>",
        static_cast<unsigned long long>(nStockID), szCode, QV_Quote_KlineTypeText(enKlineType),
        QV_Quote_KlineExRightTypeText(enExRightType), bIsSnapshot ? 1 : 0, static_cast<int>(enMarketID),
        static_cast<int>(nMarketType), static_cast<int>(enSecurityType), static_cast<unsigned long long>(nHash));
}

// ---- update result ----------------------------------------------------------

void Qdt_Quote_KlineUpdateResult::Set(QV_Quote_KlineDataUpdateResult result, const char* text) {
    enResult = result;
    std::memset(szText, 0, sizeof(szText));
    if (text) OM::StrCopy(szText, text, StrLen());
}

void Qdt_Quote_KlineUpdateResult::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineUpdateResult::Description() const {
    return FormatFixed<256>("<Qdt_Quote_KlineUpdateResult: %d %s \"%s\">", static_cast<int>(enResult),
                            stRange.Description().c_str(), szText);
}

// ---- request ranges and packets ---------------------------------------------

Qdt_Quote_KlineReqRange::Qdt_Quote_KlineReqRange(std::uint32_t count, std::uint64_t endTime, std::int32_t offset)
    : enRangeType(QV_Quote_KlineReqRangeType_EndCount), nEndTime(endTime), nCount(count), nOffset(offset) {}

Qdt_Quote_KlineReqRange::Qdt_Quote_KlineReqRange(std::uint64_t beginTime, std::uint32_t count)
    : enRangeType(QV_Quote_KlineReqRangeType_BeginCount), nBeginTime(beginTime), nCount(count) {}

Qdt_Quote_KlineReqRange::Qdt_Quote_KlineReqRange(std::uint64_t beginTime, std::uint64_t endTime, std::int32_t offset)
    : enRangeType(QV_Quote_KlineReqRangeType_BeginEnd), nBeginTime(beginTime), nEndTime(endTime), nOffset(offset) {}

Qdt_Quote_KlineReqRange::Qdt_Quote_KlineReqRange(QV_Quote_KlineReqRangeType type, std::uint64_t beginTime,
                                                 std::uint64_t endTime, std::uint32_t count, std::int32_t offset)
    : enRangeType(type), nBeginTime(beginTime), nEndTime(endTime), nCount(count), nOffset(offset) {}

bool Qdt_Quote_KlineReqRange::IsValid() const {
    switch (enRangeType) {
        case QV_Quote_KlineReqRangeType_BeginEnd: return nBeginTime <= nEndTime && nCount == 0;
        case QV_Quote_KlineReqRangeType_BeginCount: return !qv_kline::IsAllOnesTime(nBeginTime) && nCount > 0 && nEndTime == 0;
        case QV_Quote_KlineReqRangeType_EndCount: return nEndTime != 0 && nCount > 0 && nBeginTime == 0;
    }
    return false;
}

void Qdt_Quote_KlineReqRange::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineReqRange::Description() const {
    std::string body;
    switch (enRangeType) {
        case QV_Quote_KlineReqRangeType_BeginEnd:
            body = FormatFixed<128>("[%llu ~ %llu] begin=%s end=%s offset=%d>",
                                    static_cast<unsigned long long>(nBeginTime),
                                    static_cast<unsigned long long>(nEndTime),
                                    TimeText(nBeginTime, kLogTimeZone).c_str(),
                                    TimeText(nEndTime, kLogTimeZone).c_str(), nOffset);
            break;
        case QV_Quote_KlineReqRangeType_BeginCount:
            body = FormatFixed<128>("[%llu -> count(%d)] begin=%s>", static_cast<unsigned long long>(nBeginTime),
                                    static_cast<int>(nCount), TimeText(nBeginTime, kLogTimeZone).c_str());
            break;
        case QV_Quote_KlineReqRangeType_EndCount:
            body = FormatFixed<128>("[count(%d) <- %llu] end=%s offset=%d invisible=%d>", static_cast<int>(nCount),
                                    static_cast<unsigned long long>(nEndTime),
                                    TimeText(nEndTime, kLogTimeZone).c_str(), nOffset, nInvisible);
            break;
    }
    return std::string("<KlineReqRange: ").append(body);
}

void Qdt_Quote_KlineReqPacket::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineReqPacket::Description() const {
    return FormatFixed<512>("\n<KlineReqPacket: %s \n  %s\n>", stReqRange.Description().c_str(),
                            stDataIdentifier.Description().c_str());
}

bool Qdt_Quote_TimeShareReqRange::IsValid() const {
    if (nBaseTime == 0 || nEndOffset < nBeginOffset) return false;
    return static_cast<std::int64_t>(nEndOffset) - nBeginOffset + 1 <= 10;
}

void Qdt_Quote_TimeShareReqRange::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_TimeShareReqRange::Description() const {
    return FormatFixed<128>("<TimeShareReqRange %llu %s [%d ~ %d]>", static_cast<unsigned long long>(nBaseTime),
                            TimeText(nBaseTime, kLogTimeZone).c_str(), nBeginOffset, nEndOffset);
}

void Qdt_Quote_TimeShareReqPacket::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_TimeShareReqPacket::Description() const {
    return FormatFixed<256>("\n<TimeShareReqPacket: %s %s \n  %s\n>",
                            QV_Quote_TimeShareReqTradeSectionText(enTradeSection), stReqRange.Description().c_str(),
                            stDataIdentifier.Description().c_str());
}

// ---- responses --------------------------------------------------------------

Qdt_Quote_KlineRspBasePacket::Qdt_Quote_KlineRspBasePacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                                                           QV_Quote_KlineResponseResult result, const char* error)
    : stDataIdentifier(id), bIsSuccess(isSuccess), enResult(result) {
    if (error) OM::StrCopy(szError, error, StrLen());
}

QV_Quote_KlineResponseResult Qdt_Quote_KlineRspBasePacket::ConvertProtoRetToResponseResult(std::int32_t protoRet) {
    switch (protoRet) {
        case 0: return QV_Quote_KlineResponseResult_Success;
        case -1: return QV_Quote_KlineResponseResult_Failed;
        case -2000: return QV_Quote_KlineResponseResult_Ret2000;
        case -2001: return QV_Quote_KlineResponseResult_Ret2001;
        case -9999: return QV_Quote_KlineResponseResult_Ret9999;
        case -10000: return QV_Quote_KlineResponseResult_TimeOut;
        case -10001: return QV_Quote_KlineResponseResult_NotSent;
        default: return QV_Quote_KlineResponseResult_Other;
    }
}

Qdt_Quote_KlineRspPacket::Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                                                   QV_Quote_KlineResponseResult result, const char* error,
                                                   const Qdt_Quote_KlineReqPacket& request, bool hasOlderItem,
                                                   Qdt_Quote_KlinePointVector* points)
    : Qdt_Quote_KlineRspBasePacket(id, isSuccess, result, error),
      stRequest(request),
      bHasOlderItem(hasOlderItem),
      pVectPoints(points) {
    if (id.Hash() != request.stDataIdentifier.Hash()) OM_WARN();
}

Qdt_Quote_KlineRspPacket::Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineReqPacket& request)
    : Qdt_Quote_KlineRspBasePacket(request.stDataIdentifier, false, QV_Quote_KlineResponseResult_Success, nullptr),
      stRequest(request),
      pVectPoints(new (std::nothrow) Qdt_Quote_KlinePointVector()) {}

Qdt_Quote_KlineRspPacket::Qdt_Quote_KlineRspPacket(const Qdt_Quote_KlineRspPacket& other)
    : Qdt_Quote_KlineRspBasePacket(other), stRequest(other.stRequest), bHasOlderItem(other.bHasOlderItem) {
    if (!other.pVectPoints) return;
    pVectPoints = CloneItemVector(other.pVectPoints);
    if (!pVectPoints) OM_WARN();
}

Qdt_Quote_KlineRspPacket::~Qdt_Quote_KlineRspPacket() { SetVectorPoints(nullptr); }

void Qdt_Quote_KlineRspPacket::SetVectorPoints(Qdt_Quote_KlinePointVector* points) {
    if (pVectPoints == points) return;
    FreeItemVector(pVectPoints);
    delete pVectPoints;
    pVectPoints = points;
}

void Qdt_Quote_KlineRspPacket::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_KlineRspPacket::Description() const {
    return FormatFixed<1024>("\n<KlineRspPacket: isSuccess:%d result:%d error:%s hasOlderItem:%d  %s \nKlinePointVector%s\n>",
                             bIsSuccess ? 1 : 0, static_cast<int>(enResult), szError, bHasOlderItem ? 1 : 0,
                             stRequest.Description().c_str(), PointsText(pVectPoints).c_str());
}

Qdt_Quote_TimeShareRspPacket::Qdt_Quote_TimeShareRspPacket(const Qdt_Quote_KlineDataIdentifier& id, bool isSuccess,
                                                           QV_Quote_KlineResponseResult result, const char* error,
                                                           const Qdt_Quote_TimeShareReqPacket& request,
                                                           Qdt_Quote_TimeShareDayVector* days)
    : Qdt_Quote_KlineRspBasePacket(id, isSuccess, result, error), stRequest(request), pVectDays(days) {
    if (id.Hash() != request.stDataIdentifier.Hash()) OM_WARN();
}

Qdt_Quote_TimeShareRspPacket::Qdt_Quote_TimeShareRspPacket(const Qdt_Quote_TimeShareRspPacket& other)
    : Qdt_Quote_KlineRspBasePacket(other), stRequest(other.stRequest) {
    if (!other.pVectDays) return;
    pVectDays = new (std::nothrow) Qdt_Quote_TimeShareDayVector();
    if (!pVectDays) {
        OM_WARN();
        return;
    }
    for (const Qdt_Quote_TimeShareDay* day : *other.pVectDays) {
        if (!day) continue;
        auto* copy = new (std::nothrow) Qdt_Quote_TimeShareDay(*day);
        if (copy) pVectDays->push_back(copy);
    }
}

Qdt_Quote_TimeShareRspPacket::~Qdt_Quote_TimeShareRspPacket() {
    FreeItemVector(pVectDays);
    delete pVectDays;
}

void Qdt_Quote_TimeShareRspPacket::PrintLog(QV_LogLevel level) const { qv_kline::LogRecord(level, Description()); }

std::string Qdt_Quote_TimeShareRspPacket::Description() const {
    std::string days;
    if (!pVectDays) {
        days = "(nullptr)";
    } else if (pVectDays->empty()) {
        days = "(0)";
    } else {
        days.append("(").append(std::to_string(pVectDays->size())).append(")");
        for (const Qdt_Quote_TimeShareDay* day : *pVectDays) {
            days += '\n';
            if (day) days += day->Description();
        }
    }
    return FormatFixed<4096>(
        "\n<TimeShareRspPacket: isSuccess:%d result:%d error:\"%s\" %s \nom_vector(Qdt_Quote_TimeShareDay *)%s\n>",
        bIsSuccess ? 1 : 0, static_cast<int>(enResult), szError, stRequest.Description().c_str(), days.c_str());
}
