// The data consumer behind one chart: one series, a private copy of it from
// the shared K-line store, the state of its one request in flight, the
// request packets that say what the chart asked for, and the window of cached
// points the chart shows.
// Handled by pointer only: a copy would own the same data copy twice.
#pragma once

#include <Dealhouse/DealhouseExport.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>
#include <Tallyhouse/Qdt_Quote_TimeShareDay.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVData_Quote_KlineBase;
class QVData_Quote_Kline;
class QVData_Quote_TimeShare;

// What applying a response or a push did to the user's copy.
enum QV_Quote_KlineUserUpdateResultType : std::int32_t {
    // The cache already covered it, the point equals the cached one, is older
    // than the next cached point, or has no place in the cache.
    QV_Quote_KlineUserUpdate_NoChange = 0,
    QV_Quote_KlineUserUpdate_Changed = 1,
    // The pushed point lies behind a blank filler among the last ten points.
    QV_Quote_KlineUserUpdate_BlankBefore = 2,
    // No copy of the right kind, or no last request packet.
    QV_Quote_KlineUserUpdate_NoData = 3,
    // Stale or cancelled response, failed response, unexpected request
    // result, or a merge error of the copy.
    QV_Quote_KlineUserUpdate_Failed = 4,
};

struct DEALHOUSE_EXPORT Qdt_Quote_KlineUserUpdateResult {
    QV_Quote_KlineUserUpdateResultType enType = QV_Quote_KlineUserUpdate_NoChange;
    std::string strDetail;
    Qdt_Quote_KlineTimeRange stRange;

    void Set(QV_Quote_KlineUserUpdateResultType enNewType, std::string detail) {
        enType = enNewType;
        strDetail = std::move(detail);
    }
    // Takes over a data-level result of the copy (a push result, or the type
    // of a response merge) and its changed range.
    void SetFromData(std::int32_t nDataResult, const Qdt_Quote_KlineTimeRange& range, const char* pszDetail);
    // "<Qdt_Quote_KlineUserUpdateResult: %d %s>"
    std::string Description() const;
};

class DEALHOUSE_EXPORT QVBusiness_Quote_Kline_User {
public:
    using SectionInfoVector = std::vector<Qdt_Quote_TimeShareSectionCacheInfo>;

    QVBusiness_Quote_Kline_User(const Qdt_Quote_KlineDataIdentifier& id, std::uint64_t nHash);
    ~QVBusiness_Quote_Kline_User();
    QVBusiness_Quote_Kline_User(const QVBusiness_Quote_Kline_User&) = delete;
    QVBusiness_Quote_Kline_User& operator=(const QVBusiness_Quote_Kline_User&) = delete;

    // Process-wide counter, first value 1.
    static std::uint64_t GenerateNewHash();

    const Qdt_Quote_KlineDataIdentifier& DataIdentifier() const { return m_id; }
    std::uint64_t Hash() const { return m_nHash; }
    void SetCallbackContext(void* p) { m_pContext = p; }
    void* GetCallbackContext() const { return m_pContext; }
    bool IsRequesting() const { return m_currentReqKey != 0; }

    // Every point of the K-line copy, and the inclusive window [begin ~ end]
    // the chart shows (-1, -1 while there is none).
    const Qdt_Quote_KlinePointVector& GetCacheKlinePoints(int& nBegin, int& nEnd);
    // The time-share points that answer the last request, the reference last
    // close and, when asked for, one record per trading section among them.
    const Qdt_Quote_TimeSharePointVector& GetCacheTimeSharePoints(double& fLastClose,
                                                                  const SectionInfoVector** ppSections);
    // Change with every value change and every change of the set of points.
    std::uint64_t GetCacheDataValueSequence() const;
    std::uint64_t GetCacheDataStructureSequence() const;
    bool IsRemoteHasOlderPointForKline() const;

