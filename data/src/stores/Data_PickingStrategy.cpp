#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Timer.h>
#include <Ledgerbank/IData_PickingStrategy.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

constexpr unsigned kTimerEvent = 275;
constexpr unsigned kFirstTimerId = 10000;

struct InfoEntry {
    std::vector<Dts_PickingInfoItem> items;
    std::int32_t version = 0;
};

struct StockEntry {
    std::vector<Dts_PickingStockItem> items;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
};

}  // namespace

class Data_PickingStrategy : public EventideReceiver {
public:
    ~Data_PickingStrategy() override { StopTimers(); }

    // Expiry of a strategy's stocks; runs on the thread that made the store.
    void EventideProc(unsigned eventId, unsigned value, const OMLParam*) override {
        if (eventId != kTimerEvent) return;
        {
            CAutoOMCriticalSection guard(&lock);
            const auto it = timers.find(value);
            if (it != timers.end()) {
                stocks.erase(it->second);
                timers.erase(it);
            }
        }
        IMgr_Timer::KillTimer(this, value);
    }

    void StopTimers() {
        std::map<unsigned, std::uint32_t> running;
        {
            CAutoOMCriticalSection guard(&lock);
            running.swap(timers);
        }
        for (const auto& [id, strategy] : running) IMgr_Timer::KillTimer(this, id);
    }

    OMCriticalSection lock;
    std::map<std::int32_t, InfoEntry> infos;
    std::map<std::uint32_t, StockEntry> stocks;
    std::map<unsigned, std::uint32_t> timers;  // timer id -> strategy
    unsigned nextTimerId = kFirstTimerId;
};

LB_FACADE_LIFECYCLE(IData_PickingStrategy, Data_PickingStrategy)

IData_PickingStrategy::~IData_PickingStrategy() = default;

bool IData_PickingStrategy::UpdatePickingInfo(std::int32_t key, const Dts_PickingInfoItem* items,
                                              std::int32_t count, std::int32_t version) {
    LB_PRESENT_ONLY(false);
    // Null items carry no records, whatever the count says.
    const std::size_t n = items && count > 0 ? static_cast<std::size_t>(count) : 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    InfoEntry& entry = ms_pImpl->infos[key];
    if (n == entry.items.size() && version == entry.version &&
        (n == 0 || std::memcmp(entry.items.data(), items, n * sizeof *items) == 0))
        return false;
    entry.version = version;
    entry.items.assign(items, items + n);
    return true;
}

void IData_PickingStrategy::GetPickingInfo(std::int32_t key, Dts_PickingInfoItem*& out,
                                           std::int32_t& count, std::int32_t& version) {
    out = nullptr;
    count = 0;
    version = 0;
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->infos.find(key);
    if (it == ms_pImpl->infos.end()) return;
    version = it->second.version;
    if (it->second.items.empty()) return;
    out = new Dts_PickingInfoItem[it->second.items.size()]{};
    std::copy(it->second.items.begin(), it->second.items.end(), out);
    count = static_cast<std::int32_t>(it->second.items.size());
}

void IData_PickingStrategy::GetPickingInfo_Delete(Dts_PickingInfoItem* items) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    delete[] items;
}

void IData_PickingStrategy::SetPickingStocksData(std::uint32_t strategy,
                                                 Dts_PickingStockItem* items, std::int32_t count,
                                                 std::int32_t value1, std::int32_t value2,
                                                 std::int32_t seconds) {
    LB_PRESENT_ONLY();
    Data_PickingStrategy* store = ms_pImpl.Held();
    unsigned timerId = 0;
    {
        CAutoOMCriticalSection guard(&store->lock);
        if (store->stocks.erase(strategy)) OM_WARN();  // replaced before it expired
        StockEntry& entry = store->stocks[strategy];
        if (items && count > 0) entry.items.assign(items, items + count);
        entry.value1 = value1;
        entry.value2 = value2;
        const bool running =
            std::any_of(store->timers.begin(), store->timers.end(),
                        [strategy](const auto& t) { return t.second == strategy; });
        if (running) {
            OM_WARN();  // the first timer keeps running; the new list expires with it
            return;
        }
        timerId = store->nextTimerId++;
        store->timers[timerId] = strategy;
    }
    const std::uint64_t ms = std::uint64_t{static_cast<std::uint32_t>(std::max(seconds, 1))} * 1000;
    IMgr_Timer::SetTimer(store, timerId,
                         static_cast<unsigned>(std::min<std::uint64_t>(ms, 0xFFFFFFFEu)), false,
                         nullptr);
}

bool IData_PickingStrategy::GetPickingStocksData(std::uint32_t strategy, Dts_PickingStockItem*& out,
                                                 std::int32_t& count, std::int32_t& value1,
                                                 std::int32_t& value2) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->stocks.find(strategy);
    if (it == ms_pImpl->stocks.end()) return false;
    out = it->second.items.empty() ? nullptr : it->second.items.data();
    count = static_cast<std::int32_t>(it->second.items.size());
    value1 = it->second.value1;
    value2 = it->second.value2;
    return true;
}

void IData_PickingStrategy::Clear() {
    LB_PRESENT_ONLY();
    Data_PickingStrategy* store = ms_pImpl.Held();
    store->StopTimers();
    CAutoOMCriticalSection guard(&store->lock);
    store->infos.clear();
    store->stocks.clear();
}
