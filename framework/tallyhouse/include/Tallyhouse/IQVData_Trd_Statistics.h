// One trade statistics record per trading account. Setters forward the
// change to the client's other processes first, then apply it here.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

class OMLParam;
class QVData_Trd_Statistics;

class TALLYHOUSE_EXPORT IQVData_Trd_Statistics {
public:
    static void Init();
    static void UnInit();
    static void Clear();  // not forwarded
    static bool IsInited();

    static void SetStatistics(std::uint64_t account, const Qdt_Trd_Statistics& statistics);
    // False, with an all-zero output, when the account has no record.
    static bool GetStatistics(std::uint64_t account, Qdt_Trd_Statistics* out);
    // Forwarded also when the account has no record (a failed check here).
    static void ClearAccData(std::uint64_t account);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_Statistics> ms_pImpl;
};
