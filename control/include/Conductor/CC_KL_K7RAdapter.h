// The charts' one way to the K-line request scheduler: registers a K-line
// user per chart data consumer under a 64-bit key, forwards the chart's
// requests, and brings every answer and push back to the user-interface
// thread, where the user's cache is updated and the chart is told on
// message-bus channel 210 with its key. Main thread only, except the
// scheduler's callbacks, which only post tasks.
#pragma once

#include <Conductor/CC_KL_QuoteEventHandler.h>
#include <Conductor/ConductorExport.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstdint>
#include <map>
#include <memory>

class QVBusiness_Quote_Kline_User;

// Receives the scheduler's notices on its threads and moves each to the
// user-interface thread; owns the tasks it posts.
class CONDUCTOR_EXPORT CC_KL_K7RCallback : public IQVBusiness_Quote_Kline_Callback {
public:
    CC_KL_K7RCallback() = default;
    ~CC_KL_K7RCallback();
    CC_KL_K7RCallback(const CC_KL_K7RCallback&) = delete;
    CC_KL_K7RCallback& operator=(const CC_KL_K7RCallback&) = delete;

    void OnTimeShareRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                  const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                              const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineLatestRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                    const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnKlineCenterRequestResult(std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                    const Qdt_Quote_KlineRspBasePacket* pRsp) override;
    void OnTimeSharePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) override;
    void OnKlinePushItem(std::uint64_t nHash, const Qdt_Quote_KlineBaseItem& item) override;
    void OnBeforeReloadData(std::uint64_t nHash) override;
    void OnAfterReloadData(std::uint64_t nHash) override;
    void OnRequestLatestData(std::uint64_t nHash) override;

    enum class RspKind { TimeShare, Kline, Latest, Center };
    // Message result of an applied response: 0 success, 1 the request or the
    // response itself failed (request result 3, response result 5 or 6), 2
    // any other failure.
    static unsigned CheckCallbackResult(RspKind kind, std::uint64_t nHash, QV_Kline_RequestResult enResult,
                                        QV_Quote_KlineUserUpdateResultType enUpdate,
                                        const Qdt_Quote_KlineRspBasePacket* pRsp);

private:
    void PostResponse(RspKind kind, std::uint64_t nHash, QV_Kline_RequestResult enResult,
                      const Qdt_Quote_KlineRspBasePacket* pRsp);
};

class CONDUCTOR_EXPORT CC_KL_K7RAdapter {
public:
    struct KlineUserData {
        std::uint32_t nCookie = 0;
        bool bReqLatest = false;
    };

    CC_KL_K7RAdapter();
    ~CC_KL_K7RAdapter();
    CC_KL_K7RAdapter(const CC_KL_K7RAdapter&) = delete;
    CC_KL_K7RAdapter& operator=(const CC_KL_K7RAdapter&) = delete;

    // 0 for a stock id 0. A key of 0 takes a fresh key and subscribes the
    // security for pushes; a given key is used as is, without subscribing.
    std::uint64_t GenerateKlineUser(Qdt_Quote_KlineDataIdentifier id, std::uint64_t nKey);
    QVBusiness_Quote_Kline_User* GetKlineUser(std::uint64_t nKey) const;
    void RemoveKlineUser(std::uint64_t nKey, bool bUnsubscribe);
    bool IsRequesting(std::uint64_t nKey) const;
    void CancelCurrentRequest(std::uint64_t nKey);
    void ReloadDataForUser(std::uint64_t nKey);

    bool HasKlineUserReqLatest(std::uint64_t nKey) const;
    void SetKlineUserReqLatest(std::uint64_t nKey, bool bReqLatest);
    std::uint32_t GetKlineUserCookie(std::uint64_t nKey) const;
    void SetKlineUserCookie(std::uint64_t nKey, std::uint32_t nCookie);

    bool RequestKlineLatest(std::uint64_t nKey, unsigned nCount, unsigned nOffset, unsigned nInvisible);
    bool RequestKlineLatestPhase2(std::uint64_t nKey);
    bool RequestKlineLatestIncrementally(std::uint64_t nKey, unsigned nOffset);
    bool RequestKlineWithBeginTime(std::uint64_t nKey, std::uint64_t nBegin, unsigned nCount);
    bool RequestKlineWithEndTime(std::uint64_t nKey, std::uint64_t nEnd, unsigned nCount, unsigned nInvisible);
    bool RequestKlineWithCenterTime(std::uint64_t nKey, std::uint64_t nTime, unsigned nLeft, unsigned nRight,
                                    unsigned nLeftInvisible, unsigned nRightInvisible);
    bool RequestTimeShare(std::uint64_t nKey, unsigned nDayCount, std::uint64_t nEndTime,
                          QV_Quote_TimeShareReqTradeSection enSection, int nEndTimeOffset, unsigned nExtraDays);
    bool RequestTimeShareLatestIncrementally(std::uint64_t nKey, QV_Quote_TimeShareReqTradeSection enSection);

    void StartAutoCheckBMP(unsigned nChartId) { m_eventHandler.StartAutoCheckBMP(nChartId); }
    void StopAutoCheckBMP(unsigned nChartId) { m_eventHandler.StopAutoCheckBMP(nChartId); }
    Qdt_Quote_TimeShareViewTradeSectionInfo GetTimeShareViewTradeSections(const Qdt_Quote_KlineDataIdentifier& id,
                                                                          bool bExtended);

    // Every chart that shows the stock reloads its data (codes 7 and 8): a
    // throw-away user of the stock (K-line type 1) has its series reloaded.
    void ReloadStockData(std::uint64_t nStockId);
    static CC_KL_K7RAdapter* InstanceIfAny();

    static constexpr unsigned kChannel = 210;
    static constexpr int kCacheStrategy = 2;
    static constexpr unsigned kMaxReloadRetries = 3;

    // Destroys the instance so a test starts from none.
    CONDUCTOR_TEST_ONLY static void DestroyForTesting();

private:
    bool CheckRequestResult(std::uint64_t nKey, QV_Kline_RequestResult enResult, const char* pszName) const;
    QVBusiness_Quote_Kline_User* UserOrWarn(std::uint64_t nKey) const;

    std::unique_ptr<CC_KL_K7RCallback> m_pCallback;
    CC_KL_QuoteEventHandler m_eventHandler;
    std::map<std::uint64_t, std::unique_ptr<QVBusiness_Quote_Kline_User>> m_users;
    std::map<std::uint64_t, KlineUserData> m_userData;
};

// Created on the first call, which must be on the user-interface thread.
CONDUCTOR_EXPORT CC_KL_K7RAdapter* GetKLK7RAdapterInstance();
