#include "Trade/Comm/TrdStoreSupport.h"

#include <Crossway/QVInter_StockInfo.h>
#include <Tallyhouse/ITallyhouse.h>

#include <limits>

namespace qv_trade {

void Forward(QV_IPCSetDataModule module, const OMLParam& param) {
    ITallyhouse::IPCSetData(module, param, 0);
}

void ForwardClearAcc(QV_IPCSetDataModule module, std::uint64_t account) {
    Forward(module, OMLParam(static_cast<std::int64_t>(account), QV_IPCSetDataOperation_ClearAcc, 0, 0, 0));
}

namespace {
std::uint64_t LookupIn(const WCHAR* code, QV_QuoteMktType market) {
    Qdt_StockBasicInfo info{};
    IQVInter_StockInfo::GetBasicInfoByCode(code, market, &info);
    return info.nStockID;
}
}  // namespace

std::uint64_t LookupStockId(const WCHAR* code, std::int32_t accMarket) {
    switch (accMarket) {
        case QV_AccMarket_HKCC: {
            const std::uint64_t id = LookupIn(code, QV_QuoteMktType_SH);
            return id ? id : LookupIn(code, QV_QuoteMktType_SZ);
        }
        case QV_AccMarket_HK:
            return LookupIn(code, QV_QuoteMktType_HK);
        case QV_AccMarket_US:
            return LookupIn(code, QV_QuoteMktType_US);
        default:
            return LookupIn(code, QV_QuoteMktType_UNKNOWN);
    }
}

bool IsMarkerOf(const WCHAR* code, std::int32_t accMarket, double seconds, std::uint64_t stockId,
                std::uint64_t begin, std::uint64_t end, std::uint64_t* micros) {
    const std::uint64_t found = LookupStockId(code, accMarket);
    *micros = SecondsToMicros(seconds);
    // A look-up that failed leaves 0, which names no security: such a record
    // is never a marker, not even of a query for stock id 0.
    return found != 0 && found == stockId && begin <= *micros && *micros <= end;
}

std::int64_t ToFixedPoint(double value) {
    // Out of range, a cast would be undefined: clamp (NaN gives 0).
    const double scaled = (value >= 0 ? value + 0.00000005 : value - 0.00000005) * 100000.0;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

std::uint64_t SecondsToMicros(double seconds) {
    const double micros = seconds * 1000000.0;
    if (!(micros > 0)) return 0;
    if (micros >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(micros);
}

}  // namespace qv_trade
