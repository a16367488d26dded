// Market event notices: registration (6822) and state pulls (6823) per market
// type, and the market event push (6301) that keeps the data center's market
// states and trade dates current.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVBiz_Qot_EventNotice;

// Value 0; P1 market id, P2 market type, P3 state or trade date; ExData the
// 140-byte Qdt_Qot_MarketStateInfo or the 16-byte Qdt_Qot_MarketTradeDate.
constexpr unsigned QV_Event_MarketState = 44396;
constexpr unsigned QV_Event_MarketTradeDate = 44395;

class PROTOFORGE_EXPORT IQVBiz_Qot_EventNotice {
public:
    IQVBiz_Qot_EventNotice() {}
    IQVBiz_Qot_EventNotice& operator=(const IQVBiz_Qot_EventNotice&) { return *this; }

    // Creates the module once and registers its push and reply callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // One request per market type; true when every one was sent.
    static bool SubEventNotice();
    static bool PullEventNotice();

    static void OnReply_SubEventNotice(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                       int nLen);
    static void OnReply_PullEventNotice(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                        int nLen);
    static void OnPush_EventNotice(unsigned nConnID, const char* pData, int nLen);
    // Forgets the requests in flight on a closed connection.
    static void OnClose(unsigned nConnID);

    PROTOFORGE_TEST_ONLY static std::size_t PendingCountForTesting();

private:
    static QVBiz_Qot_EventNotice* ms_pImpl;
};
