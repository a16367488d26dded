// The spread-table file of arbitrary plain content: whatever it holds, the
// price questions answer without faults (no division by a zero tick, no
// out-of-range conversion), and a table handed out is whole. The store is a
// tab's, told to read the file again for every input (message 30).
#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Ledgerbank/LedgerbankGroupSync.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class TabGroup : public ledgerbank::GroupSync {
public:
    bool IsTab() override { return true; }
    bool IsPeerRunning(std::uint32_t) override { return true; }
    void Bind(unsigned id, ledgerbank::GroupMessageHandler h, void*) override {
        if (id == 30) reload = std::move(h);
    }
    void UnBind(void*) override {}
    bool Post(const ledgerbank::GroupMessage&, std::uint32_t) override { return true; }
    bool PostToTabs(const ledgerbank::GroupMessage&) override { return true; }
    void SetSharedDim2Cfg(const std::string&) override {}
    std::shared_ptr<std::string> GetSharedDim2Cfg() override { return nullptr; }

    ledgerbank::GroupMessageHandler reload;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vl_fuzz_spread_" + std::to_string(getpid()));
    static TabGroup* group = [] {
        const std::string text = root.string();
        IComm_Path::SetDataRootForTesting(std::u16string(text.begin(), text.end()));
        std::filesystem::create_directories(root / "Common");
        auto* g = new TabGroup;
        ledgerbank::SetGroupSyncForTesting(g);
        ILedgerbank::Init(true);
        return g;
    }();
    const std::string file = (root / "Common" / "StockSpreadBin.dat").string();
    const std::u16string wide(file.begin(), file.end());
    OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        reinterpret_cast<const WCHAR*>(wide.c_str()), reinterpret_cast<const char*>(data),
        static_cast<int>(size));
    if (!group->reload) std::abort();
    ledgerbank::GroupMessage announce;
    announce.id = 30;
    if (!group->reload(announce)) std::abort();
    // The table codes the content names first (bytes 8-9), and a fixed one.
    std::uint16_t ids[2] = {0, 7};
    if (size >= 10) std::memcpy(&ids[0], data + 8, 2);
    const std::int32_t prices[] = {0, 11, 999, 10000, 10005, 123456789, 0x7FFFFFFF};
    const double chart[] = {0.0, 0.5, 10.0, -1.0, 1e15};
    for (std::uint16_t id : ids) {
        for (std::int32_t price : prices) {
            std::int32_t spread = 0;
            IData_StockSpread::GetStockSpreadPriceForTade(id, price, &spread, true);
            IData_StockSpread::GetStockSpreadPriceForTade(id, price, &spread, false);
            IData_StockSpread::IsSpreadPriceLegal(id, price);
        }
        for (double price : chart) {
            double spread = 0;
            IData_StockSpread::GetStockSpreadPriceForKL(id, price, &spread);
        }
        tagStockSpreadNew* table = nullptr;
        if (IData_StockSpread::GetStockSpreadData(id, &table)) {
            if (!table || table->spread_id != id || table->row_count < 0 ||
                (table->row_count > 0 && !table->rows))
                std::abort();
            // Every band handed out is readable.
            volatile std::int64_t touched = 0;
            for (std::int32_t i = 0; i < table->row_count; ++i) touched = table->rows[i].price_to;
            (void)touched;
        }
        IData_StockSpread::GetStockSpreadData_Delete(table);
    }
    return 0;
}
