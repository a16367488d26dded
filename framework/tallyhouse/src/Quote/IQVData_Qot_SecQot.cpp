#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/ITallyhouse.h>

#include "QVData_Facade.h"
#include "QVData_Log.h"
#include "Quote/QVData_Qot_USLV2Text.h"

#include <Eventide/OMLParam.h>
#include <platform/kernel.h>

#include <algorithm>
#include <deque>
#include <map>
#include <new>
#include <tuple>
#include <variant>

namespace {

template <typename T>
using BlockMap = std::map<std::uint64_t, T>;

struct TickerEntry {
    // A self-made entry: older-data position and second value unknown.
    Qdt_Qot_SecQot_PullTickerInfo info{~0ull, -1, 0};
    std::deque<Qdt_Qot_SecQot_Ticker> list;
};

using LV2Entry = std::map<std::int32_t, Qdt_Qot_SecQot_USLV2OrderList>;

bool SeqLess(const Qdt_Qot_SecQot_Ticker& a, const Qdt_Qot_SecQot_Ticker& b) { return a.nSequence < b.nSequence; }

// Side copy of a list-bearing block: a new array of copies when the side is
// flagged and carries items; an empty array and a failed check otherwise.
template <typename Item>
QV_SharedList<Item> CopySide(std::int32_t flag, const QV_SharedList<Item>& given) {
    auto side = std::make_shared<std::vector<Item>>();
    if (flag != 0 && given && !given->empty())
        *side = *given;
    else
        OM_WARN();
    return side;
}

// Scalar blocks are stored as they are.
template <typename T>
void Detach(T&) {}

void Detach(Qdt_Qot_SecQot_OrderBook& book) {
    book.spBidList = CopySide(book.nBidFlag, book.spBidList);
    book.spAskList = CopySide(book.nAskFlag, book.spAskList);
}

void Detach(Qdt_Qot_SecQot_CNOrderBookDetail& book) {
    book.spBidList = CopySide(book.nBidFlag, book.spBidList);
    book.spAskList = CopySide(book.nAskFlag, book.spAskList);
}

// A broker queue side without an array stays without one; every item gets its
// own copy of its broker ids.
QV_SharedList<Qdt_Qot_SecQot_HKBrokerQueueItem> CopyBrokerSide(
    std::int32_t flag, const QV_SharedList<Qdt_Qot_SecQot_HKBrokerQueueItem>& given) {
    if (!given) return nullptr;
    auto side = CopySide(flag, given);
    for (auto& item : *side)
        if (item.spBrokerIDs) item.spBrokerIDs = std::make_shared<std::vector<std::int32_t>>(*item.spBrokerIDs);
    return side;
}

void Detach(Qdt_Qot_SecQot_HKBrokerQueue& queue) {
    queue.spBidList = CopyBrokerSide(queue.nBidFlag, queue.spBidList);
    queue.spAskList = CopyBrokerSide(queue.nAskFlag, queue.spAskList);
}

}  // namespace

#define QV_SECQOT_MAPTYPE(Name) , BlockMap<Qdt_Qot_SecQot_##Name>

class QVData_Qot_SecQot {
public:
    OMCriticalSection m_lock;
    std::tuple<std::monostate QV_SECQOT_BLOCKS(QV_SECQOT_MAPTYPE)> m_blocks;
    std::map<std::uint64_t, TickerEntry> m_mapTicker;
    std::map<std::uint64_t, LV2Entry> m_mapUSLV2;

    template <typename T>
    BlockMap<T>& Map() {
        return std::get<BlockMap<T>>(m_blocks);
    }

