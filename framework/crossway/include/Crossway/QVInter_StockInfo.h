// Hooks through which framework code reaches services that live above it: the
// control center installs one stock-information and one monitor-report
// implementation at start-up; the static members here forward to them.
#pragma once

#include <Crossway/CrosswayExport.h>
#include <Crossway/QVQuoteMktType.h>
#include <platform/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The market of a push-delay report; 0 names none and is refused.
enum QV_MonitorMktType : std::int32_t {
    QV_MonitorMktType_None = 0,
};

struct Qdt_StockBasicInfo {
    std::uint64_t nStockID;
    WCHAR szCode[32];  // zero-terminated
    std::int32_t nSecurityType;
    std::uint32_t nMarketType;  // a QV_QuoteMktType value
    std::uint32_t nFlags;       // set by the implementation
    std::uint32_t nReserved;    // pads to 88 bytes; kept 0 so records compare byte for byte
};
// Stores and callers zero and copy the record byte for byte, 88 bytes, and
// read its fields at these offsets.
static_assert(offsetof(Qdt_StockBasicInfo, szCode) == 8);
static_assert(offsetof(Qdt_StockBasicInfo, nSecurityType) == 72);
static_assert(offsetof(Qdt_StockBasicInfo, nMarketType) == 76);
static_assert(offsetof(Qdt_StockBasicInfo, nFlags) == 80);
static_assert(offsetof(Qdt_StockBasicInfo, nReserved) == 84);
static_assert(sizeof(Qdt_StockBasicInfo) == 88);

// Push-delay statistics of one subscription type.
struct Qdt_QotPushMonitorInfo {
    std::uint32_t nSubType;
    std::uint32_t nReserved1;
    std::uint32_t nNegativeDelayCount;
    // Pushes by delay: <20 ms, 20-50, 50-100, 100-500, 500-1000, 1000-2000, >=2000.
    std::uint32_t arrDelayCount[7];
    std::uint32_t nTotalCount;
    std::uint32_t nReserved2;
};
static_assert(offsetof(Qdt_QotPushMonitorInfo, nNegativeDelayCount) == 8);
static_assert(offsetof(Qdt_QotPushMonitorInfo, nTotalCount) == 40);
static_assert(sizeof(Qdt_QotPushMonitorInfo) == 48);

class CROSSWAY_EXPORT QVInter_StockInfo {
public:
    virtual ~QVInter_StockInfo() = default;
    virtual bool GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) = 0;
    virtual bool GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket,
                                    Qdt_StockBasicInfo* pOut) = 0;
    virtual bool Sub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                     const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) = 0;
    virtual bool UnSub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                       const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) = 0;
};

class CROSSWAY_EXPORT QVInter_MonitorReport {
public:
    virtual ~QVInter_MonitorReport() = default;
    virtual bool ReportQotPushMonitorInfo(QV_MonitorMktType eMarket,
                                          const Qdt_QotPushMonitorInfo* pItems, int nCount) = 0;
};

// Installed once at start-up and removed at the end; calls run on the
// caller's thread. Every call without an implementation is a failed check
// answered with false.
class CROSSWAY_EXPORT IQVInter_StockInfo {
public:
    static void SetImpl(QVInter_StockInfo* pImpl);

    static bool GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut);
    // As GetBasicInfoByID; an option id the implementation does not know gets
    // a default record (US options 20000001..49999999, HK options
    // 80000001..99999999) with the caller's security id left in place.
    static bool GetBasicInfoByIDEx(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut);
    // A null or empty code or a negative market is refused.
    static bool GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket,
                                   Qdt_StockBasicInfo* pOut);
    // Forwarded unchanged; a null push-type array is refused.
    static bool Sub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                    const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption);
    static bool UnSub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                      const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption);

private:
    static std::atomic<QVInter_StockInfo*> ms_pImpl;
};

class CROSSWAY_EXPORT IQVInter_MonitorReport {
public:
    static void SetImpl(QVInter_MonitorReport* pImpl);
    // Forwarded only with market not 0, a non-null array and a count above 0.
    static bool ReportQotPushMonitorInfo(QV_MonitorMktType eMarket,
                                         const Qdt_QotPushMonitorInfo* pItems, int nCount);

private:
    static std::atomic<QVInter_MonitorReport*> ms_pImpl;
};
