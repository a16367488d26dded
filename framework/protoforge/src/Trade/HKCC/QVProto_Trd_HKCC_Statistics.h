// One HK/US account's trade statistics of the day.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>

#include <cstdint>

class QVProto_Trd_HKCC_Statistics {
public:
    explicit QVProto_Trd_HKCC_Statistics(std::uint64_t nAccID);
    QVProto_Trd_HKCC_Statistics(const QVProto_Trd_HKCC_Statistics&) = delete;
    QVProto_Trd_HKCC_Statistics& operator=(const QVProto_Trd_HKCC_Statistics&) = delete;

    std::uint64_t QueryStatistics(bool bPush);
    void OnHKCC_Statistics_QueryStatistics(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                           const char* pData, int nLen);

    const std::uint64_t m_nAccID;

private:
    OMCriticalSection m_cs;
    std::uint64_t m_nReqKey = 0;
    bool m_bPush = false;
};
