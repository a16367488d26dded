// Securities accounts of an A-share trade account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_SecuAcc;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_SecuAcc {
public:
    IQVProto_Trd_CN_SecuAcc() {}
    IQVProto_Trd_CN_SecuAcc& operator=(const IQVProto_Trd_CN_SecuAcc&) { return *this; }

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

    // Asks the account's broker for its securities accounts; the request key,
    // 0 when nothing was sent. The answer stores the list and raises 33337
    // (value the result; P1 key, P2 account, P3 error-text id).
    static std::uint64_t QuerySecuAccList(std::uint64_t nAccID);
    // Reply routing of command 2614.
    static void OnReply_QuerySecuAccList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_SecuAcc* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_SecuAcc*>& ms_mapImpl;
};
