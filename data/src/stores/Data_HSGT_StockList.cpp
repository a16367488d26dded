#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_HSGT_StockList.h>

#include <set>
#include <vector>

#include "LedgerbankFacade.h"

class Data_HSGT_StockList {
public:
    virtual ~Data_HSGT_StockList() = default;

    enum Channel { HGT_SH, HGT_HK, SGT_SZ, SGT_HK, kChannels };

    OMCriticalSection lock;
    std::set<std::int64_t> lists[kChannels];
};

LB_FACADE_LIFECYCLE(IData_HSGT_StockList, Data_HSGT_StockList)

IData_HSGT_StockList::~IData_HSGT_StockList() = default;

namespace {

void Add(Data_HSGT_StockList& store, int channel, const std::int64_t* ids, int count) {
    if (!ids || count <= 0) return;
    const std::vector<std::int64_t> copy(ids, ids + count);
    CAutoOMCriticalSection guard(&store.lock);
    store.lists[channel].insert(copy.begin(), copy.end());
}

bool InAny(Data_HSGT_StockList& store, std::initializer_list<int> channels, std::int64_t id) {
    CAutoOMCriticalSection guard(&store.lock);
    for (int channel : channels) {
        CAutoOMCriticalSection inner(&store.lock);
        if (store.lists[channel].count(id)) return true;
    }
    return false;
}

}  // namespace

void IData_HSGT_StockList::SetStockList_HGT_SH(const std::int64_t* ids, const int& count) {
    LB_PRESENT_ONLY();
    Add(*ms_pImpl, Data_HSGT_StockList::HGT_SH, ids, count);
}

void IData_HSGT_StockList::SetStockList_HGT_HK(const std::int64_t* ids, const int& count) {
    LB_PRESENT_ONLY();
    Add(*ms_pImpl, Data_HSGT_StockList::HGT_HK, ids, count);
}

void IData_HSGT_StockList::SetStockList_SGT_SZ(const std::int64_t* ids, const int& count) {
    LB_PRESENT_ONLY();
    Add(*ms_pImpl, Data_HSGT_StockList::SGT_SZ, ids, count);
}

void IData_HSGT_StockList::SetStockList_SGT_HK(const std::int64_t* ids, const int& count) {
    LB_PRESENT_ONLY();
    Add(*ms_pImpl, Data_HSGT_StockList::SGT_HK, ids, count);
}

int IData_HSGT_StockList::IsStockInStockList_CN(std::int64_t id) {
    LB_PRESENT_ONLY(0);
    return InAny(*ms_pImpl, {Data_HSGT_StockList::HGT_SH, Data_HSGT_StockList::SGT_SZ}, id);
}

int IData_HSGT_StockList::IsStockInStockList_HK(std::int64_t id) {
    LB_PRESENT_ONLY(0);
    return InAny(*ms_pImpl, {Data_HSGT_StockList::HGT_HK, Data_HSGT_StockList::SGT_HK}, id);
}

int IData_HSGT_StockList::IsStockInStockList_All(std::int64_t id) {
    LB_PRESENT_ONLY(0);
    return InAny(*ms_pImpl,
                 {Data_HSGT_StockList::HGT_SH, Data_HSGT_StockList::HGT_HK,
                  Data_HSGT_StockList::SGT_SZ, Data_HSGT_StockList::SGT_HK},
                 id);
}

void IData_HSGT_StockList::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (auto& list : ms_pImpl->lists) list.clear();
}
