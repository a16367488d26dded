// Stock Connect flow figures per channel (today's inflow, its history, the
// cumulative figures, flow details, the ten most traded stocks and the daily
// quota), one store per channel. Each set replaces the channel's record;
// each get hands out a new copy. Clear only makes missing channel stores:
// the data lives until UnInit.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ns_HSGTHotStruct {

struct FlowPoint {
    std::int32_t time = 0;
    std::int64_t values[3]{};
};

struct HSGFlowInData {
    std::int32_t value1 = 0;
    std::int64_t value2 = 0;
    std::vector<FlowPoint> points;
    std::int32_t value3 = 0;
    std::int64_t value4 = 0;
};

struct HistoryHSGFlowInData {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::vector<FlowPoint> points;
    std::int32_t value3 = 0;
    std::int64_t value4 = 0;
};

struct CumulativeHSGFlowInData {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int64_t values[5]{};
};

struct DetailPoint {
    std::int64_t values[4]{};
};
static_assert(sizeof(DetailPoint) == 32);

struct HSGFlowInDetailData {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int64_t value3 = 0;
    std::int32_t value4 = 0;
    std::u16string text;
    std::vector<DetailPoint> points;
};

struct HSGFlowInDetailDateData {
    std::int32_t values[3]{};
    std::vector<std::int64_t> dates;
};

struct Top10StockEntry {
    std::int32_t value1 = 0;
    std::int64_t values[4]{};
    std::u16string name;
};

struct TradeTop10Data {
    std::int32_t value1 = 0;
    std::int64_t value2 = 0;
    std::vector<Top10StockEntry> stocks;
};

struct HSGTop10StockDateData {
    std::int32_t values[3]{};
    std::vector<std::int64_t> dates;
};

struct QuotaBlock {
    std::int32_t values[5]{};
};
static_assert(sizeof(QuotaBlock) == 20);

// Blocks in the order HGT SH, HGT HK, SGT SZ, SGT HK.
struct StockConnectLimitData {
    QuotaBlock blocks[4]{};
};
static_assert(sizeof(StockConnectLimitData) == 80);

}  // namespace ns_HSGTHotStruct

class Data_HSGT_Hot;

class LEDGERBANK_EXPORT IData_HSGT_Hot {
public:
    virtual ~IData_HSGT_Hot();

    // Channels: 1000159 HGT SH, 9700902 HGT HK, 10000922 SGT SZ, 10001922
    // SGT HK. An unknown channel (or market code), a missing store or a null
    // record does nothing; a getter then leaves the caller's pointer as it
    // was. A channel that never received data gives a new empty record.
    static void SetHSGFlowInData(unsigned channel, const ns_HSGTHotStruct::HSGFlowInData* data);
    static void GetHSGFlowInData(unsigned channel,
                                 std::shared_ptr<ns_HSGTHotStruct::HSGFlowInData>& out);
    static void SetHistoryHSGFlowInData(unsigned channel,
                                        const ns_HSGTHotStruct::HistoryHSGFlowInData* data);
    static void GetHistoryHSGFlowInData(
        unsigned channel, std::shared_ptr<ns_HSGTHotStruct::HistoryHSGFlowInData>& out);
    static void SetCumulativeHSGFlowInData(unsigned channel,
                                           const ns_HSGTHotStruct::CumulativeHSGFlowInData* data);
    static void GetCumulativeHSGFlowInData(
        unsigned channel, std::shared_ptr<ns_HSGTHotStruct::CumulativeHSGFlowInData>& out);
    // Keyed by market code: 30 HGT SH, 31 SGT SZ, 1 HGT HK.
    static void SetHSGFlowInDetailData(unsigned marketCode,
                                       const ns_HSGTHotStruct::HSGFlowInDetailData* data);
    static void GetHSGFlowInDetailData(unsigned marketCode,
                                       std::shared_ptr<ns_HSGTHotStruct::HSGFlowInDetailData>& out);
    static void SetHSGFlowInDetailDateData(unsigned marketCode,
                                           const ns_HSGTHotStruct::HSGFlowInDetailDateData* data);
    static void GetHSGFlowInDetailDateData(
        unsigned marketCode, std::shared_ptr<ns_HSGTHotStruct::HSGFlowInDetailDateData>& out);
    static void SetTradeTop10Data(unsigned channel, const ns_HSGTHotStruct::TradeTop10Data* data);
    static void GetTradeTop10Data(unsigned channel,
                                  std::shared_ptr<ns_HSGTHotStruct::TradeTop10Data>& out);
    static void SetTradeTop10DateData(unsigned channel,
                                      const ns_HSGTHotStruct::HSGTop10StockDateData* data);
    static void GetTradeTop10DateData(
        unsigned channel, std::shared_ptr<ns_HSGTHotStruct::HSGTop10StockDateData>& out);
    // All four channels at once; a missing channel store keeps zeros.
    static void SetStockConnectLimitData(const ns_HSGTHotStruct::StockConnectLimitData* data);
    static void GetStockConnectLimitData(
        std::shared_ptr<ns_HSGTHotStruct::StockConnectLimitData>& out);

    // Makes the channel stores that are missing; keeps every record.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static bool Exists();
    static const plat::FacadeSlot<Data_HSGT_Hot>* GetDataImpl(unsigned channel);
    static unsigned GetBankIDByMarketCode(unsigned marketCode);
    static plat::FacadeSlot<Data_HSGT_Hot> ms_pImpl_HGTH;
    static plat::FacadeSlot<Data_HSGT_Hot> ms_pImpl_GGTH;
    static plat::FacadeSlot<Data_HSGT_Hot> ms_pImpl_SGTS;
    static plat::FacadeSlot<Data_HSGT_Hot> ms_pImpl_GGTG;
};
