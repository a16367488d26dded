// Helpers every forwarding trade store shares: building and reading the
// forwarded change records, the record keys, the security look-up of the
// chart markers and the fixed-point conversion.
#pragma once

#include "QVData_Facade.h"
#include "Trade/Comm/QVData_Trd_AccListDataBase.h"

#include <Eventide/OMLParam.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <type_traits>
#include <vector>

namespace qv_trade {

// Hands one change to the other processes (target 0). A missing callback is
// reported by the core; the caller still applies the change locally.
void Forward(QV_IPCSetDataModule module, const OMLParam& param);

// Forwards (account, op, size, p4, 0) with `count` records as ExData.
template <class T>
void ForwardRecords(QV_IPCSetDataModule module, std::uint64_t account, std::int64_t op, std::int64_t p4, const T* records,
                    std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    OMLParam param(static_cast<std::int64_t>(account), op, sizeof(T), p4, 0);
    param.SetExData(reinterpret_cast<const char*>(records), static_cast<int>(count * sizeof(T)));
    Forward(module, param);
}

// A list operation whose list is empty forwards nothing.
template <class T>
void ForwardList(QV_IPCSetDataModule module, std::uint64_t account, std::int64_t p4, const std::list<T>& items) {
    if (items.empty()) return;
    std::vector<T> packed(items.begin(), items.end());
    ForwardRecords(module, account, QV_IPCSetDataOperation_ReplaceList, p4, packed.data(), packed.size());
}

void ForwardClearAcc(QV_IPCSetDataModule module, std::uint64_t account);

// The whole records of a received ExData, read by its length (a trailing
// partial record is ignored).
template <class T>
std::list<T> ReadRecords(const OMLParam& param) {
    static_assert(std::is_trivially_copyable_v<T>);
    int len = 0;
    const char* data = param.GetExData(&len);
    std::list<T> out;
    if (!data || len <= 0) return out;
    const std::size_t n = static_cast<std::size_t>(len) / sizeof(T);
    for (std::size_t i = 0; i < n; ++i) {
        T item;
        std::memcpy(static_cast<void*>(&item), data + i * sizeof(T), sizeof(T));
        out.push_back(item);
    }
    return out;
}

// The security id of a traded code: account market 4 looks in quote market
// 3 and then 4, markets 1 and 2 in themselves, any other in -1 (which the
// stock-info hook refuses).
std::uint64_t LookupStockId(const WCHAR* code, std::int32_t accMarket);

// Whether a record of security `code` (traded in account market accMarket)
// at `seconds` belongs to security stockId and lies in [begin, end]
// microseconds; *micros gets its time in microseconds. A security that is
// not found (id 0) belongs to no query.
bool IsMarkerOf(const WCHAR* code, std::int32_t accMarket, double seconds, std::uint64_t stockId,
                std::uint64_t begin, std::uint64_t end, std::uint64_t* micros);

// Chart markers made from every account's records (ascending account id,
// list order): make(account, record) gives a marker or nothing. A null out,
// or one that already points at an array, is refused.
template <class Marker, class T, class Make>
int CollectMarkers(QVData_Trd_AccListDataBase<T>& store, Marker** out, Make make) {
    if (!out || *out) {
        OM_WARN();
        return 0;
    }
    std::vector<Marker> markers;
    store.ForEachAccount([&](std::uint64_t account, const std::list<T>& records) {
        for (const T& record : records)
            if (const std::optional<Marker> marker = make(account, record)) markers.push_back(*marker);
    });
    return qv_data::HandOut(markers, out);
}

// Seconds to microseconds, truncated; negative or NaN times give 0 and
// times beyond the 64-bit range the largest value.
std::uint64_t SecondsToMicros(double seconds);

// A decimal value as fixed point (x 100000), rounded half a unit of the
// eighth decimal away from zero, then truncated.
std::int64_t ToFixedPoint(double value);

// Applies a received list change of a list store: replace the list (1), set
// each record (3, keyed records only), clear the account (5). A zero account,
// a missing store or a payload without a whole record is refused; an unknown
// operation answers false.
template <class T>
bool ApplyListChange(QVData_Trd_AccListDataBase<T>* store, const OMLParam& param) {
    if (!store || param.P1 == 0) {
        OM_WARN();
        return false;
    }
    const auto account = static_cast<std::uint64_t>(param.P1);
    switch (param.P2) {
        case QV_IPCSetDataOperation_ReplaceList:
        case QV_IPCSetDataOperation_SetOne: {
            if (param.P2 == QV_IPCSetDataOperation_SetOne && !KeyedRecord<T>) return false;
            const std::list<T> items = ReadRecords<T>(param);
            if (items.empty()) {
                OM_WARN();
                return false;
            }
            if (param.P2 == QV_IPCSetDataOperation_ReplaceList) {
                store->SetItemList(account, items);
            } else if constexpr (KeyedRecord<T>) {
                for (const T& item : items) {
                    bool isNew = false;
                    store->SetItem(account, item, &isNew);
                }
            }
            return true;
        }
        case QV_IPCSetDataOperation_ClearAcc:
            store->ClearAccData(account);
            return true;
        default:
            return false;
    }
}

// Copies at most n-1 units of a bounded text and terminates it.
template <class Ch, std::size_t N, std::size_t M>
void CopyText(Ch (&dst)[N], const Ch (&src)[M]) {
    constexpr std::size_t n = N < M ? N : M;
    std::size_t i = 0;
    for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

}  // namespace qv_trade

template <>
struct QVTrdItemKey<Qdt_Trd_AccPosition> : QVTrdItemKeyByField<Qdt_Trd_AccPosition> {
    static std::uint64_t Key(const Qdt_Trd_AccPosition& p) { return p.positionId; }
};

template <>
struct QVTrdItemKey<Qdt_Trd_Order> : QVTrdItemKeyByField<Qdt_Trd_Order> {
    static std::uint64_t Key(const Qdt_Trd_Order& o) { return o.nOrderIDHash; }
};

// A deal is the same deal by id, or by its text id when that text is not
// empty: an empty text says nothing about which deal it is.
template <>
struct QVTrdItemKey<Qdt_Trd_Deal> {
    static std::uint64_t Key(const Qdt_Trd_Deal& d) { return d.dealId; }
    static bool Same(const Qdt_Trd_Deal& stored, const Qdt_Trd_Deal& incoming) {
        if (stored.dealId == incoming.dealId) return true;
        return incoming.dealIdText[0] != 0 &&
               std::strncmp(stored.dealIdText, incoming.dealIdText, sizeof(incoming.dealIdText)) == 0;
    }
};
