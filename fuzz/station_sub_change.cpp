// The body of a subscription change a tab process sends the main process:
// any text gives three lists without throwing, and a text that reads back
// from its own lists reads the same.
#include <AppStation/CProcMsgTransferStation.h>
#include <Conductor/QotSubMgr.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lists = CProcMsgTransferStation::ParseSubJson(text);
    QotSub::ProcSubParam param;
    param.bSub = true;
    param.pStocks = lists.stocks.data();
    param.nStockCount = static_cast<int>(lists.stocks.size());
    param.pTypes = lists.types.data();
    param.nTypeCount = static_cast<int>(lists.types.size());
    param.pItems = lists.items.data();
    param.nItemCount = static_cast<int>(lists.items.size());
    const auto again = CProcMsgTransferStation::ParseSubJson(QotSub::ProcSubParam2Json(param));
    if (again.stocks != lists.stocks || again.types != lists.types || again.items.size() != lists.items.size())
        std::abort();
    for (std::size_t i = 0; i < lists.items.size(); ++i)
        if (again.items[i].nOrderType != lists.items[i].nOrderType ||
            again.items[i].nLevelCount != lists.items[i].nLevelCount)
            std::abort();
    return 0;
}
