#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_Order.h>

#include "Trade/Comm/TrdStoreSupport.h"

#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>

#include <optional>
#include <unordered_set>

using namespace qv_trade;

namespace {

using OrderLists = QVData_Trd_AccListDataBase<Qdt_Trd_Order>;

// P4 of a forwarded order change: which of the two lists it concerns.
std::int64_t CondFlag(bool cond) { return cond ? 1 : 0; }

bool IsIn(std::int32_t value, std::initializer_list<std::int32_t> set) {
    for (std::int32_t v : set)
        if (v == value) return true;
    return false;
}

bool CanCancel(const Qdt_Trd_Order& o) { return IsIn(o.enStatus, {0, 1, 2, 3, 4, 7, 10, 13, 15}); }
bool CanChange(const Qdt_Trd_Order& o) { return IsIn(o.enStatus, {7, 10, 13, 15}); }

bool CountsOrder(std::int32_t state, QV_GetOrderCount kind) {
    switch (kind) {
        case QV_GetOrderCount_All: return state != 12;
        case QV_GetOrderCount_Working: return IsIn(state, {-1, 0, 1, 2, 3, 4, 7, 10, 13, 15, 21, 23});
        case QV_GetOrderCount_Filled: return state == 5 || state == 8;
        case QV_GetOrderCount_Done: return state == 5 || state == 6;
    }
    return false;
}

bool CountsCondOrder(std::int32_t trigger, QV_GetOrderCount kind) {
    switch (kind) {
        case QV_GetOrderCount_All: return trigger != 2;
        case QV_GetOrderCount_Working: return trigger == 1;
        case QV_GetOrderCount_Filled: return trigger == 0;
        case QV_GetOrderCount_Done: return trigger == 3;
    }
    return false;
}

bool BecomesMarker(const Qdt_Trd_Order& o) { return IsIn(o.enStatus, {5, 7, 8}); }

// An order placed from this client that the server has not named yet.
bool IsLocalOnly(const Qdt_Trd_Order& o) {
    char text[OM::kNumberTextBufLen] = {};
    return std::strncmp(o.orderIdText, OM::UInt64ToStr_Fast(o.localId, text), sizeof(o.orderIdText)) == 0;
}

// Accounts whose lists may lag behind orders placed from this client.
bool KeepsLocalOrders(std::uint64_t account) {
    if (!IQVData_Trd_AccList::IsInited()) {
        OM_WARN();
        return false;
    }
    const QV_AccMarket market = IQVData_Trd_AccList::GetAccTradeMktType(account);
    return market == QV_AccMarket_HK || market == QV_AccMarket_US || market == QV_AccMarket_HKCC;
}

Qdt_DottingOrder MakeMarker(const Qdt_Trd_Order& o, std::uint64_t account, std::uint64_t time) {
    Qdt_DottingOrder m;
    m.side = o.side;
    m.orderType2 = o.orderType2;
    CopyText(m.code, o.code);
    std::memcpy(m.orderIdText, o.orderIdText, sizeof(m.orderIdText));
    m.nOrderIDHash = o.nOrderIDHash;
    m.orderType = o.orderType;
    m.quantity = o.quantity;
    m.dealtQuantity = o.dealtQuantity;
    m.price = o.price;
    m.dealtAvgPrice = ToFixedPoint(o.dealtAvgPrice);
    m.time = time;
    m.accountId = account;
    return m;
}

// Newest order of the account (from the end of its list) that meets `pick`.
template <class Pick>
bool FindLast(OrderLists& lists, std::uint64_t account, Qdt_Trd_Order* out, Pick pick) {
    QV_DATA_REQUIRE_OUT(out, false);
    *out = Qdt_Trd_Order{};
    bool found = false;
    lists.WithList(account, [&](const std::list<Qdt_Trd_Order>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (pick(*it)) {
                *out = *it;
                found = true;
                return;
            }
        }
    });
    return found;
}

template <class Counts>
int Count(OrderLists& lists, std::uint64_t account, Counts counts) {
    int n = 0;
    lists.WithList(account, [&](const std::list<Qdt_Trd_Order>& list) {
        for (const Qdt_Trd_Order& o : list)
            if (counts(o)) ++n;
    });
    return n;
}

}  // namespace

// The order lists (the base, under the order lock) and the conditional order
// lists (under their own lock).
class QVData_Trd_Order : public OrderLists {
public:
    void Clear() override {
        OrderLists::Clear();
        m_cond.Clear();
    }

    void ClearAccData(std::uint64_t account) override {
        OrderLists::ClearAccData(account);
        m_cond.ClearAccData(account);
    }

    OrderLists& Lists(bool cond) { return cond ? m_cond : *this; }

private:
    OrderLists m_cond;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_Order, QVData_Trd_Order)

