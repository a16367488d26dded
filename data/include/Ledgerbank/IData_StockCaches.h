// Per-stock server data for the quote pages: ETF information
// (IDataETFInfo), chip distributions by K-line time
// (IDataPositionDistribution) and delayed prices (IData_BMPDelayPrice).
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ETFInfo {
    struct Slice {
        std::u16string name;
        std::uint32_t value = 0;
    };
    struct Pie {
        std::u16string title;
        std::vector<Slice> slices;
    };
    // label, value ("--" when the server sent none)
    std::vector<std::pair<std::u16string, std::u16string>> list1;
    std::vector<std::pair<std::u16string, std::u16string>> list2;
    std::vector<Pie> pies;
};

struct ItemDistribution {
    struct Level {
        double price = 0;  // / 10^9
        std::int64_t volume = 0;
    };
    std::vector<Level> levels;
    double price1 = 0;      // / 10^9
    std::int64_t time = 0;  // the K-line time: the record's key
    double prices[3]{};     // / 10^9
    double ratio1 = 0;      // / 10^4
    WCHAR text[256]{};
    double values[4]{};  // / 10^9
    double ratio2 = 0;   // / 10^4
    double ratio3 = 0;   // / 10^6
    std::uint32_t receiveTick = 0;  // when the item was converted
};

struct PriceItem {
    std::uint64_t stockId;
    std::int64_t delayedPrice;
    std::int64_t value2;
    std::int64_t previousPrice;  // kept by the store: the price before the last update
};
static_assert(sizeof(PriceItem) == 32);

class DataETFInfo;
class DataPositionDistribution;
class Data_BMPDelayPrice;

class LEDGERBANK_EXPORT IDataETFInfo {
public:
    virtual ~IDataETFInfo();
    // Makes the store when absent and empties it.
    static void Clear();
    // Stock 0 or null: nothing; else the stock's entry becomes a deep copy.
    static void SetETFInfoData(std::int64_t stock, const ETFInfo* info);
    // Always hands the caller a new record: a copy of the stock's entry, or
    // an empty one. Without a store the pointer is left as it was.
    static void GetETFInfoData(std::int64_t stock, std::shared_ptr<ETFInfo>& out);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<DataETFInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IDataPositionDistribution {
public:
    virtual ~IDataPositionDistribution();
    static void Clear();
    // Stock 0: nothing. Merges by time: of equal times the item received
    // first (lower receive tick) stays; a first batch is kept whole, sorted.
    static void SetPositionDistributionData(std::uint64_t stock,
                                            const std::vector<ItemDistribution>& items);
    // False for stock 0 or an unknown stock (outputs untouched); else a view
    // of the stored list, ordered by time.
    static bool GetPositionDistributionData(std::uint64_t stock, ItemDistribution*& items,
                                            int& count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<DataPositionDistribution> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_BMPDelayPrice {
public:
    virtual ~IData_BMPDelayPrice();
    // Every member makes the store when absent.
    // Each item replaces its stock's, whose old delayed price becomes the
    // previous price.
    static void UpdateData(const PriceItem* items, int count);
    // A new list with one item per id, in the given order; an unknown id
    // gets (and from then on keeps) an item of zeros.
    static void GetData(const std::uint64_t* ids, int count,
                        std::shared_ptr<std::vector<PriceItem>>& out);
    // A new list of every stored item, ascending by stock id.
    static void GetAllData(std::shared_ptr<std::vector<PriceItem>>& out);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_BMPDelayPrice> ms_pImpl;
};
