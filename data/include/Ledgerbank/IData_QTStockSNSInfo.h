// Community figures of the single-stock page: look-over figures per stock and
// two kinds (1 and 2) of watch-item collections with their request stamps.
// User-interface thread only.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <map>
#include <string>

struct tagStockLookOverInfoEx {
    std::int32_t nValue1;
    std::int32_t nValue2;
};
static_assert(sizeof(tagStockLookOverInfoEx) == 8);

struct tagStockWatchItemInfo {
    std::uint64_t nItemID = 0;
    std::uint64_t nValue = 0;
    std::u16string strText1;
    std::u16string strText2;
};

// Running index (0, 1, 2 ... in the order added) to item.
using tagStockWatchItemInfoCollection = std::map<std::int32_t, tagStockWatchItemInfo>;

class Data_QTStockSNSInfo;

class LEDGERBANK_EXPORT IData_QTStockSNSInfo {
public:
    // Drops the look-over records only.
    static void Clear();
    static void UpdateLookOverInfo(std::int64_t stockId, const tagStockLookOverInfoEx* info);
    static tagStockLookOverInfoEx* GetLookOverInfo(std::int64_t stockId);
    // Adds the items whose id is not stored yet; 1, or 0 for a null `added`
    // or a kind other than 1 or 2.
    static std::int32_t UpdateWatchItemInfoCollection(std::int64_t stockId,
                                                      const tagStockWatchItemInfoCollection* input,
                                                      std::int32_t kind, std::int32_t* added);
    // The stock's collection, made empty when absent; null for a bad kind.
    static tagStockWatchItemInfoCollection* GetWatchItemInfoCollection(std::int64_t stockId,
                                                                       std::int32_t kind);
    static void ClearWatchItem(std::int64_t stockId, std::int32_t kind);
    static void ClearAllWatchItems(std::int32_t kind);
    static std::int64_t GetTimeStamp(std::int64_t stockId, std::int32_t kind);
    // Keeps the first stamp of a stock and kind; 1 for a valid kind.
    static std::int32_t SetTimeStamp(std::int64_t stockId, std::int32_t kind, std::int64_t stamp);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTStockSNSInfo> ms_pImpl;
};
