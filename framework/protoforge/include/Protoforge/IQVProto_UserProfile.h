// Profiles of users (command 7204 on the user-server connection), stored in
// the data center and announced by events.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/IQVData_UserProfile.h>

#include <cstddef>
#include <cstdint>

class QVProto_UserProfile;

// One per profile stored: value 0, P1 the profile's user id.
constexpr unsigned QV_Event_UserProfileStored = 31626;
// One per answered query, after its profiles: value 0 (all stored), -1 / -9999
// (server result all ones / another failure), -2000 (no user id or no
// profile), -33333 (undecodable) or the reply code; P1 the request key.
constexpr unsigned QV_Event_UserProfileQueried = 31625;

class PROTOFORGE_EXPORT IQVProto_UserProfile {
public:
    IQVProto_UserProfile() {}
    IQVProto_UserProfile& operator=(const IQVProto_UserProfile&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Asks for the items of one user; request key, 0 when nothing was sent.
    static std::uint64_t QueryProfile(std::uint64_t nUserID, const QV_UserProfileFlag* pFlags, int nCount);
    static void OnReply_QueryProfile(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                     int nLen);
    // Queries in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

    PROTOFORGE_TEST_ONLY static std::size_t PendingCountForTesting();

private:
    static QVProto_UserProfile* ms_pImpl;
};
