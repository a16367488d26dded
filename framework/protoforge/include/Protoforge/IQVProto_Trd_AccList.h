// The user's list of trade accounts.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_Trd_AccList;

class PROTOFORGE_EXPORT IQVProto_Trd_AccList {
public:
    IQVProto_Trd_AccList() {}
    IQVProto_Trd_AccList& operator=(const IQVProto_Trd_AccList&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_Trd_AccList* ms_pImpl;
};
