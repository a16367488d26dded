#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Qot_TickerStatistics.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/IQVData_UserProfile.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Registry.h>

#include "QVData_Facade.h"

#include <Eventide/OMLParam.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct StoreEntry {
    const char* name;
    void (*init)();
    void (*uninit)();
    void (*clear)();
};

#define QV_STORE(F) StoreEntry{#F, &F::Init, &F::UnInit, &F::Clear}

// Registration order: ClearAll and UnInitAll run the stores in this order too.
const StoreEntry kStores[] = {
    QV_STORE(IQVData_AppInfo),
    QV_STORE(IQVData_ErrDesc),
    QV_STORE(IQVData_LoginUser),
    QV_STORE(IQVData_UserProfile),
    // TRADE STORES (positions 5 to 13) register here, in this order, once
    // their facades are merged: IQVData_Trd_AccList, IQVData_Trd_CN_SecuAcc,
    // IQVData_Trd_CN_BankTrans, IQVData_Trd_Deal, IQVData_Trd_Order,
    // IQVData_Trd_Statistics, IQVData_Trd_Acc, IQVData_Trd_DottingOrder,
    // IQVData_Trd_DottingOrderFill.
    QV_STORE(IQVData_Quote_Kline),
    QV_STORE(IQVData_Qot_Permission),
    QV_STORE(IQVData_Qot_Bulletin),
    QV_STORE(IQVData_Qot_EventNotice),
    QV_STORE(IQVData_Qot_SecQot),
    QV_STORE(IQVData_Qot_TickerStatistics),
};

#undef QV_STORE

// A-share trade stores cleared per account, in this order, with their module
// numbers. clearAcc is null while the store's facade is not merged yet.
struct AccStoreEntry {
    QV_IPCSetDataModule module;
    void (*clearAcc)(std::uint64_t nAccID);
};

const AccStoreEntry kCNTradeAccStores[] = {
    // TRADE STORES: IQVData_Trd_Acc, _Order, _Statistics, _Deal,
    // _CN_BankTrans and _CN_SecuAcc put their ClearAccData here (skipping
    // it with a failed check while they are not initialised).
    {QV_IPCSetDataModule_TrdAcc, nullptr},
    {QV_IPCSetDataModule_TrdOrder, nullptr},
    {QV_IPCSetDataModule_TrdStatistics, nullptr},
    {QV_IPCSetDataModule_TrdDeal, nullptr},
    {QV_IPCSetDataModule_TrdCNBankTrans, nullptr},
    {QV_IPCSetDataModule_TrdCNSecuAcc, nullptr},
};

std::vector<StoreEntry> g_registered;

OMCriticalSection& CallbackLock() {
    static OMCriticalSection* lock = new OMCriticalSection;
    return *lock;
}
QV_IPCSetDataFunc g_callback = nullptr;

}  // namespace

void ITallyhouse::InitAll() {
    g_registered.insert(g_registered.end(), std::begin(kStores), std::end(kStores));
    for (const auto& store : g_registered) store.init();
}

void ITallyhouse::ClearAll() {
    for (const auto& store : g_registered) store.clear();
}

void ITallyhouse::UnInitAll() {
    for (const auto& store : g_registered) store.uninit();
    g_registered.clear();
}

int QVData_GetRegisteredStores(const char** names, int capacity) {
    const int n = static_cast<int>(g_registered.size());
    for (int i = 0; names && i < std::min(n, capacity); ++i) names[i] = g_registered[static_cast<std::size_t>(i)].name;
    return n;
}

void ITallyhouse::DeleteArr(void* array) { ::operator delete[](array); }

bool ITallyhouse::RegisterCallBack_IPCSetData(QV_IPCSetDataFunc callback) {
    QV_DATA_REQUIRE_OUT(callback, false);
    OMCriticalSectionAutoEL guard(&CallbackLock());
    if (g_callback) OM_WARN();
    g_callback = callback;
    return true;
}

bool ITallyhouse::IPCSetData(const QV_IPCSetDataModule& module, const OMLParam& param, std::uint64_t target) {
    QV_IPCSetDataFunc callback = nullptr;
    {
        OMCriticalSectionAutoEL guard(&CallbackLock());
        callback = g_callback;
    }
    QV_DATA_REQUIRE_OUT(callback, false);
    callback(module, param, target);
    return true;
}

bool ITallyhouse::OnIPCSetData(const QV_IPCSetDataModule& module, const OMLParam& param) {
    switch (module) {
        // TRADE STORES: modules 1 to 9 dispatch to the trade stores'
        // OnIPCSetData (module 9: IQVData_Trd_AccList::
        // OnIPCSetData_SetLoginRetInfoPingAn) once their facades are merged.
        case QV_IPCSetDataModule_ErrDesc: return IQVData_ErrDesc::OnIPCSetData_AddErrDesc(param);
        case QV_IPCSetDataModule_QotSecQot: return IQVData_Qot_SecQot::OnIPCSetData(param);
        default: return false;
    }
}

void ITallyhouse::ClearCNTradeAccAllData(std::uint64_t nAccID) {
    for (const auto& store : kCNTradeAccStores) {
        const OMLParam param(static_cast<std::int64_t>(nAccID), QV_IPCSetDataOperation_ClearAcc, 0, 0, 0);
        IPCSetData(store.module, param, 0);
        if (!store.clearAcc) {
            OM_WARN();
            continue;
        }
        store.clearAcc(nAccID);
    }
}
