// Each market's trading status and trade date as the quote server last told
// them. Updates report which markets changed, with {old, new} packed as one
// 64-bit value (old in the low half), so that the caller raises one event
// per change. Arrays handed out are the caller's until it frees them with
// the matching _Delete member.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

// The client's market number.
using VL_MKT_TYPE = std::uint32_t;

struct Dts_MktStatus_Item {
    std::uint32_t market_id;
    std::int32_t status;  // 6: closed
    WCHAR status_desc[16];
    WCHAR status_desc_2[16];
};
static_assert(sizeof(Dts_MktStatus_Item) == 72);

class Data_QTMarketENV;

class LEDGERBANK_EXPORT IData_QTMarketENV {
public:
    virtual ~IData_QTMarketENV();

    // Empties statuses and dates and seeds markets 1, 11, 30, 31, 32 with
    // all-zero records.
    static void Clear();
    // Stores the records; with all three outputs given, reports each record
    // that differed from the stored one (a new market always differs). No
    // change: count 0 and a null market array, the changes left unwritten.
    static void UpdateMktStatus(const Dts_MktStatus_Item* items, std::int32_t count,
                                std::uint32_t** changedMarkets, std::uint64_t** changes,
                                std::int32_t* changedCount);
    static void UpdateMktStatus_Delete(std::uint32_t* markets, std::uint64_t* changes);
    static void UpdateMktTradeTime_Delete(std::uint32_t* markets, std::uint64_t* changes);
    // Stores the dates; reports changes as UpdateMktStatus does, except that
    // both arrays are allocated even when empty. Null arrays or a count of 0
    // or less are refused with a failed check.
    static void UpdateMktTradeTime(const std::uint32_t* markets, const std::uint32_t* dates,
                                   std::int32_t count, std::uint32_t** changedMarkets,
                                   std::uint64_t** changes, std::int32_t* changedCount);
    static bool GetMktStatusItem(std::uint32_t market, Dts_MktStatus_Item* out);
    // A new array of every record by market number; null and 0 when none.
    static void GetMktStatusArr(Dts_MktStatus_Item*& items, std::int32_t& count);
    static void GetMktStatusArr_Delete(Dts_MktStatus_Item* items);
    static std::int32_t GetMarketStatus(VL_MKT_TYPE market);
    static bool IsMarketClosed(VL_MKT_TYPE market);
    // True when there are records and every one is closed; false while the
    // store is absent (it is not made here).
    static bool IsAllMarketClosed();
    static std::uint32_t GetMarketTradeDate(VL_MKT_TYPE market);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTMarketENV> ms_pImpl;
};
