// Positions and funds of every trading account. Every change made through a
// setter is forwarded to the client's other processes first and then applied
// here; OnIPCSetData applies what another process forwarded.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>

class OMLParam;
class QVData_Trd_Acc;

class TALLYHOUSE_EXPORT IQVData_Trd_Acc {
public:
    static void Init();
    static void UnInit();
    static void Clear();  // not forwarded
    static bool IsInited();

    // Removes the account's positions and zeroes its fund record.
    static void ClearAccData(std::uint64_t account);

    // An empty list is not forwarded; the local list still becomes empty.
    static void SetPositionList(std::uint64_t account, const std::list<Qdt_Trd_AccPosition>& positions);
    // Free the array with ITallyhouse::DeleteArr.
    static int GetPositionList(std::uint64_t account, Qdt_Trd_AccPosition** out);
    // A null isNew is refused before anything is forwarded.
    static void SetPosition(std::uint64_t account, const Qdt_Trd_AccPosition& position, bool* isNew);
    static bool GetPosition(std::uint64_t account, std::uint64_t positionId, Qdt_Trd_AccPosition* out);

    // The stored copy's updateTime is the server time of the store.
    static void SetAccFund(std::uint64_t account, const Qdt_Trd_AccFund& fund);
    static bool GetAccFund(std::uint64_t account, Qdt_Trd_AccFund* out);

    // type -1 tries type 0, then type 1; the first position found decides.
    static bool IsPositionEmpty(std::uint64_t account, const WCHAR* code, QV_PositionType type);
    static bool IsPositionChanged(std::uint64_t account, const WCHAR* code, QV_PositionType type);
    static bool IsPowerChanged(std::uint64_t account);
    static bool IsPowerOrPositionChanged(std::uint64_t account, const WCHAR* code, QV_PositionType type);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_Acc> ms_pImpl;
};
