// Single quote values of a security for the quote screens, read on demand
// from the framework data center's records (and the stock list), with their
// units converted and absent values mapped to neutral results. Nothing is
// kept here. Two generations: IQotSubDataMgr returns the framework's own
// units (prices in 1e-9), IQotSubDataMgrOld the older ones (prices in 1e-3);
// what both have is declared once, in IQotSubDataMgrUnits.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <Tallyhouse/Qdt_Qot_SecQot.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Quote enumerations whose values come straight from the records; this data
// center never names their members.
enum QV_QuoteStockStatusType : std::int32_t {};
enum QV_QuoteBidAskStall : std::int32_t {};
enum QV_QuoteBrokerRow : std::int32_t {};
enum QV_QuoteHKWarrantCBBCType : std::int32_t {};
enum QV_QotCurrencyCode : std::int32_t {};
enum QV_QuoteHKCASStatus : std::int32_t {};
enum QV_QuoteHKVCMStatus : std::int32_t {};
enum QV_QuoteUSPreMarketAfterHoursStatus : std::int32_t {};

namespace QotSub {

using QotOrderList = std::shared_ptr<std::vector<Qdt_Qot_SecQot_USLV2Order>>;
using QotBrokerRows = std::shared_ptr<std::vector<Qdt_Qot_SecQot_HKBrokerQueueItem>>;
using QotText = std::unique_ptr<std::u16string>;

// Where the market status of a market comes from (the market-environment
// store); without a reader every market reads as status 0.
using MarketStatusReader = std::int32_t (*)(std::uint32_t market);
LEDGERBANK_EXPORT void SetMarketStatusReader(MarketStatusReader reader);

// Members shared by both generations with the same result.
class LEDGERBANK_EXPORT IQotSubDataMgrCommon {
public:
    static QV_QuoteStockStatusType GetStockStatus(std::uint64_t id);  // -1 without a record
    static double GetChangeRatio(std::uint64_t id);
    static std::int64_t GetTimestamp(std::uint64_t id);
    static std::int64_t GetTradeMoney(std::uint64_t id);
    static std::int64_t GetBuyVols(std::uint64_t id);
    static std::int64_t GetSellVols(std::uint64_t id);
    static std::int64_t GetLotSize(std::uint64_t id);
    static std::int64_t GetMarketCapital(std::uint64_t id);
    static std::int64_t GetMarketMoney(std::uint64_t id);
    static std::int64_t GetCirculationCap(std::uint64_t id);
    static std::int64_t GetCirculationMoney(std::uint64_t id);
    static double GetEY(std::uint64_t id);
    static double GetPEVal(std::uint64_t id);
    static double GetTTMPEVal(std::uint64_t id);
    static std::int64_t GetWaiPan(std::uint64_t id);
    static std::int64_t GetNeiPan(std::uint64_t id);
    static int GetIndexRaise(std::uint64_t id);
    static int GetIndexFall(std::uint64_t id);
    static int GetIndexEqual(std::uint64_t id);
    static int GetPlatenAll(std::uint64_t id);
    static int GetPlateRaise(std::uint64_t id);
    static int GetPlateFall(std::uint64_t id);
    static int GetPlateEqual(std::uint64_t id);
    static QV_QuoteHKWarrantCBBCType GetWarrantType(std::uint64_t id);
    static std::int64_t GetWarrantCirculation(std::uint64_t id);
    static double GetPremiumRate(std::uint64_t id);
    static double GetWarrantCallPriceDiff(std::uint64_t id);
    static double GetWarrantGearingRatio(std::uint64_t id);
    static double GetWarrantEffectiveGearing(std::uint64_t id);
    static double GetWarrantPriceInOut(std::uint64_t id);
    static double GetImpliedRate(std::uint64_t id);
    static std::int64_t GetWarrantLastTradingDayTime(std::uint64_t id);
    static std::int64_t GetWarrantExpiryDateTime(std::uint64_t id);
    static QV_QotCurrencyCode GetWarrantCurrencyCode(std::uint64_t id);
    static QotText GetWarrantIssuerNameZH(std::uint64_t id);
    static QotText GetWarrantIssuerNameHK(std::uint64_t id);
    static QotText GetWarrantIssuerNameEN(std::uint64_t id);
    static bool GetWarrantIssuerNameZH(std::uint64_t id, WCHAR* buffer, int capacity);
    static bool GetWarrantIssuerNameHK(std::uint64_t id, WCHAR* buffer, int capacity);
    static bool GetWarrantIssuerNameEN(std::uint64_t id, WCHAR* buffer, int capacity);
    static std::int64_t GetOptUSInterstSize(std::uint64_t id);
    static std::int64_t GetOpenInterest(std::uint64_t id);
    static std::int64_t GetOptPreOpenInterest(std::uint64_t id);
    static std::int64_t GetADRDeviation(std::uint64_t id);
    static double GetADRDeviationRatio(std::uint64_t id);
    static QV_QuoteHKCASStatus GetCasStatus(std::uint64_t id);
    static QotText GetCasCloseTimeStart(std::uint64_t id);
    static QotText GetCasCloseTimeEnd(std::uint64_t id);
    static bool GetCasCloseTimeStart(std::uint64_t id, WCHAR* buffer, int capacity);
    static bool GetCasCloseTimeEnd(std::uint64_t id, WCHAR* buffer, int capacity);
    static QV_QuoteHKVCMStatus GetVcmStatus(std::uint64_t id);
    static std::int64_t GetVcmStartTime(std::uint64_t id);
    static std::int64_t GetVcmEndTime(std::uint64_t id);
    static QV_QuoteUSPreMarketAfterHoursStatus GetUsPAStatus(std::uint64_t id);
    static std::int64_t GetBAPriceUpdateTime(std::uint64_t id);
    static std::int64_t GetBeforeTradeMoney(std::uint64_t id);
    static std::int64_t GetPreVolume(std::uint64_t id);
    static std::int64_t GetAfterTradeMoney(std::uint64_t id);
    static std::int64_t GetAferVolume(std::uint64_t id);
    static std::int64_t GetPreMarketAfterHoursUpdateTime(std::uint64_t id);
    static bool IsCanMargin(std::uint64_t id);
    static bool IsCanShortSell(std::uint64_t id);
    static std::int64_t GetShortSellAvailableNum(std::uint64_t id);
    static std::int64_t GetOrderVolume_Bid(std::uint64_t id, QV_QuoteBidAskStall level);
    static std::int64_t GetOrderVolume_Ask(std::uint64_t id, QV_QuoteBidAskStall level);
    static int GetOrderOrderCount_Bid(std::uint64_t id, QV_QuoteBidAskStall level);
    static int GetOrderOrderCount_Ask(std::uint64_t id, QV_QuoteBidAskStall level);
    static QotBrokerRows GetBrokerIDs_Bid(std::uint64_t id);
    static QotBrokerRows GetBrokerIDs_Ask(std::uint64_t id);
    static void ClearTickerList(std::uint64_t id);
    static bool GetTickerPullInfo(std::uint64_t id, Qdt_Qot_SecQot_PullTickerInfo* info,
                                  bool latest);
    static void DeleteTickerList(Qdt_Qot_SecQot_Ticker* tickers);
    static bool HasOlderTickerData(std::uint64_t id);
    static std::uint64_t GetNextPullKey(std::uint64_t id, bool latest);

protected:
    // The market status of the stock's market (0 without a stock-list entry).
    static int GetStockMktStatus(std::uint64_t id);
    static bool IsSameUSPreMarketAfterHoursStatusOrNotPreAfterHours(
        int marketStatus, const Qdt_Qot_SecQot_USPreMarketAfterHours& record);
};

// The two generations. Exported so that the instantiations below keep the
// library's default visibility.
enum class LEDGERBANK_EXPORT QotGeneration { Current, Legacy };

// Members both generations have: the same field of the same record, each in
// its generation's units. Legacy prices are in thousandths (the stored value
// / 1,000,000, cut toward zero); its ratios are the stored values unscaled.
template <QotGeneration G>
class LEDGERBANK_EXPORT IQotSubDataMgrUnits : public IQotSubDataMgrCommon {
public:
    // An unknown push type is false; the current generation also records a
    // failed check.
    static bool IsQotSubExist(std::uint64_t id, QV_PushQot_Type_HighAccuracy type);

