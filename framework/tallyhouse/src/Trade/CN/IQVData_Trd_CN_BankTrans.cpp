#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>

#include "Trade/Comm/TrdStoreSupport.h"

using namespace qv_trade;

namespace {
// P4 of a forwarded list: which of the two lists it replaces.
constexpr std::int64_t kBankAccounts = 1;
}  // namespace

class QVData_Trd_CN_BankTrans : public QVData_Trd_AccListDataBase<Qdt_Trd_CN_BankTransAction> {
public:
    using Base = QVData_Trd_AccListDataBase<Qdt_Trd_CN_BankTransAction>;

    void Clear() override {
        OMCriticalSectionAutoEL guard(Lock());
        Base::Clear();
        m_bankAccs.Clear();
    }

    void ClearAccData(std::uint64_t account) override {
        OMCriticalSectionAutoEL guard(Lock());
        Base::ClearAccData(account);
        m_bankAccs.ClearAccData(account);
    }

    // Under the same store lock as the transfers.
    QVData_Trd_AccListDataBase<Qdt_Trd_CN_BankTransAcc> m_bankAccs{Lock()};
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_CN_BankTrans, QVData_Trd_CN_BankTrans)

void IQVData_Trd_CN_BankTrans::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

void IQVData_Trd_CN_BankTrans::SetTransActionList(std::uint64_t account,
                                                  const std::list<Qdt_Trd_CN_BankTransAction>& list) {
    ForwardList(QV_IPCSetDataModule_TrdCNBankTrans, account, 0, list);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItemList(account, list);
}

int IQVData_Trd_CN_BankTrans::GetTransActionList(std::uint64_t account, Qdt_Trd_CN_BankTransAction** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemList(account, out);
}

void IQVData_Trd_CN_BankTrans::SetBankAccList(std::uint64_t account, const std::list<Qdt_Trd_CN_BankTransAcc>& list) {
    ForwardList(QV_IPCSetDataModule_TrdCNBankTrans, account, kBankAccounts, list);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->m_bankAccs.SetItemList(account, list);
}

int IQVData_Trd_CN_BankTrans::GetBankAccList(std::uint64_t account, Qdt_Trd_CN_BankTransAcc** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->m_bankAccs.GetItemList(account, out);
}

bool IQVData_Trd_CN_BankTrans::GetFirstBankAcc(std::uint64_t account, Qdt_Trd_CN_BankTransAcc* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    *out = Qdt_Trd_CN_BankTransAcc{};
    bool found = false;
    ms_pImpl->m_bankAccs.WithList(account, [&](const std::list<Qdt_Trd_CN_BankTransAcc>& list) {
        if (list.empty()) return;
        *out = list.front();
        found = true;
    });
    if (!found) OM_WARN();
    return found;
}

void IQVData_Trd_CN_BankTrans::ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdCNBankTrans, account);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

bool IQVData_Trd_CN_BankTrans::OnIPCSetData(const OMLParam& param) {
    const auto store = ms_pImpl.Get();
    // Any non-zero P4 names the bank-account list.
    if (param.P2 == QV_IPCSetDataOperation_ReplaceList && param.P4 != 0)
        return ApplyListChange(store ? &store->m_bankAccs : nullptr, param);
    return ApplyListChange(store.get(), param);
}
