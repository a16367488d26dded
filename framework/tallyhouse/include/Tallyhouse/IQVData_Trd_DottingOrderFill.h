// Chart markers of the user's own fills, per security; the twin of
// IQVData_Trd_DottingOrder, keyed by deal id and merged with markers made
// from the live deals.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

class OMLParam;
class QVData_Trd_DottingOrderFill;

class TALLYHOUSE_EXPORT IQVData_Trd_DottingOrderFill {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    static void SetDottingOrderFillList(std::uint64_t stockId, const Qdt_DottingSimpleOrderFill* markers, int count);
    static void SetDottingOrderFillDataInfo(std::uint64_t stockId, std::uint64_t accountId,
                                            const Qdt_DottingFillDataInfo& info);
    static bool IsHaveDottingOrderFillData(const Qdt_DottingFillDataInfo& request, std::uint64_t* coveredBegin,
                                          std::uint64_t* coveredEnd);
    static int GetDottingOrderFillList(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                       Qdt_DottingSimpleOrderFill** out);
    static void ClearAccData(std::uint64_t accountId);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_DottingOrderFill> ms_pImpl;
};
