// The stocks eligible for each Stock Connect channel, as the server lists
// them; the quote pages ask whether a stock carries the mark.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

class Data_HSGT_StockList;

class LEDGERBANK_EXPORT IData_HSGT_StockList {
public:
    virtual ~IData_HSGT_StockList();

    // Channel ids of the server, one per list.
    static constexpr int kChannel_HGT_SH = 1000159;
    static constexpr int kChannel_HGT_HK = 9700902;
    static constexpr int kChannel_SGT_SZ = 10000922;
    static constexpr int kChannel_SGT_HK = 10001922;

    // Each adds the ids to its channel's list; nothing is removed but by Clear.
    static void SetStockList_HGT_SH(const std::int64_t* ids, const int& count);
    static void SetStockList_HGT_HK(const std::int64_t* ids, const int& count);
    static void SetStockList_SGT_SZ(const std::int64_t* ids, const int& count);
    static void SetStockList_SGT_HK(const std::int64_t* ids, const int& count);

    // Shanghai or Shenzhen northbound lists.
    static int IsStockInStockList_CN(std::int64_t id);
    // Either southbound list.
    static int IsStockInStockList_HK(std::int64_t id);
    static int IsStockInStockList_All(std::int64_t id);

    // Empties every list; makes the store when it does not exist.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HSGT_StockList> ms_pImpl;
};
