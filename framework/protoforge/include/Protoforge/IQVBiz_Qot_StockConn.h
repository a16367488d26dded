// Stock Connect daily quotas (6644), announced as event 44454 with a 144-byte
// block, once or repeated by a timer task.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class QVBiz_Qot_StockConn;

// Value 0 (P1 key, ExData the block), -1 (server result not 0), -2000 (no
// quota in the answer), -33333 (undecodable answer) or the reply code.
constexpr unsigned QV_Event_StockConnLimit = 44454;
// Four 36-byte little-endian records: value 1 (4), values 2 to 5 (8 each).
constexpr std::size_t QV_StockConnLimitBlockSize = 144;

class PROTOFORGE_EXPORT IQVBiz_Qot_StockConn {
public:
    IQVBiz_Qot_StockConn() {}
    IQVBiz_Qot_StockConn& operator=(const IQVBiz_Qot_StockConn&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Only the low four bits of the mask count; none of them: 0, nothing sent.
    static std::uint64_t PullStockConnLimit(std::uint32_t nMarketMask);
    // One task per (owner, mask).
    static bool SetTimerPullStockConnLimit(std::uint64_t nOwner, std::uint32_t nMarketMask, std::uint32_t nSeconds);
    static bool KillTimerPullStockConnLimit(std::uint64_t nOwner, std::uint32_t nMarketMask);

    static void OnReply_PullStockConnLimit(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                           const char* pData, int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_StockConn* ms_pImpl;
};
