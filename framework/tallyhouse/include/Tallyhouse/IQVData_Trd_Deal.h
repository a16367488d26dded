// Deals (fills) of every trading account. Setters forward the change to the
// client's other processes first, then apply it here.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>

class OMLParam;
class QVData_Trd_Deal;

class TALLYHOUSE_EXPORT IQVData_Trd_Deal {
public:
    static void Init();
    static void UnInit();
    static void Clear();  // not forwarded
    static bool IsInited();

    // An empty list is not forwarded; the local list still becomes empty.
    static void SetDealList(std::uint64_t account, const std::list<Qdt_Trd_Deal>& deals);
    // Free the array with ITallyhouse::DeleteArr.
    static int GetDealList(std::uint64_t account, Qdt_Trd_Deal** out);
    // The stored deal with the same dealId, or with the same non-empty
    // dealIdText, is overwritten; otherwise the deal is appended. A null
    // isNew is refused before anything is forwarded.
    static void SetDeal(std::uint64_t account, const Qdt_Trd_Deal& deal, bool* isNew);
    static bool GetDeal(std::uint64_t account, std::uint64_t dealId, Qdt_Trd_Deal* out);
    static int GetTotalCount(std::uint64_t account);
    // Sum of price x quantity (fixed point), wrapping in 64 bits.
    static std::uint64_t GetTotalTurnover(std::uint64_t account);
    // Fill markers of every account's deals of one security whose time in
    // microseconds lies in [begin, end]; grouped by ascending account id.
    static int GetDealListByStockID(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                    Qdt_DottingSimpleOrderFill** out);
    static void ClearAccData(std::uint64_t account);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_Deal> ms_pImpl;
};