    static std::int64_t GetCurPrice(std::uint64_t id);
    static std::int64_t GetLastClosePrice(std::uint64_t id);
    static std::int64_t GetChangePrice(std::uint64_t id);
    // Current: the exchange time (0 unless the server time is there too);
    // legacy: the server time.
    static std::int64_t GetCurPriceUpdateTime(std::uint64_t id);

    static std::int64_t GetOpenPrice(std::uint64_t id);
    static std::int64_t GetHighestPrice(std::uint64_t id);
    static std::int64_t GetLowestPrice(std::uint64_t id);
    static std::int64_t GetAvgPrice(std::uint64_t id);
    // Legacy: security type 7 of the mainland markets in hundreds.
    static std::int64_t GetTradeVol(std::uint64_t id);
    static double GetAmplitudeVal(std::uint64_t id);
    static double GetVolRate(std::uint64_t id);
    static double GetEntrustPercent(std::uint64_t id);
    static double GetRaiseFallSpeed(std::uint64_t id);
    static double GetTurnoverRate(std::uint64_t id);

    static std::int64_t GetBuyPrice(std::uint64_t id);
    static std::int64_t GetSellPrice(std::uint64_t id);

    static double GetAnnualPEVal(std::uint64_t id);
    static double GetPBRatio(std::uint64_t id);
    static std::int64_t GetMoreEPSFY10(std::uint64_t id);
    static std::int64_t GetMoreEPSTTM(std::uint64_t id);
    static std::int64_t GetDividendVal(std::uint64_t id);
    static double GetDividendRatioVal(std::uint64_t id);
    static std::int64_t GetRaiseLimitPrice(std::uint64_t id);
    static std::int64_t GetFallLimitPrice(std::uint64_t id);

