// Security forecast requests (6206): forecast ranges of one security for up
// to three kinds, announced as event 44457, once or repeated by a timer task.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class QVBiz_Qot_Forecast;

// Raised with value 0 (P1 key, P2 stock, P3 count, ExData the records),
// -1 (server result not 0), -33333 (undecodable answer) or the reply code.
constexpr unsigned QV_Event_SecForecast = 44457;
// One packed little-endian record: kind bit (4), begin x 10^6 (8), end x 10^6
// (8), ratio / 10^5 as a double (8).
constexpr std::size_t QV_SecForecastRecordSize = 28;

class PROTOFORGE_EXPORT IQVBiz_Qot_Forecast {
public:
    IQVBiz_Qot_Forecast() {}
    IQVBiz_Qot_Forecast& operator=(const IQVBiz_Qot_Forecast&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Kind flags: 2 asks for kind 1, 4 for kind 2, 8 for kind 3 (other bits
    // ignored). Request key; 0 when not sent, and 0 without a report for a
    // stock id or flags of 0.
    static std::uint64_t PullSecForecast(std::uint64_t nStockID, unsigned nFlags);
    // One task per (owner, stock): setting it again with other flags replaces it.
    static bool SetTimerPullSecForecast(std::uint64_t nOwner, std::uint64_t nStockID, unsigned nFlags,
                                        unsigned nSeconds);
    static bool KillTimerPullSecForecast(std::uint64_t nOwner, std::uint64_t nStockID);

    static void OnReply_PullSecForecast(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                        const char* pData, int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_Forecast* ms_pImpl;
};
