// The merged quote subscription and its push dispatch.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_Quote_Subscribe;

class PROTOFORGE_EXPORT IQVProto_Quote_Subscribe {
public:
    IQVProto_Quote_Subscribe() {}
    IQVProto_Quote_Subscribe& operator=(const IQVProto_Quote_Subscribe&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_Quote_Subscribe* ms_pImpl;
};
