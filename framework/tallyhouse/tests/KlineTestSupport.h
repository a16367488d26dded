// Builders for K-line and time-share test data.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineDefine.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <Tallyhouse/QVData_Quote_KlineItemVector.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace klinetest {

inline Qdt_Quote_KlineDataIdentifier MakeId(std::uint64_t stock, QV_Quote_KlineType type = QV_Quote_KlineType_Day,
                                            std::int32_t market = 1) {
    return Qdt_Quote_KlineDataIdentifier(stock, type, QV_Quote_KlineExRightType_None, false, QV_QuoteMktID(market),
                                         "00700", QV_QuoteSecurityType(3));
}

inline Qdt_Quote_KlinePoint* NewPoint(std::uint64_t time, double close, bool blank = false) {
    auto* p = new Qdt_Quote_KlinePoint(time, 8);
    p->bBlank = blank;
    if (!blank) {
        p->fOpen = p->fHigh = p->fLow = close;
        p->fClose = close;
        p->fVolume = 100;
    }
    return p;
}

// A vector that owns its points.
struct Points {
    Qdt_Quote_KlinePointVector v;
    Points() = default;
    Points(const Points&) = delete;
    ~Points() { FreeItemVector(&v); }
    // (time, close) pairs; a close of 0 makes a blank point.
    static std::unique_ptr<Points> Of(const std::vector<std::pair<std::uint64_t, double>>& items) {
        auto p = std::make_unique<Points>();
        for (const auto& [t, c] : items) p->v.push_back(NewPoint(t, c, c == 0));
        return p;
    }
    // Times first, first + step, ... with close = time.
    static std::unique_ptr<Points> Series(std::uint64_t first, std::uint64_t step, std::size_t count) {
        auto p = std::make_unique<Points>();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t t = first + step * i;
            p->v.push_back(NewPoint(t, static_cast<double>(t)));
        }
        return p;
    }
    // A heap vector of copies, for a packet to own.
    Qdt_Quote_KlinePointVector* Release() const { return CloneItemVector(&v); }
};

template <typename T>
std::vector<std::uint64_t> TimesOf(const std::vector<T*>& v) {
    std::vector<std::uint64_t> times;
    for (const auto* p : v) times.push_back(p->GetTime());
    return times;
}

inline Qdt_Quote_TimeSharePoint* NewMinute(std::uint64_t time, double price, double volume = 0, double turnover = 0,
                                           bool blank = false) {
    auto* p = new Qdt_Quote_TimeSharePoint(time, 8);
    p->bBlank = blank;
    if (!blank) {
        p->fPrice = p->fOpen = p->fHigh = p->fLow = price;
        p->fVolume = volume;
        p->fTurnover = turnover;
    }
    return p;
}

// A grid of `count` minutes from `first`, the first `filled` holding data.
inline Qdt_Quote_TimeSharePointVector MinuteGrid(std::uint64_t first, std::size_t count, std::size_t filled,
                                                 double price = 10) {
    Qdt_Quote_TimeSharePointVector v;
    for (std::size_t i = 0; i < count; ++i) {
        v.push_back(NewMinute(first + 60 * i, price, 100, 100 * price, i >= filled));
    }
    return v;
}

// A day with the given periods; each period is (type, first minute, count, filled).
struct PeriodSpec {
    std::int32_t type;
    std::uint64_t first;
    std::size_t count;
    std::size_t filled;
};

inline Qdt_Quote_TimeShareDay* NewDay(std::uint64_t dayTime, const std::vector<PeriodSpec>& periods,
                                      double lastClose = 9.5) {
    auto* day = new Qdt_Quote_TimeShareDay();
    day->SetTime(dayTime, 8);
    for (const PeriodSpec& p : periods) {
        Qdt_Quote_TimeSharePointVector v = MinuteGrid(p.first, p.count, p.filled);
        if (!day->AppendSectionWithPoints(p.type, lastClose, 8, &v, false)) FreeItemVector(&v);
    }
    return day;
}

}  // namespace klinetest

namespace klinetest {

inline std::unique_ptr<Qdt_Quote_KlineRspPacket> KlineResponse(const Qdt_Quote_KlineDataIdentifier& id,
                                                               const Qdt_Quote_KlineReqRange& range,
                                                               const Points* points, bool hasOlder = true,
                                                               bool success = true) {
    return std::make_unique<Qdt_Quote_KlineRspPacket>(id, success, QV_Quote_KlineResponseResult_Success, "",
                                                      Qdt_Quote_KlineReqPacket(id, range), hasOlder,
                                                      points ? points->Release() : nullptr);
}

}  // namespace klinetest
