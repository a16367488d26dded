#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <Ledgerbank/LedgerbankGroupSync.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "LedgerbankFacade.h"
#include "PathText.h"

namespace {

constexpr unsigned kVersion = 101;
constexpr int kMaxTables = 10000;
constexpr unsigned kMessage = 30;
constexpr std::int64_t kTradeScale = 1'000'000;  // thousandths to 10^-9
constexpr double kChartScale = 1'000'000'000.0;  // units to 10^-9

struct Table {
    std::int32_t id = 0;
    std::vector<tagStockSpreadRow> rows;
};
using Tables = std::vector<Table>;

Table CopyIn(const tagStockSpreadNew& in) {
    Table table;
    table.id = in.spread_id;
    if (in.row_count > 0 && in.rows)
        table.rows.assign(in.rows, in.rows + in.row_count);
    else if (in.row_count != 0)
        OM_WARN();  // a negative count, or bands promised but not given
    return table;
}

bool Serialize(const Tables& tables, std::string* out) {
    std::uint64_t expected = 8;
    for (const Table& t : tables) expected += 8 + 24 * static_cast<std::uint64_t>(t.rows.size());
    if (expected > 0x7FFFFFFF) return false;
    std::string buffer(static_cast<std::size_t>(expected), '\0');
    OMBinSrz srz(buffer.data(), static_cast<unsigned>(expected), false);
    srz << kVersion << static_cast<int>(tables.size());
    for (const Table& t : tables) {
        srz << static_cast<int>(t.id) << static_cast<int>(t.rows.size());
        for (const tagStockSpreadRow& r : t.rows)
            srz << static_cast<long long>(r.price_from) << static_cast<long long>(r.price_to)
                << static_cast<long long>(r.spread);
    }
    if (!srz.IsOK() || srz.GetSrzDataLen() != expected) return false;
    *out = std::move(buffer);
    return true;
}

// Fills `out` only when the whole content decodes.
bool Deserialize(const char* data, int length, Tables* out) {
    OMBinDeSrz in(data, static_cast<unsigned>(length), false);
    unsigned version = 0;
    in >> version;
    if (!in.IsOK() || version != kVersion) return false;
    int count = 0;
    in >> count;
    Tables tables;
    for (int i = 0; i < std::min(count, kMaxTables) && in.IsOK(); ++i) {
        int id = 0, rows = 0;
        in >> id >> rows;
        // The bands must be there before anything is made for them.
        if (!in.IsOK() || rows < 0 ||
            static_cast<std::uint64_t>(rows) * 24 > in.GetDeSrzSize() - in.GetDeSrzPos())
            return false;
        Table table;
        table.id = id;
        table.rows.resize(static_cast<std::size_t>(rows));
        for (tagStockSpreadRow& r : table.rows) {
            long long from = 0, to = 0, spread = 0;
            in >> from >> to >> spread;
            r = {from, to, spread};
        }
        tables.push_back(std::move(table));
    }
    if (!in.IsDeSrzFinished()) return false;
    *out = std::move(tables);
    return true;
}

const WCHAR* W(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

std::u16string FilePath() {
    WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
    if (!IComm_Path::GetCommFolderPath(0, folder)) return {};
    std::u16string path = reinterpret_cast<const char16_t*>(folder);
    path += u"StockSpreadBin.dat";
    if (path.size() >= static_cast<std::size_t>(VL_COMM_PATH_CAPACITY)) return {};
    return path;
}

// A band of tick 0 holds no price: it would step by nothing and divides by 0.
bool Usable(const tagStockSpreadRow& row) {
    return row.spread != 0;
}

}  // namespace

class Data_StockSpread {
public:
    Data_StockSpread();
    virtual ~Data_StockSpread();

    void LoadIfNeeded();
    void Save();
    const Table* Find(std::int32_t id) const;

