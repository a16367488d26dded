// HK and US funds, positions and assets of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <platform/types.h>

#include <cstdint>
#include <map>

class QVProto_Trd_HKCC_Acc;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Acc {
public:
    IQVProto_Trd_HKCC_Acc() {}
    IQVProto_Trd_HKCC_Acc& operator=(const IQVProto_Trd_HKCC_Acc&) { return *this; }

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

    // Requests; each returns its request key, 0 when nothing was sent. push
    // marks a query made because the server announced a change.
    static std::uint64_t QueryFund(std::uint64_t nAccID, bool bPush);           // 4704
    static std::uint64_t QueryPosition(std::uint64_t nAccID, bool bPush);       // 4705
    static std::uint64_t QueryPositionByCode(std::uint64_t nAccID, const WCHAR* pszCode);
    static std::uint64_t QueryAsset(std::uint64_t nAccID);                      // 4706
    // Starts (true) or stops (false) the heartbeat of the account.
    static bool SubscibeAccount(std::uint64_t nAccID, bool bSubscribe);

    static void OnReply_QueryFund(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                  const char* pData, int nLen);
    static void OnReply_QueryPosition(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);
    static void OnReply_QueryAsset(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                   const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_HKCC_Acc* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_HKCC_Acc*>& ms_mapImpl;
};
