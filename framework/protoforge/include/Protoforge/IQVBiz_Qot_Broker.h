// Broker monitor requests (6621): the orders one broker has in the market on
// one trade side, announced as event 44455, once or repeated by a timer task.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class QVBiz_Qot_Broker;

// The trade side the server is asked about; passed on as it is.
enum QV_TradeDirection : std::uint32_t {};

// Raised with value 0 (P1 key, P2 broker, P3 count, ExData the records),
// -1 (server result not 0), -33333 (undecodable answer) or the reply code.
constexpr unsigned QV_Event_BrokerMonitor = 44455;
// One packed little-endian record of the event: group value, item value 1,
// item value 2.
constexpr std::size_t QV_BrokerMonitorRecordSize = 16;

class PROTOFORGE_EXPORT IQVBiz_Qot_Broker {
public:
    IQVBiz_Qot_Broker() {}
    IQVBiz_Qot_Broker& operator=(const IQVBiz_Qot_Broker&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Request key, 0 when not sent.
    static std::uint64_t PullBrokerMonitor(std::uint64_t nBrokerID, QV_TradeDirection enDirection);
    // Repeats the pull every nSeconds under the owner's timer task; setting
    // the same (owner, broker, direction) again replaces the task.
    static bool SetTimerPullBrokerMonitor(std::uint64_t nOwner, std::uint64_t nBrokerID,
                                          QV_TradeDirection enDirection, unsigned nSeconds);
    static bool KillTimerPullBrokerMonitor(std::uint64_t nOwner, std::uint64_t nBrokerID,
                                           QV_TradeDirection enDirection);
    // The timer task's id for (broker, direction).
    static std::uint64_t TimerTaskID(std::uint64_t nBrokerID, QV_TradeDirection enDirection);

    static void OnReply_PullBrokerMonitor(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                          const char* pData, int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_Broker* ms_pImpl;
};
