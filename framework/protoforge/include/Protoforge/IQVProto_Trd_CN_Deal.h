// A-share deals of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_Deal;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Deal {
public:
    IQVProto_Trd_CN_Deal() {}
    IQVProto_Trd_CN_Deal& operator=(const IQVProto_Trd_CN_Deal&) { return *this; }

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

    // Today's deals (stored; event 33369), the deals between two dates (not
    // stored; event 33372 with the deals as data, P4 their number) and the
    // deals of one order (stored; events 33367, then 33370). Each returns the
    // request key, 0 when nothing was sent.
    static std::uint64_t QueryDealList(std::uint64_t nAccID);
    static std::uint64_t QueryHistoryDealList(std::uint64_t nAccID, std::int64_t nBegin, std::int64_t nEnd);
    static std::uint64_t QueryOneOrderDeal(std::uint64_t nAccID, std::uint64_t nOrderIDHash);

    // Reply routing of commands 2631 and 2633.
    static void OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                      int nLen);
    static void OnReply_QueryHistoryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_Deal* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_Deal*>& ms_mapImpl;
};
