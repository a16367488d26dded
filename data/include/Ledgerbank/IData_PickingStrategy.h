// The screener's ready-made strategies per group (kept until cleared; an
// update says whether anything changed) and the stocks each strategy picks,
// which expire a given number of seconds after they are first stored so
// that the screener asks the server again.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct Dts_PickingInfoItem {
    std::uint32_t strategy_id;
    std::uint32_t group_id;
    WCHAR name[32];
    WCHAR short_name[32];
    WCHAR description[64];
    WCHAR condition[64];
    std::int32_t values[3];
    std::uint8_t reserved[4];
};
static_assert(sizeof(Dts_PickingInfoItem) == 408);

struct Dts_PickingStockItem {
    std::uint64_t stock;
    std::uint8_t content[184];
};
static_assert(sizeof(Dts_PickingStockItem) == 192);

class Data_PickingStrategy;

class LEDGERBANK_EXPORT IData_PickingStrategy {
public:
    virtual ~IData_PickingStrategy();

    // False when the list equals the stored one byte for byte and the
    // version is unchanged; otherwise replaces both and returns true.
    static bool UpdatePickingInfo(std::int32_t key, const Dts_PickingInfoItem* items,
                                  std::int32_t count, std::int32_t version);
    // out, count and version start as null, 0, 0; a known group gives its
    // version and a new array of its list (free with GetPickingInfo_Delete).
    static void GetPickingInfo(std::int32_t key, Dts_PickingInfoItem*& out, std::int32_t& count,
                               std::int32_t& version);
    static void GetPickingInfo_Delete(Dts_PickingInfoItem* items);
    // Replaces the strategy's stocks. They are dropped max(seconds, 1)
    // seconds after the first store since the last expiry: storing again
    // while the strategy's timer runs does not extend it.
    static void SetPickingStocksData(std::uint32_t strategy, Dts_PickingStockItem* items,
                                     std::int32_t count, std::int32_t value1, std::int32_t value2,
                                     std::int32_t seconds);
    // A view of the strategy's stocks (null when empty), valid until its
    // next store, expiry or Clear.
    static bool GetPickingStocksData(std::uint32_t strategy, Dts_PickingStockItem*& out,
                                     std::int32_t& count, std::int32_t& value1,
                                     std::int32_t& value2);
    // Empties everything and stops every expiry timer.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_PickingStrategy> ms_pImpl;
};
