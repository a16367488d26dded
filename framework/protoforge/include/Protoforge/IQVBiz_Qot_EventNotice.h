// Market event notices and market states.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVBiz_Qot_EventNotice;

class PROTOFORGE_EXPORT IQVBiz_Qot_EventNotice {
public:
    IQVBiz_Qot_EventNotice() {}
    IQVBiz_Qot_EventNotice& operator=(const IQVBiz_Qot_EventNotice&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVBiz_Qot_EventNotice* ms_pImpl;
};
