#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_AIMarketMionitor.h>

#include <algorithm>
#include <array>

#include "LedgerbankFacade.h"

using namespace VLCMDTAPEREADING;

namespace {

// Switch i stands for kSwitchTypes[i].
constexpr std::array<StockEventType, CAIMarketMionitorSetting::kSwitchCount> kSwitchTypes{
    SET_MAJOR_DEAL_BUY,
    SET_MAJOR_DEAL_SELL,
    SET_SINGLE_CRASH_UP,
    SET_SINGLE_CRASH_DOWN,
    SET_INTERVAL_VOLUME_UP,
    SET_INTERVAL_VOLUME_FLAT,
    SET_INTERVAL_VOLUME_DOWN,
    SET_PRICE_VOLATILITY_REBOUND,
    SET_PRICE_VOLATILITY_FALL,
    SET_PRICE_VOLATILITY_JUMP,
    SET_PRICE_VOLATILITY_DIVE,
    SET_PRICE_VOLATILITY_ACCELERATED_RISE,
    SET_PRICE_VOLATILITY_ACCELERATED_DECLINE,
};

int SwitchOf(StockEventType type) {
    const auto it = std::find(kSwitchTypes.begin(), kSwitchTypes.end(), type);
    return it == kSwitchTypes.end() ? -1 : static_cast<int>(it - kSwitchTypes.begin());
}

// An event as stored: its category list is its own.
CStockEventData OwnCopy(const CStockEventData& event) {
    CStockEventData copy = event;
    if (event.categories)
        copy.categories = std::make_shared<std::vector<std::int64_t>>(*event.categories);
    return copy;
}

bool SameEvent(const CStockEventData& a, const CStockEventData& b) {
    return a.eventType == b.eventType && a.stockId == b.stockId && a.time == b.time &&
           a.stockMarket == b.stockMarket;
}

}  // namespace

CAIMarketMionitorSetting::CAIMarketMionitorSetting() {
    SetAll(true);
}

void CAIMarketMionitorSetting::SetAll(bool on) {
    std::fill(std::begin(m_switches), std::end(m_switches), on);
}

void CAIMarketMionitorSetting::SetType(StockEventType type, bool on) {
    const int index = SwitchOf(type);
    if (index >= 0) m_switches[index] = on;
}

bool CAIMarketMionitorSetting::GetType(StockEventType type) const {
    const int index = SwitchOf(type);
    return index >= 0 && m_switches[index];
}

class Data_AIMarketMionitor {
public:
    virtual ~Data_AIMarketMionitor() = default;
    OMCriticalSection lock;
    CAIMarketMionitorSetting current;
    CAIMarketMionitorSetting reference;
    CStockStatistics stats[3]{};  // SM_HK, SM_US, SM_CN
    std::vector<CStockEventData> events;
};

LB_FACADE_LIFECYCLE(IData_AIMarketMionitor, Data_AIMarketMionitor)

IData_AIMarketMionitor::~IData_AIMarketMionitor() = default;

void IData_AIMarketMionitor::SetSetting(const CAIMarketMionitorSetting& setting,
                                        bool alsoReference) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->current = setting;
    if (alsoReference) ms_pImpl->reference = setting;
}

bool IData_AIMarketMionitor::GetSetting(CAIMarketMionitorSetting* out) {
    LB_CREATE_ON_USE(false);
    if (!out) return false;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    *out = ms_pImpl->current;
    return true;
}

bool IData_AIMarketMionitor::GetSettingChangeItems(
    bool switchedOn, std::shared_ptr<std::vector<StockEventType>>& out) {
    LB_CREATE_ON_USE(false);
    auto list = std::make_shared<std::vector<StockEventType>>();
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        for (StockEventType type : {SET_UNKNOWN, SET_MAJOR_DEAL_BUY, SET_MAJOR_DEAL_SELL,
                                    SET_SINGLE_CRASH_UP, SET_SINGLE_CRASH_DOWN,
                                    SET_INTERVAL_VOLUME_UP, SET_INTERVAL_VOLUME_FLAT,
                                    SET_INTERVAL_VOLUME_DOWN, SET_PRICE_VOLATILITY_REBOUND,
                                    SET_PRICE_VOLATILITY_FALL, SET_PRICE_VOLATILITY_JUMP,
                                    SET_PRICE_VOLATILITY_DIVE,
                                    SET_PRICE_VOLATILITY_ACCELERATED_RISE,
                                    SET_PRICE_VOLATILITY_ACCELERATED_DECLINE}) {
            if (SwitchOf(type) < 0) continue;
            const bool was = ms_pImpl->reference.GetType(type);
            const bool now = ms_pImpl->current.GetType(type);
            if (switchedOn ? (!was && now) : (was && !now)) list->push_back(type);
        }
    }
    out = std::move(list);
    return true;
}

void IData_AIMarketMionitor::SetStockStatistics(const CStockStatistics& stats) {
    LB_CREATE_ON_USE();
    if (stats.stockMarket < SM_HK || stats.stockMarket > SM_CN) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->stats[stats.stockMarket - SM_HK] = stats;
}

bool IData_AIMarketMionitor::GetStockStatistics(StockMarket market, CStockStatistics* out) {
    LB_CREATE_ON_USE(false);
    if (!out) return false;
    if (market >= SM_HK && market <= SM_CN) {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        *out = ms_pImpl->stats[market - SM_HK];
    }
    return true;
}

void IData_AIMarketMionitor::AddStockEvent(const CStockEventData& event) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& events = ms_pImpl->events;
    const std::size_t look = std::min<std::size_t>(events.size(), 5);
    for (std::size_t i = 0; i < look; ++i)
        if (SameEvent(events[events.size() - 1 - i], event)) return;
    events.push_back(OwnCopy(event));
}

void IData_AIMarketMionitor::SetAllStockEvent(const std::vector<CStockEventData>& events,
                                              bool replace) {
    LB_CREATE_ON_USE();
    if (events.empty()) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& stored = ms_pImpl->events;
    if (replace) stored.clear();
    for (auto it = events.rbegin(); it != events.rend(); ++it) stored.push_back(OwnCopy(*it));
    std::sort(stored.begin(), stored.end(),
              [](const CStockEventData& a, const CStockEventData& b) { return a.time < b.time; });
}

void IData_AIMarketMionitor::ClearAllStockEvent() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->events.clear();
}

void IData_AIMarketMionitor::GetStockEventByIndex(int index, CStockEventData& out) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto& events = ms_pImpl->events;
    if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return;
    out = events[events.size() - 1 - static_cast<std::size_t>(index)];
}

int IData_AIMarketMionitor::GetStockEventCount() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->events.size());
}

void IData_AIMarketMionitor::Clear() {
    LB_CREATE_ON_USE();
}
