// Quote blocks of one security, one record per subscription bit, plus the
// ticker and US level-2 records. Fields holding QV_NoValue64 / QV_NoValue32
// carry no value; a new record starts with the defaults given here.
#pragma once

#include <platform/types.h>
#include <Tallyhouse/QVData_Define.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr std::int64_t kNV64 = QV_NoValue64;
constexpr std::int32_t kNV32 = QV_NoValue32;

struct Qdt_Qot_SecQot_Price {
    std::int64_t nPriceNominal = kNV64;
    std::int64_t nPriceLastClose = kNV64;
    std::int64_t nServerTime = kNV64;
    std::int64_t nExchangeTime = kNV64;
    std::int64_t nRecvPushTime = kNV64;  // local receive time, microseconds
    std::int64_t nPriceExtra = kNV64;
};
static_assert(sizeof(Qdt_Qot_SecQot_Price) == 48);

struct Qdt_Qot_SecQot_StockStatus {
    std::int32_t enStockStateType = -1;
};

struct Qdt_Qot_SecQot_StockTypeSpecific {
    struct Index {
        std::int32_t nAllCount = -1, nRaiseCount = -1, nFallCount = -1, nEqualCount = -1;
    } stIndex;
    struct Plate {
        std::int32_t nAllCount = -1, nRaiseCount = -1, nFallCount = -1, nEqualCount = -1;
        std::int64_t nLeaderStockId = -1;
    } stPlate;
    struct HKWarrantCBBC {
        std::int32_t enType = 0;
        std::int64_t nIssuedShares = kNV64, nPriceUnderlying = kNV64, nPriceStrike = kNV64, nPremium = kNV64,
                     nRatioEntitlement = kNV64, nPriceEntitlement = kNV64, nLeverage = kNV64, nVolumeStreet = kNV64,
                     nRatioStreet = kNV64, nRatioItmOtm = kNV64, nPriceBreakEvenPoint = kNV64, nDelta = kNV64,
                     nExpiryDateTime_s = kNV64, nLastTradingDateTime_s = kNV64;
        std::int32_t nScoreFaxing = kNV32;
        WCHAR szWarrantText[64] = {};
        std::int64_t nPriceCall = kNV64, nRatioPriceCall = kNV64, nImpliedVolatility = kNV64,
                     nEffectiveLeverage = kNV64;
    } stHKWarrantCBBC;
    struct USOption {
        std::int64_t nPriceStrike = kNV64, nContractSize = kNV64, nOpenInterest = kNV64,
                     nOpenInterestPreviousTradeDay = kNV64, nPremium = kNV64, nImpliedVolatility = kNV64,
                     nOpenInterestNet = kNV64, nDistanceDueDate = kNV64;
        std::int64_t nContractNominalAmount = -1;
        std::int64_t nPositiveNumberOfHand = kNV64;
        std::int32_t enOptionType = kNV32;
        std::uint32_t nMultiplier = 0xFFFFFFFFu;
        std::int64_t nDelta = kNV64, nGamma = kNV64, nVega = kNV64, nTheta = kNV64, nRho = kNV64;
    } stUSOption;
    struct USFuture {
        std::int64_t nLastSettlementPrice = kNV64, nHoldVol = kNV64, nDiffHoldVol = kNV64;
        std::int32_t nMainFlag = kNV32;
    } stUSFuture;
};

struct Qdt_Qot_SecQot_OrderBookSimple {
    std::int64_t nBidPrice = kNV64, nAskPrice = kNV64, nBidVolume = kNV64, nAskVolume = kNV64;
};

struct Qdt_Qot_SecQot_DealStatistics {
    std::int64_t nPriceOpen = kNV64, nPriceHighest = kNV64, nPriceLowest = kNV64, nVolume = kNV64,
                 nVolumeSold = kNV64, nVolumeBought = kNV64, nTurnover = kNV64, nRatioVolume = kNV64,
                 nRatioTurnover = kNV64, nAmplitudePrice = kNV64, nPriceAverage = kNV64, nChangeSpeedPrice = kNV64,
                 nRatioBidAsk = kNV64, nKcbAfterVolume = kNV64, nKcbAfterTurnover = kNV64;
};

struct Qdt_Qot_SecQot_HistoryHighLowPrice {
    std::int32_t enExType = 1;
    std::int64_t nPriceHighestHistory = kNV64, nPriceLowestHistory = kNV64, nPriceHighest52week = kNV64,
                 nPriceLowest52week = kNV64;
};

