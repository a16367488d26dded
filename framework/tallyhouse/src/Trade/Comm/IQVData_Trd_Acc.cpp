#include <Tallyhouse/IQVData_Trd_Acc.h>

#include "Trade/Comm/TrdStoreSupport.h"

#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>

#include <map>

using namespace qv_trade;

class QVData_Trd_Acc : public QVData_Trd_AccListDataBase<Qdt_Trd_AccPosition> {
public:
    using Base = QVData_Trd_AccListDataBase<Qdt_Trd_AccPosition>;

    void SetFund(std::uint64_t account, const Qdt_Trd_AccFund& fund) {
        Qdt_Trd_AccFund copy = fund;
        copy.updateTime = static_cast<std::uint64_t>(OM::GetSvrTimeStamp());
        OMCriticalSectionAutoEL guard(Lock());
        m_funds[account] = copy;
    }

    bool GetFund(std::uint64_t account, Qdt_Trd_AccFund* out) {
        *out = Qdt_Trd_AccFund{};
        OMCriticalSectionAutoEL guard(Lock());
        auto it = m_funds.find(account);
        if (it == m_funds.end()) return false;
        *out = it->second;
        return true;
    }

    // The first position with that code (exact UTF-16 match) and type.
    bool FindByCode(std::uint64_t account, const WCHAR* code, std::int32_t type, Qdt_Trd_AccPosition* out) {
        bool found = false;
        WithList(account, [&](const List& list) {
            for (const Qdt_Trd_AccPosition& p : list) {
                if (p.positionType == type && OM::StrCompare(p.code, code, 32) == 0) {
                    *out = p;
                    found = true;
                    return;
                }
            }
        });
        return found;
    }

    void Clear() override {
        OMCriticalSectionAutoEL guard(Lock());
        Base::Clear();
        m_funds.clear();
    }

    void ClearAccData(std::uint64_t account) override {
        OMCriticalSectionAutoEL guard(Lock());
        Base::ClearAccData(account);
        auto it = m_funds.find(account);
        if (it != m_funds.end()) it->second = Qdt_Trd_AccFund{};
    }

private:
    std::map<std::uint64_t, Qdt_Trd_AccFund> m_funds;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_Acc, QVData_Trd_Acc)

void IQVData_Trd_Acc::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

namespace {
constexpr std::int64_t kFundRecord = 1;

// Types a position query tries, in order.
int TypesToTry(QV_PositionType type, std::int32_t (&types)[2]) {
    if (type == QV_PositionType_Any) {
        types[0] = QV_PositionType_Long;
        types[1] = QV_PositionType_Short;
        return 2;
    }
    types[0] = type;
    return 1;
}

bool IsEmptyCode(const WCHAR* code) { return !code || code[0] == 0; }
}  // namespace

void IQVData_Trd_Acc::ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdAcc, account);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

void IQVData_Trd_Acc::SetPositionList(std::uint64_t account, const std::list<Qdt_Trd_AccPosition>& positions) {
    ForwardList(QV_IPCSetDataModule_TrdAcc, account, 0, positions);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItemList(account, positions);
}

int IQVData_Trd_Acc::GetPositionList(std::uint64_t account, Qdt_Trd_AccPosition** out) {
    QV_DATA_REQUIRE_IMPL(0);
    return ms_pImpl->GetItemList(account, out);
}

void IQVData_Trd_Acc::SetPosition(std::uint64_t account, const Qdt_Trd_AccPosition& position, bool* isNew) {
    // Refused before forwarding, so no process applies what this one cannot.
    QV_DATA_REQUIRE_OUT(isNew, );
    ForwardRecords(QV_IPCSetDataModule_TrdAcc, account, QV_IPCSetDataOperation_SetOne, 0, &position, 1);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetItem(account, position, isNew);
}

bool IQVData_Trd_Acc::GetPosition(std::uint64_t account, std::uint64_t positionId, Qdt_Trd_AccPosition* out) {
    QV_DATA_REQUIRE_IMPL(false);
    return ms_pImpl->GetItem(account, positionId, out);
}

void IQVData_Trd_Acc::SetAccFund(std::uint64_t account, const Qdt_Trd_AccFund& fund) {
    ForwardRecords(QV_IPCSetDataModule_TrdAcc, account, QV_IPCSetDataOperation_SetOne, kFundRecord, &fund, 1);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->SetFund(account, fund);
}

bool IQVData_Trd_Acc::GetAccFund(std::uint64_t account, Qdt_Trd_AccFund* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->GetFund(account, out);
}

bool IQVData_Trd_Acc::IsPositionEmpty(std::uint64_t account, const WCHAR* code, QV_PositionType type) {
    QV_DATA_REQUIRE_IMPL(false);
    if (IsEmptyCode(code)) {
        OM_WARN();
        return true;
    }
    std::int32_t types[2];
    const int n = TypesToTry(type, types);
    for (int i = 0; i < n; ++i) {
        Qdt_Trd_AccPosition position;
        if (ms_pImpl->FindByCode(account, code, types[i], &position)) return position.quantity == 0;
    }
    return true;
}

bool IQVData_Trd_Acc::IsPositionChanged(std::uint64_t account, const WCHAR* code, QV_PositionType type) {
    const auto store = ms_pImpl.Get();
    if (!store || IsEmptyCode(code)) {
        OM_WARN();
        return false;
    }
    std::int32_t types[2];
    const int n = TypesToTry(type, types);
    for (int i = 0; i < n; ++i) {
        Qdt_Trd_AccPosition p;
        if (ms_pImpl->FindByCode(account, code, types[i], &p) &&
            (p.quantity != p.prevQuantity || p.sellableQuantity != p.prevSellableQuantity))
            return true;
    }
    return false;
}

bool IQVData_Trd_Acc::IsPowerChanged(std::uint64_t account) {
    QV_DATA_REQUIRE_IMPL(false);
    Qdt_Trd_AccFund fund;
    if (!ms_pImpl->GetFund(account, &fund)) return false;
    return fund.power != fund.prevPower || fund.power2 != fund.prevPower2;
}

bool IQVData_Trd_Acc::IsPowerOrPositionChanged(std::uint64_t account, const WCHAR* code, QV_PositionType type) {
    return IsPowerChanged(account) || IsPositionChanged(account, code, type);
}

bool IQVData_Trd_Acc::OnIPCSetData(const OMLParam& param) {
    const auto store = ms_pImpl.Get();
    if (param.P2 != QV_IPCSetDataOperation_SetOne) return ApplyListChange(store.get(), param);
    if (!store || param.P1 == 0) {
        OM_WARN();
        return false;
    }
    bool applied = false;
    if (param.P4 != 0) {  // any non-zero P4 carries fund records
        const auto funds = ReadRecords<Qdt_Trd_AccFund>(param);
        if (funds.empty()) OM_WARN();
        for (const Qdt_Trd_AccFund& fund : funds) ms_pImpl->SetFund(static_cast<std::uint64_t>(param.P1), fund);
        applied = !funds.empty();
    } else {
        applied = ApplyListChange(store.get(), param);
    }
    // A set that applied nothing is reported once more, as the set itself.
    if (!applied) OM_WARN();
    return applied;
}
