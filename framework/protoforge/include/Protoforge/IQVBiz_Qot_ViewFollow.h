// View-follow counters of a security (6517), announced as event 44459, once
// or repeated by a timer task.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVBiz_Qot_ViewFollow;

// Value 0 (P1 key, P2 security, P3 counter 1, P4 counter 2), -1 (server
// result not 0) or the reply code (-33333 for an undecodable answer).
constexpr unsigned QV_Event_ViewFollow = 44459;

class PROTOFORGE_EXPORT IQVBiz_Qot_ViewFollow {
public:
    IQVBiz_Qot_ViewFollow() {}
    IQVBiz_Qot_ViewFollow& operator=(const IQVBiz_Qot_ViewFollow&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Request key, 0 when not sent.
    static std::uint64_t PullViewFollow(std::uint64_t nSecID);
    // One task per (owner, security), repeated every nSeconds.
    static bool SetTimerPullViewFollow(std::uint64_t nOwner, std::uint64_t nSecID, unsigned nSeconds);
    static bool KillTimerPullViewFollow(std::uint64_t nOwner, std::uint64_t nSecID);

    static void OnReply_PullViewFollow(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                       const char* pData, int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_ViewFollow* ms_pImpl;
};