    OMCriticalSection lock;
    Tables tables;  // in the order received
    std::uint64_t lastUpdate = 0;
    bool loaded = false;
};

Data_StockSpread::Data_StockSpread() {
    auto& group = ledgerbank::CurrentGroupSync();
    if (!group.IsTab()) return;
    group.Bind(
        kMessage,
        [this](const ledgerbank::GroupMessage&) {
            CAutoOMCriticalSection guard(&lock);
            loaded = false;
            LoadIfNeeded();
            return true;
        },
        this);
}

Data_StockSpread::~Data_StockSpread() {
    ledgerbank::CurrentGroupSync().UnBind(this);
}

void Data_StockSpread::LoadIfNeeded() {
    if (loaded) return;
    loaded = true;
    const std::u16string path = FilePath();
    if (path.empty() || !OMFileHelper::IsFileOrFolderExist(W(path))) return;
    OMFileHelper reader;
    int length = 0;
    const char* data = nullptr;
    if (!reader.ReadDataFromFile_DecryptUnCompress_Default(W(path)) ||
        !(data = reader.GetReadData(&length)) || length <= 0)
        return;
    Tables fresh;
    if (Deserialize(data, length, &fresh) && !fresh.empty()) tables = std::move(fresh);
}

void Data_StockSpread::Save() {
    auto& group = ledgerbank::CurrentGroupSync();
    if (group.IsTab()) return;
    if (tables.empty()) {
        OM_WARN();
        return;
    }
    std::string bytes;
    const std::u16string path = FilePath();
    if (!Serialize(tables, &bytes) || path.empty()) {
        OM_WARN();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(ledgerbank::ToFsPath(path).parent_path(), ec);
    if (!OMFileHelper::SaveDataToFile_CompressEncrypt_Default(W(path), bytes.data(),
                                                              static_cast<int>(bytes.size())))
        OM_WARN();
    // The tabs read the file again whatever this write gave: they keep their
    // tables when it did not change.
    ledgerbank::GroupMessage message;
    message.id = kMessage;
    group.PostToTabs(message);
}

const Table* Data_StockSpread::Find(std::int32_t id) const {
    for (const Table& t : tables)
        if (t.id == id) return &t;
    return nullptr;
}

LB_FACADE_LIFECYCLE(IData_StockSpread, Data_StockSpread)

IData_StockSpread::~IData_StockSpread() = default;

void IData_StockSpread::UpdateStockSpread(const tagStockSpreadNew* tables, std::int32_t count) {
    LB_PRESENT_ONLY();
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    store.lastUpdate = IData_ServerInfo::GetServerTime();
    if (count == 0 || !tables) {
        OM_WARN();
        return;
    }
    store.tables.clear();
    for (std::int32_t i = 0; i < count; ++i) store.tables.push_back(CopyIn(tables[i]));
    store.Save();
}

bool IData_StockSpread::IsUpdated(std::uint64_t* time) {
    LB_PRESENT_ONLY(false);
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    if (time) *time = store.lastUpdate;
    return store.lastUpdate != 0;
}

bool IData_StockSpread::GetStockSpreadData(std::uint16_t id, tagStockSpreadNew** out) {
    LB_PRESENT_ONLY(false);
    LB_REQUIRE(out, false);
    *out = nullptr;
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    const Table* table = store.Find(id);
    if (!table) return false;
    auto* copy = new tagStockSpreadNew;
    copy->spread_id = table->id;
    copy->row_count = static_cast<std::int32_t>(table->rows.size());
    if (!table->rows.empty()) {
        copy->rows = new tagStockSpreadRow[table->rows.size()];
        std::copy(table->rows.begin(), table->rows.end(), copy->rows);
    }
    *out = copy;
    return true;
}

void IData_StockSpread::GetStockSpreadData_Delete(tagStockSpreadNew* table) {
    if (!table) return;
    delete[] table->rows;
    delete table;
}

bool IData_StockSpread::GetStockSpreadPriceForTade(std::uint16_t id, std::int32_t price,
                                                   std::int32_t* spread, bool upward) {
    LB_PRESENT_ONLY(false);
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    if (!spread || price < 0) {
        OM_WARN();
        return false;
    }
    if (price <= 10) {
        *spread = 1;
        return true;
    }
    const Table* table = store.Find(id);
    if (!table) {
        OM_WARN();
        return false;
    }
    const std::int64_t v = static_cast<std::int64_t>(price) * kTradeScale;
    for (const tagStockSpreadRow& row : table->rows) {
        if (!Usable(row)) continue;
        const bool inBand = upward ? (row.price_from <= v && v < row.price_to)
                                   : (row.price_from < v && v <= row.price_to);
        if (inBand) {
            *spread = static_cast<std::int32_t>(row.spread / kTradeScale);
            return true;
        }
    }
    return false;
}

bool IData_StockSpread::IsSpreadPriceLegal(std::uint16_t id, std::int32_t price) {
    LB_PRESENT_ONLY(false);
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    const Table* table = store.Find(id);
    if (!table) return false;
    const std::int64_t v = static_cast<std::int64_t>(price) * kTradeScale;
    for (const tagStockSpreadRow& row : table->rows) {
        if (!Usable(row) || !(row.price_from <= v && v < row.price_to)) continue;
        // v - price_from lies in [0, 2^64): exact in unsigned arithmetic.
        const std::uint64_t offset =
            static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(row.price_from);
        const std::uint64_t tick = row.spread < 0 ? 0 - static_cast<std::uint64_t>(row.spread)
                                                  : static_cast<std::uint64_t>(row.spread);
        return offset % tick == 0;
    }
    return false;
}

bool IData_StockSpread::GetStockSpreadPriceForKL(std::uint16_t id, double price, double* spread) {
    LB_PRESENT_ONLY(false);
    Data_StockSpread& store = *ms_pImpl.Held();
    CAutoOMCriticalSection guard(&store.lock);
    store.LoadIfNeeded();
    if (!spread) return false;
    const Table* table = store.Find(id);
    if (!table) return false;
    // A price whose scaled value has no 64-bit integer has no band.
    const double scaled = std::trunc(price * kChartScale);
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return false;
    const auto v = static_cast<std::int64_t>(scaled);
    for (const tagStockSpreadRow& row : table->rows) {
        if (!Usable(row) || !(v < row.price_to)) continue;
        *spread = static_cast<double>(row.spread) / kChartScale;
        return true;
    }
    return false;
}

void IData_StockSpread::Clear() {}

std::string IData_StockSpread::EncodeForTesting(const tagStockSpreadNew* tables, int count) {
    Tables copy;
    for (int i = 0; tables && i < count; ++i) copy.push_back(CopyIn(tables[i]));
    std::string bytes;
    Serialize(copy, &bytes);
    return bytes;
}