    static std::int64_t GetHistoryHigh(std::uint64_t id);
    static std::int64_t GetHistoryLow(std::uint64_t id);
    static std::int64_t GetWeek52High(std::uint64_t id);
    static std::int64_t GetWeek52Low(std::uint64_t id);

    static std::int64_t GetWarrantPrice_Stock(std::uint64_t id);
    static std::int64_t GetStrikePrice(std::uint64_t id);
    static std::int64_t GetWarrantConPrice(std::uint64_t id);
    static std::int64_t GetWarrantBrokePointPrice(std::uint64_t id);
    static std::int64_t GetWarrantCallPrice(std::uint64_t id);
    static double GetExChangeRate(std::uint64_t id);
    static double GetStreetRate(std::uint64_t id);
    static double GetDeltaVal(std::uint64_t id);
    static std::int64_t GetStreetVol(std::uint64_t id);
    static std::int64_t GetOptUSStrikePrice(std::uint64_t id);
    // The value goes into `value` only when present; the result is whether
    // the record exists.
    static bool GetOptImpVolValue(std::uint64_t id, double& value);
    static bool GetOptPreminum_RatioValue(std::uint64_t id, double& value);
    static bool GetOptDeltaValue(std::uint64_t id, double& value);
    static bool GetOptGammaValue(std::uint64_t id, double& value);
    static bool GetOptVegaValue(std::uint64_t id, double& value);
    static bool GetOptThetaValue(std::uint64_t id, double& value);

    static std::int64_t GetADRHKDPriceVal(std::uint64_t id);
    static std::int64_t GetCDRPriceVal(std::uint64_t id);
    static double GetADRConvertionRatioVal(std::uint64_t id);
    static double GetCDRConvertionRatioVal(std::uint64_t id);

