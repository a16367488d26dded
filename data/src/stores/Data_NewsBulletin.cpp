// The K-line news caches (file-backed, ten stocks per kind) and the quote
// page's news store (memory only). Both keep each stock's items ordered by
// time with a stable sort and find ranges by bisection.
#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_KL_NewsBulletin.h>
#include <Ledgerbank/IData_QT_NewsBulletin.h>
#include <Ledgerbank/LedgerbankGroupSync.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "PathText.h"

namespace {

constexpr std::uint32_t kMagic =
    'S' | ('N' << 8) | ('L' << 16) | (static_cast<std::uint32_t>('V') << 24);
constexpr int kFileVersion = 111;
constexpr std::size_t kTitleUnits = 128;
constexpr std::size_t kUrlUnits = 256;
// news_id, stock_id, reserved, time, type, two empty texts, flag.
constexpr std::uint64_t kSmallestRecord = 8 + 8 + 4 + 4 + 4 + 1 + 1 + 4;

// Copies at most capacity - 1 units up to the first zero, then terminates.
template <std::size_t N>
void CopyText(WCHAR (&to)[N], const WCHAR (&from)[N]) {
    std::size_t n = 0;
    while (n + 1 < N && from[n]) {
        to[n] = from[n];
        ++n;
    }
    std::fill(to + n, to + N, u'\0');
}

// Every field but `reserved`, which the caches keep at 0.
std::shared_ptr<BulletinItem> CopyIn(const BulletinItem& in) {
    auto item = std::make_shared<BulletinItem>();
    item->news_id = in.news_id;
    item->stock_id = in.stock_id;
    item->time = in.time;
    item->type = in.type;
    CopyText(item->title, in.title);
    CopyText(item->url, in.url);
    item->flag = in.flag;
    return item;
}

void SortByTime(BulletinItemList& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->time < b->time; });
}

// Adds the page to the list and its index: an item already indexed is
// overwritten in place. Returns {new items, updates}; *moved tells whether an
// update changed an item's time (the order must be restored then).
template <typename Accept>
std::pair<int, int> Merge(BulletinItemList& items,
                          std::map<std::int64_t, std::shared_ptr<BulletinItem>>& index,
                          const BulletinItem* page, std::int32_t count, Accept accept,
                          bool* moved) {
    int added = 0, updated = 0;
    *moved = false;
    for (std::int32_t i = 0; page && i < count; ++i) {
        if (!accept(page[i])) continue;
        auto item = CopyIn(page[i]);
        const auto it = index.find(item->news_id);
        if (it != index.end()) {
            if (it->second->time != item->time) *moved = true;
            *it->second = *item;
            ++updated;
        } else {
            items.push_back(item);
            index.emplace(item->news_id, std::move(item));
            ++added;
        }
    }
    return {added, updated};
}

// Items with lo <= time <= hi, found by bisection on the time-ordered list.
std::pair<BulletinItemList::const_iterator, BulletinItemList::const_iterator> Range(
    const BulletinItemList& items, std::uint32_t lo, std::uint32_t hi) {
    const auto first =
        std::lower_bound(items.begin(), items.end(), lo,
                         [](const auto& item, std::uint32_t t) { return item->time < t; });
    const auto end = std::upper_bound(
        first, items.end(), hi, [](std::uint32_t t, const auto& item) { return t < item->time; });
    return {first, lo <= hi ? end : first};
}

