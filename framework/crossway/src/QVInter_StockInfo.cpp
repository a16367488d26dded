#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>

std::atomic<QVInter_StockInfo*> IQVInter_StockInfo::ms_pImpl{nullptr};
std::atomic<QVInter_MonitorReport*> IQVInter_MonitorReport::ms_pImpl{nullptr};

void IQVInter_StockInfo::SetImpl(QVInter_StockInfo* pImpl) {
    ms_pImpl = pImpl;
}

bool IQVInter_StockInfo::GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) {
    QVInter_StockInfo* pImpl = ms_pImpl;
    if (!pImpl || !pOut) {
        OM_WARN();
        return false;
    }
    return pImpl->GetBasicInfoByID(nStockID, pOut);
}

bool IQVInter_StockInfo::GetBasicInfoByIDEx(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) {
    QVInter_StockInfo* pImpl = ms_pImpl;
    if (!pImpl || !pOut) {
        OM_WARN();
        return false;
    }
    if (pImpl->GetBasicInfoByID(nStockID, pOut)) return true;

    // Option ids are often not in the security list yet; their market follows
    // from the id range alone.
    if (nStockID >= 20000001 && nStockID <= 49999999) {
        pOut->nMarketType = QV_QuoteMktType_US_OPTIONS;
    } else if (nStockID >= 80000001 && nStockID <= 99999999) {
        pOut->nMarketType = QV_QuoteMktType_HK_OPTIONS;
    } else {
        return false;
    }
    pOut->nSecurityType = 8;
    pOut->szCode[0] = 0;
    pOut->nFlags = 0;
    return true;
}

bool IQVInter_StockInfo::GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket,
                                            Qdt_StockBasicInfo* pOut) {
    QVInter_StockInfo* pImpl = ms_pImpl;
    if (!pImpl || !pszCode || !pszCode[0] || eMarket < 0 || !pOut) {
        OM_WARN();
        return false;
    }
    return pImpl->GetBasicInfoByCode(pszCode, eMarket, pOut);
}

namespace {
using SubCall = bool (QVInter_StockInfo::*)(std::uint64_t, std::uint64_t, const std::uint64_t*,
                                            unsigned, unsigned);

bool ForwardSub(QVInter_StockInfo* pImpl, SubCall call, std::uint64_t nOwnerKey,
                std::uint64_t nStockID, const std::uint64_t* pPushTypes, unsigned nCount,
                unsigned nOption) {
    if (!pImpl || !pPushTypes) {
        OM_WARN();
        return false;
    }
    return (pImpl->*call)(nOwnerKey, nStockID, pPushTypes, nCount, nOption);
}
}  // namespace

bool IQVInter_StockInfo::Sub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                             const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) {
    return ForwardSub(ms_pImpl, &QVInter_StockInfo::Sub, nOwnerKey, nStockID, pPushTypes, nCount,
                      nOption);
}

bool IQVInter_StockInfo::UnSub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                               const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) {
    return ForwardSub(ms_pImpl, &QVInter_StockInfo::UnSub, nOwnerKey, nStockID, pPushTypes, nCount,
                      nOption);
}

void IQVInter_MonitorReport::SetImpl(QVInter_MonitorReport* pImpl) {
    ms_pImpl = pImpl;
}

bool IQVInter_MonitorReport::ReportQotPushMonitorInfo(QV_MonitorMktType eMarket,
                                                      const Qdt_QotPushMonitorInfo* pItems,
                                                      int nCount) {
    QVInter_MonitorReport* pImpl = ms_pImpl;
    if (!pImpl || eMarket == QV_MonitorMktType_None || !pItems || nCount <= 0) {
        OM_WARN();
        return false;
    }
    return pImpl->ReportQotPushMonitorInfo(eMarket, pItems, nCount);
}
