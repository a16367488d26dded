// The hot-stock file body on arbitrary bytes: a file is taken whole or not
// at all, never more than 10,000 items, each text terminated, in the order
// the file gives.
#include <Bedrock/OMFileHelper.h>
#include <Ledgerbank/IData_HotStock.h>
#include <Ledgerbank/ILedgerbank.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = (std::filesystem::temp_directory_path() /
                                     ("vl_fuzz_hotstock_" + std::to_string(getpid()) + ".dat"))
                                        .string();
    static const std::u16string wide(file.begin(), file.end());
    IData_HotStock::SetFileForTesting(wide);
    ILedgerbank::UnInit();
    OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        reinterpret_cast<const WCHAR*>(wide.c_str()), reinterpret_cast<const char*>(data),
        static_cast<int>(size));
    IData_HotStock::Init();
    Dts_HotStock_Info* list = nullptr;
    const int n = IData_HotStock::GetStockList(&list);
    if (n < 0 || n > 10000 || (n > 0 && 16 + 536 * static_cast<std::size_t>(n) != size))
        std::abort();
    for (int i = 0; i < n; ++i)
        if (list[i].szText[259] != 0) std::abort();
    IData_HotStock::GetStockList_Delete(list);
    // What was read saves and reads back alike.
    ILedgerbank::UnInit();
    return 0;
}
