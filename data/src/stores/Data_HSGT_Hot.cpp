#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_HSGT_Hot.h>

#include <map>

#include "LedgerbankFacade.h"

using namespace ns_HSGTHotStruct;

class Data_HSGT_Hot {
public:
    virtual ~Data_HSGT_Hot() = default;
    OMCriticalSection lock;
    HSGFlowInData flowIn;
    HistoryHSGFlowInData history;
    CumulativeHSGFlowInData cumulative;
    HSGFlowInDetailData detail;
    HSGFlowInDetailDateData detailDates;
    TradeTop10Data top10;
    HSGTop10StockDateData top10Dates;
    QuotaBlock quota;
};

plat::FacadeSlot<Data_HSGT_Hot> IData_HSGT_Hot::ms_pImpl_HGTH;
plat::FacadeSlot<Data_HSGT_Hot> IData_HSGT_Hot::ms_pImpl_GGTH;
plat::FacadeSlot<Data_HSGT_Hot> IData_HSGT_Hot::ms_pImpl_SGTS;
plat::FacadeSlot<Data_HSGT_Hot> IData_HSGT_Hot::ms_pImpl_GGTG;

namespace {

constexpr unsigned kHGTH = 1000159;
constexpr unsigned kGGTH = 9700902;
constexpr unsigned kSGTS = 10000922;
constexpr unsigned kGGTG = 10001922;

// Copies `data` into the channel store's member; nothing without a store.
template <typename R>
void Set(const plat::FacadeSlot<Data_HSGT_Hot>* slot, R Data_HSGT_Hot::*member, const R* data) {
    if (!slot || !data) return;
    const auto hold = slot->Get();
    if (!hold) return;
    CAutoOMCriticalSection guard(&hold->lock);
    hold.get()->*member = *data;
}

template <typename R>
void Get(const plat::FacadeSlot<Data_HSGT_Hot>* slot, R Data_HSGT_Hot::*member,
         std::shared_ptr<R>& out) {
    if (!slot) return;
    const auto hold = slot->Get();
    if (!hold) return;
    CAutoOMCriticalSection guard(&hold->lock);
    out = std::make_shared<R>(hold.get()->*member);
}

}  // namespace

IData_HSGT_Hot::~IData_HSGT_Hot() = default;

void IData_HSGT_Hot::Init() {
    for (auto* slot : {&ms_pImpl_HGTH, &ms_pImpl_GGTH, &ms_pImpl_SGTS, &ms_pImpl_GGTG})
        slot->Create();
}

void IData_HSGT_Hot::UnInit() {
    for (auto* slot : {&ms_pImpl_HGTH, &ms_pImpl_GGTH, &ms_pImpl_SGTS, &ms_pImpl_GGTG})
        slot->Destroy();
}

bool IData_HSGT_Hot::Exists() {
    return ms_pImpl_HGTH.Exists() || ms_pImpl_GGTH.Exists() || ms_pImpl_SGTS.Exists() ||
           ms_pImpl_GGTG.Exists();
}

void IData_HSGT_Hot::Clear() {
    Init();
}

const plat::FacadeSlot<Data_HSGT_Hot>* IData_HSGT_Hot::GetDataImpl(unsigned channel) {
    switch (channel) {
        case kHGTH:
            return &ms_pImpl_HGTH;
        case kGGTH:
            return &ms_pImpl_GGTH;
        case kSGTS:
            return &ms_pImpl_SGTS;
        case kGGTG:
            return &ms_pImpl_GGTG;
        default:
            return nullptr;
    }
}

unsigned IData_HSGT_Hot::GetBankIDByMarketCode(unsigned marketCode) {
    // SGT HK has no market code of its own.
    static const std::map<unsigned, unsigned> byMarket{{30, kHGTH}, {31, kSGTS}, {1, kGGTH}};
    const auto it = byMarket.find(marketCode);
    return it == byMarket.end() ? 0 : it->second;
}