    // Apply what the scheduler's callback handed over: the result notice's
    // code and packet (null unless the code is 2). `changed` receives the
    // time range the copy changed in.
    QV_Quote_KlineUserUpdateResultType OnResponseKline(const QV_Kline_RequestResult& enResult,
                                                       const Qdt_Quote_KlineRspPacket* pRsp,
                                                       Qdt_Quote_KlineTimeRange& changed);
    // bNeedPhase2: part of the wanted count is still missing; the caller then
    // asks for it with IQVBusiness_Quote_Kline::RequestKlineLatestPhase2 (or
    // RequestKlineWithCenterTimePhase2).
    QV_Quote_KlineUserUpdateResultType OnResponseKlineLatest(const QV_Kline_RequestResult& enResult,
                                                             const Qdt_Quote_KlineRspPacket* pRsp, bool& bNeedPhase2,
                                                             Qdt_Quote_KlineTimeRange& changed);
    QV_Quote_KlineUserUpdateResultType OnResponseKlineCenter(const QV_Kline_RequestResult& enResult,
                                                             const Qdt_Quote_KlineRspPacket* pRsp, bool& bNeedPhase2,
                                                             Qdt_Quote_KlineTimeRange& changed);
    QV_Quote_KlineUserUpdateResultType OnResponseTimeShare(const QV_Kline_RequestResult& enResult,
                                                           const Qdt_Quote_TimeShareRspPacket* pRsp,
                                                           Qdt_Quote_KlineTimeRange& changed);
    QV_Quote_KlineUserUpdateResultType OnPushKline(const Qdt_Quote_KlinePoint& pushed, Qdt_Quote_KlinePoint& merged);
    QV_Quote_KlineUserUpdateResultType OnPushTimeShare(const Qdt_Quote_TimeSharePoint& pushed,
                                                       Qdt_Quote_TimeSharePoint& merged);

    void AddSubscribe();
    void RemoveSubscribe();
    void LogCachePoints();

protected:
    friend class QVBusiness_Quote_Kline;

    std::uint64_t GetCurrentReqKey() const { return m_currentReqKey; }
    QV_Kline_RequestResult GetCurrentReqResult() const { return m_enCurrentResult; }
    void SetCurrentReqKey(std::uint64_t nKey, QV_Kline_RequestResult enResult) {
        m_currentReqKey = nKey;
        m_enCurrentResult = enResult;
    }
    const Qdt_SecuritySubscribe& GetSecuritySubscribe() const { return m_subscribe; }
    std::uint64_t GetDataStructureSequence() const;
    std::uint64_t GetDataValueSequence() const;
    QVData_Quote_Kline* KlineData() const;
    QVData_Quote_TimeShare* TimeShareData() const;
    bool CreateData();
    void ReleaseData();

    // Packet holders. The current packet is the request issued last; it
    // becomes the last packet (the one the window answers) when its answer
    // is applied.
    void SetCurrentReqPacketForCache(Qdt_Quote_KlineReqBasePacket* pPacket);  // takes ownership
    void ClearCachedCurrentReqPacket();
    const Qdt_Quote_KlineReqBasePacket* GetCurrentReqPacket() const { return m_pCurrentReqPacket; }
    void SetLastReqPacketForCache(const Qdt_Quote_KlineReqBasePacket& packet);  // stores a copy
    const Qdt_Quote_KlineReqBasePacket* GetLastReqPacket() const { return m_pLastReqPacket; }
    void ReplaceLastReqPacketWithCurrent();
    // Promotes the current packet unless the response is stale (its key is
    // not the current key); a null response (served from the cache) promotes.
    void ReplaceLastReqPacketWithCurrentIfNotCanceled(const Qdt_Quote_KlineRspBasePacket* pRsp);
    bool IsRspPacketCanceled(const Qdt_Quote_KlineRspBasePacket* pRsp) const;
    // A latest-count packet (count back to the latest mark) as the current one.
    const Qdt_Quote_KlineReqPacket* SetKlineRequestWithLatestCountForCache(unsigned nCount, unsigned nOffset,
                                                                           unsigned nInvisible);
    // The left half becomes the current packet; copies of both the centre pair.
    void SetKlineRequestWithCenterTimeTypeForCache(const Qdt_Quote_KlineReqPacket& left,
                                                   const Qdt_Quote_KlineReqPacket& right);
    void ClearKlineRequestWithCenterTimeType();
    void SetPhase2KlineReqPacket(const Qdt_Quote_KlineReqPacket& packet);
    const Qdt_Quote_KlineReqPacket* GetPhase2KlineReqPacket() const { return m_pPhase2Packet; }
    void ClearPhase2KlineReqPacket();

