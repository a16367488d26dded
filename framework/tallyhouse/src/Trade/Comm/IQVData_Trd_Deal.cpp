#include <Tallyhouse/IQVData_Trd_Deal.h>

#include "Trade/Comm/TrdStoreSupport.h"

using namespace qv_trade;

class QVData_Trd_Deal : public QVData_Trd_AccListDataBase<Qdt_Trd_Deal> {};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_Deal, QVData_Trd_Deal)

void IQVData_Trd_Deal::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

void IQVData_Trd_Deal::SetDealList(std::uint64_t account, const std::list<Qdt_Trd_Deal>& deals) {
    ForwardList(QV_IPCSetDataModule_TrdDeal, account, 0, deals);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItemList(account, deals);
}

int IQVData_Trd_Deal::GetDealList(std::uint64_t account, Qdt_Trd_Deal** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemList(account, out);
}

void IQVData_Trd_Deal::SetDeal(std::uint64_t account, const Qdt_Trd_Deal& deal, bool* isNew) {
    // Refused before forwarding, so no process applies what this one cannot.
    QV_DATA_REQUIRE_OUT(isNew, );
    ForwardRecords(QV_IPCSetDataModule_TrdDeal, account, QV_IPCSetDataOperation_SetOne, 0, &deal, 1);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItem(account, deal, isNew);
}

bool IQVData_Trd_Deal::GetDeal(std::uint64_t account, std::uint64_t dealId, Qdt_Trd_Deal* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->GetItem(account, dealId, out);
}

int IQVData_Trd_Deal::GetTotalCount(std::uint64_t account) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemCount(account);
}

std::uint64_t IQVData_Trd_Deal::GetTotalTurnover(std::uint64_t account) {
    QV_DATA_REQUIRE_IMPL(0);
    std::uint64_t total = 0;
    ms_pImpl->WithList(account, [&](const std::list<Qdt_Trd_Deal>& deals) {
        for (const Qdt_Trd_Deal& d : deals)
            total += static_cast<std::uint64_t>(d.price) * static_cast<std::uint64_t>(d.quantity);
    });
    return total;
}

int IQVData_Trd_Deal::GetDealListByStockID(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                           Qdt_DottingSimpleOrderFill** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return CollectMarkers(*ms_pImpl, out, [&](std::uint64_t account, const Qdt_Trd_Deal& d) {
        std::optional<Qdt_DottingSimpleOrderFill> fill;
        std::uint64_t t = 0;
        if (!IsMarkerOf(d.code, d.tradeMarket, d.time, stockId, begin, end, &t)) return fill;
        fill.emplace();
        fill->side = d.side;
        fill->orderType2 = d.orderType2;
        CopyText(fill->code, d.code);
        CopyText(fill->orderIdText, d.orderIdText);
        fill->dealId = d.dealId;
        fill->quantity = d.quantity;
        fill->price = d.price;
        fill->time = t;
        fill->accountId = account;
        return fill;
    });
}

void IQVData_Trd_Deal::ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdDeal, account);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

bool IQVData_Trd_Deal::OnIPCSetData(const OMLParam& param) {
    const auto store = ms_pImpl.Get();
    return ApplyListChange(store.get(), param);
}
