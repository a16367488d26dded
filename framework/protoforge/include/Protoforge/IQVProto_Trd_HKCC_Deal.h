// HK and US deals of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

class QVProto_Trd_HKCC_Deal;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Deal {
public:
    IQVProto_Trd_HKCC_Deal() {}
    IQVProto_Trd_HKCC_Deal& operator=(const IQVProto_Trd_HKCC_Deal&) { return *this; }

    // Opens the module and registers its reply and push callbacks; each
    // account gets its implementation on first use.
    static void Init();
    // Destroys every account's implementation. The callbacks stay registered
    // and find the module closed.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Each returns the request key of the first request, 0 when nothing was
    // sent. Security types: 1, 2 or 4.

    // The deals with these ids (4715), merged into the data center.
    static std::uint64_t QueryDealsByBatch(std::uint64_t nAccID,
                                           const std::list<std::string>& listDealID,
                                           std::int32_t enSecurityType);
    // Every deal of one order (4709), handed back in event 33557.
    static std::uint64_t QueryOrderDeals(std::uint64_t nAccID, const char* pszOrderID,
                                         std::int32_t enSecurityType);
    // The deals of a period in seconds (4712), handed back in event 33556.
    static std::uint64_t QueryHistoryDealList(std::uint64_t nAccID, double dBegin, double dEnd);
    // Today's deals (4710), stored whole in the data center.
    static std::uint64_t QueryDealList(std::uint64_t nAccID);

    static void OnReply_QueryOrderDeals(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                        const char* pData, int nLen);
    static void OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);
    static void OnReply_QueryHistoryDealList(unsigned nConnID, unsigned nSerialNo,
                                             QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_QueryDealsByBatch(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                          const char* pData, int nLen);
    // Close hook: every query still waiting on the closed connection ends
    // with its event and -10001.
    static void OnClose_Connection(unsigned nConnID);

    // Setting: the most pages one paged query may take (at least 1; 100
    // unless set). A query that needs more ends with -2000.
    static void SetPageCapSetting(int nMaxPages);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_Deal* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_Deal*>& ms_mapImpl;
};
