#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>

#include "Trade/Comm/TrdStoreSupport.h"

using namespace qv_trade;

class QVData_Trd_CN_SecuAcc : public QVData_Trd_AccListDataBase<Qdt_Trd_CN_SecuAcc> {};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_CN_SecuAcc, QVData_Trd_CN_SecuAcc)

void IQVData_Trd_CN_SecuAcc::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

void IQVData_Trd_CN_SecuAcc::SetSecuAccList(std::uint64_t account, const std::list<Qdt_Trd_CN_SecuAcc>& list) {
    ForwardList(QV_IPCSetDataModule_TrdCNSecuAcc, account, 0, list);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItemList(account, list);
}

int IQVData_Trd_CN_SecuAcc::GetSecuAccList(std::uint64_t account, Qdt_Trd_CN_SecuAcc** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemList(account, out);
}

int IQVData_Trd_CN_SecuAcc::GetMktSecuAccCountAndFirst(std::uint64_t account, QV_MktType_CN market,
                                                       Qdt_Trd_CN_SecuAcc* out) {
    QV_DATA_REQUIRE_IMPL(0);
    QV_DATA_REQUIRE_OUT(out, 0);
    *out = Qdt_Trd_CN_SecuAcc{};
    int count = 0;
    ms_pImpl->WithList(account, [&](const std::list<Qdt_Trd_CN_SecuAcc>& list) {
        for (const Qdt_Trd_CN_SecuAcc& item : list) {
            if (item.market != market) continue;
            ++count;
            if (out->secuAcc[0] == 0) *out = item;
        }
    });
    return count;
}

void IQVData_Trd_CN_SecuAcc::ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdCNSecuAcc, account);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

bool IQVData_Trd_CN_SecuAcc::OnIPCSetData(const OMLParam& param) {
    const auto store = ms_pImpl.Get();
    return ApplyListChange(store.get(), param);
}
