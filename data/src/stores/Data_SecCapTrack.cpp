#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_SecCapTrack.h>

#include <map>

#include "LedgerbankFacade.h"

class Data_SecCapTrack {
public:
    virtual ~Data_SecCapTrack() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, SecCapRecord> records;
};

LB_FACADE_LIFECYCLE(IData_SecCapTrack, Data_SecCapTrack)

IData_SecCapTrack::~IData_SecCapTrack() = default;

void IData_SecCapTrack::SetDataSecCapRecordData(std::int64_t stock, const SecCapRecord& record) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records[stock] = record;
}

std::int32_t IData_SecCapTrack::GetDataSecCapRecordBuy(std::int64_t stock,
                                                       SecCapBrokerRecord*& list,
                                                       std::int32_t& count, std::uint64_t& value2,
                                                       std::int64_t& value1) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->records.find(stock);
    if (it == ms_pImpl->records.end()) return 0;
    auto& buys = it->second.buy_list;
    list = buys.empty() ? nullptr : buys.data();
    count = static_cast<std::int32_t>(buys.size());
    value2 = it->second.record_value_2;
    value1 = it->second.record_value_1;
    return 1;
}

std::int32_t IData_SecCapTrack::GetDataSecCapRecordSell(std::int64_t stock,
                                                        SecCapBrokerRecord*& list,
                                                        std::int32_t& count) {
    LB_PRESENT_ONLY(0);
    if (stock == 0) return 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->records.find(stock);
    if (it == ms_pImpl->records.end()) return 0;
    auto& sells = it->second.sell_list;
    list = sells.empty() ? nullptr : sells.data();
    count = static_cast<std::int32_t>(sells.size());
    return 1;
}

void IData_SecCapTrack::GetSecCapRecordData(std::int64_t stock,
                                            std::shared_ptr<SecCapRecord>& record) {
    LB_PRESENT_ONLY();
    auto copy = std::make_shared<SecCapRecord>();
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        const auto it = ms_pImpl->records.find(stock);
        if (it != ms_pImpl->records.end()) *copy = it->second;
    }
    record = std::move(copy);
}

void IData_SecCapTrack::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records.clear();
}
