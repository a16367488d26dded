#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QuoteCards.h>

#include <map>

#include "LedgerbankFacade.h"

class Data_IndexUnscramble {
public:
    virtual ~Data_IndexUnscramble() = default;
    OMCriticalSection lock;
    float score = 0;
    std::list<IndexDetailData> indicators;
    BacktestPolarityData backtest{};
};

class Data_ConnectLimit {
public:
    virtual ~Data_ConnectLimit() = default;
    OMCriticalSection lock;
    // Shanghai Connect HK side, Shanghai side, Shenzhen Connect HK side,
    // Shenzhen side.
    tagStockConnectLimitInfo sides[4]{};

    void Get(int side, tagStockConnectLimitInfo& out) {
        CAutoOMCriticalSection guard(&lock);
        out = sides[side];
    }
    void Set(int side, const tagStockConnectLimitInfo& info) {
        CAutoOMCriticalSection guard(&lock);
        sides[side] = info;
    }
};

class Data_ETF_Cons {
public:
    virtual ~Data_ETF_Cons() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, tagETF_Cons> etfs;
};

LB_FACADE_LIFECYCLE(IData_IndexUnscramble, Data_IndexUnscramble)
LB_FACADE_LIFECYCLE(IData_ConnectLimit, Data_ConnectLimit)
LB_FACADE_LIFECYCLE(IData_ETF_Cons, Data_ETF_Cons)

IData_IndexUnscramble::~IData_IndexUnscramble() = default;
IData_ConnectLimit::~IData_ConnectLimit() = default;
IData_ETF_Cons::~IData_ETF_Cons() = default;

void IData_IndexUnscramble::SetInterpretPolarityData(const float& score,
                                                     const std::list<IndexDetailData>& list) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->score = score;
    ms_pImpl->indicators = list;
}

void IData_IndexUnscramble::GetInterpretPolarityData(
    float& score, std::shared_ptr<std::list<IndexDetailData>>& list) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    score = ms_pImpl->score;
    list = std::make_shared<std::list<IndexDetailData>>(ms_pImpl->indicators);
}

void IData_IndexUnscramble::SetBacktestPolarityData(const BacktestPolarityData& data) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->backtest = data;
}

void IData_IndexUnscramble::GetBacktestPolarityData(BacktestPolarityData& out) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    out = ms_pImpl->backtest;
}

void IData_IndexUnscramble::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->score = 0;
    ms_pImpl->indicators.clear();
    ms_pImpl->backtest = {};
}

#define LB_CONNECT_LIMIT(Name, side)                                          \
    void IData_ConnectLimit::Get##Name(tagStockConnectLimitInfo& out) {       \
        LB_PRESENT_ONLY();                                                    \
        ms_pImpl->Get(side, out);                                             \
    }                                                                         \
    void IData_ConnectLimit::Set##Name(const tagStockConnectLimitInfo& info) { \
        LB_PRESENT_ONLY();                                                    \
        ms_pImpl->Set(side, info);                                            \
    }

LB_CONNECT_LIMIT(HGTConnectLimit_HK, 0)
LB_CONNECT_LIMIT(HGTConnectLimit_SH, 1)
LB_CONNECT_LIMIT(SGTConnectLimit_HK, 2)
LB_CONNECT_LIMIT(SGTConnectLimit_SZ, 3)
#undef LB_CONNECT_LIMIT

void IData_ConnectLimit::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
}

void IData_ETF_Cons::SetETFConsData(std::int64_t id, int append, const tagETF_Cons* record) {
    LB_PRESENT_ONLY();
    if (id == 0 || !record) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    tagETF_Cons& stored = ms_pImpl->etfs[id];
    stored.flag = record->flag;
    if (!append) stored.list.clear();
    for (tagETF_ConsItem item : record->list) {
        item.name[127] = 0;
        stored.list.push_back(item);
    }
}

int IData_ETF_Cons::GetETFConsData(std::int64_t id, tagETF_Cons*& record) {
    LB_PRESENT_ONLY(0);
    if (id == 0 || !record) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->etfs.find(id);
    if (it == ms_pImpl->etfs.end()) return 0;
    record->flag = it->second.flag;
    record->list.insert(record->list.end(), it->second.list.begin(), it->second.list.end());
    return 1;
}

void IData_ETF_Cons::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->etfs.clear();
}
