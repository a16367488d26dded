// Unlocking HK and US trade accounts and exchanging their trade ciphers.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_Trd_UnlockTrade;

class PROTOFORGE_EXPORT IQVProto_Trd_UnlockTrade {
public:
    IQVProto_Trd_UnlockTrade() {}
    IQVProto_Trd_UnlockTrade& operator=(const IQVProto_Trd_UnlockTrade&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_Trd_UnlockTrade* ms_pImpl;
};
