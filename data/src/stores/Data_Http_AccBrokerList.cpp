#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Http_AccBrokerList.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "LedgerbankFacade.h"

class Data_Http_AccBrokerList {
public:
    virtual ~Data_Http_AccBrokerList() = default;
    OMCriticalSection lock;
    std::vector<Dts_Acc_BrokerInfo> brokers;
    std::vector<Dts_Broker_ForbidTradeInfo> notices;
    DtsChangChenUnderCarriage underCarriage{};
};

LB_FACADE_LIFECYCLE(IData_Http_AccBrokerList, Data_Http_AccBrokerList)

IData_Http_AccBrokerList::~IData_Http_AccBrokerList() = default;

namespace {

template <typename T>
int CopyOut(const std::vector<T>& from, T*& out) {
    if (out) {
        OM_WARN();
        return 0;
    }
    if (from.empty()) return 0;
    out = new T[from.size()]{};
    std::copy(from.begin(), from.end(), out);
    return static_cast<int>(from.size());
}

}  // namespace

void IData_Http_AccBrokerList::SetAccBrokerList(const std::vector<Dts_Acc_BrokerInfo>& list) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->brokers = list;
}

int IData_Http_AccBrokerList::GetAccBrokerList(Dts_Acc_BrokerInfo*& out) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return CopyOut(ms_pImpl->brokers, out);
}

void IData_Http_AccBrokerList::GetAccBrokerList_Delete(Dts_Acc_BrokerInfo* list) {
    ledgerbank::DeleteArray(list);
}

int IData_Http_AccBrokerList::GetAccBrokerCount() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->brokers.size());
}

bool IData_Http_AccBrokerList::GetAccBrokerInfo(QV_BrokerID id, Dts_Acc_BrokerInfo* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (const auto& broker : ms_pImpl->brokers)
        if (broker.brokerId == id) {
            *out = broker;
            return true;
        }
    return false;
}

bool IData_Http_AccBrokerList::FindAccBrokerInfoByBrokerID(
    QV_BrokerID id, const std::vector<Dts_Acc_BrokerInfo>* list) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto& brokers = list ? *list : ms_pImpl->brokers;
    return std::any_of(brokers.begin(), brokers.end(),
                       [id](const Dts_Acc_BrokerInfo& b) { return b.brokerId == id; });
}

void IData_Http_AccBrokerList::GetAccBrokerNameSplice(WCHAR* out, int capacity, WCHAR separator,
                                                      int maxCount, const WCHAR* tail) {
    LB_CREATE_ON_USE();
    if (!out || capacity <= 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->brokers.empty()) return;
    std::u16string text;
    int taken = 0;
    for (const auto& broker : ms_pImpl->brokers) {
        // A name that fills its field unterminated ends with the field.
        const auto* end = std::find(std::begin(broker.name), std::end(broker.name), u'\0');
        const std::u16string name(std::begin(broker.name), end);
        if (name.empty()) continue;
        if (taken >= maxCount) {
            if (tail) text += tail;
            break;
        }
        if (!text.empty()) text += separator;
        text += name;
        ++taken;
    }
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(capacity - 1)) {
        OM_WARN();  // cut to the caller's buffer
        n = static_cast<std::size_t>(capacity - 1);
    }
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

QV_BrokerID IData_Http_AccBrokerList::GetBrokerIDByIntID(int id) {
    if (id == 1002 || id == 1003 || id == 1004) return id;
    OM_WARN();
    return 0;
}

LinkUrlID IData_Http_AccBrokerList::GetForgetPassLinkUrlIDByBrokerID(QV_BrokerID id) {
    LB_CREATE_ON_USE(0);
    switch (id) {
        case 1002:
            return 2030020;
        case 1004:
            return 2030021;
        default:
            return 0;
    }
}

void IData_Http_AccBrokerList::SetBrokerForbidTradeList(
    const std::vector<Dts_Broker_ForbidTradeInfo>& list) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->notices = list;
}

int IData_Http_AccBrokerList::GetBrokerForbidTradeList(Dts_Broker_ForbidTradeInfo*& out) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return CopyOut(ms_pImpl->notices, out);
}

void IData_Http_AccBrokerList::GetBrokerForbidTradeList_Delete(Dts_Broker_ForbidTradeInfo* list) {
    ledgerbank::DeleteArray(list);
}

void IData_Http_AccBrokerList::GetBrokerForbidTradeInfo(QV_BrokerID id,
                                                        Dts_Broker_ForbidTradeInfo* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (const auto& notice : ms_pImpl->notices)
        if (notice.brokerId == id) {
            *out = notice;
            return;
        }
}

void IData_Http_AccBrokerList::SetChangChenUnderCarriageInfo(
    const DtsChangChenUnderCarriage& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->underCarriage = info;
}

void IData_Http_AccBrokerList::GetChangChenUnderCarriageInfo(DtsChangChenUnderCarriage* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    *out = ms_pImpl->underCarriage;
}

void IData_Http_AccBrokerList::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->brokers.clear();
    ms_pImpl->notices.clear();
}
