// Orders and conditional orders of every trading account. Setters forward
// the change to the client's other processes first, then apply it here;
// OnIPCSetData applies what another process forwarded without forwarding it
// again.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>

class OMLParam;
class QVData_Trd_Order;

class TALLYHOUSE_EXPORT IQVData_Trd_Order {
public:
    // A local order missing from a replacing list is kept this long after it
    // was created (seconds of server time).
    static constexpr double kLocalOrderKeepSeconds = 30.0;

    static void Init();
    static void UnInit();
    static void Clear();  // both lists of every account; not forwarded
    static bool IsInited();

    // Replaces the account's orders; orders placed from this client in the
    // last 30 seconds that the new list lacks are kept (HK, US and Stock
    // Connect accounts). An empty list is not forwarded.
    static void SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders);
    // A null isNew is refused before anything is forwarded.
    static void SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew);
    // As SetOrder; a failed check when the outcome differs from expectNew.
    static void SetOrderAndCheckNewOrOld(std::uint64_t account, const Qdt_Trd_Order& order, bool expectNew);
    static bool DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash);
    static bool GetOrder(std::uint64_t account, std::uint64_t orderIdHash, Qdt_Trd_Order* out);
    static bool IsExistOrder(std::uint64_t account, std::uint64_t orderIdHash);
    // Free the array with ITallyhouse::DeleteArr.
    static int GetOrderList(std::uint64_t account, Qdt_Trd_Order** out);
    static int GetOrderCount(std::uint64_t account, QV_GetOrderCount kind);
    // Newest order (from the end of the list) with createTime > 0, that can
    // be cancelled, or that can be changed.
    static bool GetLastOrder(std::uint64_t account, Qdt_Trd_Order* out);
    static bool GetLastCanCancelOrder(std::uint64_t account, Qdt_Trd_Order* out);
    static bool GetLastCanChangeOrder(std::uint64_t account, Qdt_Trd_Order* out);
    // Chart markers of every account's orders of one security in states 5, 7
    // and 8 whose creation time in microseconds lies in [begin, end].
    static int GetOrderListByStockID(std::uint64_t stockId, std::uint64_t begin, std::uint64_t end,
                                     Qdt_DottingOrder** out);

    static void SetCondOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders);
    static void SetCondOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew);
    static bool DeleteCondOrder(std::uint64_t account, std::uint64_t orderIdHash);
    static bool GetCondOrder(std::uint64_t account, std::uint64_t orderIdHash, Qdt_Trd_Order* out);
    static bool IsExistCondOrder(std::uint64_t account, std::uint64_t orderIdHash);
    static int GetCondOrderList(std::uint64_t account, Qdt_Trd_Order** out);
    static int GetCondOrderCount(std::uint64_t account, QV_GetOrderCount kind);

    // Empties both lists of the account.
    static void ClearAccData(std::uint64_t account);

    static bool OnIPCSetData(const OMLParam& param);

private:
    static bool OnIPCSetData_SetOrderList(const OMLParam& param);
    static bool OnIPCSetData_SetOrder(const OMLParam& param);
    static bool OnIPCSetData_DeleteOrder(const OMLParam& param);
    static bool OnIPCSetData_ClearAccData(const OMLParam& param);
    static void IPCSetData_SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders, bool cond);
    static void IPCSetData_SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool cond);
    static void IPCSetData_DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash, bool cond);
    static void IPCSetData_ClearAccData(std::uint64_t account);
    static void _SetOrderList(std::uint64_t account, const std::list<Qdt_Trd_Order>& orders, bool cond);
    static void _SetOrder(std::uint64_t account, const Qdt_Trd_Order& order, bool* isNew, bool cond);
    static bool _DeleteOrder(std::uint64_t account, std::uint64_t orderIdHash, bool cond);
    static void _ClearAccData(std::uint64_t account);

    static plat::FacadeSlot<QVData_Trd_Order> ms_pImpl;
};
