// Cache objects of one series in the K-line store: the abstract base and the
// cache of one K-line (candlestick) series.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineItem.h>

#include <cstdint>

class TALLYHOUSE_EXPORT QVData_Quote_KlineBase {
public:
    explicit QVData_Quote_KlineBase(const Qdt_Quote_KlineDataIdentifier& id) : m_stDataIdentifier(id) {}
    // A copy shares the data's sequences but is not in use by anyone yet.
    QVData_Quote_KlineBase(const QVData_Quote_KlineBase& other)
        : m_stDataIdentifier(other.m_stDataIdentifier),
          m_nDataStructureSequence(other.m_nDataStructureSequence),
          m_nDataValueSequence(other.m_nDataValueSequence),
          m_nStoreSerial(other.m_nStoreSerial) {}
    QVData_Quote_KlineBase& operator=(const QVData_Quote_KlineBase&) = delete;
    virtual ~QVData_Quote_KlineBase() = default;

    virtual bool GetIncrementalRequestForLatestTradeDay(std::uint64_t time, Qdt_Quote_KlineReqBasePacket& request) = 0;
    virtual bool HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& request) = 0;
    virtual Qdt_Quote_KlineUpdateResult UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* response,
                                                                 QV_Quote_KlineDataUpdateStrategy strategy) = 0;
    virtual QV_Quote_KlineDataUpdateResult UpdateWithPushItem(const Qdt_Quote_KlineBaseItem& item,
                                                              Qdt_Quote_KlineBaseItem& merged) = 0;
    virtual Qdt_Quote_KlineRspBasePacket* QueryRequest(const Qdt_Quote_KlineReqBasePacket& request) = 0;
    // A new object of the same class with copies of all data.
    virtual QVData_Quote_KlineBase* Clone() const = 0;

    const Qdt_Quote_KlineDataIdentifier& DataIdentifier() const { return m_stDataIdentifier; }
    std::int32_t GetUsageCount() const { return m_nUsageCount; }
    std::uint64_t GetLastDeactivedTime() const { return m_nLastDeactivedTime; }
    std::uint64_t GetDataStructureSequence() const { return m_nDataStructureSequence; }
    std::uint64_t GetDataValueSequence() const { return m_nDataValueSequence; }
    std::int32_t IncreaseUsageCount();
    std::int32_t DecreaseUsageCount();

    static void DeleteRspPacket(Qdt_Quote_KlineRspBasePacket* response) { delete response; }

protected:
    void UpdateDataStructureSequence() {
        ++m_nDataStructureSequence;
        ++m_nDataValueSequence;
    }
    void UpdateDataValueSequence() { ++m_nDataValueSequence; }

private:
    // The store numbers each series object it creates; copies keep the number,
    // so a copy returned after its series was removed and created anew does
    // not count against the new one.
    friend class QVData_Quote_Kline_Imp;

    Qdt_Quote_KlineDataIdentifier m_stDataIdentifier;
    std::int32_t m_nUsageCount = 0;
    std::uint64_t m_nLastDeactivedTime = 0;
    std::uint64_t m_nDataStructureSequence = 0;
    std::uint64_t m_nDataValueSequence = 0;
    std::uint64_t m_nStoreSerial = 0;
};

// Page size of one server request for a K-line type; 0 for time-share and
// unknown types.
TALLYHOUSE_EXPORT std::int32_t QV_Quote_KlinePageSize(QV_Quote_KlineType type);

class TALLYHOUSE_EXPORT QVData_Quote_Kline : public QVData_Quote_KlineBase {
public:
    explicit QVData_Quote_Kline(const Qdt_Quote_KlineDataIdentifier& id);
    QVData_Quote_Kline(const QVData_Quote_Kline& other);
    ~QVData_Quote_Kline() override;

    bool GetIncrementalRequestForLatestTradeDay(std::uint64_t time, Qdt_Quote_KlineReqBasePacket& request) override;
    bool HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& request) override;
    Qdt_Quote_KlineUpdateResult UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* response,
                                                         QV_Quote_KlineDataUpdateStrategy strategy) override;
    QV_Quote_KlineDataUpdateResult UpdateWithPushItem(const Qdt_Quote_KlineBaseItem& item,
                                                      Qdt_Quote_KlineBaseItem& merged) override;
    Qdt_Quote_KlineRspBasePacket* QueryRequest(const Qdt_Quote_KlineReqBasePacket& request) override;
    QVData_Quote_KlineBase* Clone() const override;

    const Qdt_Quote_KlinePointVector& GetAllKlinePoints() const { return m_vectPoints; }
    bool IsRemoteHasOlderPoint() const { return m_bRemoteHasOlder; }
    std::uint64_t GetRemoteOldestTime() const { return m_nRemoteOldestTime; }
    std::int32_t GetLatestNotBlankPointIndex() const;
    std::int32_t GetBlankPointCount() const;

private:
    void Clear();

    Qdt_Quote_KlinePointVector m_vectPoints;
    bool m_bRemoteHasOlder = true;
    std::uint64_t m_nRemoteOldestTime = 0;
};
