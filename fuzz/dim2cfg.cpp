// The two-dimensional configuration stream on arbitrary bytes: what decodes
// holds only entries that the stored form can carry, and writes back to a
// stream that decodes to the same entries.
#include <Ledgerbank/IData_Dim2Cfg.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Dts_Dim2Cfg_Item> items;
    if (!IData_Dim2Cfg::DecodeForTesting(bytes, &items)) {
        if (!items.empty()) std::abort();  // a refused stream fills nothing
        return 0;
    }
    if (items.size() > 10000) std::abort();
    std::vector<Dts_Dim2Cfg_Item> kept;
    for (const auto& item : items) {
        if (item.strData.size() > static_cast<std::size_t>(IData_Dim2Cfg::kMaxDataLength) ||
            item.bCloudDldOK)
            std::abort();
        if (!item.strData.empty()) kept.push_back(item);
    }
    std::vector<Dts_Dim2Cfg_Item> again;
    if (!IData_Dim2Cfg::DecodeForTesting(IData_Dim2Cfg::EncodeForTesting(items), &again))
        std::abort();
    if (again.size() != kept.size()) std::abort();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (again[i].nType != kept[i].nType || again[i].nID != kept[i].nID ||
            again[i].nTimeLastModify != kept[i].nTimeLastModify ||
            again[i].strData != kept[i].strData)
            std::abort();
    return 0;
}
