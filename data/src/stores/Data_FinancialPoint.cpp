#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_FinancialPoint.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"
#include "VLCmdFinancialPoint6790.pb.h"

namespace {

std::uint64_t TimeOf(const Dts_FinancialPointItem* item) {
    return static_cast<std::uint64_t>(item->time());
}

// The stock's items, owned, as the array of pointers readers view.
struct PointList {
    std::vector<Dts_FinancialPointItem*> items;
    PointList() = default;
    PointList(const PointList&) = delete;
    PointList& operator=(const PointList&) = delete;
    ~PointList() {
        for (auto* item : items) delete item;
    }
};

}  // namespace

class Data_FinancialPoint {
public:
    virtual ~Data_FinancialPoint() = default;
    OMCriticalSection lock;
    std::map<std::uint64_t, PointList> points;
    std::map<std::uint64_t, std::uint64_t> answerTimes;

    // The range [begin, end) of the stock's list; false when empty.
    bool Range(std::uint64_t stock, std::uint64_t begin, std::uint64_t end,
               Dts_FinancialPointItem**& out, int& count) {
        out = nullptr;
        count = 0;
        const auto it = points.find(stock);
        if (it == points.end() || it->second.items.empty()) return false;
        auto& items = it->second.items;
        if (begin == 0 && end == std::numeric_limits<std::uint64_t>::max()) {
            out = items.data();
            count = static_cast<int>(items.size());
            return true;
        }
        if (begin >= end) return false;
        const auto first = std::lower_bound(
            items.begin(), items.end(), begin,
            [](const Dts_FinancialPointItem* item, std::uint64_t t) { return TimeOf(item) < t; });
        const auto last = std::upper_bound(
            items.begin(), items.end(), end - 1,
            [](std::uint64_t t, const Dts_FinancialPointItem* item) { return t < TimeOf(item); });
        if (first == last || first == items.end()) return false;
        out = &*first;
        count = static_cast<int>(last - first);
        return true;
    }
};

LB_FACADE_LIFECYCLE(IData_FinancialPoint, Data_FinancialPoint)

IData_FinancialPoint::~IData_FinancialPoint() = default;

int IData_FinancialPoint::UpdateStockFinancialPointItems(std::uint64_t stock,
                                                         Dts_FinancialPointItem** items, int n) {
    LB_PRESENT_ONLY(0);
    if (stock == 0 || !items || n <= 0) return 0;
    std::vector<std::unique_ptr<Dts_FinancialPointItem>> copies;
    copies.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (items[i]) copies.push_back(std::make_unique<Dts_FinancialPointItem>(*items[i]));
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& list = ms_pImpl->points[stock].items;
    list.reserve(list.size() + copies.size());
    for (auto& copy : copies) list.push_back(copy.release());
    std::stable_sort(list.begin(), list.end(),
                     [](const Dts_FinancialPointItem* a, const Dts_FinancialPointItem* b) {
                         return TimeOf(a) < TimeOf(b);
                     });
    return n;
}

bool IData_FinancialPoint::GetStockFinancialPointItems(std::uint64_t stock, std::uint64_t begin,
                                                       std::uint64_t end,
                                                       Dts_FinancialPointItem**& out, int& count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->Range(stock, begin, end, out, count);
}

int IData_FinancialPoint::GetStockFinancialPointCount(std::uint64_t stock, std::uint64_t begin,
                                                      std::uint64_t end) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    Dts_FinancialPointItem** out = nullptr;
    int count = 0;
    return ms_pImpl->Range(stock, begin, end, out, count) ? count : 0;
}

void IData_FinancialPoint::GetStockFinancialPointTimeRange(std::uint64_t stock,
                                                           std::uint64_t& first,
                                                           std::uint64_t& last) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    first = last = 0;
    const auto it = ms_pImpl->points.find(stock);
    if (it == ms_pImpl->points.end() || it->second.items.empty()) return;
    first = TimeOf(it->second.items.front());
    last = TimeOf(it->second.items.back());
}

std::uint64_t IData_FinancialPoint::GetStockSvrRetSucceedTime(std::uint64_t stock) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->answerTimes.find(stock);
    return it == ms_pImpl->answerTimes.end() ? 0 : it->second;
}

void IData_FinancialPoint::SetStockSvrRetSucceedTime(std::uint64_t stock, std::uint64_t time) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->answerTimes[stock] = time;
}

void IData_FinancialPoint::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->points.clear();
    ms_pImpl->answerTimes.clear();
}
