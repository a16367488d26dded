// A stored `content` blob into a stock record, and every text the record
// derives from it.
#include <Ledgerbank/CNewStockData.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CNewStockData record;
    if (!record.ParseFromArray(data, static_cast<int>(size))) return 0;
    if (record.GetCode()->empty() && !record.code().empty()) std::abort();
    record.GetName();
    for (int type = 0; type <= 4; ++type) record.GetFmtName(type, type % 2 == 0);
    record.GetFmtCode(0);
    record.GetShortPinyin();
    record.GetKeyWords();
    record.IsCanTrade();
    // What a record stores is what it parses back.
    const std::string again = record.SerializePartialAsString();
    CNewStockData copy;
    if (!copy.ParseFromArray(again.data(), static_cast<int>(again.size()))) std::abort();
    if (copy.SerializePartialAsString() != again) std::abort();
    return 0;
}
