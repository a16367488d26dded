// HK stock reference data: a versioned stock list with names, aliases and
// numbered groups, and one real-time record per stock number.
#pragma once

#include <Ledgerbank/LedgerbankDefine.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

class Data_HKS_StockList;
class Data_HKS_StockRTInfo;

class LEDGERBANK_EXPORT IData_HKS_StockList {
public:
    virtual ~IData_HKS_StockList();

    static void Clear();  // the list belongs to no user: nothing to empty
    static LanguageID GetLanguageID();
    static void SetLanguageID(LanguageID language);
    static void GetLocalVersionMD5(char* out32);
    // Installs list data only when it parses whole and ends exactly.
    static bool ReadFromBuf(const char* data, int length);
    static bool ReadFromFile(const WCHAR* path);
    // Number of stocks and the four names of stock `index` (tests).
    LEDGERBANK_TEST_ONLY static int GetStockCountForTesting();
    LEDGERBANK_TEST_ONLY static bool GetStockNamesForTesting(int index, WCHAR names[4][128]);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HKS_StockList> ms_pImpl;
};

// The real-time record of one stock; its number lies at its end, the rest is
// carried as it came.
struct Dts_HKS_StockRTInfo {
    std::uint8_t data[60];
    std::int32_t stockNumber;
};

class LEDGERBANK_EXPORT IData_HKS_StockRTInfo {
public:
    virtual ~IData_HKS_StockRTInfo();

    static void Clear();
    static bool FindRTInfo(int stockNumber, Dts_HKS_StockRTInfo* out);
    // Stores a copy under the record's own stock number (the control center
    // feeds it).
    static void UpdateRTInfo(const Dts_HKS_StockRTInfo& info);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HKS_StockRTInfo> ms_pImpl;
};
