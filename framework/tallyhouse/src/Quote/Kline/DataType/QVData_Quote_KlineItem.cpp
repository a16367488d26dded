#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include "Quote/Kline/KlineSupport.h"

using qv_kline::FormatFixed;

namespace {

template <typename T>
void Store(T* out, const T& value) {
    if (out) *out = value;
}

}  // namespace

std::string Qdt_Quote_KlineBaseItem::GetDebugTimeString() const {
    if (m_nTime == 0) return "0";
    if (m_nTime == QV_KLINE_TIME_ALL_ONES) return "-1";
    return qv_kline::TimeText(m_nTime, m_nTimeZone) + " UTC:" + std::to_string(m_nTimeZone);
}

void Qdt_Quote_KlinePoint::GetContent(bool* blank, double* open, double* high, double* low, double* close,
                                      double* lastClose, double* volume, double* turnover, double* turnoverRate,
                                      double* pe, double* sv, double* str, double* iv) const {
    Store(blank, bBlank);
    Store(open, fOpen);
    Store(high, fHigh);
    Store(low, fLow);
    Store(close, fClose);
    Store(lastClose, fLastClose);
    Store(volume, fVolume);
    Store(turnover, fTurnover);
    Store(turnoverRate, fTurnoverRate);
    Store(pe, fPE);
    Store(sv, fSV);
    Store(str, fSTR);
    Store(iv, fIV);
}

void Qdt_Quote_KlinePoint::PrintLog(QV_LogLevel level) const {
    qv_kline::LogRecord(level, Description());
}

std::string Qdt_Quote_KlinePoint::Description() const {
    return FormatFixed<256>(
        "<KlinePoint T:%llu %s UTC:%d B:%d O:%.3f H:%.3f L:%.3f C:%.3f LC:%.3f V:%.3f T:%.3f TR:%.3f PE:%.3f "
        "SV:%.3f STR:%.3f IV:%.3f>",
        static_cast<unsigned long long>(m_nTime), qv_kline::TimeText(m_nTime, m_nTimeZone).c_str(), m_nTimeZone,
        bBlank ? 1 : 0, fOpen, fHigh, fLow, fClose, fLastClose, fVolume, fTurnover, fTurnoverRate, fPE, fSV, fSTR,
        fIV);
}

bool Qdt_Quote_TimeSharePoint::IsEqual(const Qdt_Quote_TimeSharePoint& o, bool ignoreAverage) const {
    return Qdt_Quote_KlineBaseItem::operator==(o) && bBlank == o.bBlank && fPrice == o.fPrice &&
           fVolume == o.fVolume && fTurnover == o.fTurnover && fOpen == o.fOpen && fHigh == o.fHigh &&
           fLow == o.fLow && fIV == o.fIV && (ignoreAverage || fAverage == o.fAverage);
}

void Qdt_Quote_TimeSharePoint::GetContent(bool* blank, double* price, double* open, double* high, double* low,
                                          double* average, double* volume, double* turnover, double* iv) const {
    Store(blank, bBlank);
    Store(price, fPrice);
    Store(open, fOpen);
    Store(high, fHigh);
    Store(low, fLow);
    Store(average, fAverage);
    Store(volume, fVolume);
    Store(turnover, fTurnover);
    Store(iv, fIV);
}

void Qdt_Quote_TimeSharePoint::PrintLog(QV_LogLevel level) const {
    qv_kline::LogRecord(level, Description());
}

std::string Qdt_Quote_TimeSharePoint::Description() const {
    return FormatFixed<128>("<TimeSharePoint: T:%llu %s UTC:%d B:%d C:%.3f A:%.3f V:%.3f T:%.3f O:%.3f H:%.3f "
                            "L:%.3f IV:%.3f>",
                            static_cast<unsigned long long>(m_nTime),
                            qv_kline::TimeText(m_nTime, m_nTimeZone).c_str(), m_nTimeZone, bBlank ? 1 : 0, fPrice,
                            fAverage, fVolume, fTurnover, fOpen, fHigh, fLow, fIV);
}

std::int32_t QV_Quote_TimeShareSectionTypeFromReqSection(std::int32_t reqSection) {
    switch (reqSection) {
        case QV_TS_Normal: return 0x3CE;
        case QV_TS_Full: return 0x3FF;
        case QV_TS_PerMarket: return QV_TSSection_PreMarket;
        case QV_TS_AfterHours: return QV_TSSection_AfterHours;
    }
    return 0;
}

std::string QV_Quote_TimeShareSectionTypeText(std::int32_t type) {
    static const struct {
        std::int32_t bit;
        const char* text;
    } kBits[] = {{0x10, "PreMarket"},  {0x1, "Action   "},   {0x2, "Morning  "},   {0x4, "Afternoon"},
                 {0x8, "Night    "},   {0x20, "AfterHours"}, {0x40, "DarkTrade"},  {0x80, "FuturePart1"},
                 {0x100, "FuturePart2"}, {0x200, "STIBAfterhours"}};
    if (type == 0) return "Invalid";
    std::string text;
    for (const auto& bit : kBits) {
        if (type & bit.bit) text += bit.text;
    }
    return text;
}

void Qdt_Quote_TimeShareSection::PrintLog(QV_LogLevel level) const {
    qv_kline::LogRecord(level, Description());
}

std::string Qdt_Quote_TimeShareSection::Description() const {
    return FormatFixed<256>("TimeShareSection: %s Count:%d LC:%.3f Begin:%s End:%s Updated:%s",
                            QV_Quote_TimeShareSectionTypeText(enSectionType).c_str(), nPointCount, fLastClose,
                            qv_kline::TimeText(nBeginTime, nTimeZone).c_str(),
                            qv_kline::TimeText(nEndTime, nTimeZone).c_str(),
                            qv_kline::TimeText(nUpdatedTime, nTimeZone).c_str());
}
