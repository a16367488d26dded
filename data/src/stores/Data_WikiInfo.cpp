#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_WikiInfo.h>

#include <map>

#include "LedgerbankFacade.h"

class Data_WikiInfo {
public:
    virtual ~Data_WikiInfo() = default;
    OMCriticalSection lock;
    std::map<std::uint64_t, StockWikiInfo> records;
};

class Data_QTSample {
public:
    virtual ~Data_QTSample() = default;
};

LB_FACADE_LIFECYCLE(IData_WikiInfo, Data_WikiInfo)
LB_FACADE_LIFECYCLE(IData_QTSample, Data_QTSample)

void IData_WikiInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records.clear();
}

void IData_WikiInfo::UpdateStockWikiInfo(std::uint64_t stockId, const StockWikiInfo& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records[stockId] = info;
}

bool IData_WikiInfo::GetStockWikiInfo(std::uint64_t stockId, StockWikiInfo& info) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->records.find(stockId);
    if (it == ms_pImpl->records.end()) return false;
    info = it->second;
    return true;
}

void IData_QTSample::Clear() {}
