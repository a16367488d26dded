// One HK/US trade account's fund, position and asset queries.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstdint>
#include <list>
#include <set>

namespace odr_sys_cmn {
class CashInfo;
class PstnInfo;
}  // namespace odr_sys_cmn

class QVProto_Trd_HKCC_Acc {
public:
    explicit QVProto_Trd_HKCC_Acc(std::uint64_t nAccID);
    QVProto_Trd_HKCC_Acc(const QVProto_Trd_HKCC_Acc&) = delete;
    QVProto_Trd_HKCC_Acc& operator=(const QVProto_Trd_HKCC_Acc&) = delete;

    std::uint64_t QueryFund(bool bPush);
    std::uint64_t QueryPosition(bool bPush);
    std::uint64_t QueryPositionByCode(const WCHAR* pszCode);
    std::uint64_t QueryAsset();

    void OnHKCC_Acc_QueryFund(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                              const char* pData, int nLen);
    void OnHKCC_Acc_QueryPosition(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                  const char* pData, int nLen);
    void OnHKCC_Acc_QueryAsset(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                               const char* pData, int nLen);

    // Conversions of the server's records (the stored fund and positions give
    // the previous values).
    bool ConvertPosition(const odr_sys_cmn::PstnInfo& info, Qdt_Trd_AccPosition& out);
    void ConvertFund(const odr_sys_cmn::CashInfo& info, Qdt_Trd_AccFund& out);

    const std::uint64_t m_nAccID;

private:
    void LogRequest(int nLevel, const char* pszText, std::uint64_t nReqKey);
    QV_AccMarket AccMarket();

    QV_AccMarket m_enAccMarket;
    OMCriticalSection m_cs;
    std::uint64_t m_nReqKey_Fund = 0;
    bool m_bPush_Fund = false;
    std::uint64_t m_nReqKey_Position = 0;
    bool m_bPush_Position = false;
    std::uint64_t m_nReqKey_Asset = 0;
    std::set<std::uint64_t> m_setReqKey_PositionByCode;
};
