// The market monitor: the user's per-event switches (the setting being
// edited and the one last agreed with the server), the statistics of the
// three monitored markets and the events received, in time order.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <memory>
#include <vector>

// Values of the tape-reading protocol.
namespace VLCMDTAPEREADING {
enum StockEventType : std::int32_t {
    SET_UNKNOWN = 0,
    SET_MAJOR_DEAL_BUY = 16,
    SET_MAJOR_DEAL_SELL = 17,
    SET_SINGLE_CRASH_UP = 32,
    SET_SINGLE_CRASH_DOWN = 33,
    SET_INTERVAL_VOLUME_UP = 48,
    SET_INTERVAL_VOLUME_FLAT = 49,
    SET_INTERVAL_VOLUME_DOWN = 50,
    SET_PRICE_VOLATILITY_REBOUND = 64,
    SET_PRICE_VOLATILITY_FALL = 65,
    SET_PRICE_VOLATILITY_JUMP = 66,
    SET_PRICE_VOLATILITY_DIVE = 67,
    SET_PRICE_VOLATILITY_ACCELERATED_RISE = 68,
    SET_PRICE_VOLATILITY_ACCELERATED_DECLINE = 69,
};
enum StockMarket : std::int32_t { SM_UNKNOWN = 0, SM_HK = 1, SM_US = 2, SM_CN = 3 };
}  // namespace VLCMDTAPEREADING

// One switch per monitored event type; all on when made.
class LEDGERBANK_EXPORT CAIMarketMionitorSetting {
public:
    static constexpr int kSwitchCount = 13;
    CAIMarketMionitorSetting();
    CAIMarketMionitorSetting& operator=(const CAIMarketMionitorSetting&) = default;
    CAIMarketMionitorSetting(const CAIMarketMionitorSetting&) = default;

    void SetAll(bool on);
    // Types without a switch are ignored.
    void SetType(VLCMDTAPEREADING::StockEventType type, bool on);
    // False for types without a switch.
    bool GetType(VLCMDTAPEREADING::StockEventType type) const;

private:
    bool m_switches[kSwitchCount];
};

struct CStockStatistics {
    std::int32_t stockMarket;  // VLCMDTAPEREADING::StockMarket
    std::int32_t counters[13];  // one per switch, in switch order
    std::int32_t stockIndicator;
    std::int64_t updateTime;
};
static_assert(sizeof(CStockStatistics) == 72);

struct CStockEventData {
    std::int32_t eventType = 0;  // VLCMDTAPEREADING::StockEventType
    std::uint64_t stockId = 0;
    std::int64_t time = 0;  // the list's sort key
    std::int32_t stockMarket = 0;
    std::shared_ptr<std::vector<std::int64_t>> categories;  // null: none
    std::int64_t value1 = 0;
    std::int64_t value2 = 0;
};

class Data_AIMarketMionitor;

class LEDGERBANK_EXPORT IData_AIMarketMionitor {
public:
    virtual ~IData_AIMarketMionitor();

    // Every member makes the store when it is absent.
    static void SetSetting(const CAIMarketMionitorSetting& setting, bool alsoReference);
    static bool GetSetting(CAIMarketMionitorSetting* out);
    // A new list of the types switched on (or off) in the current setting
    // against the reference one, in the protocol's type order.
    static bool GetSettingChangeItems(
        bool switchedOn, std::shared_ptr<std::vector<VLCMDTAPEREADING::StockEventType>>& out);

    // Markets 1 to 3 only; others are ignored.
    static void SetStockStatistics(const CStockStatistics& stats);
    // True for any market with a non-null output; only markets 1 to 3 write it.
    static bool GetStockStatistics(VLCMDTAPEREADING::StockMarket market, CStockStatistics* out);

    // Appends a pushed event unless one of the last five repeats it.
    static void AddStockEvent(const CStockEventData& event);
    // Adds a reply's list (reversed), then sorts the whole list by time; an
    // empty list changes nothing, even with `replace`.
    static void SetAllStockEvent(const std::vector<CStockEventData>& events, bool replace);
    static void ClearAllStockEvent();
    // Index 0 is the last event of the list; out of range leaves `out`.
    static void GetStockEventByIndex(int index, CStockEventData& out);
    static int GetStockEventCount();

    // Makes the store when absent; its data survives an account change.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_AIMarketMionitor> ms_pImpl;
};
