// The chart drawings the server keeps per user, stock and K-line type, as
// last downloaded or confirmed, and the time range of the last download by
// time of each (stock, K-line type), so that the chart asks only for what it
// lacks. Used from one thread; every member does nothing while the store is
// absent.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VLData {
class VLGraphItem;
}

enum GrpahDataUpdateType : std::int32_t {
    GrpahDataUpdateType_Create = 1,
    GrpahDataUpdateType_Change = 2,
    GrpahDataUpdateType_Delete = 3,
};

class Data_GraphData;

class LEDGERBANK_EXPORT IData_GraphData {
public:
    virtual ~IData_GraphData();

    // A download by time: appends the items whose data id the cache does not
    // hold yet (never overwrites) and records (begin, end) as the key's range.
    static void UpdateVLCMDGraphData(std::uint64_t stock, int klType, std::uint64_t begin,
                                     std::uint64_t end,
                                     const std::vector<VLData::VLGraphItem>& items);
    // A confirmed create, change or delete of one item (keyed by its own stock
    // and K-line type). False only while the store is absent.
    static bool UpdateItemData(const VLData::VLGraphItem& item, GrpahDataUpdateType type);
    // A new vector with the key's items whose text key equals `text`, in
    // stored order; an empty pointer while the store is absent.
    static std::shared_ptr<std::vector<VLData::VLGraphItem>> GetVLCMDGraphData(
        std::uint64_t stock, int klType, const std::string& text);
    // The key's last range and false; 0, 0 and true when it has none.
    static void GetCurTimeRange(const std::pair<std::uint64_t, int>& key, std::uint64_t& begin,
                                std::uint64_t& end, bool& none);
    // Drops the key's items; its range stays.
    static void DeleteItemWithStockID(std::uint64_t stock, int klType);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_GraphData> ms_pImpl;
};
