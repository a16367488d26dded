// One HK/US account's orders: the operations with their placeholders, the
// tracking of operation results, today's order lists and the batches a push
// asks for, and the writing of orders into the order store.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QVProto_Trd_HKCC_Comm.h"

class PROTOFORGE_TEST_EXPORT QVProto_Trd_HKCC_Order {
public:
    explicit QVProto_Trd_HKCC_Order(std::uint64_t nAccID);
    QVProto_Trd_HKCC_Order(const QVProto_Trd_HKCC_Order&) = delete;
    QVProto_Trd_HKCC_Order& operator=(const QVProto_Trd_HKCC_Order&) = delete;

    enum class Op { Place, Modify, Cancel, Enable, Disable, Delete, Confirm };

    std::uint64_t PlaceOrder(const ProtoParam_Trd_HKCC_PlaceOrder& param);
    std::uint64_t ModifyOrder(std::uint64_t nOrderIDHash, const ProtoParam_Trd_HKCC_ModifyOrder& param);
    // Cancel, enable and disable of one order or of all orders.
    std::uint64_t SwitchOrder(Op op, std::uint64_t nOrderIDHash, std::int32_t enSecurityType,
                              bool bIsForAll);
    std::uint64_t DeleteOrder(std::uint64_t nOrderIDHash, std::int32_t enSecurityType, bool bIsTriggerOrder);
    std::uint64_t ConfirmOrder(const char* pszOrderID, std::int32_t enSecurityType,
                               std::int32_t enConfirmType);
    std::uint64_t QueryOrdersOpResult(const std::list<std::string>& lstReqID, std::int32_t enSecurityType);
    std::uint64_t QueryOrderList();
    std::uint64_t QueryCondOrderList();
    std::uint64_t QueryOrdersByBatch(const std::list<std::string>& lstOrderID, std::int32_t enSecurityType);

    std::uint64_t QueryHistoryOrderList(double dStart, double dEnd, bool bDealt);
    std::uint64_t QueryHistoryOrderListPage(unsigned nEvent, double dStart, double dEnd, const char* pszPageFlag,
                                            unsigned nPageCount, std::int32_t enTradeSide, const WCHAR* pszCode,
                                            bool bDealt);
    std::uint64_t QueryHistoryDatesInYear(std::uint16_t nYear);
    void OnReply_History(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    void OnHKCC_Order_QueryHistoryDatesInYear(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                              const char* pData, int nLen);

    void OnReply_Op(Op op, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                    int nLen);
    void OnHKCC_Order_QueryOrdersOpResult(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                          const char* pData, int nLen);
    void OnHKCC_Order_QueryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                     const char* pData, int nLen);
    void OnHKCC_Order_QueryOrdersByBatch(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);
    // Everything still waiting on the closed connection ends as if it had
    // failed there (-10001).
    void OnClose(unsigned nConnID);
    // A sign that the trade connection carries requests again: order lists
    // that an uncertain placing left to re-read are asked for now.
    void OnConnectionUsable();

    void AddLocalOrder(const ProtoParam_Trd_HKCC_PlaceOrder& param, std::uint64_t nLocalID);
    void UpdateOrder(const Qdt_Trd_Order& order, const bool* pExpectNew);
    void DoOrderOpResultMgr(unsigned nEventID, std::uint64_t nReqKey, std::uint64_t nOrderIDHash,
                            int enStatus, const std::string& strReqID);

    static void UpdateOrders(const std::list<Qdt_Trd_Order>& lst, const bool* pExpectNew,
                             std::uint64_t nAccID, const bool* pPush);
    static void UpdateCondOrders(const std::list<Qdt_Trd_Order>& lst, std::uint64_t nAccID);

    // Paging stops at this many pages of one list (setting).
    static void SetPageCapSetting(int nPages);

    // For tests: the entries still waiting for a reply or a result.
    std::size_t PendingCountForTesting();
    std::size_t OpResultReqIDCountForTesting();

    const std::uint64_t nAccID;

private:
    struct PendingOp {
        Op op = Op::Place;
        std::uint64_t nHash = 0;  // local id hash for place (0 trigger), order id hash otherwise
        bool bTrigger = false;
    };
    struct ListQuery {
        std::uint64_t nFirstKey = 0;
        std::uint64_t nPageKey = 0;
        std::list<Qdt_Trd_Order> lstPage;
        std::set<std::string> setFlags;
        int nPages = 0;
        bool bRecovery = false;  // asked for after an uncertain placing
    };

    std::int32_t AccMarket();
    std::uint64_t SendOrderListReq(const std::string& strPageFlag, bool bCond);
    std::uint64_t StartListQuery(bool bCond);
    void Bookkeep(Op op, std::uint64_t nKey, const PendingOp& pending, const std::string& strReqID);
    void RequeryAfterUncertain(bool bCond);
    void OnConnectionUsableLocked();
    void HandleOpReply(const PendingOp& pending, QVProto_HKCC_ReplyState& st, const char* pData, int nLen);
    void NotifyOpResults(std::uint64_t nKey, int nResult, std::int64_t nErrDescID, std::int32_t enSec,
                         const std::vector<QVProto_HKCC_OpResultRecord>& records);

    std::int32_t enAccMkt = 0;
    OMCriticalSection m_cs;
    std::map<std::uint64_t, PendingOp> mapOps;
    std::map<std::uint64_t, std::string> mapOpResultReqID;
    std::map<std::uint64_t, std::int32_t> mapOpResultQuery;
    std::set<std::uint64_t> setQueryKey;
    struct HisOrderQuery {
        std::uint64_t nPageKey = 0;
        std::uint64_t nFirstKey = 0;
        std::uint64_t nStartTime = 0;
        std::uint64_t nEndTime = 0;
        bool bDealt = false;
        std::list<Qdt_Trd_Order> lstOrder;
        std::set<std::string> setFlags;
        int nPages = 0;
    };
    std::uint64_t SendHistoryOrderList(std::uint64_t nStart, std::uint64_t nEnd, bool bDealt,
                                       const std::string& strPageFlag, unsigned nPageCount,
                                       std::int32_t enTradeSide, const WCHAR* pszCode);
    std::map<std::uint64_t, unsigned> mapHisOrderQuery;
    std::set<std::uint64_t> setDateKeys;
    std::list<HisOrderQuery> lstHisOrder;
    ListQuery stOrderList;
    ListQuery stCondList;
    // Lists to re-read once the connection carries requests again.
    bool bRequeryOrders = false;
    bool bRequeryCond = false;
};
