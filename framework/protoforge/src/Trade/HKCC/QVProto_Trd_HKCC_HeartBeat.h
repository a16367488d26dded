// The trade heartbeat: the followed HK/US accounts, sent at the interval the
// server asks for on a repeating timer task (main process only).
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>

#include <atomic>
#include <cstdint>
#include <vector>

class OMLParam;

class QVProto_Trd_HKCC_HeartBeat {
public:
    QVProto_Trd_HKCC_HeartBeat() = default;
    ~QVProto_Trd_HKCC_HeartBeat();
    QVProto_Trd_HKCC_HeartBeat(const QVProto_Trd_HKCC_HeartBeat&) = delete;
    QVProto_Trd_HKCC_HeartBeat& operator=(const QVProto_Trd_HKCC_HeartBeat&) = delete;

    bool StartHeartBeat(std::uint64_t nAccID);
    bool StopHeartBeat(std::uint64_t nAccID);
    bool CheckAccAlive(std::uint64_t nAccID);
    bool SendHeartBeat();
    void OnHKCC_SendHeartBeat(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                              const char* pData, int nLen);

    static unsigned ArmedInterval() { return ms_nArmedInterval.load(); }

private:
    static void OnTimer(std::uint64_t nHandle, std::uint64_t nTaskID, const OMLParam& param);
    static void ArmTimer(unsigned nIntervalMs);
    static void KillTimer();

    // The interval of the armed task (0: none); the task is process-wide.
    static std::atomic<unsigned> ms_nArmedInterval;

    OMCriticalSection m_cs;
    std::uint64_t m_nReqKey = 0;
    std::vector<std::uint64_t> m_vecAccID;
};
