// Broker holdings of Hong Kong stocks: each broker's holding ratio in any
// number of stocks and one broker's holding history in one stock
// (IDataHKBrokerHold), and the top ten buying and selling brokers of one
// stock (IDataTenBrokerHold). Views stay valid until the next getter that
// reuses the same list, the next setter or Clear.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct BrokerHoldItemSum {
    WCHAR broker1[128];
    WCHAR broker2[128];
    double ratio;  // the server's value / 1000
};
static_assert(sizeof(BrokerHoldItemSum) == 520);

struct BrokerHoldDetailItem {
    std::uint64_t time;  // the history's key
    double amounts[3];   // the server's values / 10^9
    std::int64_t value1;
    double ratio1;  // / 1000
    std::int64_t value2;
    double ratio2;  // / 1000
    double change;  // (second - third amount) / third, 0 when the third is 0
};
static_assert(sizeof(BrokerHoldDetailItem) == 72);

struct TenBrokerHoldItem {
    WCHAR broker1[128];
    WCHAR broker2[128];
    std::int64_t holdChange;  // negated server value on the selling side
    double ratio;             // / 100
};
static_assert(sizeof(TenBrokerHoldItem) == 528);

class DataHKBrokerHold;
class DataTenBrokerHold;

class LEDGERBANK_EXPORT IDataHKBrokerHold {
public:
    virtual ~IDataHKBrokerHold();

    // Makes the store when absent; empties ratios and history.
    static void Clear();
    // Stock 0 is ignored. Replaces the stock's ratio list and header.
    static void SetHKBrokerHoldRatio(std::uint64_t stock, bool haveMore, std::uint64_t stamp,
                                     const BrokerHoldItemSum* items, int count);
    // False when the stock has no ratio data. An empty list leaves `items`
    // and `count` as they were.
    static bool GetHKBrokerHoldRatio(std::uint64_t stock, bool& haveMore, std::uint64_t& stamp,
                                     BrokerHoldItemSum*& items, int& count);
    // Merges a page of one broker's history: another broker or stock starts
    // the history again; of items with equal times the one stored first stays.
    static void SetHKBrokerHoldDetail(std::uint64_t stock, const WCHAR* brokerCode,
                                      bool haveMore, int exRightType,
                                      const BrokerHoldDetailItem* items, int count);
    // False unless `stock` is the history's stock. The broker code is copied
    // into `code`, cut to codeCapacity - 1 characters and always terminated.
    // maxCount 0: the whole history, oldest first; above 0: the newest
    // min(maxCount, size) items, newest first. Null view when empty.
    static bool GetHKBrokerHoldDetail(std::uint64_t stock, WCHAR* code, int codeCapacity,
                                      bool& haveMore, int& exRightType,
                                      BrokerHoldDetailItem*& items, int& count, int maxCount);
    // The history's length; its oldest time (0 when empty).
    static int GetDetailSizeAndMinTime(std::uint64_t& oldestTime, bool& haveMore);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<DataHKBrokerHold> ms_pImpl;
};

class LEDGERBANK_EXPORT IDataTenBrokerHold {
public:
    virtual ~IDataTenBrokerHold();

    // Makes the store when absent; both sides to stock 0 and empty.
    static void Clear();
    // Stock 0 is ignored; otherwise the whole side is replaced.
    static void SetTenBuyBrokerHold(std::uint64_t stock, std::int64_t largestChange,
                                    int lastData, std::uint64_t stamp,
                                    const TenBrokerHoldItem* items, int count);
    // True with every output when `stock` is the side's stock; the items
    // view the stored list (null when empty).
    static bool GetTenBuyBrokerHold(std::uint64_t stock, std::int64_t& largestChange,
                                    int& lastData, std::uint64_t& stamp,
                                    TenBrokerHoldItem*& items, int& count);
    static void SetTenSellBrokerHold(std::uint64_t stock, std::int64_t largestChange,
                                     int lastData, std::uint64_t stamp,
                                     const TenBrokerHoldItem* items, int count);
    static bool GetTenSellBrokerHold(std::uint64_t stock, std::int64_t& largestChange,
                                     int& lastData, std::uint64_t& stamp,
                                     TenBrokerHoldItem*& items, int& count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<DataTenBrokerHold> ms_pImpl;
};
