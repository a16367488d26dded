// The one scheduler through which every chart asks for K-line and time-share
// data: it keeps the registered users, sends their requests through the
// protocol center, merges answers and pushes into the shared K-line store and
// hands them to the installed callback.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVQuoteMktType.h>
#include <Dealhouse/DealhouseExport.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstdint>
#include <map>
#include <string>

class QVBusiness_Quote_Kline;
class QVBusiness_Quote_Kline_User;
class QVProto_Quote_Kline_Delegate;
class Qdt_Quote_KlineBaseItem;

enum QV_Kline_RequestResult : std::int32_t {
    QV_Kline_RequestResult_None = 0,
    QV_Kline_RequestResult_Cached = 1,
    QV_Kline_RequestResult_Sent = 2,
    QV_Kline_RequestResult_SendFailed = 3,
    QV_Kline_RequestResult_Busy = 4,
    QV_Kline_RequestResult_NotProcessed = 5,
    QV_Kline_RequestResult_NoTradeTime = 6,
    QV_Kline_RequestResult_Invalid = 7,
};

using QVBusiness_Quote_Kline_Cache_Strategy = std::int32_t;
using QV_Quote_MarketState = std::int32_t;

// Implemented by the control center, which only posts each notice to the main
// thread: every notice arrives with the scheduler's lock held. A result notice
// carries the packet only for result 2; the receiver then owns it and frees it
// with IQVBusiness_Quote_Kline::DeleteRspPacket.
class IQVBusiness_Quote_Kline_Callback {
public:
    virtual void OnTimeShareRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                          const Qdt_Quote_KlineRspBasePacket* pRsp) = 0;
    virtual void OnKlineRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                      const Qdt_Quote_KlineRspBasePacket* pRsp) = 0;
    virtual void OnKlineLatestRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                            const Qdt_Quote_KlineRspBasePacket* pRsp) = 0;
    virtual void OnKlineCenterRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                            const Qdt_Quote_KlineRspBasePacket* pRsp) = 0;
    virtual void OnTimeSharePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) = 0;
    virtual void OnKlinePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) = 0;
    virtual void OnBeforeReloadData(std::uint64_t nHash) = 0;
    virtual void OnAfterReloadData(std::uint64_t nHash) = 0;
    virtual void OnRequestLatestData(std::uint64_t nHash) = 0;

protected:
    ~IQVBusiness_Quote_Kline_Callback() = default;
};

class DEALHOUSE_EXPORT IQVBusiness_Quote_Kline {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    // Forgets every registered user; the users themselves belong to their callers.
    static void Clear();

    static void SetCallBack(IQVBusiness_Quote_Kline_Callback* pCallback);
    static IQVBusiness_Quote_Kline_Callback* GetCallBack();
    static OMCriticalSection* GetCriticalSection();

    static bool AddKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe);
    static bool RemoveKlineUser(QVBusiness_Quote_Kline_User* pUser, bool bResubscribe);
    static QVBusiness_Quote_Kline_User* GetKlineUser(std::uint64_t nHash);
    // The protocol center forgets the request, so its answer never arrives.
    static void CancelCurrentRequest(QVBusiness_Quote_Kline_User* pUser);
    static void DeleteRspPacket(const Qdt_Quote_KlineRspBasePacket* pRsp);
    // Drops the cached series of the user, telling every user of that series
    // before and after.
    static void ReloadDataForUser(std::uint64_t nHash);
    static void SetMarketState(QV_QuoteMktType enType, QV_Quote_MarketState enState);
    static Qdt_Quote_TimeShareViewTradeSectionInfo GetTimeShareViewTradeSections(
        const Qdt_Quote_KlineDataIdentifier& id, bool bExtended);
    // All ones while no time is stored for the market.
    static std::uint64_t GetLatestTradeTime(QV_QuoteMktID enMarket);
    // A market whose time changed (first sight counts) loses its cached data.
    static void UpdateLatestTradeTime(const std::map<QV_QuoteMktID, std::uint64_t>& times);
    static void UpdateIsQuoteLogined(bool bLogined);
    static void ConfigSubscribeStrategy(bool bOn);
    static void ConfigCacheStrategy(QVBusiness_Quote_Kline_Cache_Strategy enStrategy);

    // K-line requests of one user. Each returns the result code; unless the
    // request ends in flight (2) or the user, its copy or the callback is
    // missing (5), the operation's result notice follows at once.
    static QV_Kline_RequestResult RequestKlineLatest(QVBusiness_Quote_Kline_User* pUser, unsigned nCount,
                                                     unsigned nOffset, unsigned nInvisible);
    static QV_Kline_RequestResult RequestKlineLatestPhase2(QVBusiness_Quote_Kline_User* pUser);
    static QV_Kline_RequestResult RequestKlineWithBeginTime(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nBegin,
                                                            unsigned nCount, unsigned nInvisible);
    static QV_Kline_RequestResult RequestKlineWithEndTime(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nEnd,
                                                          unsigned nCount, unsigned nInvisible);
    static QV_Kline_RequestResult RequestKlineWithCenterTime(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nTime,
                                                             unsigned nLeft, unsigned nRight, unsigned nLeftInvisible,
                                                             unsigned nRightInvisible);
    static QV_Kline_RequestResult RequestKlineWithCenterTimePhase2(QVBusiness_Quote_Kline_User* pUser);
    static QV_Kline_RequestResult RequestKlineLatestIncrementally(QVBusiness_Quote_Kline_User* pUser,
                                                                  unsigned nOffset);
    // Time-share requests: dayCount days ending endTimeOffset days from
    // endTime (all ones: the latest trade day), plus extra days before them.
    static QV_Kline_RequestResult RequestTimeShare(QVBusiness_Quote_Kline_User* pUser, unsigned nDayCount,
                                                   std::uint64_t nEndTime, QV_Quote_TimeShareReqTradeSection enSection,
                                                   int nEndTimeOffset, unsigned nExtraDays);
    static QV_Kline_RequestResult RequestTimeShareLatestIncrementally(QVBusiness_Quote_Kline_User* pUser,
                                                                      QV_Quote_TimeShareReqTradeSection enSection);

    // Test hooks: the protocol center's view of the scheduler, and a request
    // marked in flight for a user as the request operations would
    // (kind 0 plain, 1 latest, 2 centre).
    DEALHOUSE_TEST_ONLY static QVProto_Quote_Kline_Delegate* DelegateForTesting();
    DEALHOUSE_TEST_ONLY static const Qdt_Quote_KlineReqBasePacket* CurrentRequestForTesting(const QVBusiness_Quote_Kline_User* pUser);
    DEALHOUSE_TEST_ONLY static void SetRequestInFlightForTesting(QVBusiness_Quote_Kline_User* pUser, std::uint64_t nKey, int nKind);

private:
    static QVBusiness_Quote_Kline* ms_pImpl;
};
