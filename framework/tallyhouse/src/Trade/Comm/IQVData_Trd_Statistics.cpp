#include <Tallyhouse/IQVData_Trd_Statistics.h>

#include "Trade/Comm/TrdStoreSupport.h"

#include <map>

using namespace qv_trade;

class QVData_Trd_Statistics {
public:
    void Set(std::uint64_t account, const Qdt_Trd_Statistics& statistics) {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_records[account] = statistics;
    }

    bool Get(std::uint64_t account, Qdt_Trd_Statistics* out) {
        *out = Qdt_Trd_Statistics{};
        OMCriticalSectionAutoEL guard(&m_lock);
        auto it = m_records.find(account);
        if (it == m_records.end()) return false;
        *out = it->second;
        return true;
    }

    void ClearAccData(std::uint64_t account) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (m_records.erase(account) == 0) OM_WARN();
    }

    void Clear() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_records.clear();
    }

private:
    std::map<std::uint64_t, Qdt_Trd_Statistics> m_records;
    OMCriticalSection m_lock;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Trd_Statistics, QVData_Trd_Statistics)

void IQVData_Trd_Statistics::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Clear();
}

void IQVData_Trd_Statistics::SetStatistics(std::uint64_t account, const Qdt_Trd_Statistics& statistics) {
    ForwardRecords(QV_IPCSetDataModule_TrdStatistics, account, QV_IPCSetDataOperation_SetOne, 0, &statistics, 1);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->Set(account, statistics);
}

bool IQVData_Trd_Statistics::GetStatistics(std::uint64_t account, Qdt_Trd_Statistics* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    return ms_pImpl->Get(account, out);
}

void IQVData_Trd_Statistics::ClearAccData(std::uint64_t account) {
    ForwardClearAcc(QV_IPCSetDataModule_TrdStatistics, account);
    QV_DATA_REQUIRE_IMPL();
    ms_pImpl->ClearAccData(account);
}

bool IQVData_Trd_Statistics::OnIPCSetData(const OMLParam& param) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(param.P1, false);
    const auto account = static_cast<std::uint64_t>(param.P1);
    switch (param.P2) {
        case QV_IPCSetDataOperation_SetOne: {
            const auto records = ReadRecords<Qdt_Trd_Statistics>(param);
            QV_DATA_REQUIRE_OUT(!records.empty(), false);
            for (const Qdt_Trd_Statistics& record : records) ms_pImpl->Set(account, record);
            return true;
        }
        case QV_IPCSetDataOperation_ClearAcc:
            ms_pImpl->ClearAccData(account);
            return true;
        default:
            return false;
    }
}
