// Capital flow per security: the latest distribution by order size and the
// intraday flow trend with running totals. Records are handed out by
// pointer, valid until the stock's record is cleared.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <vector>

struct tagStockFlowItem {
    std::uint32_t time;
    std::int64_t value;
    std::int64_t cumulative;  // running total of the valid points up to this one
    std::int32_t valid;       // 1 once the slot has been reached
};

struct tagStockCapitalDistEx {
    std::int64_t value1;
    std::int32_t value2;
    std::int32_t reserved;
    std::int64_t group1[3];
    std::int64_t group2[3];
};
static_assert(sizeof(tagStockCapitalDistEx) == 64);

struct LEDGERBANK_EXPORT tagStockCapitalInfoEx {
    tagStockCapitalInfoEx() = default;
    tagStockCapitalInfoEx(const tagStockCapitalInfoEx&) = delete;
    tagStockCapitalInfoEx& operator=(const tagStockCapitalInfoEx&) = delete;
    ~tagStockCapitalInfoEx();

    tagStockCapitalDistEx dist{};
    std::int64_t reserved = 0;
    std::vector<tagStockFlowItem*> vtFlow;     // owned, ascending by time
    std::vector<tagStockFlowItem*> vtRetired;  // owned, dropped by a shorter full update
    std::int32_t nSeq = -1;                    // -1: the next trend update replaces all points
};

class Data_QTCapitalInfo;

class LEDGERBANK_EXPORT IData_QTCapitalInfo {
public:
    using ResetFilter = std::int32_t (*)(std::int64_t stockId, unsigned char arg);

    static void Clear();
    static tagStockCapitalInfoEx* GetCapitalInfo(std::int64_t stockId);
    static std::int32_t GetCapitalFlowSeq(std::int64_t stockId);
    static void UpdateFlowTrendInfo(std::int64_t stockId, std::int32_t seq,
                                    const tagStockFlowItem* items, std::int32_t count,
                                    unsigned long now);
    static void UpdateCapitalDistInfo(std::int64_t stockId, const tagStockCapitalDistEx* dist);
    static void ResetData(ResetFilter filter, unsigned char arg);
    static void ClearStockData(std::int64_t stockId);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTCapitalInfo> ms_pImpl;
};