void IQVData_Trd_Order::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

// ---- forwarding steps

void IQVData_Trd_Order::IPCSetData_SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders,
                                                bool cond) {
    ForwardList(QV_IPCSetDataModule_TrdOrder, account, CondFlag(cond), orders);
}

void IQVData_Trd_Order::IPCSetData_SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool cond) {
    ForwardRecords(QV_IPCSetDataModule_TrdOrder, account, QV_IPCSetDataOperation_SetOne, CondFlag(cond), &order, 1);
}

void IQVData_Trd_Order::IPCSetData_DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash, bool cond) {
    ForwardRecords(QV_IPCSetDataModule_TrdOrder, account, QV_IPCSetDataOperation_DeleteOne, CondFlag(cond),
                   &orderIdHash, 1);
}

void IQVData_Trd_Order::IPCSetData_ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdOrder, account);
}

// ---- apply steps (never forward)

void IQVData_Trd_Order::_SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders, bool cond) {
    QV_DATA_REQUIRE_IMPL();
    if (cond) {
        ms_pImpl->Lists(true).SetItemList(account, orders);
        return;
    }
    Qdt_Trd_Order* old = nullptr;
    const int n = ms_pImpl->GetItemList(account, &old);
    ms_pImpl->SetItemList(account, orders);
    if (KeepsLocalOrders(account)) {
        const double now = static_cast<double>(OM::GetSvrTimeStamp());
        // Built on the first kept order only: most replacements keep none.
        std::optional<std::unordered_set<std::uint64_t>> listedLocalIds;
        for (int i = 0; i < n; ++i) {
            Qdt_Trd_Order kept = old[i];
            // Written as "young enough" so that a creation time that is not a
            // number never counts as young.
            const bool young = now - kept.createTime < kLocalOrderKeepSeconds;
            if (!IsLocalOnly(kept) || !young) continue;
            if (!listedLocalIds) {
                listedLocalIds.emplace(orders.size());
                for (const Qdt_Trd_Order& o : orders) listedLocalIds->insert(o.localId);
            }
            if (listedLocalIds->count(kept.localId) != 0) continue;
            if (kept.enStatus == 23) kept.enStatus = 24;
            bool isNew = false;
            _SetOrder(account, kept, &isNew, false);
        }
    }
    ITallyhouse::DeleteArr(old);
}

void IQVData_Trd_Order::_SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew, bool cond) {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Lists(cond).SetItem(account, order, isNew);
}

bool IQVData_Trd_Order::_DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash, bool cond) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->Lists(cond).DeleteItem(account, orderIdHash);
}

void IQVData_Trd_Order::_ClearAccData(std::uint64_t account) {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

// ---- public setters: forward, then apply

void IQVData_Trd_Order::SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders) {
    IPCSetData_SetOrderList(account, orders, false);
    _SetOrderList(account, orders, false);
}

void IQVData_Trd_Order::SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew) {
    // Refused before forwarding, so no process applies what this one cannot.
    QV_DATA_REQUIRE_OUT(isNew, );
    IPCSetData_SetOrder(account, order, false);
    _SetOrder(account, order, isNew, false);
}

void IQVData_Trd_Order::SetOrderAndCheckNewOrOld(std::uint64_t account, const Qdt_Trd_Order& order, bool expectNew) {
    bool isNew = false;
    SetOrder(account, order, &isNew);
    if (isNew != expectNew) OM_WARN();
}

bool IQVData_Trd_Order::DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash) {
    IPCSetData_DeleteOrder(account, orderIdHash, false);
    return _DeleteOrder(account, orderIdHash, false);
}

void IQVData_Trd_Order::SetCondOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders) {
    IPCSetData_SetOrderList(account, orders, true);
    _SetOrderList(account, orders, true);
}

void IQVData_Trd_Order::SetCondOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew) {
    QV_DATA_REQUIRE_OUT(isNew, );
    IPCSetData_SetOrder(account, order, true);
    _SetOrder(account, order, isNew, true);
}

bool IQVData_Trd_Order::DeleteCondOrder(std::uint64_t account, std::uint64_t orderIdHash) {
    IPCSetData_DeleteOrder(account, orderIdHash, true);
    return _DeleteOrder(account, orderIdHash, true);
}

void IQVData_Trd_Order::ClearAccData(std::uint64_t account) {
    IPCSetData_ClearAccData(account);
    _ClearAccData(account);
}

// ---- readers

bool IQVData_Trd_Order::GetOrder(std::uint64_t account, std::uint64_t orderIdHash, Qdt_Trd_Order* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->GetItem(account, orderIdHash, out);
}

bool IQVData_Trd_Order::IsExistOrder(std::uint64_t account, std::uint64_t orderIdHash) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->HasItem(account, orderIdHash);
}

