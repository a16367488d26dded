#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ForeignExchange.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

bool IsListId(std::uint32_t id) {
    return id == 10003000 || id == 10003001;
}

template <std::size_t N>
void CopyText(WCHAR (&to)[N], const WCHAR (&from)[N]) {
    std::size_t i = 0;
    for (; i + 1 < N && from[i]; ++i) to[i] = from[i];
    to[i] = 0;
}

template <typename T>
void Start(tagChangedValue<T>& pair, T value) {
    pair = {value, value};
}

template <typename T, typename V>
bool Store(tagChangedValue<T>& pair, V value) {
    return StoreChangedValue(pair, value);
}

std::int32_t Ratio(std::uint32_t n4, std::uint32_t n5, std::uint32_t n2) {
    if (n2 == 0) return 0;
    return static_cast<std::int32_t>((static_cast<double>(n4) - static_cast<double>(n5)) *
                                     100000.0 / static_cast<double>(n2));
}

void CopyPlain(tagForeignExchangeItem& row, const tagPriceItem& in) {
    row.nValue = in.nValue;
    CopyText(row.szText1, in.szText1);
    CopyText(row.szText2, in.szText2);
    CopyText(row.szText3, in.szText3);
    CopyText(row.szText4, in.szText4);
    row.n2 = in.N[1];
    row.n3 = in.N[2];
    row.n8 = in.N[7];
    row.n9 = in.N[8];
    row.n10 = in.N[9];
}

struct CForeignExchangeData {
    bool built = false;
    std::uint32_t listId = 0;
    std::vector<std::unique_ptr<tagForeignExchangeItem>> owned;
    std::vector<tagForeignExchangeItem*> rows;
    std::map<std::uint64_t, tagForeignExchangeItem*> index;
    std::vector<tagForeignExchangeItem*> changed;

    void Reset() {
        built = false;
        rows.clear();
        index.clear();
        changed.clear();
        owned.clear();
    }

    void Build(tagPriceItem* const* in, std::int32_t count) {
        for (std::int32_t i = 0; i < count && in[i]; ++i) {
            const tagPriceItem& src = *in[i];
            auto row = std::make_unique<tagForeignExchangeItem>();
            row->nRowID = src.nRowID;
            CopyPlain(*row, src);
            Start(row->n1, src.N[0]);
            Start(row->n4, src.N[3]);
            Start(row->n5, src.N[4]);
            Start(row->n6, src.N[5]);
            Start(row->n7, src.N[6]);
            Start(row->ratio, Ratio(src.N[3], src.N[4], src.N[1]));
            rows.push_back(row.get());
            index[src.nRowID] = row.get();
            owned.push_back(std::move(row));
        }
        built = true;
    }

    void Merge(tagPriceItem* const* in, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (!in[i]) continue;
            const tagPriceItem& src = *in[i];
            const auto it = index.find(src.nRowID);
            if (it == index.end()) continue;
            tagForeignExchangeItem& row = *it->second;
            if (row.nRowID == 0) row.nRowID = src.nRowID;
            CopyPlain(row, src);
            bool c = false;
            c |= Store(row.n1, src.N[0]);
            c |= Store(row.n4, src.N[3]);
            c |= Store(row.n5, src.N[4]);
            c |= Store(row.n6, src.N[5]);
            c |= Store(row.n7, src.N[6]);
            if (row.n2 != 0) c |= Store(row.ratio, Ratio(row.n4.nValue, row.n5.nValue, row.n2));
            if (c) changed.push_back(&row);
        }
    }
};

}  // namespace

class Data_ForeignExchange {
public:
    virtual ~Data_ForeignExchange() = default;

    CForeignExchangeData& List(std::uint32_t id) {
        CForeignExchangeData& list = lists[id];
        list.listId = id;
        return list;
    }

    // Called from one thread only; the lock keeps it sound should that change.
    OMCriticalSection lock;
    std::map<std::uint32_t, CForeignExchangeData> lists;
};

LB_FACADE_LIFECYCLE(IData_ForeignExchange, Data_ForeignExchange)

void IData_ForeignExchange::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.clear();
}

void IData_ForeignExchange::UpdateForeignExchangeList(std::uint32_t listId,
                                                      tagPriceItem* const* rows,
                                                      std::int32_t count,
                                                      tagForeignExchangeItem**& changed,
                                                      std::int32_t& changedCount) {
    LB_PRESENT_ONLY();
    if (!IsListId(listId) || !rows || count < 1) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    CForeignExchangeData& list = ms_pImpl->List(listId);
    changed = nullptr;
    changedCount = 0;
    list.changed.clear();
    if (!list.built) {
        list.Build(rows, count);
        return;
    }
    list.Merge(rows, count);
    changedCount = static_cast<std::int32_t>(list.changed.size());
    if (!list.changed.empty()) changed = list.changed.data();
}

bool IData_ForeignExchange::GetForeignExchangeListData(std::uint32_t listId,
                                                       tagForeignExchangeItem*** rows,
                                                       std::int32_t* count) {
    LB_PRESENT_ONLY(false);
    if (!IsListId(listId)) return false;
    LB_REQUIRE(rows && count, false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    CForeignExchangeData& list = ms_pImpl->List(listId);
    *rows = list.rows.empty() ? nullptr : list.rows.data();
    *count = static_cast<std::int32_t>(list.rows.size());
    return true;
}

void IData_ForeignExchange::ClearForeignExchangeListData(std::uint32_t listId) {
    LB_PRESENT_ONLY();
    if (!IsListId(listId)) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->List(listId).Reset();
}