const WCHAR* W(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

std::size_t TextUnits(const WCHAR* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// K-line caches

class Data_KL_SoloStockNews {
public:
    Data_KL_SoloStockNews(std::int64_t stock, enBulletinType kind) : stock(stock), kind(kind) {}
    virtual ~Data_KL_SoloStockNews();

    std::u16string FilePath(bool makeFolders) const;
    bool LoadCacheData();
    bool SaveCacheData() const;
    void Discard();
    void NotifyCleared();

    std::int64_t stock;
    enBulletinType kind;
    bool loaded = false;
    std::int32_t updated = 0;
    BulletinItemList items;
    std::map<std::int64_t, std::shared_ptr<BulletinItem>> index;
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::int32_t, std::int32_t>> counts;
    std::set<ISoloStockNewsNotify*> listeners;
};

Data_KL_SoloStockNews::~Data_KL_SoloStockNews() {
    index.clear();
    NotifyCleared();
    items.clear();
}

void Data_KL_SoloStockNews::NotifyCleared() {
    // A listener may let go of itself while told: walk a copy.
    const std::set<ISoloStockNewsNotify*> told = listeners;
    for (ISoloStockNewsNotify* listener : told)
        if (listener) listener->OnNewsCleared();
}

void Data_KL_SoloStockNews::Discard() {
    NotifyCleared();
    items.clear();
    index.clear();
}

// <common>/Stocks/<stock>/<name>; empty when it does not fit.
std::u16string Data_KL_SoloStockNews::FilePath(bool makeFolders) const {
    WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
    if (!IComm_Path::GetCommFolderPath(0, folder)) return {};
    const std::string id = std::to_string(stock);
    std::u16string path = reinterpret_cast<const char16_t*>(folder);
    path += u"Stocks/" + std::u16string(id.begin(), id.end()) + u"/";
    const char16_t* name = kind == enBulletinType_Announcement ? u"StockAnnounce.dat"
                           : kind == enBulletinType_Report     ? u"StockReport.dat"
                                                               : u"StockNews.dat";
    if (path.size() + std::char_traits<char16_t>::length(name) >=
        static_cast<std::size_t>(VL_COMM_PATH_CAPACITY))
        return {};
    if (makeFolders) {
        std::error_code ec;
        std::filesystem::create_directories(ledgerbank::ToFsPath(path), ec);
    }
    return path + name;
}

bool Data_KL_SoloStockNews::LoadCacheData() {
    if (loaded) return false;
    loaded = true;
    if (!items.empty()) return false;
    const std::u16string path = FilePath(false);
    OMFileHelper reader;
    int length = 0;
    const char* data = nullptr;
    if (path.empty() || !reader.ReadDataFromFile_DecryptUnCompress_Default(W(path)) ||
        !(data = reader.GetReadData(&length)) || length <= 0) {
        OM_WARN();
        return false;
    }
    OMBinDeSrz in(data, static_cast<unsigned>(length), false);
    unsigned magic = 0;
    int version = 0, count = 0;
    long long fileStock = 0;
    in >> magic >> version >> fileStock >> count;
    if (!in.IsOK() || magic != kMagic || version != kFileVersion || fileStock != stock) {
        Discard();
        return false;
    }
    // Each record takes its smallest size at least: a count beyond the bytes
    // left is a lie, and nothing is made for it.
    if (count > 0 && static_cast<std::uint64_t>(count) * kSmallestRecord >
                         in.GetDeSrzSize() - in.GetDeSrzPos()) {
        Discard();
        return false;
    }
    for (int i = 0; i < count && in.IsOK(); ++i) {
        auto item = std::make_shared<BulletinItem>();
        long long newsId = 0, itemStock = 0;
        unsigned reserved = 0, time = 0;
        int type = 0, flag = 0;
        in >> newsId >> itemStock >> reserved >> time >> type >>
            OMDeSrzStr_W(item->title, kTitleUnits, 1) >> OMDeSrzStr_W(item->url, kUrlUnits, 1) >>
            flag;
        if (!in.IsOK()) break;
        item->news_id = newsId;
        item->stock_id = itemStock;
        item->reserved = reserved;
        item->time = time;
        item->type = type;
        item->flag = flag;
        if (item->type != kind) continue;  // another kind's item: dropped quietly
        index[item->news_id] = item;
        items.push_back(std::move(item));
    }
    if (!in.IsDeSrzFinished()) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "QT", "Data_KL_NewsBulletin", "Data_KL_SoloStockNews::LoadCacheData",
                    __LINE__)
                << "Data_KL_SoloStockNews::LoadCacheData Faild ddwStockID = " << fileStock;
        Discard();
        return false;
    }
    SortByTime(items);
    return true;
}

bool Data_KL_SoloStockNews::SaveCacheData() const {
    if (ledgerbank::CurrentGroupSync().IsTab() || items.empty()) return true;
    const std::uint64_t capacity = items.size() * 800 + 20;
    if (capacity > 0x7FFFFFFF) return false;
    std::string buffer(static_cast<std::size_t>(capacity), '\0');
    OMBinSrz out(buffer.data(), static_cast<unsigned>(capacity), false);
    out << static_cast<unsigned>(kMagic) << kFileVersion << static_cast<long long>(stock)
        << static_cast<int>(items.size());
    for (const auto& item : items) {
        if (!item) break;
        out << static_cast<long long>(item->news_id) << static_cast<long long>(item->stock_id)
            << static_cast<unsigned>(item->reserved) << static_cast<unsigned>(item->time)
            << static_cast<int>(item->type)
            << OMSrzStr_W(item->title,
                          static_cast<std::uint32_t>(TextUnits(item->title, kTitleUnits)), 1)
            << OMSrzStr_W(item->url, static_cast<std::uint32_t>(TextUnits(item->url, kUrlUnits)), 1)
            << static_cast<int>(item->flag);
    }
    if (!out.IsOK()) return false;
    const std::u16string path = FilePath(true);
    return !path.empty() && OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
                                W(path), out.GetSrzData(), static_cast<int>(out.GetSrzDataLen()));
}

