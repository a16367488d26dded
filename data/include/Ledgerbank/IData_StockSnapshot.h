// The last stock-detail answers per stock, for the detail cards: Hong Kong
// broker holdings, Hong Kong short selling, Stock Connect holding ratios and
// Stock Connect money flow. Stock id 0 is never stored. Views handed out
// stay valid until the next set of that stock or Clear.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

struct tagHoldItem {
    std::int64_t values[6];
};
static_assert(sizeof(tagHoldItem) == 48);

struct tagHKShortInfoItem {
    std::int64_t values[9];
};
static_assert(sizeof(tagHKShortInfoItem) == 72);

struct tagHSGHoldRatioItem {
    std::int64_t values[8];
};
static_assert(sizeof(tagHSGHoldRatioItem) == 64);

struct StockFlowGroup {
    std::int64_t value1;
    std::int64_t value2;
    std::int32_t value3;
};

struct StockFlow {
    StockFlowGroup groups[4]{};
    std::int32_t trailing = 0;
};

class Data_HKBrokerHold;
class Data_HKShortInfo;
class Data_HSGHoldRatio;
class Data_HSGStockFlow;

class LEDGERBANK_EXPORT IData_HKBrokerHold {
public:
    virtual ~IData_HKBrokerHold();
    // Null records or a count of 0 or less keep the stock's earlier records.
    static void SetDataHKBrokerHoldData(std::int64_t stock, tagHoldItem* items, int count);
    // True with a view of at least one record; false, outputs untouched.
    static int GetDataHKBrokerHoldData(std::int64_t stock, tagHoldItem*& items, int& count);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HKBrokerHold> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_HKShortInfo {
public:
    virtual ~IData_HKShortInfo();
    static void SetHKShortInfoData(std::int64_t stock, tagHKShortInfoItem* items, int count);
    static int GetHKShortInfoData(std::int64_t stock, tagHKShortInfoItem*& items, int& count);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HKShortInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_HSGHoldRatio {
public:
    virtual ~IData_HSGHoldRatio();
    // The data time and value are stored in every case (stock 0 aside).
    static void SetHSGHoldRatioData(std::int64_t stock, tagHSGHoldRatioItem* items, int count,
                                    std::uint64_t dataTime, std::int64_t value);
    // False while the stock has no record, even with a stored data time.
    static int GetHSGHoldRatioData(std::int64_t stock, tagHSGHoldRatioItem*& items, int& count,
                                   std::uint64_t& dataTime, std::int64_t& value);
    // Adds to the stocks whose holding ratio may be shown; never removes.
    static void SetStockList(std::int64_t* stocks, int count);
    static int IsStockCanShowHSGHoldRatio(std::int64_t stock);
    // Empties the records and the showable stocks.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HSGHoldRatio> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_HSGStockFlow {
public:
    virtual ~IData_HSGStockFlow();
    static void SetHSGStockFlow(std::int64_t stock, const StockFlow* flow);
    // Copies the stock's record when it has one (else leaves out as it is);
    // always 0.
    static int GetHSGStockFlow(std::int64_t stock, StockFlow* out);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HSGStockFlow> ms_pImpl;
};
