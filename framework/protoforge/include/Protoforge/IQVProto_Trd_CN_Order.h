// A-share orders of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_Order;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Order {
public:
    IQVProto_Trd_CN_Order() {}
    IQVProto_Trd_CN_Order& operator=(const IQVProto_Trd_CN_Order&) { return *this; }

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

    // Each returns the request key, 0 when nothing was sent (bad arguments,
    // an unknown broker, an order without a server number, no connection).
    // Prices are in 1/100000 yuan. Events: 33355 place, 33356 cancel, 33357
    // one order (P4 its id hash), 33359 today's list, 33360 the account's
    // orders changed (P1 the account), 33362 history (P4 the count, the
    // orders as data).
    static std::uint64_t PlaceOrder(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszCode,
                                    std::int64_t nQty, std::int64_t nPrice, const char16_t* pszSecuAcc);
    static std::uint64_t CancelOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash);
    static std::uint64_t QueryOneOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash);
    static std::uint64_t QueryOrderList(std::uint64_t nAccID);
    static std::uint64_t QueryHistoryOrderList(std::uint64_t nAccID, std::int64_t nBegin, std::int64_t nEnd);
    // Removes a local order the server never numbered; raises 33360.
    static void DeleteLocalFailedOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash);

    // Reply routing of commands 2641, 2642, 2632 and 2634.
    static void OnReply_PlaceOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                   const char* pData, int nLen);
    static void OnReply_CancelOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                    const char* pData, int nLen);
    static void OnReply_QueryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                       const char* pData, int nLen);
    static void OnReply_QueryHistoryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                              const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_Order* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_Order*>& ms_mapImpl;
};