    template <typename T>
    void Set(std::uint64_t nSecID, const T* record) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (!record) {
            Map<T>().erase(nSecID);
            return;
        }
        T& stored = Map<T>()[nSecID];
        stored = *record;
        Detach(stored);
    }

    template <typename T>
    bool Get(std::uint64_t nSecID, T* out) {
        OMCriticalSectionAutoEL guard(&m_lock);
        return qv_data::CopyFound(Map<T>(), nSecID, out);
    }

    template <typename Block, typename Item>
    bool GetItem(std::uint64_t nSecID, unsigned index, bool bid, Item* out) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const auto& map = Map<Block>();
        const auto it = map.find(nSecID);
        if (it == map.end()) return false;
        const auto& side = bid ? it->second.spBidList : it->second.spAskList;
        if (!side || index >= side->size()) return false;
        *out = (*side)[index];
        return true;
    }

    void ClearBlocks() {
        std::apply(
            [](auto&... maps) {
                (ClearBlock(maps), ...);
            },
            m_blocks);
    }

    TickerEntry* FindTicker(std::uint64_t nSecID) {
        const auto it = m_mapTicker.find(nSecID);
        return it == m_mapTicker.end() ? nullptr : &it->second;
    }

private:
    static void ClearBlock(std::monostate&) {}
    static void ClearBlock(BlockMap<Qdt_Qot_SecQot_StaticFinancialIndicator>&) {}
    template <typename T>
    static void ClearBlock(BlockMap<T>& map) {
        map.clear();
    }
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Qot_SecQot, QVData_Qot_SecQot)

void IQVData_Qot_SecQot::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->ClearBlocks();
    ms_pImpl->m_mapTicker.clear();
    ms_pImpl->m_mapUSLV2.clear();
}

void IQVData_Qot_SecQot::Lock() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_lock.EnterCriticalSection();
}

void IQVData_Qot_SecQot::UnLock() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_lock.LeaveCriticalSection();
}

#define QV_SECQOT_DEFINE(Name)                                                                 \
    void IQVData_Qot_SecQot::Set##Name(std::uint64_t nSecID, const Qdt_Qot_SecQot_##Name* record) { \
        QV_DATA_REQUIRE_IMPL();                                                                \
        ms_pImpl->Set(nSecID, record);                                                         \
    }                                                                                          \
    bool IQVData_Qot_SecQot::Get##Name(std::uint64_t nSecID, Qdt_Qot_SecQot_##Name* out) {      \
        QV_DATA_REQUIRE_IMPL(false);                                                           \
        QV_DATA_REQUIRE_OUT(out, false);                                                       \
        return ms_pImpl->Get(nSecID, out);                                                     \
    }
QV_SECQOT_BLOCKS(QV_SECQOT_DEFINE)
#undef QV_SECQOT_DEFINE

bool IQVData_Qot_SecQot::GetOrderBookItem(std::uint64_t nSecID, unsigned index, bool bid,
                                          Qdt_Qot_SecQot_OrderBookItem* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->GetItem<Qdt_Qot_SecQot_OrderBook>(nSecID, index, bid, out);
}

bool IQVData_Qot_SecQot::GetHKBrokerQueueItem(std::uint64_t nSecID, unsigned index, bool bid,
                                              Qdt_Qot_SecQot_HKBrokerQueueItem* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->GetItem<Qdt_Qot_SecQot_HKBrokerQueue>(nSecID, index, bid, out);
}

bool IQVData_Qot_SecQot::GetCNOrderBookDetailItem(std::uint64_t nSecID, unsigned index, bool bid,
                                                  Qdt_Qot_SecQot_CNOrderBookDetailItem* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->GetItem<Qdt_Qot_SecQot_CNOrderBookDetail>(nSecID, index, bid, out);
}

// ---- Tickers ----

bool IQVData_Qot_SecQot::AddTickerList(std::uint64_t nSecID, const Qdt_Qot_SecQot_PullTickerInfo* info,
                                       Qdt_Qot_SecQot_Ticker* tickers, unsigned count) {
    QV_DATA_REQUIRE_IMPL(false);
    if (nSecID == 0 || !tickers || count == 0) return false;
    std::sort(tickers, tickers + count, SeqLess);
    const auto* end = std::unique(tickers, tickers + count,
                                  [](const auto& a, const auto& b) { return a.nSequence == b.nSequence; });
    const Qdt_Qot_SecQot_Ticker* first = tickers;
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    TickerEntry& entry = ms_pImpl->m_mapTicker[nSecID];
    if (info) entry.info = *info;
    auto& list = entry.list;
    if (list.empty() || list.back().nSequence < first->nSequence) {
        list.insert(list.end(), first, end);
    } else if ((end - 1)->nSequence < list.front().nSequence) {
        list.insert(list.begin(), first, end);
    } else {
        for (const auto* t = first; t != end; ++t) {
            auto at = std::lower_bound(list.begin(), list.end(), *t, SeqLess);
            if (at != list.end() && at->nSequence == t->nSequence)
                *at = *t;
            else
                list.insert(at, *t);
        }
    }
    return true;
}

