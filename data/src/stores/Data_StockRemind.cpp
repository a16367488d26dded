#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_StockRemind.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

template <typename T>
T* CopyArray(const T* from, std::int32_t count, std::int32_t* outCount) {
    *outCount = 0;
    if (!from || count <= 0) return nullptr;
    T* to = new T[static_cast<std::size_t>(count)];
    std::copy(from, from + count, to);
    *outCount = count;
    return to;
}

void FreeResult(tagStockRemindGetResult* result) {
    if (!result) return;
    for (std::int32_t i = 0; i < result->stock_entry_count; ++i)
        delete[] result->stock_entries[i].rules;
    delete[] result->stock_entries;
    delete[] result->extra_entries;
    delete result;
}

struct ResultDeleter {
    void operator()(tagStockRemindGetResult* result) const { FreeResult(result); }
};
using OwnedResult = std::unique_ptr<tagStockRemindGetResult, ResultDeleter>;

OwnedResult DeepCopy(const tagStockRemindGetResult& from) {
    OwnedResult to(new tagStockRemindGetResult{});
    to->result_code = from.result_code;
    std::size_t n = 0;
    while (n < 1023 && from.result_text[n]) ++n;
    std::copy(from.result_text, from.result_text + n, to->result_text);
    to->result_text[n] = 0;
    to->stock_entries =
        CopyArray(from.stock_entries, from.stock_entry_count, &to->stock_entry_count);
    // Each entry's rules are the copy's own, never the caller's.
    for (std::int32_t i = 0; i < to->stock_entry_count; ++i) {
        auto& entry = to->stock_entries[i];
        entry.rules = CopyArray(entry.rules, entry.rule_count, &entry.rule_count);
    }
    to->extra_entries =
        CopyArray(from.extra_entries, from.extra_entry_count, &to->extra_entry_count);
    return to;
}

}  // namespace

class Data_StockRemind_Get {
public:
    virtual ~Data_StockRemind_Get() = default;
    OMCriticalSection lock;
    std::map<std::uint32_t, OwnedResult> results;
};

class Data_StockRemind_Set {
public:
    virtual ~Data_StockRemind_Set() = default;
    OMCriticalSection lock;
    std::vector<tagStockRemindSetResult> results;
};

LB_FACADE_LIFECYCLE(IData_StockRemind_Get, Data_StockRemind_Get)
LB_FACADE_LIFECYCLE(IData_StockRemind_Set, Data_StockRemind_Set)

IData_StockRemind_Get::~IData_StockRemind_Get() = default;
IData_StockRemind_Set::~IData_StockRemind_Set() = default;

void IData_StockRemind_Get::SetStockRemindGetResultData(std::uint32_t key,
                                                        tagStockRemindGetResult* result) {
    LB_PRESENT_ONLY();
    if (!result) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->results.count(key)) return;
    ms_pImpl->results.emplace(key, DeepCopy(*result));
}

std::int32_t IData_StockRemind_Get::GetStockRemindGetResultData(std::uint32_t key,
                                                                tagStockRemindGetResult*& result) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->results.find(key);
    if (it == ms_pImpl->results.end()) return 0;
    result = it->second.get();
    return 1;
}

std::int32_t IData_StockRemind_Get::DeleteStockRemindGetResultData(std::uint32_t key) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->results.erase(key);
    return 1;
}

void IData_StockRemind_Get::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->results.clear();
}

void IData_StockRemind_Set::SetStockRemindSetResultData(tagStockRemindSetResult* items,
                                                        std::int32_t count) {
    LB_PRESENT_ONLY();
    if (!items || count <= 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->results.assign(items, items + count);
}

std::int32_t IData_StockRemind_Set::GetStockRemindSetResultData(tagStockRemindSetResult*& items,
                                                                std::int32_t& count) {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (ms_pImpl->results.empty()) return 0;
    items = ms_pImpl->results.data();
    count = static_cast<std::int32_t>(ms_pImpl->results.size());
    return 1;
}

void IData_StockRemind_Set::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->results.clear();
}
