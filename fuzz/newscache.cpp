// A K-line news cache file of arbitrary plain content: the cache takes
// either nothing or items of its own kind, in time order, their texts
// terminated within their fields.
#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_KL_NewsBulletin.h>
#include <Ledgerbank/ILedgerbank.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vl_fuzz_news_" + std::to_string(getpid()));
    static const bool once = [] {
        const std::string text = root.string();
        IComm_Path::SetDataRootForTesting(std::u16string(text.begin(), text.end()));
        std::filesystem::create_directories(root / "Common" / "Stocks" / "9");
        return true;
    }();
    (void)once;
    const std::string file = (root / "Common" / "Stocks" / "9" / "StockNews.dat").string();
    const std::u16string wide(file.begin(), file.end());
    OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        reinterpret_cast<const WCHAR*>(wide.c_str()), reinterpret_cast<const char*>(data),
        static_cast<int>(size));
    IData_KL_NewsBulletin::ClearSolo(9);
    std::shared_ptr<BulletinItemList> list;
    IData_KL_NewsBulletin::GetNewsPtrData(nullptr, 9, 0, -1, list, enBulletinType_News);
    if (!list) std::abort();
    std::uint32_t previous = 0;
    for (const auto& item : *list) {
        if (!item || item->type != enBulletinType_News || item->time < previous) std::abort();
        previous = item->time;
        if (std::char_traits<char16_t>::length(item->title) >= 128) std::abort();
        if (std::char_traits<char16_t>::length(item->url) >= 256) std::abort();
    }
    std::uint32_t first = 0, last = 0;
    if (!IData_KL_NewsBulletin::GetCacheNewsSeq(9, first, last, enBulletinType_News)) std::abort();
    std::int32_t type = 0;
    const std::int32_t n =
        IData_KL_NewsBulletin::QueryNewsCount(9, 0, 1ll << 32, &type, enBulletinType_News);
    if (n != static_cast<std::int32_t>(list->size())) std::abort();
    return 0;
}
