// One HK/US account's maximum-quantity queries.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <platform/types.h>

#include <cstdint>
#include <map>
#include <string>

class QVProto_Trd_HKCC_MaxQty {
public:
    explicit QVProto_Trd_HKCC_MaxQty(std::uint64_t nAccID);
    QVProto_Trd_HKCC_MaxQty(const QVProto_Trd_HKCC_MaxQty&) = delete;
    QVProto_Trd_HKCC_MaxQty& operator=(const QVProto_Trd_HKCC_MaxQty&) = delete;

    std::uint64_t QueryMaxQty(const WCHAR* pszCode, const WCHAR* pszPrice, std::uint64_t nOrderIDHash,
                              std::int32_t enOrderType, std::int32_t nWireOrderType,
                              std::int32_t enLotType, std::int32_t enSecurityType,
                              std::int32_t nWireSecurityType);
    void OnHKCC_MaxQty_QueryMaxQty(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                   const char* pData, int nLen);
    void OnClose(unsigned nConnID);

    const std::uint64_t m_nAccID;

private:
    struct Pending {
        std::u16string strCode;
        std::int32_t enLotType = 0;
    };
    OMCriticalSection m_cs;
    std::map<std::uint64_t, Pending> m_mapPending;
};