void IData_HSGT_Hot::SetHSGFlowInData(unsigned channel, const HSGFlowInData* data) {
    Set(GetDataImpl(channel), &Data_HSGT_Hot::flowIn, data);
}
void IData_HSGT_Hot::GetHSGFlowInData(unsigned channel, std::shared_ptr<HSGFlowInData>& out) {
    Get(GetDataImpl(channel), &Data_HSGT_Hot::flowIn, out);
}
void IData_HSGT_Hot::SetHistoryHSGFlowInData(unsigned channel, const HistoryHSGFlowInData* data) {
    Set(GetDataImpl(channel), &Data_HSGT_Hot::history, data);
}
void IData_HSGT_Hot::GetHistoryHSGFlowInData(unsigned channel,
                                             std::shared_ptr<HistoryHSGFlowInData>& out) {
    Get(GetDataImpl(channel), &Data_HSGT_Hot::history, out);
}
void IData_HSGT_Hot::SetCumulativeHSGFlowInData(unsigned channel,
                                                const CumulativeHSGFlowInData* data) {
    Set(GetDataImpl(channel), &Data_HSGT_Hot::cumulative, data);
}
void IData_HSGT_Hot::GetCumulativeHSGFlowInData(unsigned channel,
                                                std::shared_ptr<CumulativeHSGFlowInData>& out) {
    Get(GetDataImpl(channel), &Data_HSGT_Hot::cumulative, out);
}
void IData_HSGT_Hot::SetHSGFlowInDetailData(unsigned marketCode, const HSGFlowInDetailData* data) {
    Set(GetDataImpl(GetBankIDByMarketCode(marketCode)), &Data_HSGT_Hot::detail, data);
}
void IData_HSGT_Hot::GetHSGFlowInDetailData(unsigned marketCode,
                                            std::shared_ptr<HSGFlowInDetailData>& out) {
    Get(GetDataImpl(GetBankIDByMarketCode(marketCode)), &Data_HSGT_Hot::detail, out);
}
void IData_HSGT_Hot::SetHSGFlowInDetailDateData(unsigned marketCode,
                                                const HSGFlowInDetailDateData* data) {
    Set(GetDataImpl(GetBankIDByMarketCode(marketCode)), &Data_HSGT_Hot::detailDates, data);
}
void IData_HSGT_Hot::GetHSGFlowInDetailDateData(unsigned marketCode,
                                                std::shared_ptr<HSGFlowInDetailDateData>& out) {
    Get(GetDataImpl(GetBankIDByMarketCode(marketCode)), &Data_HSGT_Hot::detailDates, out);
}
void IData_HSGT_Hot::SetTradeTop10Data(unsigned channel, const TradeTop10Data* data) {
    Set(GetDataImpl(channel), &Data_HSGT_Hot::top10, data);
}
void IData_HSGT_Hot::GetTradeTop10Data(unsigned channel, std::shared_ptr<TradeTop10Data>& out) {
    Get(GetDataImpl(channel), &Data_HSGT_Hot::top10, out);
}
void IData_HSGT_Hot::SetTradeTop10DateData(unsigned channel, const HSGTop10StockDateData* data) {
    Set(GetDataImpl(channel), &Data_HSGT_Hot::top10Dates, data);
}
void IData_HSGT_Hot::GetTradeTop10DateData(unsigned channel,
                                           std::shared_ptr<HSGTop10StockDateData>& out) {
    Get(GetDataImpl(channel), &Data_HSGT_Hot::top10Dates, out);
}

void IData_HSGT_Hot::SetStockConnectLimitData(const StockConnectLimitData* data) {
    if (!data) return;
    const unsigned channels[4] = {kHGTH, kGGTH, kSGTS, kGGTG};
    for (int i = 0; i < 4; ++i)
        Set(GetDataImpl(channels[i]), &Data_HSGT_Hot::quota, &data->blocks[i]);
}

void IData_HSGT_Hot::GetStockConnectLimitData(std::shared_ptr<StockConnectLimitData>& out) {
    auto limits = std::make_shared<StockConnectLimitData>();
    out = limits;
    const unsigned channels[4] = {kHGTH, kGGTH, kSGTS, kGGTG};
    for (int i = 0; i < 4; ++i) {
        const auto hold = GetDataImpl(channels[i])->Get();
        if (!hold) continue;
        CAutoOMCriticalSection guard(&hold->lock);
        limits->blocks[i] = hold->quota;
    }
}
