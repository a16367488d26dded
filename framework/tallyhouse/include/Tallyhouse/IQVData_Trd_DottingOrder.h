// Chart markers of the user's own orders, per security: the markers the
// trading protocol fetched, the windows those queries covered, and on
// request the stored markers merged with markers made from the live orders.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

class OMLParam;
class QVData_Trd_DottingOrder;

class TALLYHOUSE_EXPORT IQVData_Trd_DottingOrder {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    // Merges a batch (null and 0 for none) into the stock's markers, one per
    // order id hash. Not forwarded.
    static void SetDottingOrderList(std::uint64_t stockId, const Qdt_DottingOrder* markers, int count);
    // Records the window a query covered, widening a stored one.
    static void SetDottingOrderDataInfo(std::uint64_t stockId, std::uint64_t accountId, const Qdt_DottingDataInfo& info);
    // Whether the request's window lies inside the stored one; the stored
    // window is written out whenever one exists.
    static bool IsHaveDottingOrderData(const Qdt_DottingDataInfo& request, std::uint64_t* coveredBegin,
                                      std::uint64_t* coveredEnd);
    // Stored and live markers of the stock in [begin, end] (microseconds),
    // one per order id hash, in hash order; free with ITallyhouse::DeleteArr.
    static int GetDottingOrderList(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                   Qdt_DottingOrder** out);
    // Drops the account's markers and every covered window.
    static void ClearAccData(std::uint64_t accountId);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_DottingOrder> ms_pImpl;
};
