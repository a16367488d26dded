// Securities accounts of an A-share trade account.
#pragma once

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

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_SecuAcc* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_SecuAcc*>& ms_mapImpl;
};
