// Binding and unbinding A-share broker accounts.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_Trd_CN_Bind;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Bind {
public:
    IQVProto_Trd_CN_Bind() {}
    IQVProto_Trd_CN_Bind& operator=(const IQVProto_Trd_CN_Bind&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_Trd_CN_Bind* ms_pImpl;
};
