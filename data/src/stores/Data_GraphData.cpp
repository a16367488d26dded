#include <Ledgerbank/IData_GraphData.h>
#include <Logbook/Logbook.h>
#include <VLCmdDataGraph.pb.h>

#include <algorithm>
#include <map>

#include "LedgerbankFacade.h"

namespace {

using Key = std::pair<std::uint64_t, int>;

Key KeyOf(const VLData::VLGraphItem& item) {
    return {static_cast<std::uint64_t>(item.stock_id()), item.kl_type()};
}

template <typename Items>
auto FindById(Items& items, std::int64_t id) {
    return std::find_if(items.begin(), items.end(),
                        [id](const VLData::VLGraphItem& i) { return i.item_id() == id; });
}

void LogItem(const char* what, const VLData::VLGraphItem& item) {
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "Data_GraphData", "UpdateItemData", __LINE__)
            << what << item.stock_id() << " KLType = " << item.kl_type()
            << " dataID = " << item.item_id();
}

}  // namespace

// No lock: its callers use it from one thread.
class Data_GraphData {
public:
    virtual ~Data_GraphData() = default;
    std::map<Key, std::vector<VLData::VLGraphItem>> items;
    std::map<Key, std::pair<std::uint64_t, std::uint64_t>> ranges;
};

LB_FACADE_LIFECYCLE(IData_GraphData, Data_GraphData)

IData_GraphData::~IData_GraphData() = default;

void IData_GraphData::UpdateVLCMDGraphData(std::uint64_t stock, int klType, std::uint64_t begin,
                                           std::uint64_t end,
                                           const std::vector<VLData::VLGraphItem>& items) {
    LB_PRESENT_ONLY();
    auto& store = *ms_pImpl;
    const Key key{stock, klType};
    auto& target = store.items[key];
    for (const auto& item : items) {
        // Known under its own key: the cached copy stays.
        const auto own = store.items.find(KeyOf(item));
        if (own != store.items.end() && FindById(own->second, item.item_id()) != own->second.end())
            continue;
        target.push_back(item);
    }
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "Data_GraphData", "UpdateVLCMDGraphData", __LINE__)
            << "Data_GraphData::UpdateVLCMDGraphData StockID = " << stock << " KLType = " << klType
            << " ItemSize = " << static_cast<std::uint64_t>(target.size());
    store.ranges[key] = {begin, end};
}

bool IData_GraphData::UpdateItemData(const VLData::VLGraphItem& item, GrpahDataUpdateType type) {
    LB_PRESENT_ONLY(false);
    auto& list = ms_pImpl->items[KeyOf(item)];
    const auto found = FindById(list, item.item_id());
    switch (type) {
        case GrpahDataUpdateType_Create:
            if (found == list.end())
                list.push_back(item);
            else
                LogItem("Data_GraphData::UpdateItemData Find Item When Create stockID = ", item);
            break;
        case GrpahDataUpdateType_Change:
            if (found == list.end()) {
                LogItem(
                    "Data_GraphData::UpdateItemData Cannot Find Item When Delete Or Create stockID "
                    "= ",
                    item);
            } else if (&*found != &item) {
                found->Clear();
                found->CopyFrom(item);
            }
            break;
        case GrpahDataUpdateType_Delete:
            if (found == list.end())
                LogItem(
                    "Data_GraphData::UpdateItemData Cannot Find Item When Delete Or Create stockID "
                    "= ",
                    item);
            else
                list.erase(found);
            break;
    }
    return true;
}

std::shared_ptr<std::vector<VLData::VLGraphItem>> IData_GraphData::GetVLCMDGraphData(
    std::uint64_t stock, int klType, const std::string& text) {
    LB_PRESENT_ONLY(nullptr);
    auto out = std::make_shared<std::vector<VLData::VLGraphItem>>();
    const auto it = ms_pImpl->items.find({stock, klType});
    if (it == ms_pImpl->items.end()) return out;
    for (const auto& item : it->second)
        if (item.value_2() == text) out->push_back(item);
    return out;
}

void IData_GraphData::GetCurTimeRange(const std::pair<std::uint64_t, int>& key,
                                      std::uint64_t& begin, std::uint64_t& end, bool& none) {
    LB_PRESENT_ONLY();
    const auto it = ms_pImpl->ranges.find(key);
    if (it == ms_pImpl->ranges.end()) {
        begin = 0;
        end = 0;
        none = true;
        return;
    }
    begin = it->second.first;
    end = it->second.second;
    none = false;
}

void IData_GraphData::DeleteItemWithStockID(std::uint64_t stock, int klType) {
    LB_PRESENT_ONLY();
    ms_pImpl->items.erase({stock, klType});
}

void IData_GraphData::Clear() {
    LB_PRESENT_ONLY();
    ms_pImpl->items.clear();
    ms_pImpl->ranges.clear();
}
