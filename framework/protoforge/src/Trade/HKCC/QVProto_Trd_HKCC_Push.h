// HK/US trade notices: each notice becomes the queries that refresh what it
// names; queries that fail are retried per account and kind on a 5-second
// timer while the trade network is up, and asynchronous order operations are
// followed to their results.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Eventide/EventideReceiver.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class OMLParam;

struct QVProto_OrderOpResultItem {
    std::uint64_t nReqKey = 0;
    std::uint64_t nOrderIDHash = 0;
    std::uint32_t nEvent = 0;
    char szReqID[33]{};
    std::uint32_t nQueryCount = 0;
    bool bNoRequery = false;  // its own timer ran out: no further results query
};

class QVProto_Trd_HKCC_Push : public EventideReceiver {
public:
    enum Kind { Fund, Position, Statistics, OrderList, CondOrderList, DealList, KindCount };

    QVProto_Trd_HKCC_Push();
    ~QVProto_Trd_HKCC_Push() override;

    void HKCC_OnPush_Notify(const char* pData, int nLen);
    void EventideProc(unsigned nEventID, unsigned nValue, const OMLParam* param) override;

    static void SetReqIDTimeoutSetting(unsigned nMillis);
    std::size_t RetryCount(int nKind);
    std::size_t TrackedCount();

private:
    std::uint64_t ReQuery(Kind kind, std::uint64_t nAccID, bool bPush);
    void OnReceiveKind(Kind kind, unsigned nValue, const OMLParam& p);
    void QueryBatchesOfNotice(bool bOrders, std::uint64_t nAccID, const std::vector<std::string>& ids,
                              std::int32_t enSec);
    void OnReceiveBatch(bool bOrders, unsigned nValue, const OMLParam& p);
    void OnNoticeOrdersOpResult(std::uint64_t nAccID, const std::vector<std::string>& ids, std::int32_t enSec);
    void QueryOrdersOpResultOfIds(std::uint64_t nAccID, const std::list<std::string>& ids, std::int32_t enSec);
    void OnReceiveQueryOrdersOpResult(unsigned nValue, const OMLParam& p);
    void OnOrderOpResultMgr(unsigned nValue, const OMLParam& p);
    void OnRetryTimer();
    void OnReqIDTimer(std::uint32_t nHash);
    void StartReqIDTimer(std::uint32_t nHash);
    void GiveUp(std::map<std::uint32_t, QVProto_OrderOpResultItem>::iterator it, std::uint64_t nAccID, int nValue,
                std::int64_t nErrDescID, const char* pAction, int nActionLen);

    OMCriticalSection m_cs;
    // The last query of each kind, per account: a reply is matched against
    // its own account's query only.
    std::map<std::pair<int, std::uint64_t>, std::uint64_t> m_mapKeySlot;
    std::set<std::uint64_t> m_setRetry[KindCount];
    std::set<std::uint64_t> m_setOrderBatchKeys;
    std::set<std::uint64_t> m_setDealBatchKeys;
    std::map<std::uint32_t, QVProto_OrderOpResultItem> m_mapReqID;
    std::map<std::uint64_t, std::set<std::uint32_t>> m_mapResultQuery;
};