struct Qdt_Qot_SecQot_HistoryClosePrice {
    std::int64_t nPriceClose5min = kNV64, nPriceClose5day = kNV64, nPriceClose10day = kNV64,
                 nPriceClose20day = kNV64, nPriceClose60day = kNV64, nPriceClose120day = kNV64,
                 nPriceClose250day = kNV64, nPriceCloseYear = kNV64;
};

struct Qdt_Qot_SecQot_FinacialIndicator {
    std::int64_t nTotalShares = kNV64, nTotalMarketCap = kNV64, nOutstandingShares = kNV64,
                 nOutstandingMarketCap = kNV64, nPeLyr = kNV64, nPeTtm = kNV64, nPbRatio = kNV64, nEpsLyr = kNV64,
                 nEpsTtm = kNV64, nDividend = kNV64, nDividendRatio = kNV64, nPriceLimitUp = kNV64,
                 nPriceLimitDown = kNV64, nDividendLfy = kNV64, nDividendRatioLfy = kNV64;
};

struct Qdt_Qot_SecQot_StaticFinancialIndicator {
    std::int64_t nStaticValue1 = kNV64, nStaticValue2 = kNV64, nStaticValue3 = kNV64, nStaticValue4 = kNV64;
    std::int32_t nEY = kNV32;
};

struct Qdt_Qot_SecQot_HKCASInfo {
    std::int32_t enStatus = 0;
    std::int64_t nPriceReference = kNV64, nPriceLower = kNV64, nPriceUpper = kNV64;
    WCHAR szCloseTimeStart[32] = {};
    WCHAR szCloseTimeEnd[32] = {};
};

struct Qdt_Qot_SecQot_HKVCMInfo {
    std::int32_t enStatus = 0;
    std::int64_t nPriceReference = kNV64, nPriceLower = kNV64, nPriceUpper = kNV64, nTimeStart = kNV64,
                 nTimeEnd = kNV64;
};

struct Qdt_Qot_SecQot_USPreMarketAfterHours {
    std::int32_t enStatus = 0;
    std::int64_t nPriceCurrent = kNV64, nPriceLastClose = kNV64, nExchangeTime_s = kNV64, nTimestamp = kNV64;
};

struct Qdt_Qot_SecQot_USPreMarketAfterHoursDetail {
    struct Session {
        std::int64_t nPrice = kNV64, nPriceHighest = kNV64, nPriceLowest = kNV64, nVolume = kNV64,
                     nTurnover = kNV64, nPriceChange = kNV64, nRatioPriceChange = kNV64, nAmplitudePrice = kNV64;
    };
    Session stPreMarket;
    Session stAfterHours;
    std::int64_t nTimestamp = kNV64;
};

struct Qdt_Qot_SecQot_Margin_Info {
    bool bEnableMargin = false;
    std::int64_t nRatioMortgage = kNV64, nRatioLongMarginInitial = kNV64;
    bool bEnableShortSell = false;
    std::int64_t nShortSellRate = kNV64, nVolumeShortAvailable = kNV64, nRatioShortMarginInitial = kNV64;
};

struct Qdt_Qot_SecQot_DepositoryReceipt {
    struct Conversion {
        std::int64_t nPriceConversion = kNV64, nRatioConversion = kNV64;
    };
    Conversion stAdr;
    Conversion stCdr;
};

// List-bearing blocks. The store never changes an array it has installed, so
// a shared pointer handed out by a getter is a stable snapshot.
template <typename T>
using QV_SharedList = std::shared_ptr<std::vector<T>>;

struct Qdt_Qot_SecQot_OrderBookItem {
    std::int64_t nPrice = 0;
    std::int64_t nVolume = 0;
    std::uint32_t nOrderCount = 0;
    std::int64_t nVolumeChange = 0;
};

struct Qdt_Qot_SecQot_OrderBook {
    std::int32_t nBidFlag = kNV32;
    std::int32_t nAskFlag = kNV32;
    QV_SharedList<Qdt_Qot_SecQot_OrderBookItem> spBidList;
    QV_SharedList<Qdt_Qot_SecQot_OrderBookItem> spAskList;
    std::int64_t nServerTimeMs = kNV64;
    std::int64_t nExchangeTimeMs = kNV64;
};

struct Qdt_Qot_SecQot_HKBrokerQueueItem {
    std::int32_t nPosition = 0;
    std::shared_ptr<std::vector<std::int32_t>> spBrokerIDs;
};

struct Qdt_Qot_SecQot_HKBrokerQueue {
    std::int32_t nBidFlag = kNV32;
    std::int32_t nAskFlag = kNV32;
    QV_SharedList<Qdt_Qot_SecQot_HKBrokerQueueItem> spBidList;
    QV_SharedList<Qdt_Qot_SecQot_HKBrokerQueueItem> spAskList;
    std::int64_t nServerTimeMs = kNV64;
    std::int64_t nExchangeTimeMs = kNV64;
};