class Data_KL_StockNewsInfo {
public:
    explicit Data_KL_StockNewsInfo(enBulletinType kind) : kind(kind) {}
    virtual ~Data_KL_StockNewsInfo() = default;

    Data_KL_SoloStockNews* Find(std::int64_t stock) {
        const auto it = stocks.find(stock);
        return it == stocks.end() ? nullptr : it->second.get();
    }
    Data_KL_SoloStockNews* GetOrCreate(std::int64_t stock);
    void Remove(std::int64_t stock);
    void Clear() {
        stocks.clear();
        order.clear();
    }

    enBulletinType kind;
    std::map<std::int64_t, std::unique_ptr<Data_KL_SoloStockNews>> stocks;
    std::deque<std::int64_t> order;  // creation order
};

Data_KL_SoloStockNews* Data_KL_StockNewsInfo::GetOrCreate(std::int64_t stock) {
    if (stock == 0) return nullptr;
    if (Data_KL_SoloStockNews* found = Find(stock)) return found;
    auto cache = std::make_unique<Data_KL_SoloStockNews>(stock, kind);
    cache->LoadCacheData();
    Data_KL_SoloStockNews* made = cache.get();
    stocks.emplace(stock, std::move(cache));
    order.push_back(stock);
    // The first opened goes, not the least recently read.
    if (stocks.size() > static_cast<std::size_t>(IData_KL_NewsBulletin::kStocksPerKind))
        Remove(order.front());
    return made;
}

void Data_KL_StockNewsInfo::Remove(std::int64_t stock) {
    stocks.erase(stock);
    order.erase(std::remove(order.begin(), order.end(), stock), order.end());
}

Data_KL_StockNewsInfo* IData_KL_NewsBulletin::ms_pNewsImpl = nullptr;
Data_KL_StockNewsInfo* IData_KL_NewsBulletin::ms_pAnnounceImpl = nullptr;
Data_KL_StockNewsInfo* IData_KL_NewsBulletin::ms_pReportImpl = nullptr;

IData_KL_NewsBulletin::~IData_KL_NewsBulletin() = default;

void IData_KL_NewsBulletin::Init() {
    if (!ms_pAnnounceImpl)
        ms_pAnnounceImpl = new Data_KL_StockNewsInfo(enBulletinType_Announcement);
    if (!ms_pNewsImpl) ms_pNewsImpl = new Data_KL_StockNewsInfo(enBulletinType_News);
    if (!ms_pReportImpl) ms_pReportImpl = new Data_KL_StockNewsInfo(enBulletinType_Report);
}

void IData_KL_NewsBulletin::UnInit() {
    for (Data_KL_StockNewsInfo** store : {&ms_pNewsImpl, &ms_pAnnounceImpl, &ms_pReportImpl}) {
        delete *store;
        *store = nullptr;
    }
}

Data_KL_StockNewsInfo* IData_KL_NewsBulletin::GetInfoImpl(enBulletinType type) {
    Init();
    switch (type) {
        case enBulletinType_Announcement:
            return ms_pAnnounceImpl;
        case enBulletinType_News:
            return ms_pNewsImpl;
        case enBulletinType_Report:
            return ms_pReportImpl;
        default:
            return nullptr;
    }
}

void IData_KL_NewsBulletin::ClearAll() {
    Init();
    for (Data_KL_StockNewsInfo* store : {ms_pNewsImpl, ms_pAnnounceImpl, ms_pReportImpl})
        store->Clear();
}

void IData_KL_NewsBulletin::ClearSolo(std::int64_t stock) {
    Init();
    for (Data_KL_StockNewsInfo* store : {ms_pNewsImpl, ms_pAnnounceImpl, ms_pReportImpl})
        store->Remove(stock);
}

void IData_KL_NewsBulletin::SetMktDataDirty(std::uint8_t) {
    Init();
}

std::int32_t IData_KL_NewsBulletin::IsNewsUpdated(std::int64_t stock, enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store && stock != 0 ? store->Find(stock) : nullptr;
    return cache ? cache->updated : 0;
}

void IData_KL_NewsBulletin::SetNewsDataDirty(std::int64_t stock, enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    if (Data_KL_SoloStockNews* cache = store ? store->Find(stock) : nullptr) cache->updated = 0;
}

