#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_BrokerHold.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

struct RatioHeader {
    bool haveMore = false;
    std::uint64_t stamp = 0;
};

struct TenSide {
    std::uint64_t stock = 0;
    std::uint64_t stamp = 0;
    int lastData = 0;
    std::int64_t largestChange = 0;
    std::vector<TenBrokerHoldItem> items;
};

template <typename T>
std::vector<T> CopyOf(const T* items, int count) {
    if (!items || count <= 0) return {};
    return std::vector<T>(items, items + count);
}

}  // namespace

class DataHKBrokerHold {
public:
    virtual ~DataHKBrokerHold() = default;
    OMCriticalSection lock;
    std::vector<BrokerHoldItemSum> ratioScratch;
    std::uint64_t detailStock = 0;
    bool detailHaveMore = false;
    std::u16string detailBroker;
    int detailExRight = 0;
    std::vector<BrokerHoldDetailItem> detail;  // ascending by time
    std::vector<BrokerHoldDetailItem> detailScratch;
    std::map<std::uint64_t, std::vector<BrokerHoldItemSum>> ratios;
    std::map<std::uint64_t, RatioHeader> ratioHeaders;
};

class DataTenBrokerHold {
public:
    virtual ~DataTenBrokerHold() = default;
    OMCriticalSection lock;
    TenSide buy;
    TenSide sell;

    void Set(TenSide& side, std::uint64_t stock, std::int64_t largestChange, int lastData,
             std::uint64_t stamp, const TenBrokerHoldItem* items, int count) {
        if (stock == 0) return;
        CAutoOMCriticalSection guard(&lock);
        side.stock = stock;
        side.largestChange = largestChange;
        side.lastData = lastData;
        side.stamp = stamp;
        side.items = CopyOf(items, count);
    }
    bool Get(TenSide& side, std::uint64_t stock, std::int64_t& largestChange, int& lastData,
             std::uint64_t& stamp, TenBrokerHoldItem*& items, int& count) {
        CAutoOMCriticalSection guard(&lock);
        if (stock != side.stock) return false;
        largestChange = side.largestChange;
        lastData = side.lastData;
        stamp = side.stamp;
        items = side.items.empty() ? nullptr : side.items.data();
        count = static_cast<int>(side.items.size());
        return true;
    }
};

LB_FACADE_LIFECYCLE(IDataHKBrokerHold, DataHKBrokerHold)
LB_FACADE_LIFECYCLE(IDataTenBrokerHold, DataTenBrokerHold)

IDataHKBrokerHold::~IDataHKBrokerHold() = default;
IDataTenBrokerHold::~IDataTenBrokerHold() = default;

void IDataHKBrokerHold::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& s = *ms_pImpl;
    s.ratios.clear();
    s.ratioHeaders.clear();
    s.detail.clear();
    s.ratioScratch.clear();
    s.detailScratch.clear();
    s.detailStock = 0;
    s.detailHaveMore = false;
    s.detailBroker.clear();
    s.detailExRight = 0;
}

void IDataHKBrokerHold::SetHKBrokerHoldRatio(std::uint64_t stock, bool haveMore,
                                             std::uint64_t stamp, const BrokerHoldItemSum* items,
                                             int count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->ratios[stock] = CopyOf(items, count);
    ms_pImpl->ratioHeaders[stock] = {haveMore, stamp};
}

bool IDataHKBrokerHold::GetHKBrokerHoldRatio(std::uint64_t stock, bool& haveMore,
                                             std::uint64_t& stamp, BrokerHoldItemSum*& items,
                                             int& count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->ratios.find(stock);
    if (it == ms_pImpl->ratios.end()) return false;
    const RatioHeader& header = ms_pImpl->ratioHeaders[stock];
    haveMore = header.haveMore;
    stamp = header.stamp;
    ms_pImpl->ratioScratch = it->second;
    if (!ms_pImpl->ratioScratch.empty()) {
        items = ms_pImpl->ratioScratch.data();
        count = static_cast<int>(ms_pImpl->ratioScratch.size());
    }
    return true;
}

