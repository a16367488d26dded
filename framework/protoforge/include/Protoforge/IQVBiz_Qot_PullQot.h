// Quote pulls: blocks, ticks and plates.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVBiz_Qot_PullQot;

class PROTOFORGE_EXPORT IQVBiz_Qot_PullQot {
public:
    IQVBiz_Qot_PullQot() {}
    IQVBiz_Qot_PullQot& operator=(const IQVBiz_Qot_PullQot&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVBiz_Qot_PullQot* ms_pImpl;
};