bool IData_KL_NewsBulletin::GetCacheNewsSeq(std::int64_t stock, std::uint32_t& first,
                                            std::uint32_t& last, enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr;
    if (!cache) return false;
    first = last = 0;
    if (!cache->items.empty()) {
        first = cache->items.front()->time;
        last = cache->items.back()->time;
    }
    return true;
}

std::int32_t IData_KL_NewsBulletin::UpdateNewsData2(std::int64_t stock, const BulletinItem* items,
                                                    std::int32_t count, std::int32_t reset,
                                                    enBulletinType type, std::int32_t updated) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr;
    if (!cache) return 0;
    if (!items && count > 0) {
        OM_WARN();
        return 0;
    }
    if (reset) {
        cache->NotifyCleared();
        cache->index.clear();
        cache->items.clear();
        cache->counts.clear();  // counts of items that are gone
    }
    cache->updated = updated;
    bool moved = false;
    const auto [added, updates] = Merge(
        cache->items, cache->index, items, count,
        [&](const BulletinItem& item) {
            return item.stock_id == cache->stock && item.type == cache->kind;
        },
        &moved);
    // An update that moved an item in time changes the order as much as a
    // new item does.
    if (updates != count || moved) {
        SortByTime(cache->items);
        cache->counts.clear();
        cache->SaveCacheData();
    }
    return added;
}

std::int32_t IData_KL_NewsBulletin::QueryNewsCount(std::int64_t stock, std::int64_t from,
                                                   std::int64_t to, std::int32_t* firstType,
                                                   enBulletinType type) {
    if (firstType) *firstType = 0;
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr;
    if (!cache || !(from < to)) return 0;
    const auto key = std::make_pair(from, to);
    auto cached = cache->counts.find(key);
    if (cached == cache->counts.end()) {
        const auto lo = static_cast<std::uint32_t>(from);
        const auto hi = static_cast<std::uint32_t>(static_cast<std::uint32_t>(to) - 1u);
        const auto [first, end] = Range(cache->items, lo, hi);
        const auto n = static_cast<std::int32_t>(end - first);
        cached = cache->counts.emplace(key, std::make_pair(n, n > 0 ? (*first)->type : 0)).first;
    }
    if (firstType) *firstType = cached->second.second;
    return cached->second.first;
}

void IData_KL_NewsBulletin::GetNewsPtrData(ISoloStockNewsNotify* listener, std::int64_t stock,
                                           std::int64_t from, std::int64_t to,
                                           std::shared_ptr<BulletinItemList>& result,
                                           enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr;
    if (!cache) return;
    result = std::make_shared<BulletinItemList>();
    if (from == 0 && to == -1) {
        *result = cache->items;
        cache->listeners.insert(listener);
        return;
    }
    const auto lo = static_cast<std::uint32_t>(std::min(from, to));
    const auto hi = static_cast<std::uint32_t>(std::max(from, to));
    const auto [first, end] = Range(cache->items, lo, hi);
    result->assign(first, end);
    if (!result->empty()) cache->listeners.insert(listener);
}

std::int32_t IData_KL_NewsBulletin::GetNewsCount(std::int64_t& stock, enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr;
    return cache ? static_cast<std::int32_t>(cache->items.size()) : 0;
}

void IData_KL_NewsBulletin::ReleseNotify(ISoloStockNewsNotify* listener, std::int64_t stock,
                                         enBulletinType type) {
    Data_KL_StockNewsInfo* store = GetInfoImpl(type);
    if (Data_KL_SoloStockNews* cache = store ? store->GetOrCreate(stock) : nullptr)
        cache->listeners.erase(listener);
}

// ---------------------------------------------------------------------------
// Quote-page store

class Data_QT_SoloStockNews {
public:
    explicit Data_QT_SoloStockNews(std::int64_t stock) : stock(stock) {}
    virtual ~Data_QT_SoloStockNews() = default;

    std::int64_t stock;
    BulletinItemList items;
    std::map<std::int64_t, std::shared_ptr<BulletinItem>> index;
    bool updated = false;
};

class Data_QT_StockNews {
public:
    virtual ~Data_QT_StockNews() = default;

    Data_QT_SoloStockNews* GetOrCreate(std::int64_t stock) {
        if (stock == 0) return nullptr;
        auto& entry = stocks[stock];
        if (!entry) entry = std::make_unique<Data_QT_SoloStockNews>(stock);
        return entry.get();
    }
    void ClearAll() {
        for (auto& [stock, entry] : stocks)
            if (Logbook::IsLevelEnable(3))
                Logbook(3, "QT", "Data_QT_NewsBulletin", "Data_QT_StockNews::ClearAll", __LINE__)
                    << "Data_QT_SoloStockNews delete  " << static_cast<const void*>(entry.get());
        stocks.clear();
    }

