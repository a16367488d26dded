// View-follow counters of a security.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVBiz_Qot_ViewFollow;

class PROTOFORGE_EXPORT IQVBiz_Qot_ViewFollow {
public:
    IQVBiz_Qot_ViewFollow() {}
    IQVBiz_Qot_ViewFollow& operator=(const IQVBiz_Qot_ViewFollow&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVBiz_Qot_ViewFollow* ms_pImpl;
};
