// Ticker statistics pulls: the day summary (6365), announced as event 44446,
// and the per-price detail fetched page by page (6366), announced as event
// 44447 once the last page is in. Each pull is named by a caller's (handle,
// task id) pair, which also names its timer task and its detail state.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class OMLParam;
class QVBiz_Qot_TickerStatistics;

// Numbering of the wire's ticker type: 0 all, 1 buy, 2 sell, 3 buy and sell,
// 4 neutral.
using QV_QuoteTickerStatisticsType = std::int32_t;
using QV_QuoteTickerMarketState = std::int32_t;

// Value 0; P1 request key (the last page's for the detail), P2 stock id,
// P3 handle, P4 task id; ExData the block. Failed pulls raise nothing.
constexpr unsigned QV_Event_TickerStatistics = 44446;
constexpr unsigned QV_Event_TickerStatisticsDetail = 44447;

// Summary block: 80 + 8n bytes (n dates); detail block: 72 + 48n bytes
// (n items of 48 bytes). Both end in a zero tail.
constexpr std::size_t QV_TickerStatisticsSummaryBlockSize = 80;
constexpr std::size_t QV_TickerStatisticsDetailBlockSize = 72;
constexpr std::size_t QV_TickerStatisticsDetailItemSize = 48;

// Copied whole into a detail timer task's parameter: 40 bytes with the
// natural padding after enType and at the end.
struct QVBiz_Qot_TickerStatisticsDetailPullParam {
    std::uint64_t nSecID = 0;
    QV_QuoteTickerStatisticsType enType = 0;
    std::int64_t nTimeStamp = 0;  // checked and logged, not sent
    std::int32_t nDataRange = 0;
    std::int32_t nDataCountPerFetch = 0;
    QV_QuoteTickerMarketState enMarketState = 0;
};
static_assert(sizeof(QVBiz_Qot_TickerStatisticsDetailPullParam) == 40);

class PROTOFORGE_EXPORT IQVBiz_Qot_TickerStatistics {
public:
    IQVBiz_Qot_TickerStatistics() {}
    IQVBiz_Qot_TickerStatistics& operator=(const IQVBiz_Qot_TickerStatistics&) { return *this; }

    // Creates the module once and registers its reply callbacks and close hook.
    static void Init();
    // Destroys the module. Its callbacks and timer tasks stay and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // 0 when nothing was sent: stock 0 or unknown, or a summary of the same
    // pair still unanswered.
    static std::uint64_t PullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID, std::uint64_t nSecID,
                                              QV_QuoteTickerStatisticsType enType, std::int64_t nTime,
                                              QV_QuoteTickerMarketState enMarketState);
    // Key of the first page; 0 for invalid parameters, an unknown stock, a
    // pair without a detail state (made by SetTimerPullTickerStatisticsDetail)
    // or a page of the pair in flight.
    static std::uint64_t PullTickerStatisticsDetail(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                    const QVBiz_Qot_TickerStatisticsDetailPullParam& param);
    // Nothing is pulled at once; the first pull comes at the first expiry.
    static bool SetTimerPullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID, std::uint64_t nSecID,
                                             QV_QuoteTickerStatisticsType enType, std::int64_t nTime,
                                             QV_QuoteTickerMarketState enMarketState, std::uint32_t nSeconds,
                                             bool bOnce);
    static void KillTimerPullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID);
    // Creates or resets the pair's detail state (a page in flight is dropped).
    static bool SetTimerPullTickerStatisticsDetail(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                   const QVBiz_Qot_TickerStatisticsDetailPullParam& param,
                                                   std::uint32_t nSeconds, bool bOnce);
    static void KillTimerPullTickerStatisticsDetail(std::uint64_t nHandle, std::uint64_t nTaskID);

    static void OnReply_PullTickerStatistics(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen);
    static void OnReply_PullTickerStatisticsDetail(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                   const char* pData, int nLen);
    // Pulls in flight on a closed connection end as a -10001 reply would.
    static void OnClose(unsigned nConnID);

    // Most pages one detail fetch may take (default 1000; 0 counts as 1).
    // A fetch that reaches it, or whose have_more page adds nothing, ends
    // without an event, as a failed page does.
    static void SetMaxDetailPages(unsigned nPages);

    static void OnTimerTask_PullTickerStatistics(std::uint64_t nHandle, std::uint64_t nTaskID, const OMLParam& param);
    static void OnTimerTask_PullTickerStatisticsDetail(std::uint64_t nHandle, std::uint64_t nTaskID,
                                                       const OMLParam& param);

private:
    static QVBiz_Qot_TickerStatistics* ms_pImpl;
};
