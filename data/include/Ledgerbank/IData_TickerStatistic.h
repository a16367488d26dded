// Ticker statistics per stock: the day's trades by price, their summary and
// the days that have statistics. Getters hand out views into the store,
// valid until the next setter for that stock or Clear.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

struct tagStatisticDataItem {
    std::int64_t values[4];
    std::int32_t value5;
};

struct tagTickerStatisticInfo {
    std::int64_t values[8];
};

class Data_TickerStatistic;

class LEDGERBANK_EXPORT IData_TickerStatistic {
public:
    IData_TickerStatistic() = default;
    IData_TickerStatistic(const IData_TickerStatistic&) {}
    virtual ~IData_TickerStatistic();

    // Null items, a count of 0 or less or a key of 0 or less keep an empty
    // list; the key and tag are stored in every case.
    static void SetTickerStatisticDetailData(std::int64_t stock, tagStatisticDataItem* items,
                                             std::int32_t count, std::int64_t key,
                                             std::int32_t tag);
    // 1 with the outputs for a record whose key is not negative.
    static std::int32_t GetTickerStatisticDetailData(std::int64_t stock,
                                                     tagStatisticDataItem*& items,
                                                     std::int32_t& count, std::int64_t& key,
                                                     std::int32_t& tag);
    static void SetTickerStatisticDate(std::int64_t stock, std::int64_t* dates,
                                       std::int32_t count);
    static std::int32_t GetTickerStaticticDate(std::int64_t stock, std::int64_t*& dates,
                                               std::int32_t& count);
    static void SetTickerStatisticInfo(std::int64_t stock, tagTickerStatisticInfo* info);
    // Points info at the stored summary when there is one; always 0.
    static std::int32_t GetTickerStaticticInfo(std::int64_t stock, tagTickerStatisticInfo*& info);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_TickerStatistic> ms_pImpl;
};
