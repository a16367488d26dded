// The rows of the two exchange-rate list pages (ids 10003000 and 10003001).
// The first reply builds a list, later replies merge into its rows and report
// the rows whose values changed. User-interface thread only.
#pragma once

#include <Ledgerbank/ChangedValue.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct tagPriceItem {
    std::uint64_t nRowID;
    std::int64_t nValue;
    WCHAR szText1[256];
    WCHAR szText2[100];
    WCHAR szText3[100];
    WCHAR szText4[100];
    std::uint32_t N[10];  // N1 ... N10
};


struct tagForeignExchangeItem {
    std::uint64_t nRowID;
    std::int64_t nValue;
    WCHAR szText1[256];
    WCHAR szText2[100];
    WCHAR szText3[100];
    WCHAR szText4[100];
    tagChangedValue<std::uint32_t> n1;
    std::uint32_t n2;  // base of the ratio
    std::uint32_t n3;
    tagChangedValue<std::uint32_t> n4, n5, n6, n7;
    tagChangedValue<std::int32_t> ratio;  // (N4 - N5) * 100,000 / N2
    std::uint32_t n8, n9, n10;
};

class Data_ForeignExchange;

class LEDGERBANK_EXPORT IData_ForeignExchange {
public:
    static void Clear();
    static void UpdateForeignExchangeList(std::uint32_t listId, tagPriceItem* const* rows,
                                          std::int32_t count, tagForeignExchangeItem**& changed,
                                          std::int32_t& changedCount);
    static bool GetForeignExchangeListData(std::uint32_t listId, tagForeignExchangeItem*** rows,
                                           std::int32_t* count);
    static void ClearForeignExchangeListData(std::uint32_t listId);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ForeignExchange> ms_pImpl;
};
