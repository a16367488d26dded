// Bulletins of a security (6518), announced as event 44460 with packed
// Qdt_Qot_Bulletin records. While some owner holds the security's bulletin
// cache, answers are stored, covered ranges are answered from the store and a
// timer task keeps asking for newer bulletins.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>

#include <cstdint>

class OMLParam;
class QVBiz_Qot_Bulletin;

// Value 0 (P1 key, P2 security, P3 count, ExData the records), -1 (server
// result other than 0 and 1), -33333 (undecodable) or the reply code.
constexpr unsigned QV_Event_Bulletin = 44460;

class PROTOFORGE_EXPORT IQVBiz_Qot_Bulletin {
public:
    IQVBiz_Qot_Bulletin() {}
    IQVBiz_Qot_Bulletin& operator=(const IQVBiz_Qot_Bulletin&) { return *this; }

    // Creates the module once and registers its reply callback and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // A request key, or a random key when the store answered at once; 0 on failure.
    static std::uint64_t PullBulletin(std::uint64_t nSecID, QV_BulletinType enKind, unsigned nStart, unsigned nEnd,
                                      unsigned nCount);
    static bool SetTimerPullBulletin(std::uint64_t nOwner, std::uint64_t nSecID, QV_BulletinType enKind,
                                     unsigned nCount, unsigned nSeconds);
    static bool KillTimerPullBulletin(std::uint64_t nOwner, std::uint64_t nSecID, QV_BulletinType enKind);

    // Requests one fill chain may send before it stops.
    static constexpr unsigned kDefaultMaxFillPages = 1000;
    static void SetMaxFillPages(unsigned nPages);

    // The timer task: asks for bulletins newer than the newest stored one.
    static void OnTimer_PullBulletin(std::uint64_t nHandle, std::uint64_t nTaskID, const OMLParam& param);
    static void OnReply_PullBulletin(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                     int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_Bulletin* ms_pImpl;
};
