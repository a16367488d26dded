// The data center's registry and its cross-process forwarding. Every store is
// a facade of static members over one implementation object; ITallyhouse
// creates, empties and destroys them all in one fixed order and carries the
// changes of the forwarding stores to the other processes of the client.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>

#include <cstdint>
#include <new>
#include <type_traits>

class OMLParam;

// The store a forwarded change belongs to.
enum QV_IPCSetDataModule : std::int32_t {
    QV_IPCSetDataModule_TrdAcc = 1,
    QV_IPCSetDataModule_TrdDeal = 2,
    QV_IPCSetDataModule_TrdOrder = 3,
    QV_IPCSetDataModule_TrdStatistics = 4,
    QV_IPCSetDataModule_TrdDottingOrder = 5,
    QV_IPCSetDataModule_TrdDottingOrderFill = 6,
    QV_IPCSetDataModule_TrdCNBankTrans = 7,
    QV_IPCSetDataModule_TrdCNSecuAcc = 8,
    QV_IPCSetDataModule_TrdAccList = 9,
    QV_IPCSetDataModule_ErrDesc = 10,
    QV_IPCSetDataModule_QotSecQot = 11,
};

// Operation numbers (P2) of the trade stores' forwarded changes.
enum QV_IPCSetDataOperation : std::int32_t {
    QV_IPCSetDataOperation_ReplaceList = 1,
    QV_IPCSetDataOperation_SetOne = 3,
    QV_IPCSetDataOperation_DeleteOne = 4,
    QV_IPCSetDataOperation_ClearAcc = 5,
};

// Carries one change to the processes that `target` selects (0: every other
// process). Installed by the host; the stores always pass target 0.
using QV_IPCSetDataFunc = bool (*)(const QV_IPCSetDataModule& module, const OMLParam& param,
                                   std::uint64_t target);

class TALLYHOUSE_EXPORT ITallyhouse {
public:
    ITallyhouse() {}
    ~ITallyhouse() {}

    // Registers every store in the fixed order and initialises it.
    static void InitAll();
    // Calls every registered Clear in registration order (logout, failed or
    // cancelled login, sign-out by the server).
    static void ClearAll();
    // Calls every registered UnInit in registration order, then forgets them.
    static void UnInitAll();

    // Clears one A-share trade account here and in the other processes.
    static void ClearCNTradeAccAllData(std::uint64_t nAccID);

    // Frees an array handed out by a Get...List operation; null is ignored.
    // Those arrays are raw storage (operator new[]) holding plain records, so
    // both forms free them the same way; never free one with delete[].
    template <typename T>
    static void DeleteArr(T* array) {
        static_assert(std::is_trivially_destructible_v<T>, "handed-out arrays hold plain records");
        ::operator delete[](const_cast<std::remove_cv_t<T>*>(array));
    }
    // For arrays that reach here as void* only.
    static void DeleteArr(void* array);

    static bool RegisterCallBack_IPCSetData(QV_IPCSetDataFunc callback);
    // True when a callback was called.
    static bool IPCSetData(const QV_IPCSetDataModule& module, const OMLParam& param, std::uint64_t target);
    // Applies a change forwarded by another process; never forwards it again.
    static bool OnIPCSetData(const QV_IPCSetDataModule& module, const OMLParam& param);
};