    static std::int64_t GetCasRefPrice(std::uint64_t id);
    static std::int64_t GetCasLowerPrice(std::uint64_t id);
    static std::int64_t GetCasUpperPrice(std::uint64_t id);
    static std::int64_t GetVcmRefPrice(std::uint64_t id);
    static std::int64_t GetVcmLowerPrice(std::uint64_t id);
    static std::int64_t GetVcmUpperPrice(std::uint64_t id);

    static std::int64_t GetBACurPrice(std::uint64_t id);
    static std::int64_t GetBALastClosePrice(std::uint64_t id);
    static std::int64_t GetBAChangePrice(std::uint64_t id);
    static double GetBAChangeRatio(std::uint64_t id);
    static std::int64_t GetBeforePrice(std::uint64_t id);
    static std::int64_t GetPreHighestPrice(std::uint64_t id);
    static std::int64_t GetPreLowestPrice(std::uint64_t id);
    static std::int64_t GetBeforePriceRaise(std::uint64_t id);
    static std::int64_t GetAfterPrice(std::uint64_t id);
    static std::int64_t GetAfterHighestPrice(std::uint64_t id);
    static std::int64_t GetAfterLowestPrice(std::uint64_t id);
    static std::int64_t GetAfterPriceRaise(std::uint64_t id);
    static double GetBeforePriceRaisePercent(std::uint64_t id);
    static double GetAfterPriceRaisePercent(std::uint64_t id);
    static double GetBeforeAmplitude(std::uint64_t id);
    static double GetAfterAmplitude(std::uint64_t id);

    static double GetfMortgageRatio(std::uint64_t id);
    static double GetMarginRate(std::uint64_t id);
    static double GetShortMarginRate(std::uint64_t id);
    static double GetShortSellFeeRatio(std::uint64_t id);

    static std::int64_t GetOrderPrice_Bid(std::uint64_t id, QV_QuoteBidAskStall level);
    static std::int64_t GetOrderPrice_Ask(std::uint64_t id, QV_QuoteBidAskStall level);
    // Current: the item starts from `defaultValue` in every member; legacy:
    // it keeps what the caller put in it unless a level is copied.
    static int GetGearSell(std::uint64_t id, int index, Qdt_Qot_SecQot_OrderBookItem& item,
                           std::int64_t defaultValue);
    static int GetGearBuy(std::uint64_t id, int index, Qdt_Qot_SecQot_OrderBookItem& item,
                          std::int64_t defaultValue);
    // Current: the number of orders at the first level of the side's A-share
    // detail list; legacy: the number of items of that list (not on the
    // legacy screens' path, kept for the row copies).
    static int GetOrderCount_Ask(std::uint64_t id);
    static int GetOrderCount_Bid(std::uint64_t id);

    static int GetTickerList(std::uint64_t id, Qdt_Qot_SecQot_Ticker** tickers);
    static int GetTickerList(std::uint64_t id, Qdt_Qot_SecQot_Ticker** tickers,
                             std::uint64_t sequence, bool latest);
};

// GCC takes the export from the template; clang wants it on the
// instantiation too.
#if defined(__clang__)
#define LEDGERBANK_INSTANTIATION_EXPORT LEDGERBANK_EXPORT
#else
#define LEDGERBANK_INSTANTIATION_EXPORT
#endif
extern template class LEDGERBANK_INSTANTIATION_EXPORT IQotSubDataMgrUnits<QotGeneration::Current>;
extern template class LEDGERBANK_INSTANTIATION_EXPORT IQotSubDataMgrUnits<QotGeneration::Legacy>;

class LEDGERBANK_EXPORT IQotSubDataMgr : public IQotSubDataMgrUnits<QotGeneration::Current> {
public:
    using IQotSubDataMgrUnits::IsQotSubExist;
    static bool IsQotSubExist(std::uint64_t id, QV_PushQot_Type_HighAccuracy type, int kind);