void IQVData_Qot_SecQot::SetTickerPullInfo(std::uint64_t nSecID, const Qdt_Qot_SecQot_PullTickerInfo* info) {
    QV_DATA_REQUIRE_IMPL();
    QV_DATA_REQUIRE_OUT(info, );
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapTicker[nSecID].info = *info;
}

bool IQVData_Qot_SecQot::GetTickerPullInfo(std::uint64_t nSecID, Qdt_Qot_SecQot_PullTickerInfo* out, bool create) {
    QV_DATA_REQUIRE_IMPL(false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = create ? &ms_pImpl->m_mapTicker[nSecID] : ms_pImpl->FindTicker(nSecID);
    if (!entry) return false;
    if (out) *out = entry->info;
    return true;
}

bool IQVData_Qot_SecQot::HasOlderTickerData(std::uint64_t nSecID) {
    QV_DATA_REQUIRE_IMPL(true);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    return !entry || entry->info.nOlderDataPos != 0;
}

int IQVData_Qot_SecQot::GetTickerCount(std::uint64_t nSecID) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(nSecID != 0, 0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    return entry ? static_cast<int>(entry->list.size()) : 0;
}

bool IQVData_Qot_SecQot::GetTickerByIndex(std::uint64_t nSecID, unsigned index, Qdt_Qot_SecQot_Ticker* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    if (!entry || index >= entry->list.size()) return false;
    *out = entry->list[index];
    return true;
}

namespace {

using TickerIter = std::deque<Qdt_Qot_SecQot_Ticker>::const_iterator;

// Hands out [first, last) as a new array; an allocation failure is logged and
// answered with -1.
int HandOutTickers(TickerIter first, TickerIter last, Qdt_Qot_SecQot_Ticker** out, const char* operation) {
    return qv_data::HandOutRange(first, last, out, [operation](std::size_t n, const char* reason) {
        qv_data::WriteLog(1, QV_LogLevel_Error, operation, __FILE_NAME__, __LINE__,
                          "New Return NullPtr! TickerCount:" + std::to_string(n) + " Exception:" + reason);
    });
}

}  // namespace

int IQVData_Qot_SecQot::GetTickerList(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(out, 0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    if (!entry) return 0;
    return HandOutTickers(entry->list.begin(), entry->list.end(), out, "GetTickerList");
}

int IQVData_Qot_SecQot::GetTickerList_Old(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out, std::uint64_t sequence) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(out && sequence != 0, 0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    if (!entry) return 0;
    Qdt_Qot_SecQot_Ticker key;
    key.nSequence = sequence;
    const auto last = std::lower_bound(entry->list.begin(), entry->list.end(), key, SeqLess);
    return HandOutTickers(entry->list.begin(), last, out, "GetTickerList_Old");
}

int IQVData_Qot_SecQot::GetTickerList_Latest(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out,
                                             std::uint64_t sequence) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(out, 0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    if (!entry) return 0;
    Qdt_Qot_SecQot_Ticker key;
    key.nSequence = sequence;
    const auto first = std::upper_bound(entry->list.begin(), entry->list.end(), key, SeqLess);
    return HandOutTickers(first, entry->list.end(), out, "GetTickerList_Latest");
}

void IQVData_Qot_SecQot::RemoveOldTickerData(std::uint64_t nSecID, int keep) {
    QV_DATA_REQUIRE_IMPL();
    QV_DATA_REQUIRE_OUT(nSecID != 0 && keep >= 0, );
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    TickerEntry* entry = ms_pImpl->FindTicker(nSecID);
    if (!entry || entry->list.size() < static_cast<std::size_t>(keep)) return;
    entry->list.erase(entry->list.begin(), entry->list.end() - keep);
}

void IQVData_Qot_SecQot::ClearTickerList(std::uint64_t nSecID) {
    QV_DATA_REQUIRE_IMPL();
    QV_DATA_REQUIRE_OUT(nSecID != 0, );
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapTicker.erase(nSecID);
}

void IQVData_Qot_SecQot::ClearAllTickerList() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapTicker.clear();
}

int IQVData_Qot_SecQot::GetAllTickerSecID(std::uint64_t** out) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(out, 0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    std::vector<std::uint64_t> ids;
    for (const auto& entry : ms_pImpl->m_mapTicker) ids.push_back(entry.first);
    return qv_data::HandOut(ids, out);
}

void IQVData_Qot_SecQot::DeleteTickerList(Qdt_Qot_SecQot_Ticker* tickers) {
    // The array is the caller's either way: free it even when the store is
    // gone, so that a late caller does not leak it.
    if (!ms_pImpl.Exists()) OM_WARN();
    ITallyhouse::DeleteArr(tickers);
}

// ---- US level-2 lists ----

void IQVData_Qot_SecQot::SetUSLV2OrderList(std::uint64_t nSecID, int kind, const Qdt_Qot_SecQot_USLV2OrderList* list) {
    QV_DATA_REQUIRE_IMPL();
    if (list) {
        Qdt_Qot_SecQot_USLV2OrderList stored;
        stored.nLv2Type = list->nLv2Type;
        stored.nAskFlag = list->nAskFlag;
        stored.nBidFlag = list->nBidFlag;
        stored.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
        stored.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
        if (list->nAskFlag != 0 && list->spAskList) *stored.spAskList = *list->spAskList;
        if (list->nBidFlag != 0 && list->spBidList) *stored.spBidList = *list->spBidList;
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
        ms_pImpl->m_mapUSLV2[nSecID][kind] = std::move(stored);
        return;
    }
    {
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
        const auto it = ms_pImpl->m_mapUSLV2.find(nSecID);
        if (it != ms_pImpl->m_mapUSLV2.end()) {
            if (kind == -1)
                ms_pImpl->m_mapUSLV2.erase(it);
            else
                it->second.erase(kind);
        }
    }
    qv_data::WriteLog(2, QV_LogLevel_Warning, "Quote", nullptr, 0,
                      "SetUSLV2OrderList IsNullPtr nSecID =" + std::to_string(nSecID) +
                          " nLv2Type = " + std::to_string(kind));
}

bool IQVData_Qot_SecQot::GetUSLV2OrderList(std::uint64_t nSecID, int kind, Qdt_Qot_SecQot_USLV2OrderList* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const auto it = ms_pImpl->m_mapUSLV2.find(nSecID);
    return it != ms_pImpl->m_mapUSLV2.end() && qv_data::CopyFound(it->second, kind, out);
}

bool IQVData_Qot_SecQot::SynUSLV2Orderalist(std::uint64_t processId) {
    QV_DATA_REQUIRE_IMPL(false);
    std::vector<qv_data::USLV2Entry> lists;
    {
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
        for (const auto& [nSecID, kinds] : ms_pImpl->m_mapUSLV2)
            for (const auto& kind : kinds) lists.push_back({nSecID, kind.second});
    }
    const std::string text = qv_data::USLV2ToText(lists);
    OMLParam param(0, 0, 0, 0, static_cast<std::int64_t>(processId));
    param.SetExData(text.data(), static_cast<int>(text.size()));
    ITallyhouse::IPCSetData(QV_IPCSetDataModule_QotSecQot, param, 0);
    return true;
}

bool IQVData_Qot_SecQot::OnIPCSetData(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(static_cast<std::uint64_t>(param.P5) == static_cast<std::uint64_t>(GetCurrentProcessId()),
                        false);
    int len = 0;
    const char* data = param.GetExData(&len);
    const std::vector<qv_data::USLV2Entry> lists = qv_data::USLV2FromText(data, len);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    for (const auto& entry : lists) ms_pImpl->m_mapUSLV2[entry.nSecID][entry.list.nLv2Type] = entry.list;
    return true;
}