void IDataHKBrokerHold::SetHKBrokerHoldDetail(std::uint64_t stock, const WCHAR* brokerCode,
                                              bool haveMore, int exRightType,
                                              const BrokerHoldDetailItem* items, int count) {
    LB_PRESENT_ONLY();
    if (stock == 0) return;
    const std::u16string code = brokerCode ? brokerCode : u"";
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& s = *ms_pImpl;
    if (code != s.detailBroker || stock != s.detailStock) s.detail.clear();
    s.detailStock = stock;
    s.detailBroker = code;
    s.detailHaveMore = haveMore;
    s.detailExRight = exRightType;
    if (items && count > 0) s.detail.insert(s.detail.end(), items, items + count);
    std::stable_sort(s.detail.begin(), s.detail.end(),
                     [](const BrokerHoldDetailItem& a, const BrokerHoldDetailItem& b) {
                         return a.time < b.time;
                     });
    s.detail.erase(std::unique(s.detail.begin(), s.detail.end(),
                               [](const BrokerHoldDetailItem& a, const BrokerHoldDetailItem& b) {
                                   return a.time == b.time;
                               }),
                   s.detail.end());
}

bool IDataHKBrokerHold::GetHKBrokerHoldDetail(std::uint64_t stock, WCHAR* code, int codeCapacity,
                                              bool& haveMore, int& exRightType,
                                              BrokerHoldDetailItem*& items, int& count,
                                              int maxCount) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& s = *ms_pImpl;
    s.detailScratch.clear();
    if (stock != s.detailStock) return false;
    if (code && codeCapacity > 0) {
        // Bounded by the caller's buffer, whatever length the server sent.
        const std::size_t n =
            std::min(s.detailBroker.size(), static_cast<std::size_t>(codeCapacity - 1));
        std::copy_n(s.detailBroker.data(), n, code);
        code[n] = 0;
    }
    haveMore = s.detailHaveMore;
    exRightType = s.detailExRight;
    if (maxCount <= 0) {
        items = s.detail.empty() ? nullptr : s.detail.data();
        count = static_cast<int>(s.detail.size());
        return true;
    }
    const std::size_t take = std::min(s.detail.size(), static_cast<std::size_t>(maxCount));
    s.detailScratch.assign(s.detail.rbegin(), s.detail.rbegin() + static_cast<long>(take));
    items = s.detailScratch.empty() ? nullptr : s.detailScratch.data();
    count = static_cast<int>(s.detailScratch.size());
    return true;
}

int IDataHKBrokerHold::GetDetailSizeAndMinTime(std::uint64_t& oldestTime, bool& haveMore) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    haveMore = ms_pImpl->detailHaveMore;
    oldestTime = ms_pImpl->detail.empty() ? 0 : ms_pImpl->detail.front().time;
    return static_cast<int>(ms_pImpl->detail.size());
}

void IDataTenBrokerHold::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->buy = {};
    ms_pImpl->sell = {};
}

void IDataTenBrokerHold::SetTenBuyBrokerHold(std::uint64_t stock, std::int64_t largestChange,
                                             int lastData, std::uint64_t stamp,
                                             const TenBrokerHoldItem* items, int count) {
    LB_PRESENT_ONLY();
    ms_pImpl->Set(ms_pImpl->buy, stock, largestChange, lastData, stamp, items, count);
}

bool IDataTenBrokerHold::GetTenBuyBrokerHold(std::uint64_t stock, std::int64_t& largestChange,
                                             int& lastData, std::uint64_t& stamp,
                                             TenBrokerHoldItem*& items, int& count) {
    LB_PRESENT_ONLY(false);
    return ms_pImpl->Get(ms_pImpl->buy, stock, largestChange, lastData, stamp, items, count);
}

void IDataTenBrokerHold::SetTenSellBrokerHold(std::uint64_t stock, std::int64_t largestChange,
                                              int lastData, std::uint64_t stamp,
                                              const TenBrokerHoldItem* items, int count) {
    LB_PRESENT_ONLY();
    ms_pImpl->Set(ms_pImpl->sell, stock, largestChange, lastData, stamp, items, count);
}

bool IDataTenBrokerHold::GetTenSellBrokerHold(std::uint64_t stock, std::int64_t& largestChange,
                                              int& lastData, std::uint64_t& stamp,
                                              TenBrokerHoldItem*& items, int& count) {
    LB_PRESENT_ONLY(false);
    return ms_pImpl->Get(ms_pImpl->sell, stock, largestChange, lastData, stamp, items, count);
}
