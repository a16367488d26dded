// The K-line store: one cache object per K-line or time-share series, keyed
// by the identifier's hash. Callers work on private copies (CopyData) and feed
// responses and pushes back into the store's own objects.
#pragma once

#include <Tallyhouse/QVData_Quote_KlineDefine.h>
#include <platform/facade.h>

#include <cstdint>

class QVData_Quote_KlineBase;
class QVData_Quote_Kline_Imp;
class Qdt_Quote_KlineBaseItem;

// How many inactive series the store tolerates before it cleans.
enum QV_Quote_Kline_Cache_Strategy : std::int32_t {
    QV_Quote_Kline_Cache_Strategy_Small = 0,
    QV_Quote_Kline_Cache_Strategy_Medium = 1,
    QV_Quote_Kline_Cache_Strategy_Large = 2,
};

class TALLYHOUSE_EXPORT IQVData_Quote_Kline {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    static void SetCacheStrategy(QV_Quote_Kline_Cache_Strategy strategy);
    // Caller owns the copy and returns it with DeleteCopiedData.
    static QVData_Quote_KlineBase* CopyData(const Qdt_Quote_KlineDataIdentifier& id);
    static void DeleteCopiedData(QVData_Quote_KlineBase* copy);
    static bool HasEnoughForRequest(Qdt_Quote_KlineReqBasePacket& request);
    static bool GetIncrementalRequestForLatestTradeDay(std::uint64_t time, Qdt_Quote_KlineReqBasePacket& request);
    static Qdt_Quote_KlineUpdateResult UpdateWithResponsePacket(const Qdt_Quote_KlineRspBasePacket* response,
                                                                QV_Quote_KlineDataUpdateStrategy strategy);
    static Qdt_Quote_KlineUpdateResult UpdateWithPushItem(const Qdt_Quote_KlineDataIdentifier& id,
                                                          const Qdt_Quote_KlineBaseItem& item,
                                                          Qdt_Quote_KlineBaseItem& merged);
    static void RemoveData(const Qdt_Quote_KlineDataIdentifier& id);
    static void RemoveDataForMarket(QV_QuoteMktID marketID);
    static void RemoveAllData();

    // Series held and series with no copy out; -1 when not initialised.
    static std::int32_t GetSeriesCount();
    static std::int32_t GetInactiveCount();

private:
    static plat::FacadeSlot<QVData_Quote_Kline_Imp> ms_pImpl;
};
