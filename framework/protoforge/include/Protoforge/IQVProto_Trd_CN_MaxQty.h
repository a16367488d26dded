// A-share maximum quantities of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_MaxQty;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_MaxQty {
public:
    IQVProto_Trd_CN_MaxQty() {}
    IQVProto_Trd_CN_MaxQty& operator=(const IQVProto_Trd_CN_MaxQty&) { return *this; }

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

    // How many shares of the code the account could buy (side 1) or sell
    // (side 2) at the price (1/100000 yuan; a buy needs a price above 0).
    // Event 33375: value the result, P1 the key, P2 the account, P3 the
    // error-text id, P4 the side, P5 the quantity, the code as parameter
    // block (UTF-16 with its terminator). 0 when nothing was sent, also when
    // the account has no securities account of the code's market.
    static std::uint64_t QueryMaxQty(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszCode,
                                     std::int64_t nPrice, const char16_t* pszSecuAcc);
    static void OnReply_QueryMaxQty(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                    int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_MaxQty* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_MaxQty*>& ms_mapImpl;
};
