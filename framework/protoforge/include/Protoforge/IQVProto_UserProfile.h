// The logged-in user's profile.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

class QVProto_UserProfile;

class PROTOFORGE_EXPORT IQVProto_UserProfile {
public:
    IQVProto_UserProfile() {}
    IQVProto_UserProfile& operator=(const IQVProto_UserProfile&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

private:
    static QVProto_UserProfile* ms_pImpl;
};
