// Price-reminder answers parked until the reminder windows take them: query
// results by a key the caller chooses (kept until deleted), and the last
// list of set results.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct tagStockRemindRule {
    std::int32_t kind;
    std::int64_t value;
};

struct tagStockRemindStockItem {
    std::uint64_t stock;
    std::int32_t value;
    tagStockRemindRule* rules;  // owned by whoever owns the result
    std::int32_t rule_count;
};

struct tagStockRemindExtraItem {
    std::uint64_t stock;
    std::int32_t values[5];
};

struct tagStockRemindGetResult {
    std::uint32_t result_code;
    WCHAR result_text[1024];
    tagStockRemindStockItem* stock_entries;
    std::int32_t stock_entry_count;
    tagStockRemindExtraItem* extra_entries;
    std::int32_t extra_entry_count;
};

struct tagStockRemindSetResult {
    std::uint32_t values[2];
};
static_assert(sizeof(tagStockRemindSetResult) == 8);

class Data_StockRemind_Get;
class Data_StockRemind_Set;

class LEDGERBANK_EXPORT IData_StockRemind_Get {
public:
    IData_StockRemind_Get() = default;
    IData_StockRemind_Get(const IData_StockRemind_Get&) {}
    virtual ~IData_StockRemind_Get();
    // Stores a deep copy under the key unless the key has a result already
    // (the older one stays); null stores nothing.
    static void SetStockRemindGetResultData(std::uint32_t key, tagStockRemindGetResult* result);
    // 1 and the stored result (the store's own, valid until the key is
    // deleted or the store cleared); 0 otherwise, output untouched.
    static std::int32_t GetStockRemindGetResultData(std::uint32_t key,
                                                    tagStockRemindGetResult*& result);
    // Frees the key's result; 1 whether or not there was one.
    static std::int32_t DeleteStockRemindGetResultData(std::uint32_t key);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_StockRemind_Get> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_StockRemind_Set {
public:
    IData_StockRemind_Set() = default;
    IData_StockRemind_Set(const IData_StockRemind_Set&) {}
    virtual ~IData_StockRemind_Set();
    // Null items or a count of 0 or less leave the list as it was.
    static void SetStockRemindSetResultData(tagStockRemindSetResult* items, std::int32_t count);
    // 1 with a view of a non-empty list; 0 otherwise, outputs untouched.
    static std::int32_t GetStockRemindSetResultData(tagStockRemindSetResult*& items,
                                                    std::int32_t& count);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_StockRemind_Set> ms_pImpl;
};
