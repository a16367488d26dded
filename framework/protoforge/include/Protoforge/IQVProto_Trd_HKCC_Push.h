// HK and US trade pushes.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_Trd_HKCC_Push;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Push {
public:
    IQVProto_Trd_HKCC_Push() {}
    IQVProto_Trd_HKCC_Push& operator=(const IQVProto_Trd_HKCC_Push&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_Trd_HKCC_Push* ms_pImpl;
};
