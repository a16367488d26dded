// The in-memory quote of every security: one record per block and security,
// the ticker lists and the US level-2 order lists, all under one lock.
#pragma once

#include <Tallyhouse/Qdt_Qot_SecQot.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

class OMLParam;
class QVData_Qot_SecQot;

// The blocks with a setter and a getter: Set<Name>(security, record or null
// to remove) and Get<Name>(security, out).
#define QV_SECQOT_BLOCKS(X)                                                                        \
    X(Price) X(StockStatus) X(StockTypeSpecific) X(OrderBook) X(OrderBookSimple) X(DealStatistics) \
    X(HistoryHighLowPrice) X(HistoryClosePrice) X(FinacialIndicator) X(StaticFinancialIndicator)   \
    X(HKBrokerQueue) X(HKCASInfo) X(HKVCMInfo) X(USPreMarketAfterHours) X(USPreMarketAfterHoursDetail) \
    X(CNOrderBookDetail) X(Margin_Info) X(DepositoryReceipt)

class TALLYHOUSE_EXPORT IQVData_Qot_SecQot {
public:
    static void Init();
    static void UnInit();
    // Empties every block except the static financial indicators, every
    // ticker list and every US level-2 list.
    static void Clear();
    static bool IsInited();

    // Hold the store lock across several reads for one consistent picture.
    static void Lock();
    static void UnLock();

#define QV_SECQOT_DECLARE(Name)                                                     \
    static void Set##Name(std::uint64_t nSecID, const Qdt_Qot_SecQot_##Name* record); \
    static bool Get##Name(std::uint64_t nSecID, Qdt_Qot_SecQot_##Name* out);
    QV_SECQOT_BLOCKS(QV_SECQOT_DECLARE)
#undef QV_SECQOT_DECLARE

    // Item `index` of the bid or ask list; false past the end.
    static bool GetOrderBookItem(std::uint64_t nSecID, unsigned index, bool bid, Qdt_Qot_SecQot_OrderBookItem* out);
    static bool GetHKBrokerQueueItem(std::uint64_t nSecID, unsigned index, bool bid,
                                     Qdt_Qot_SecQot_HKBrokerQueueItem* out);
    static bool GetCNOrderBookDetailItem(std::uint64_t nSecID, unsigned index, bool bid,
                                         Qdt_Qot_SecQot_CNOrderBookDetailItem* out);

    // Tickers. Arrays handed out belong to the caller (ITallyhouse::DeleteArr
    // or DeleteTickerList).
    static bool AddTickerList(std::uint64_t nSecID, const Qdt_Qot_SecQot_PullTickerInfo* info,
                              Qdt_Qot_SecQot_Ticker* tickers, unsigned count);
    static void SetTickerPullInfo(std::uint64_t nSecID, const Qdt_Qot_SecQot_PullTickerInfo* info);
    static bool GetTickerPullInfo(std::uint64_t nSecID, Qdt_Qot_SecQot_PullTickerInfo* out, bool create);
    static bool HasOlderTickerData(std::uint64_t nSecID);
    static int GetTickerCount(std::uint64_t nSecID);
    static bool GetTickerByIndex(std::uint64_t nSecID, unsigned index, Qdt_Qot_SecQot_Ticker* out);
    static int GetTickerList(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out);
    static int GetTickerList_Old(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out, std::uint64_t sequence);
    static int GetTickerList_Latest(std::uint64_t nSecID, Qdt_Qot_SecQot_Ticker** out, std::uint64_t sequence);
    static void RemoveOldTickerData(std::uint64_t nSecID, int keep);
    static void ClearTickerList(std::uint64_t nSecID);
    static void ClearAllTickerList();
    static int GetAllTickerSecID(std::uint64_t** out);
    static void DeleteTickerList(Qdt_Qot_SecQot_Ticker* tickers);

    // US level-2 lists; kind -1 with a null list removes every kind.
    static void SetUSLV2OrderList(std::uint64_t nSecID, int kind, const Qdt_Qot_SecQot_USLV2OrderList* list);
    static bool GetUSLV2OrderList(std::uint64_t nSecID, int kind, Qdt_Qot_SecQot_USLV2OrderList* out);
    // Sends every level-2 list to the process with this id.
    static bool SynUSLV2Orderalist(std::uint64_t processId);
    // Applies level-2 lists sent to this process.
    static bool OnIPCSetData(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Qot_SecQot> ms_pImpl;
};
