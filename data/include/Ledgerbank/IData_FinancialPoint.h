// The financial points of each stock (dated report events the K-line charts
// mark), ordered by time, and when the server last answered for the stock.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

namespace financial_point_svc {
class PointItem;
}  // namespace financial_point_svc
// The reply's item, kept as received; ordered by its field 1, the time.
using Dts_FinancialPointItem = financial_point_svc::PointItem;

class Data_FinancialPoint;

class LEDGERBANK_EXPORT IData_FinancialPoint {
public:
    virtual ~IData_FinancialPoint();

    // Appends copies (equal points are kept twice), keeps the list sorted by
    // time with equal times in arrival order; returns n, 0 when refused.
    static int UpdateStockFinancialPointItems(std::uint64_t stock, Dts_FinancialPointItem** items,
                                              int n);
    // The items with begin <= time < end (begin 0 and end ~0: every item) as
    // a view into the store, valid until the next update or Clear. `out`
    // and `count` are null and 0 first; false when nothing matches.
    static bool GetStockFinancialPointItems(std::uint64_t stock, std::uint64_t begin,
                                            std::uint64_t end, Dts_FinancialPointItem**& out,
                                            int& count);
    static int GetStockFinancialPointCount(std::uint64_t stock, std::uint64_t begin,
                                           std::uint64_t end);
    // The first and last item's time; 0 and 0 without items.
    static void GetStockFinancialPointTimeRange(std::uint64_t stock, std::uint64_t& first,
                                                std::uint64_t& last);
    static std::uint64_t GetStockSvrRetSucceedTime(std::uint64_t stock);
    static void SetStockSvrRetSucceedTime(std::uint64_t stock, std::uint64_t time);
    // Deletes every item and answer time (nothing while absent).
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_FinancialPoint> ms_pImpl;
};
