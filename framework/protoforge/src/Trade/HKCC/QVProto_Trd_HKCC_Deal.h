// One HK/US account's deals: today's list, a period, one order's deals and
// batches by id.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace odr_sys_cmn {
class OrderFill;
}  // namespace odr_sys_cmn

// A paged query whose deals travel back in its event.
struct QVProto_Trd_HKCC_DealsReq {
    std::uint64_t nReqKey = 0;       // the page request now outstanding
    std::uint64_t nFirstReqKey = 0;  // what the caller got back
    std::string strOrderID;          // order deals
    std::int32_t nSecurityType = 0;  // order deals, wire value
    std::uint64_t u64BeginTime = 0;  // history deals, microseconds
    std::uint64_t u64EndTime = 0;
    int nPages = 0;
    std::set<std::string> setPageFlag;
    std::list<Qdt_Trd_Deal> listDeal;
};

class QVProto_Trd_HKCC_Deal {
public:
    explicit QVProto_Trd_HKCC_Deal(std::uint64_t nAccID);
    QVProto_Trd_HKCC_Deal(const QVProto_Trd_HKCC_Deal&) = delete;
    QVProto_Trd_HKCC_Deal& operator=(const QVProto_Trd_HKCC_Deal&) = delete;

    std::uint64_t QueryDealsByBatch(const std::list<std::string>& listDealID,
                                    std::int32_t nWireType, std::int32_t enSecurityType);
    std::uint64_t QueryOrderDeals(const char* pszOrderID, std::int32_t nWireType);
    std::uint64_t QueryHistoryDealList(double dBegin, double dEnd);
    std::uint64_t QueryDealList();

    void OnReply_QueryDealsByBatch(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                   const char* pData, int nLen);
    void OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                               const char* pData, int nLen);
    // 4709 (order deals) and 4712 (history deals) share their paging.
    void OnReply_PagedDeals(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                            QV_ProtoRet enRet, const char* pData, int nLen);
    void OnClose(unsigned nConnID);

    void DealFromWire(const odr_sys_cmn::OrderFill& fill, Qdt_Trd_Deal& out);

    static std::atomic<int> ms_nPageCap;
    const std::uint64_t m_nAccID;

private:
    std::uint64_t SendQueryDealList(const std::string& strPageFlag);
    std::uint64_t SendQueryOrderDeals(const std::string& strOrderID, std::int32_t nWireType,
                                      const std::string& strPageFlag);
    std::uint64_t SendQueryHistoryDealList(std::uint64_t nBegin, std::uint64_t nEnd,
                                           const std::string& strPageFlag);
    void LogRequest(const char* pszText, std::uint64_t nReqKey);
    void EndPaged(unsigned nCmd, std::list<QVProto_Trd_HKCC_DealsReq>::iterator it, int nResult,
                  std::int64_t nErrDescID);

    QV_AccMarket m_enAccMarket;
    OMCriticalSection m_cs;
    std::set<std::uint64_t> m_setBatchKey;
    std::uint64_t m_nDealListFirstKey = 0;
    std::uint64_t m_nDealListPageKey = 0;
    int m_nDealListPages = 0;
    std::set<std::string> m_setDealListFlag;
    std::list<Qdt_Trd_Deal> m_listDealPages;
    std::list<QVProto_Trd_HKCC_DealsReq> m_listOrderDeals;
    std::list<QVProto_Trd_HKCC_DealsReq> m_listHistoryDeals;
};
