#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ListSnapshots.h>

#include <vector>

#include "LedgerbankFacade.h"

namespace {

// One list of records, replaced whole by each reply.
template <typename Record>
struct Snapshot {
    OMCriticalSection lock;
    std::vector<Record> list;

    void Replace(const Record* items, int count) {
        CAutoOMCriticalSection guard(&lock);
        if (items && count > 0)
            list.assign(items, items + count);
        else
            list.clear();
    }
    bool View(Record*& items, int& count) {
        CAutoOMCriticalSection guard(&lock);
        if (list.empty()) return false;
        items = list.data();
        count = static_cast<int>(list.size());
        return true;
    }
    void Empty() {
        CAutoOMCriticalSection guard(&lock);
        list.clear();
    }
};

}  // namespace

class Data_CFGCardElemFutureInfo : public Snapshot<Dts_CFGCardElemFutureInfo> {
public:
    virtual ~Data_CFGCardElemFutureInfo() = default;
};

class Data_Ledgerbank_BonusInfo : public Snapshot<tagLedgerbankBonusInfoItem> {
public:
    virtual ~Data_Ledgerbank_BonusInfo() = default;
};

class Data_Ledgerbank_NotifyInfo : public Snapshot<tagLedgerbankNotifyInfoItem> {
public:
    virtual ~Data_Ledgerbank_NotifyInfo() = default;
};

LB_FACADE_LIFECYCLE(IData_CFGCardElemFutureInfo, Data_CFGCardElemFutureInfo)
LB_FACADE_LIFECYCLE(IData_Ledgerbank_BonusInfo, Data_Ledgerbank_BonusInfo)
LB_FACADE_LIFECYCLE(IData_Ledgerbank_NotifyInfo, Data_Ledgerbank_NotifyInfo)

IData_CFGCardElemFutureInfo::~IData_CFGCardElemFutureInfo() = default;
IData_Ledgerbank_BonusInfo::~IData_Ledgerbank_BonusInfo() = default;
IData_Ledgerbank_NotifyInfo::~IData_Ledgerbank_NotifyInfo() = default;

void IData_CFGCardElemFutureInfo::AddCFGCardElemFutureInfo(const Dts_CFGCardElemFutureInfo* items,
                                                           int count) {
    LB_PRESENT_ONLY();
    ms_pImpl->Replace(items, count);
}

bool IData_CFGCardElemFutureInfo::GetCFGCardElemFutureInfo(Dts_CFGCardElemFutureInfo*& items,
                                                           int& count) {
    LB_PRESENT_ONLY(false);
    return ms_pImpl->View(items, count);
}

void IData_CFGCardElemFutureInfo::Clear() {
    LB_PRESENT_ONLY();
    ms_pImpl->Empty();
}

void IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(const tagLedgerbankBonusInfoItem* items,
                                                            int count) {
    LB_PRESENT_ONLY();
    if (!items || count <= 0) return;
    ms_pImpl->Replace(items, count);
}

int IData_Ledgerbank_BonusInfo::GetLedgerbankBonusInfoData(tagLedgerbankBonusInfoItem*& items,
                                                           int& count) {
    LB_PRESENT_ONLY(0);
    return ms_pImpl->View(items, count) ? 1 : 0;
}

void IData_Ledgerbank_BonusInfo::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Empty();
}

void IData_Ledgerbank_NotifyInfo::SetLedgerbankNotifyInfoData(
    const tagLedgerbankNotifyInfoItem* items, int count) {
    LB_PRESENT_ONLY();
    ms_pImpl->Replace(items, count);
}

int IData_Ledgerbank_NotifyInfo::GetLedgerbankNotifyInfoData(tagLedgerbankNotifyInfoItem*& items,
                                                             int& count) {
    LB_PRESENT_ONLY(0);
    return ms_pImpl->View(items, count) ? 1 : 0;
}

void IData_Ledgerbank_NotifyInfo::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Empty();
}
