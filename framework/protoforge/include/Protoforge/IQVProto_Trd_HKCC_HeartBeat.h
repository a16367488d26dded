// The trade connection's heartbeat.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVProto_Trd_HKCC_HeartBeat;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_HeartBeat {
public:
    IQVProto_Trd_HKCC_HeartBeat() {}
    IQVProto_Trd_HKCC_HeartBeat& operator=(const IQVProto_Trd_HKCC_HeartBeat&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Follows the account (0: every HK, US and HK-connect account of the
    // logged-in user); false for an account of another market.
    static bool StartHeartBeat(std::uint64_t nAccID);
    // Stops following the account (0: all); false when it was not followed.
    static bool StopHeartBeat(std::uint64_t nAccID);
    static bool CheckAccAlive(std::uint64_t nAccID);
    // One heartbeat with every followed account; false when none is left or
    // the send failed.
    static bool SendHeartBeat();
    static void OnReply_SendHeartBeat(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);

    // Tests only: the interval of the armed timer task in milliseconds, 0
    // when none is armed.
    PROTOFORGE_TEST_ONLY static unsigned ArmedIntervalForTesting();

private:
    static QVProto_Trd_HKCC_HeartBeat* ms_pImpl;
};
