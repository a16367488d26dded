// The last wiki record fetched for each security, copied in and out whole;
// and the empty sample store of the facade family.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct StockWikiInfo {
    std::uint16_t nValue;
    WCHAR szText1[1024];
    WCHAR szText2[256];
    WCHAR szText3[1024];
};
static_assert(sizeof(StockWikiInfo) == 4610);

class Data_WikiInfo;
class Data_QTSample;

class LEDGERBANK_EXPORT IData_WikiInfo {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static void UpdateStockWikiInfo(std::uint64_t stockId, const StockWikiInfo& info);
    // Copies the stored record out; false, the record untouched, when none.
    static bool GetStockWikiInfo(std::uint64_t stockId, StockWikiInfo& info);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_WikiInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_QTSample {
public:
    static void Init();
    static void UnInit();
    static void Clear();

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_QTSample> ms_pImpl;
};
