// The latest market turnover history and real-time overview, converted from
// the server's replies into plain records; readers get their own copies.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace MarketTurnover {
class MarketTurnoverDataRsp;
class MarketTurnoverRealTimeRsp;
}  // namespace MarketTurnover

struct MarketTurnoverRecordData {
    std::uint64_t time = 0;
    std::uint64_t market_total_turnover = 0;
    std::uint64_t warrant_bull_bear_turnover = 0;
    std::uint64_t warrant_turnover = 0;
    std::uint64_t call_warrant_turnover = 0;
    std::uint64_t put_warrant_turnover = 0;
    std::uint64_t c_bullbear_turnover = 0;
    std::uint64_t c_bull_turnover = 0;
    std::uint64_t c_bear_turnover = 0;
    std::uint64_t update_time = 0;
    std::uint64_t close_price = 0;
};

struct TurnoverRecordForSecData {
    std::uint64_t security_id = 0;
    std::uint64_t time = 0;
    std::uint64_t warrant_bull_bear_turnover = 0;
    std::uint64_t warrant_turnover = 0;
    std::uint64_t call_warrant_turnover = 0;
    std::uint64_t put_warrant_turnover = 0;
    std::uint64_t c_bullbear_turnover = 0;
    std::uint64_t c_bull_turnover = 0;
    std::uint64_t c_bear_turnover = 0;
    std::uint64_t update_time = 0;
    std::uint64_t underlying_turnover = 0;
};

struct MarketTurnoverData {
    std::uint64_t begin_time = 0;
    std::uint64_t end_time = 0;
    std::int32_t result = 0;
    std::uint64_t update_time = 0;
    std::vector<MarketTurnoverRecordData> rec_list;
};

struct TurnoverOverAllData {
    std::int32_t result = 0;
    std::int64_t warrant_bull_bear_max_ratio = 0;
    std::int64_t warrant_bull_bear_min_ratio = 0;
    std::int64_t net_cap_flow = 0;
    MarketTurnoverRecordData total_rec;
};

struct TurnoverTopListData {
    std::int32_t result = 0;
    std::vector<TurnoverRecordForSecData> rec_list;
};

struct MarketTurnoverRealTimeData {
    std::uint64_t expect_time = 0;
    std::uint64_t rsp_flag = 0;
    TurnoverOverAllData over_all_rsp;
    TurnoverTopListData top_list_rsp;
    std::int32_t dash_board_values[5]{};
};

class Data_Ledgerbank_DSCJTJ;

class LEDGERBANK_EXPORT IData_Ledgerbank_DSCJTJ {
public:
    virtual ~IData_Ledgerbank_DSCJTJ();

    // Without a store the setters and getters do nothing. A setter replaces
    // everything (lists included); a reply's fields that are not present
    // give 0.
    static void SetMarketTurnoverData(const MarketTurnoverData& data);
    static void SetMarketTurnoverData(const MarketTurnover::MarketTurnoverDataRsp& rsp);
    static void GetMarketTurnoverData(std::shared_ptr<MarketTurnoverData>& out);
    // Keeps the first five dashboard values; missing ones are 0.
    static void SetMarketTurnoveRealTimeData(const MarketTurnoverRealTimeData& data);
    static void SetMarketTurnoveRealTimeData(const MarketTurnover::MarketTurnoverRealTimeRsp& rsp);
    static void GetMarketTurnoveRealTimeData(std::shared_ptr<MarketTurnoverRealTimeData>& out);
    // Makes the store when absent; the data stays.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Ledgerbank_DSCJTJ> ms_pImpl;
};
