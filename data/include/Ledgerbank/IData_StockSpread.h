// Tick-size ladders by price band, one table per code the stocks' static data
// names. The main process keeps them in "StockSpreadBin.dat" of the common
// folder and tells the tabs (tab message 30) to read it again.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <string>

// One band; prices and the tick in 10^-9 currency units.
struct tagStockSpreadRow {
    std::int64_t price_from;
    std::int64_t price_to;
    std::int64_t spread;
};
static_assert(sizeof(tagStockSpreadRow) == 24);

// A table and the bands it owns (copies always copy the bands).
struct tagStockSpreadNew {
    std::int32_t spread_id = 0;
    std::int32_t row_count = 0;
    tagStockSpreadRow* rows = nullptr;
};

class Data_StockSpread;

class LEDGERBANK_EXPORT IData_StockSpread {
public:
    virtual ~IData_StockSpread();

    // Replaces every table (a count of 0 or a null array keeps the old ones)
    // and records the server time; the main process saves the file and
    // announces it to the tabs.
    static void UpdateStockSpread(const tagStockSpreadNew* tables, std::int32_t count);
    // The server time of the last update into *time (when given); true once
    // there was one.
    static bool IsUpdated(std::uint64_t* time);
    // A new copy of the first table with that code; free it with
    // GetStockSpreadData_Delete. Null and false when there is none.
    static bool GetStockSpreadData(std::uint16_t id, tagStockSpreadNew** out);
    static void GetStockSpreadData_Delete(tagStockSpreadNew* table);
    // The tick, in thousandths, for stepping a price given in thousandths up
    // or down; prices of at most 10 thousandths step by 1.
    static bool GetStockSpreadPriceForTade(std::uint16_t id, std::int32_t price,
                                           std::int32_t* spread, bool upward);
    // Whether the price (thousandths) lies on its band's tick grid.
    static bool IsSpreadPriceLegal(std::uint16_t id, std::int32_t price);
    // The tick of the first band ending above the price, for chart axes.
    static bool GetStockSpreadPriceForKL(std::uint16_t id, double price, double* spread);
    // The tables belong to no user: nothing is emptied.
    static void Clear();

    // The file's plain content for the given tables (tests, fuzzing).
    LEDGERBANK_TEST_ONLY static std::string EncodeForTesting(const tagStockSpreadNew* tables, int count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_StockSpread> ms_pImpl;
};
