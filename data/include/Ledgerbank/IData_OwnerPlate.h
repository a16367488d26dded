// Four small per-key stores that keep the last server answer until it is
// replaced: the plates that own a stock (two lists, kept apart), plate
// summaries, a stock's US short-sale records and its wiki entry. Views
// handed out stay valid until the next update of that key or Clear.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct tagStockPlateSummary {
    std::int32_t values[3];
};
static_assert(sizeof(tagStockPlateSummary) == 12);

struct tagUSShortInfoItem {
    std::int64_t values[7];
};
static_assert(sizeof(tagUSShortInfoItem) == 56);

class Data_OwnerPlate;
class Data_PlateSummary;
class Data_USShortInfo;

class LEDGERBANK_EXPORT IData_OwnerPlate {
public:
    virtual ~IData_OwnerPlate();
    // primary selects one of the two lists. Null plates change nothing; a
    // count of 0 or less empties the stock's list.
    static void UpdateOwnerPlate(std::uint64_t stock, std::uint64_t* plates, std::int32_t count,
                                 bool primary);
    // A view of the list (null when empty) and its length; null and 0 when
    // the stock has none.
    static void GetOwnerPlate(std::uint64_t stock, std::uint64_t*& plates, std::int32_t& count,
                              bool primary);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_OwnerPlate> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_PlateSummary {
public:
    virtual ~IData_PlateSummary();
    static void UpdatePlateSummary(std::int64_t plate, const tagStockPlateSummary& summary);
    // False (output untouched) when the plate has no summary.
    static bool GetPlateSummary(std::int64_t plate, tagStockPlateSummary& summary);
    // Does nothing while the store is absent.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_PlateSummary> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_USShortInfo {
public:
    IData_USShortInfo() = default;
    IData_USShortInfo(const IData_USShortInfo&) {}
    virtual ~IData_USShortInfo();
    // Stock 0 is ignored. The stock gets an entry; null items or a count of 0
    // or less keep what the entry held.
    static void SetUSShortInfoData(std::int64_t stock, tagUSShortInfoItem* items,
                                   std::int32_t count);
    // 1 with a view of a non-empty list; 0 otherwise (outputs untouched).
    static std::int32_t GetUSShortInfoData(std::int64_t stock, tagUSShortInfoItem*& items,
                                           std::int32_t& count);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_USShortInfo> ms_pImpl;
};

