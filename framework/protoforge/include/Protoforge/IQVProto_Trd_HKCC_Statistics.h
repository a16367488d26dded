// HK and US trade statistics of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_HKCC_Statistics;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Statistics {
public:
    IQVProto_Trd_HKCC_Statistics() {}
    IQVProto_Trd_HKCC_Statistics& operator=(const IQVProto_Trd_HKCC_Statistics&) { return *this; }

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

    // Command 4714; the request key, 0 when nothing was sent. push marks a
    // query made because the server announced a change.
    static std::uint64_t QueryStatistics(std::uint64_t nAccID, bool bPush);
    static void OnReply_QueryStatistics(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                        const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_Statistics* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_Statistics*>& ms_mapImpl;
};