    // Counted ranges: the invisible points join the count.
    static void ConvertKlineRequestForNetwork(Qdt_Quote_KlineReqPacket& packet);
    // Days: the extra days move the first day back.
    static void ConvertTimeShareRequestForNetwork(Qdt_Quote_TimeShareReqPacket& packet);
    // The latest mark becomes the time of a real cached point.
    bool ConvertKlineVirtualMarkRequest(Qdt_Quote_KlineReqPacket& packet) const;
    // The two halves of a centre request as one count back from the last
    // point the right half reached.
    Qdt_Quote_KlineReqPacket ConvertKlineRequestCenterForCache(const Qdt_Quote_KlineReqPacket& left,
                                                               const Qdt_Quote_KlineReqPacket& right) const;

    // First step of every response: true when the packet is to be merged.
    bool OnResponseParametersCheck(const QV_Kline_RequestResult& enResult, const Qdt_Quote_KlineRspBasePacket* pRsp,
                                   Qdt_Quote_KlineUserUpdateResult& result);
    void UpdateKlineCacheRange();
    void UpdateKlineCacheRangeForCenterRequest();
    void UpdateKlineCacheRangeForCenterRequestUsingCurrentReqPacketIfNotCanceled(
        const Qdt_Quote_KlineRspBasePacket* pRsp);
    void UpdateTimeShareCache();

private:
    // Push types and ex-right bits of the series; false for a type the
    // subscription tables do not know.
    bool PushTypes(std::uint64_t* pTypes, unsigned& nCount, unsigned& nBits) const;
    // Merges a checked response into the copy (answers win) and takes over
    // its result.
    Qdt_Quote_KlineUpdateResult MergeResponse(const Qdt_Quote_KlineRspBasePacket* pRsp,
                                              Qdt_Quote_KlineUserUpdateResult& result,
                                              Qdt_Quote_KlineTimeRange& changed);
    // The window of K-line users or the view of time-share users.
    void RefreshView();
    QV_Quote_KlineUserUpdateResultType ApplyResponse(const char* pszName, const QV_Kline_RequestResult& enResult,
                                                     const Qdt_Quote_KlineRspBasePacket* pRsp,
                                                     Qdt_Quote_KlineTimeRange& changed);
    // Index of a time among the K-line points: exact, else for a begin the
    // point before it and for an end the point after it; -1 outside them.
    std::int64_t FindPointIndex(std::uint64_t nTime, bool bBegin) const;

    Qdt_Quote_KlineDataIdentifier m_id;
    QVData_Quote_KlineBase* m_pData = nullptr;
    std::uint64_t m_nHash = 0;
    void* m_pContext = nullptr;
    std::uint64_t m_currentReqKey = 0;
    QV_Kline_RequestResult m_enCurrentResult = QV_Kline_RequestResult_None;
    Qdt_Quote_KlineReqBasePacket* m_pLastReqPacket = nullptr;
    Qdt_Quote_KlineReqBasePacket* m_pCurrentReqPacket = nullptr;
    Qdt_Quote_KlineReqPacket* m_pPhase2Packet = nullptr;
    Qdt_Quote_KlineReqPacket* m_pCentreLeft = nullptr;
    Qdt_Quote_KlineReqPacket* m_pCentreRight = nullptr;
    double m_fRefLastClose = 0;
    std::unique_ptr<Qdt_Quote_TimeSharePointVector> m_pEmptyTimeSharePoints;
    std::unique_ptr<SectionInfoVector> m_pEmptySections;
    std::unique_ptr<Qdt_Quote_KlinePointVector> m_pEmptyKlinePoints;
    const Qdt_Quote_TimeSharePointVector* m_pTimeSharePoints = nullptr;
    const SectionInfoVector* m_pSections = nullptr;
    int m_nCacheBegin = -1;
    int m_nCacheEnd = -1;
    const Qdt_Quote_KlinePointVector* m_pKlinePoints = nullptr;
    Qdt_SecuritySubscribe m_subscribe;
};