    std::map<std::int64_t, std::unique_ptr<Data_QT_SoloStockNews>> stocks;
};

Data_QT_StockNews* IData_QT_NewsBulletin::ms_pNewsImpl = nullptr;
Data_QT_StockNews* IData_QT_NewsBulletin::ms_pAnnounceImpl = nullptr;
Data_QT_StockNews* IData_QT_NewsBulletin::ms_pReportImpl = nullptr;

IData_QT_NewsBulletin::IData_QT_NewsBulletin() = default;
IData_QT_NewsBulletin::IData_QT_NewsBulletin(const IData_QT_NewsBulletin&) = default;
IData_QT_NewsBulletin::~IData_QT_NewsBulletin() = default;

void IData_QT_NewsBulletin::Init() {
    if (!ms_pNewsImpl) ms_pNewsImpl = new Data_QT_StockNews;
    if (!ms_pAnnounceImpl) ms_pAnnounceImpl = new Data_QT_StockNews;
    if (!ms_pReportImpl) ms_pReportImpl = new Data_QT_StockNews;
}

void IData_QT_NewsBulletin::UnInit() {
    for (Data_QT_StockNews** store : {&ms_pNewsImpl, &ms_pAnnounceImpl, &ms_pReportImpl}) {
        delete *store;
        *store = nullptr;
    }
}

Data_QT_StockNews* IData_QT_NewsBulletin::GetInfoImpl(enBulletinType type) {
    switch (type) {
        case enBulletinType_Announcement:
            return ms_pAnnounceImpl;
        case enBulletinType_News:
            return ms_pNewsImpl;
        case enBulletinType_Report:
            return ms_pReportImpl;
        default:
            return nullptr;
    }
}

void IData_QT_NewsBulletin::ClearAll() {
    Init();
    for (Data_QT_StockNews* store : {ms_pNewsImpl, ms_pAnnounceImpl, ms_pReportImpl})
        store->ClearAll();
}

void IData_QT_NewsBulletin::ClearSolo(std::int64_t) {
    Init();
}

std::int32_t IData_QT_NewsBulletin::UpdateQTNewsData(std::int64_t stock, const BulletinItem* items,
                                                     std::int32_t count, std::int32_t reset,
                                                     enBulletinType type, bool updated) {
    Init();
    Data_QT_StockNews* store = GetInfoImpl(type);
    Data_QT_SoloStockNews* entry = store ? store->GetOrCreate(stock) : nullptr;
    if (!entry) return 0;
    if (!items && count > 0) {
        OM_WARN();
        return 0;
    }
    if (reset) {
        entry->index.clear();
        entry->items.clear();
    }
    entry->updated = updated;
    bool moved = false;
    const auto [added, updates] = Merge(
        entry->items, entry->index, items, count,
        [&](const BulletinItem& item) { return item.stock_id == entry->stock; }, &moved);
    if (updates != count || moved) SortByTime(entry->items);
    return added;
}

bool IData_QT_NewsBulletin::GetCacheQTNewsSeq(std::int64_t stock, std::uint32_t& first,
                                              std::uint32_t& last, enBulletinType type) {
    Init();
    Data_QT_StockNews* store = GetInfoImpl(type);
    Data_QT_SoloStockNews* entry = store ? store->GetOrCreate(stock) : nullptr;
    if (!entry) return false;
    first = last = 0;
    if (!entry->items.empty()) {
        first = entry->items.front()->time;
        last = entry->items.back()->time;
    }
    return true;
}

void IData_QT_NewsBulletin::GetQTNewsPtrData(std::int64_t stock, std::int64_t from, std::int64_t to,
                                             std::shared_ptr<BulletinItemList>& result,
                                             bool& updated, enBulletinType type) {
    Init();
    Data_QT_StockNews* store = GetInfoImpl(type);
    Data_QT_SoloStockNews* entry = store ? store->GetOrCreate(stock) : nullptr;
    if (!entry) return;
    updated = entry->updated;
    result = std::make_shared<BulletinItemList>();
    if (from == 0 && to == -1) {
        *result = entry->items;
        return;
    }
    const auto [first, end] = Range(entry->items, static_cast<std::uint32_t>(std::min(from, to)),
                                    static_cast<std::uint32_t>(std::max(from, to)));
    result->assign(first, end);
}