    static std::int64_t GetKcbVolume(std::uint64_t id);
    static std::int64_t GetKcbTurnover(std::uint64_t id);
    static std::int64_t GetLFYDividendVal(std::uint64_t id);
    static double GetLFYDividendRatioVal(std::uint64_t id);

    static double GetFXScore(std::uint64_t id);
    static std::int64_t GetOpenInterestNet(std::uint64_t id);
    static std::int64_t GetDistanceDueDate(std::uint64_t id);
    static std::int64_t GetPositiveNumberOfHand(std::uint64_t id);
    static std::uint64_t GetContractNominalAmmount(std::uint64_t id);
    static int GetOptionType(std::uint64_t id);
    static unsigned GetMultiPlier(std::uint64_t id);
    static std::int64_t GetLastSettlementPrice(std::uint64_t id);
    static std::int64_t GetHoldVol(std::uint64_t id);
    static std::int64_t GetDiffHoldVol(std::uint64_t id);
    static int GetMainFlag(std::uint64_t id);
    static std::int64_t GetLimitedDateTime(std::uint64_t id);

    static int GetArryGearSell(std::uint64_t id, Qdt_Qot_SecQot_OrderBookItem (&items)[10],
                               std::int64_t defaultValue);
    static int GetArryGearBuy(std::uint64_t id, Qdt_Qot_SecQot_OrderBookItem (&items)[10],
                              std::int64_t defaultValue);
    static std::int64_t GetGearBuyDoorVol(std::uint64_t id, std::int64_t unused);
    static std::int64_t GetGearSellDoorVol(std::uint64_t id, std::int64_t unused);
    static int GetBrokerCount_Bid(std::uint64_t id, QV_QuoteBrokerRow row);
    static int GetBrokerCount_Ask(std::uint64_t id, QV_QuoteBrokerRow row);
    static int GetOrderDeatil_Ask(std::int64_t id, Qdt_Qot_SecQot_CNOrderBookDetailItem& item);
    static int GetOrderDeatil_Bid(std::int64_t id, Qdt_Qot_SecQot_CNOrderBookDetailItem& item);
    static std::int64_t GetUSLV2OrderListType(std::uint64_t id, int kind);
    static const QotOrderList GetUSLV2Order_Ask(std::uint64_t id, int kind);
    static const QotOrderList GetUSLV2Order_Bid(std::uint64_t id, int kind);
    static bool GetUSLV2OrderAskByIndex(std::uint64_t id, int kind, int index,
                                        Qdt_Qot_SecQot_USLV2Order& order);
    static bool GetUSLV2OrderBidByIndex(std::uint64_t id, int kind, int index,
                                        Qdt_Qot_SecQot_USLV2Order& order);

    static int GetTickerCount(std::uint64_t id);
    static bool GetTickerByIndex(std::uint64_t id, unsigned index, Qdt_Qot_SecQot_Ticker* ticker);
    static void RemoveOldTickerData(std::uint64_t id, int keep);
};

class LEDGERBANK_EXPORT IQotSubDataMgrOld : public IQotSubDataMgrUnits<QotGeneration::Legacy> {
public:
    static bool IsPriceSubExist(std::uint64_t id);
    static bool IsPreMarketAfterHoursSubExist(std::uint64_t id);

    static std::int64_t GetPrice5mins(std::uint64_t id);
    static std::int64_t GetPrice5days(std::uint64_t id);
    static std::int64_t GetPrice10days(std::uint64_t id);
    static std::int64_t GetPrice20days(std::uint64_t id);
    static std::int64_t GetPrice60days(std::uint64_t id);
    static std::int64_t GetPrice120days(std::uint64_t id);
    static std::int64_t GetPrice250days(std::uint64_t id);
    static std::int64_t GetPriceyear(std::uint64_t id);
    static bool GetOptRhoValue(std::uint64_t id, double& value);
    // Always 0.
    static std::int64_t GetGearBuyDoorVol(std::uint32_t stock, std::int64_t unused);
    static std::int64_t GetGearSellDoorVol(std::uint32_t stock, std::int64_t unused);
};

}  // namespace QotSub
