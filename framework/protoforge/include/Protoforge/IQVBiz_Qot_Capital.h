// Capital flow trend (6516) and capital distribution (6514) of a security,
// announced as events 44453 and 44452, once or repeated by timer tasks.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class QVBiz_Qot_Capital;

// Value 0 (P1 key, P2 security, ExData the block), -1 (server result not 0),
// -2000 (distribution missing), -33333 (undecodable answer) or the reply code.
constexpr unsigned QV_Event_CapitalFlow = 44453;          // block 12 + 12n bytes
constexpr unsigned QV_Event_CapitalDistribution = 44452;  // block 52 bytes
constexpr std::size_t QV_CapitalDistributionBlockSize = 52;

class PROTOFORGE_EXPORT IQVBiz_Qot_Capital {
public:
    IQVBiz_Qot_Capital() {}
    IQVBiz_Qot_Capital& operator=(const IQVBiz_Qot_Capital&) { return *this; }

    // Creates the module once and registers its reply callbacks and close hook.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Request keys, 0 when not sent.
    static std::uint64_t PullCapitalFlow(std::uint64_t nSecID, std::int32_t nSeq);
    static std::uint64_t PullCapitalDistribution(std::uint64_t nSecID);
    // One task per (owner, security) and kind.
    static bool SetTimerPullCapitalFlow(std::uint64_t nOwner, std::uint64_t nSecID, std::int32_t nSeq,
                                        std::uint32_t nSeconds);
    static bool KillTimerPullCapitalFlow(std::uint64_t nOwner, std::uint64_t nSecID);
    static bool SetTimerPullCapitalDistribution(std::uint64_t nOwner, std::uint64_t nSecID, std::uint32_t nSeconds);
    static bool KillTimerPullCapitalDistribution(std::uint64_t nOwner, std::uint64_t nSecID);

    static void OnReply_PullCapitalFlow(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                        int nLen);
    static void OnReply_PullCapitalDistribution(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen);
    // Requests in flight on a closed connection end as -10001 events.
    static void OnClose(unsigned nConnID);

private:
    static QVBiz_Qot_Capital* ms_pImpl;
};
