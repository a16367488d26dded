// A stock-list answer page on arbitrary bytes: the store takes it as the
// download would (records into the caches), and each record's code text and
// search text are made as the writer makes them.
#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <VLCmd6515.pb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../data/src/stocklist/StockUpdateThread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    IData_NewStockList::UpdateStocks(bytes, static_cast<int>(size), 1);
    VLCMD6515::StockList_Rsp page;
    if (page.ParseFromArray(bytes, static_cast<int>(size))) {
        for (const auto& item : page.stock_list()) {
            CNewStockData record(item);
            if (record.GetCode()->empty() && record.code().empty()) std::abort();  // "%05d" at least
            const std::string text = stocklist::ComposeSearchText(record);
            if (!text.empty() && (text.front() != '#' || text.back() != '#')) std::abort();
            for (const char c : text)
                if (c >= 'A' && c <= 'Z') std::abort();  // stored lower-cased
        }
    }
    IData_NewStockList::ResetCommit();
    IData_NewStockList::UnInit();
    return 0;
}
