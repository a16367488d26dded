// A-share orders of an account.
#pragma once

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

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_Order* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_Order*>& ms_mapImpl;
};
