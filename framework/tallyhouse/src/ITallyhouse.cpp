#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Qot_TickerStatistics.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/IQVData_Trd_Statistics.h>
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
    QV_STORE(IQVData_Trd_AccList),
    QV_STORE(IQVData_Trd_CN_SecuAcc),
    QV_STORE(IQVData_Trd_CN_BankTrans),
    QV_STORE(IQVData_Trd_Deal),
    QV_STORE(IQVData_Trd_Order),
    QV_STORE(IQVData_Trd_Statistics),
    QV_STORE(IQVData_Trd_Acc),
    QV_STORE(IQVData_Trd_DottingOrder),
    QV_STORE(IQVData_Trd_DottingOrderFill),
    QV_STORE(IQVData_Quote_Kline),
    QV_STORE(IQVData_Qot_Permission),
    QV_STORE(IQVData_Qot_Bulletin),
    QV_STORE(IQVData_Qot_EventNotice),
    QV_STORE(IQVData_Qot_SecQot),
    QV_STORE(IQVData_Qot_TickerStatistics),
};

#undef QV_STORE

// Clears one account in this process only, as a received clear (operation 5)
// does: a store that is not initialised reports a failed check.
template <bool (*Apply)(const OMLParam&)>
void ClearAccLocally(std::uint64_t nAccID) {
    Apply(OMLParam(static_cast<std::int64_t>(nAccID), QV_IPCSetDataOperation_ClearAcc, 0, 0, 0));
}

// A-share trade stores cleared per account, in this order, with their module
// numbers.
struct AccStoreEntry {
    QV_IPCSetDataModule module;
    void (*clearAcc)(std::uint64_t nAccID);
};

const AccStoreEntry kCNTradeAccStores[] = {
    {QV_IPCSetDataModule_TrdAcc, &ClearAccLocally<&IQVData_Trd_Acc::OnIPCSetData>},
    {QV_IPCSetDataModule_TrdOrder, &ClearAccLocally<&IQVData_Trd_Order::OnIPCSetData>},
    {QV_IPCSetDataModule_TrdStatistics, &ClearAccLocally<&IQVData_Trd_Statistics::OnIPCSetData>},
    {QV_IPCSetDataModule_TrdDeal, &ClearAccLocally<&IQVData_Trd_Deal::OnIPCSetData>},
    {QV_IPCSetDataModule_TrdCNBankTrans, &ClearAccLocally<&IQVData_Trd_CN_BankTrans::OnIPCSetData>},
    {QV_IPCSetDataModule_TrdCNSecuAcc, &ClearAccLocally<&IQVData_Trd_CN_SecuAcc::OnIPCSetData>},
};

// The registered stores, guarded by RegistryLock(); the stores are called
// over a copy, with the lock released.
std::vector<StoreEntry> g_registered;

OMCriticalSection& RegistryLock() {
    static OMCriticalSection* lock = new OMCriticalSection;  // never destroyed: exit-time callers
    return *lock;
}

std::vector<StoreEntry> RegisteredStores() {
    OMCriticalSectionAutoEL guard(&RegistryLock());
    return g_registered;
}

OMCriticalSection& CallbackLock() {
    static OMCriticalSection* lock = new OMCriticalSection;
    return *lock;
}
QV_IPCSetDataFunc g_callback = nullptr;

}  // namespace

void ITallyhouse::InitAll() {
    {
        // A second InitAll registers nothing twice; it only brings back a
        // store that is absent.
        OMCriticalSectionAutoEL guard(&RegistryLock());
        if (g_registered.empty()) g_registered.assign(std::begin(kStores), std::end(kStores));
    }
    for (const auto& store : RegisteredStores()) store.init();
}

void ITallyhouse::ClearAll() {
    for (const auto& store : RegisteredStores()) store.clear();
}

void ITallyhouse::UnInitAll() {
    std::vector<StoreEntry> stores;
    {
        OMCriticalSectionAutoEL guard(&RegistryLock());
        stores.swap(g_registered);
    }
    for (const auto& store : stores) store.uninit();
}

int QVData_GetRegisteredStores(const char** names, int capacity) {
    const std::vector<StoreEntry> stores = RegisteredStores();
    const int n = static_cast<int>(stores.size());
    for (int i = 0; names && i < std::min(n, capacity); ++i) names[i] = stores[static_cast<std::size_t>(i)].name;
    return n;
}

// Matches the operator new[] of the hand-out arrays exactly.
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
        case QV_IPCSetDataModule_TrdAcc: return IQVData_Trd_Acc::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdDeal: return IQVData_Trd_Deal::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdOrder: return IQVData_Trd_Order::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdStatistics: return IQVData_Trd_Statistics::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdDottingOrder: return IQVData_Trd_DottingOrder::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdDottingOrderFill: return IQVData_Trd_DottingOrderFill::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdCNBankTrans: return IQVData_Trd_CN_BankTrans::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdCNSecuAcc: return IQVData_Trd_CN_SecuAcc::OnIPCSetData(param);
        case QV_IPCSetDataModule_TrdAccList: return IQVData_Trd_AccList::OnIPCSetData_SetLoginRetInfoPingAn(param);
        case QV_IPCSetDataModule_ErrDesc: return IQVData_ErrDesc::OnIPCSetData_AddErrDesc(param);
        case QV_IPCSetDataModule_QotSecQot: return IQVData_Qot_SecQot::OnIPCSetData(param);
        default: return false;
    }
}

void ITallyhouse::ClearCNTradeAccAllData(std::uint64_t nAccID) {
    for (const auto& store : kCNTradeAccStores) {
        const OMLParam param(static_cast<std::int64_t>(nAccID), QV_IPCSetDataOperation_ClearAcc, 0, 0, 0);
        IPCSetData(store.module, param, 0);
        store.clearAcc(nAccID);
    }
}