int IQVData_Trd_Order::GetOrderList(std::uint64_t account, Qdt_Trd_Order** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemList(account, out);
}

int IQVData_Trd_Order::GetOrderCount(std::uint64_t account, QV_GetOrderCount kind) {
    QV_DATA_REQUIRE_IMPL(0);
    return Count(*ms_pImpl, account, [kind](const Qdt_Trd_Order& o) { return CountsOrder(o.enStatus, kind); });
}

bool IQVData_Trd_Order::GetLastOrder(std::uint64_t account, Qdt_Trd_Order* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return FindLast(*ms_pImpl, account, out, [](const Qdt_Trd_Order& o) { return o.createTime > 0.0; });
}

bool IQVData_Trd_Order::GetLastCanCancelOrder(std::uint64_t account, Qdt_Trd_Order* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return FindLast(*ms_pImpl, account, out, CanCancel);
}

bool IQVData_Trd_Order::GetLastCanChangeOrder(std::uint64_t account, Qdt_Trd_Order* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return FindLast(*ms_pImpl, account, out, CanChange);
}

int IQVData_Trd_Order::GetOrderListByStockID(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                             Qdt_DottingOrder** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return CollectMarkers(*ms_pImpl, out, [&](std::uint64_t account, const Qdt_Trd_Order& o) {
        std::uint64_t t = 0;
        std::optional<Qdt_DottingOrder> marker;
        if (IsMarkerOf(o.code, o.accMarket, o.createTime, stockId, begin, end, &t) && BecomesMarker(o))
            marker = MakeMarker(o, account, t);
        return marker;
    });
}

bool IQVData_Trd_Order::GetCondOrder(std::uint64_t account, std::uint64_t orderIdHash, Qdt_Trd_Order* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->Lists(true).GetItem(account, orderIdHash, out);
}

bool IQVData_Trd_Order::IsExistCondOrder(std::uint64_t account, std::uint64_t orderIdHash) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->Lists(true).HasItem(account, orderIdHash);
}

int IQVData_Trd_Order::GetCondOrderList(std::uint64_t account, Qdt_Trd_Order** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->Lists(true).GetItemList(account, out);
}

int IQVData_Trd_Order::GetCondOrderCount(std::uint64_t account, QV_GetOrderCount kind) {
    QV_DATA_REQUIRE_IMPL(0);
    return Count(ms_pImpl->Lists(true), account,
                 [kind](const Qdt_Trd_Order& o) { return CountsCondOrder(o.condition.enTriggerStatus, kind); });
}

// ---- receiving side

bool IQVData_Trd_Order::OnIPCSetData(const OMLParam& param) {
    QV_DATA_REQUIRE_OUT(param.P1, false);
    switch (param.P2) {
        case QV_IPCSetDataOperation_ReplaceList: return OnIPCSetData_SetOrderList(param);
        case QV_IPCSetDataOperation_SetOne: return OnIPCSetData_SetOrder(param);
        case QV_IPCSetDataOperation_DeleteOne: return OnIPCSetData_DeleteOrder(param);
        case QV_IPCSetDataOperation_ClearAcc: return OnIPCSetData_ClearAccData(param);
        default: return false;
    }
}

bool IQVData_Trd_Order::OnIPCSetData_SetOrderList(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    const auto orders = ReadRecords<Qdt_Trd_Order>(param);
    QV_DATA_REQUIRE_OUT(!orders.empty(), false);
    _SetOrderList(static_cast<std::uint64_t>(param.P1), orders, param.P4 != 0);
    return true;
}

bool IQVData_Trd_Order::OnIPCSetData_SetOrder(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    const auto orders = ReadRecords<Qdt_Trd_Order>(param);
    QV_DATA_REQUIRE_OUT(!orders.empty(), false);
    for (const Qdt_Trd_Order& order : orders) {
        bool isNew = false;
        _SetOrder(static_cast<std::uint64_t>(param.P1), order, &isNew, param.P4 != 0);
    }
    return true;
}

bool IQVData_Trd_Order::OnIPCSetData_DeleteOrder(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    int len = 0;
    const char* data = param.GetExData(&len);
    std::uint64_t hash = 0;
    if (!data || len < static_cast<int>(sizeof(hash)) || len >= 2 * static_cast<int>(sizeof(hash))) {
        OM_WARN();
        return false;
    }
    std::memcpy(&hash, data, sizeof(hash));
    const bool deleted = _DeleteOrder(static_cast<std::uint64_t>(param.P1), hash, param.P4 != 0);
    if (!deleted) OM_WARN();
    return deleted;
}

bool IQVData_Trd_Order::OnIPCSetData_ClearAccData(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    _ClearAccData(static_cast<std::uint64_t>(param.P1));
    return true;
}
