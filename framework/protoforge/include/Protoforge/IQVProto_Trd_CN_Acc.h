// A-share funds and positions of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_Acc;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Acc {
public:
    IQVProto_Trd_CN_Acc() {}
    IQVProto_Trd_CN_Acc& operator=(const IQVProto_Trd_CN_Acc&) { return *this; }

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

    // Fund (and, on the own channel, drawable cash first) and positions of
    // the account; the request key, 0 when nothing was sent. Events: 33339
    // (fund result; P1 key, P2 account, P3 error-text id), 33340 (P1 account,
    // after a fund or drawable-cash update), 33342 (positions result, P1 the
    // key QueryPosition returned).
    static std::uint64_t QueryFund(std::uint64_t nAccID);
    static std::uint64_t QueryPosition(std::uint64_t nAccID);
    // Repeats the fund query every nInterval milliseconds (replacing an
    // earlier timer of the account) / stops it.
    static bool SetTimerQueryFund(std::uint64_t nAccID, unsigned nInterval);
    static bool KillTimerQueryFund(std::uint64_t nAccID);

    // Reply routing of commands 2621, 2624 and 2622.
    static void OnReply_QueryFund(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                  const char* pData, int nLen);
    static void OnReply_QueryCanDrawCash(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);
    static void OnReply_QueryPosition(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_Acc* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_Acc*>& ms_mapImpl;
};