struct Qdt_Qot_SecQot_CNOrderBookDetailItem {
    std::uint32_t nOrderCount = 0;
    std::uint32_t nOrderVolumes[50] = {};
};
static_assert(sizeof(Qdt_Qot_SecQot_CNOrderBookDetailItem) == 204);

struct Qdt_Qot_SecQot_CNOrderBookDetail {
    std::int32_t nBidFlag = kNV32;
    std::int32_t nAskFlag = kNV32;
    QV_SharedList<Qdt_Qot_SecQot_CNOrderBookDetailItem> spBidList;
    QV_SharedList<Qdt_Qot_SecQot_CNOrderBookDetailItem> spAskList;
};

// Tickers: tick-by-tick trades, ordered by nSequence.
struct Qdt_Qot_SecQot_PullTickerInfo {
    std::uint64_t nOlderDataPos = 0;  // 0: nothing older remains; all bits set: not known
    std::int32_t nValue2 = 0;
    std::int32_t nValue3 = 0;
};
static_assert(sizeof(Qdt_Qot_SecQot_PullTickerInfo) == 16);

struct Qdt_Qot_SecQot_Ticker {
    std::uint64_t nSequence = 0;
    std::int32_t nTickValue2 = 0;
    std::int64_t nTickValue3 = 0;  // trade time, ms since 1970
    std::int64_t nTickValue4 = 0;  // price, 1e-9 units
    std::int64_t nBlockValue1 = 0;
    std::int64_t nTickValue5 = 0;  // volume
    char nTradeType = 0;
    std::int64_t nRecvTime = 0;  // µs
    std::int64_t nBlockValue2 = 0;
    std::uint8_t bNewestPull = 0;
};
static_assert(sizeof(Qdt_Qot_SecQot_Ticker) == 80);
static_assert(offsetof(Qdt_Qot_SecQot_Ticker, nTickValue3) == 16 && offsetof(Qdt_Qot_SecQot_Ticker, nTradeType) == 48 &&
              offsetof(Qdt_Qot_SecQot_Ticker, bNewestPull) == 72);

// US level-2: the individual orders of each side, per level-2 kind.
struct Qdt_Qot_SecQot_USLV2Order {
    std::int64_t nOrderId = kNV64;
    std::int64_t nPrice = kNV64;
    std::int64_t nSize = kNV64;
    WCHAR szMpid[10] = {};  // market participant id, zero-padded
};
static_assert(sizeof(Qdt_Qot_SecQot_USLV2Order) == 48 && offsetof(Qdt_Qot_SecQot_USLV2Order, szMpid) == 24);

struct Qdt_Qot_SecQot_USLV2OrderList {
    std::int32_t nLv2Type = kNV32;
    std::int32_t nAskFlag = kNV32;
    QV_SharedList<Qdt_Qot_SecQot_USLV2Order> spAskList;
    std::int32_t nBidFlag = kNV32;
    QV_SharedList<Qdt_Qot_SecQot_USLV2Order> spBidList;
};

// Natural layouts of the blocks, fields in the order given above.
static_assert(sizeof(Qdt_Qot_SecQot_StockStatus) == 4);
static_assert(sizeof(Qdt_Qot_SecQot_StockTypeSpecific) == 488);
static_assert(sizeof(Qdt_Qot_SecQot_OrderBookSimple) == 32);
static_assert(sizeof(Qdt_Qot_SecQot_DealStatistics) == 120);
static_assert(sizeof(Qdt_Qot_SecQot_HistoryHighLowPrice) == 40);
static_assert(sizeof(Qdt_Qot_SecQot_HistoryClosePrice) == 64);
static_assert(sizeof(Qdt_Qot_SecQot_FinacialIndicator) == 120);
static_assert(sizeof(Qdt_Qot_SecQot_StaticFinancialIndicator) == 40);
static_assert(sizeof(Qdt_Qot_SecQot_HKCASInfo) == 160);
static_assert(sizeof(Qdt_Qot_SecQot_HKVCMInfo) == 48);
static_assert(sizeof(Qdt_Qot_SecQot_USPreMarketAfterHours) == 40);
static_assert(sizeof(Qdt_Qot_SecQot_USPreMarketAfterHoursDetail) == 136);
static_assert(sizeof(Qdt_Qot_SecQot_Margin_Info) == 56);
static_assert(sizeof(Qdt_Qot_SecQot_DepositoryReceipt) == 32);
static_assert(sizeof(Qdt_Qot_SecQot_OrderBookItem) == 32);
