// The data consumer behind one chart: one series, a private copy of it from
// the shared K-line store, and the state of its one request in flight.
// Handled by pointer only: a copy would own the same data copy twice.
#pragma once

#include <Dealhouse/DealhouseExport.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <Tallyhouse/QVData_Quote_KlineDefine.h>

#include <cstdint>

class QVData_Quote_KlineBase;
class QVData_Quote_Kline;
class QVData_Quote_TimeShare;

class DEALHOUSE_EXPORT QVBusiness_Quote_Kline_User {
public:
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

    void AddSubscribe();
    void RemoveSubscribe();

protected:
    friend class QVBusiness_Quote_Kline;

    std::uint64_t GetCurrentReqKey() const { return m_currentReqKey; }
    QV_Kline_RequestResult GetCurrentReqResult() const { return m_enCurrentResult; }
    void SetCurrentReqKey(std::uint64_t nKey, QV_Kline_RequestResult enResult) {
        m_currentReqKey = nKey;
        m_enCurrentResult = enResult;
    }
    const Qdt_SecuritySubscribe& GetSecuritySubscribe() const { return m_subscribe; }
    QVData_Quote_Kline* KlineData() const;
    QVData_Quote_TimeShare* TimeShareData() const;
    bool CreateData();
    void ReleaseData();
    void SetCurrentReqPacketForCache(Qdt_Quote_KlineReqBasePacket* pPacket);
    void ClearCachedCurrentReqPacket();
    const Qdt_Quote_KlineReqBasePacket* GetCurrentReqPacket() const { return m_pCurrentReqPacket; }
    // The left half becomes the current packet; copies of both the centre pair.
    void SetKlineRequestWithCenterTimeTypeForCache(const Qdt_Quote_KlineReqPacket& left,
                                                   const Qdt_Quote_KlineReqPacket& right);
    void SetPhase2KlineReqPacket(const Qdt_Quote_KlineReqPacket& packet);
    const Qdt_Quote_KlineReqPacket* GetPhase2KlineReqPacket() const { return m_pPhase2Packet; }
    void ClearPhase2KlineReqPacket();
    // Counted ranges: the invisible points join the count.
    static void ConvertKlineRequestForNetwork(Qdt_Quote_KlineReqPacket& packet);
    // Days: the extra days move the first day back.
    static void ConvertTimeShareRequestForNetwork(Qdt_Quote_TimeShareReqPacket& packet);
    // The latest mark becomes the time of a real cached point.
    bool ConvertKlineVirtualMarkRequest(Qdt_Quote_KlineReqPacket& packet) const;

private:
    // Push types and ex-right bits of the series; false for a type the
    // subscription tables do not know.
    bool PushTypes(std::uint64_t* pTypes, unsigned& nCount, unsigned& nBits) const;

    Qdt_Quote_KlineDataIdentifier m_id;
    QVData_Quote_KlineBase* m_pData = nullptr;
    std::uint64_t m_nHash = 0;
    void* m_pContext = nullptr;
    std::uint64_t m_currentReqKey = 0;
    QV_Kline_RequestResult m_enCurrentResult = QV_Kline_RequestResult_None;
    Qdt_Quote_KlineReqBasePacket* m_pCurrentReqPacket = nullptr;
    Qdt_Quote_KlineReqPacket* m_pPhase2Packet = nullptr;
    Qdt_Quote_KlineReqPacket* m_pCentreLeft = nullptr;
    Qdt_Quote_KlineReqPacket* m_pCentreRight = nullptr;
    Qdt_SecuritySubscribe m_subscribe;
};
