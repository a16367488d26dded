#include "QVBiz_Qot_StockQuotePbParser.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <set>

#include "VLCmdStockQuoteAccumulateData.pb.h"
#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteFetch.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"
#include "VLCmdTick.pb.h"

namespace cov = VLCmdStockQuoteCoverageData;

namespace {

constexpr const char* kSubBitFn = "QVBiz_Qot_StockQuotePbParser::ParseOneStockSubBit";
constexpr const char* kOneStockFn = "QVBiz_Qot_StockQuotePbParser::ParseOneStock";
constexpr const char* kTickerFn = "QVBiz_Qot_StockQuotePbParser::TickerItemFromPbToQV";
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kCNDetailVolumes = 50;

using BitSet = std::set<std::uint32_t>;

// Copies a present field and notes that something was applied.
#define QV_TAKE(rec, field, msg, get) \
    if ((msg).has_##get()) {          \
        (rec).field = (msg).get();    \
        bAny = true;                  \
    }

template <typename Msg>
bool Decode(Msg& msg, const std::string& bytes) {
    return QVProto_ParseFromArray(msg, bytes.data(), static_cast<int>(bytes.size()));
}

void ParsePrice(const cov::Price& m, std::uint64_t id, const QVQuote_ParseContext& ctx, BitSet& out) {
    if (!m.has_price_nominal() && !m.has_price_last_close()) return;
    Qdt_Qot_SecQot_Price r;
    IQVData_Qot_SecQot::GetPrice(id, &r);
    bool bAny = false;
    QV_TAKE(r, nPriceNominal, m, price_nominal);
    QV_TAKE(r, nPriceLastClose, m, price_last_close);
    QV_TAKE(r, nServerTime, m, server_time);
    QV_TAKE(r, nExchangeTime, m, exchange_time);
    QV_TAKE(r, nPriceExtra, m, int64_3);
    (void)bAny;
    r.nRecvPushTime = ctx.nRecvTime;
    IQVData_Qot_SecQot::SetPrice(id, &r);
    out.insert(0);
}

void ParseStockState(const cov::StockState& m, std::uint64_t id, BitSet& out) {
    if (!m.has_state_type() || m.state_type() == -1) return;
    Qdt_Qot_SecQot_StockStatus r;
    IQVData_Qot_SecQot::GetStockStatus(id, &r);
    r.enStockStateType = m.state_type();
    IQVData_Qot_SecQot::SetStockStatus(id, &r);
    out.insert(1);
}

void ParseTypeSpecific(const cov::StockTypeSpecific& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_StockTypeSpecific r;
    IQVData_Qot_SecQot::GetStockTypeSpecific(id, &r);
    bool bAny = false;
    if (m.has_index()) {
        const cov::Index& s = m.index();
        auto& d = r.stIndex;
        QV_TAKE(d, nAllCount, s, all_count);
        QV_TAKE(d, nRaiseCount, s, raise_count);
        QV_TAKE(d, nFallCount, s, fall_count);
        QV_TAKE(d, nEqualCount, s, equal_count);
    }
    if (m.has_plate()) {
        const cov::Plate& s = m.plate();
        auto& d = r.stPlate;
        QV_TAKE(d, nAllCount, s, all_count);
        QV_TAKE(d, nRaiseCount, s, raise_count);
        QV_TAKE(d, nFallCount, s, fall_count);
        QV_TAKE(d, nEqualCount, s, equal_count);
        QV_TAKE(d, nLeaderStockId, s, leader_stock_id);
    }
    if (m.has_hk_warrant_cbbc()) {
        const cov::HKWarrantCBBC& s = m.hk_warrant_cbbc();
        auto& d = r.stHKWarrantCBBC;
        QV_TAKE(d, enType, s, type);
        QV_TAKE(d, nIssuedShares, s, issued_shares);
        QV_TAKE(d, nPriceUnderlying, s, price_underlying);
        QV_TAKE(d, nPriceStrike, s, price_strike);
        if (s.has_premium() && s.premium() != 0) {
            d.nPremium = s.premium();
            bAny = true;
        }
        QV_TAKE(d, nRatioEntitlement, s, ratio_entitlement);
        QV_TAKE(d, nPriceEntitlement, s, price_entitlement);
        QV_TAKE(d, nLeverage, s, leverage);
        QV_TAKE(d, nVolumeStreet, s, volume_street);
        QV_TAKE(d, nRatioStreet, s, ratio_street);
        QV_TAKE(d, nRatioItmOtm, s, ratio_itm_otm);
        QV_TAKE(d, nPriceBreakEvenPoint, s, price_break_even_point);
        QV_TAKE(d, nDelta, s, delta);
        QV_TAKE(d, nExpiryDateTime_s, s, expiry_date_time_s);
        QV_TAKE(d, nLastTradingDateTime_s, s, last_trading_date_time_s);
        QV_TAKE(d, nScoreFaxing, s, score_faxing);
        if (s.has_info_text()) {
            QVQuote_CopyText(s.info_text(), d.szWarrantText, 64);
            bAny = true;
        }
        QV_TAKE(d, nPriceCall, s, price_call);
        QV_TAKE(d, nRatioPriceCall, s, ratio_price_call);
        QV_TAKE(d, nImpliedVolatility, s, implied_volatility);
        QV_TAKE(d, nEffectiveLeverage, s, effective_leverage);
    }
    if (m.has_option()) {
        const cov::Option& s = m.option();
        auto& d = r.stUSOption;
        QV_TAKE(d, nPriceStrike, s, price_strike);
        QV_TAKE(d, nContractSize, s, contract_size);
        QV_TAKE(d, nOpenInterest, s, open_interest);
        QV_TAKE(d, nOpenInterestPreviousTradeDay, s, open_interest_previous_trade_day);
        QV_TAKE(d, nPremium, s, premium);
        QV_TAKE(d, nImpliedVolatility, s, implied_volatility);
        QV_TAKE(d, nOpenInterestNet, s, open_interest_net);
        QV_TAKE(d, nDistanceDueDate, s, distance_due_date);
        QV_TAKE(d, nContractNominalAmount, s, contract_nominal_amount);
        QV_TAKE(d, nPositiveNumberOfHand, s, positive_number_of_hand);
        QV_TAKE(d, enOptionType, s, option_type);
        QV_TAKE(d, nMultiplier, s, multiplier);
        if (s.has_greek()) {
            const cov::OptionGreek& g = s.greek();
            QV_TAKE(d, nDelta, g, delta);
            QV_TAKE(d, nGamma, g, gamma);
            QV_TAKE(d, nVega, g, vega);
            QV_TAKE(d, nTheta, g, theta);
            QV_TAKE(d, nRho, g, rho);
        }
    }
    if (m.has_us_future()) {
        const cov::USFuture& s = m.us_future();
        auto& d = r.stUSFuture;
        QV_TAKE(d, nLastSettlementPrice, s, last_settlement_price);
        QV_TAKE(d, nHoldVol, s, hold_vol);
        QV_TAKE(d, nDiffHoldVol, s, diff_hold_vol);
        QV_TAKE(d, nMainFlag, s, main_flag);
    }
    if (!bAny) return;
    IQVData_Qot_SecQot::SetStockTypeSpecific(id, &r);
    out.insert(2);
}

// Rebuilds one side of the order book; the volume change of a level is
// measured against the first earlier level at its price that had volume.
void BuildBookSide(const google::protobuf::RepeatedPtrField<cov::OrderBookItem>& items,
                   const QV_SharedList<Qdt_Qot_SecQot_OrderBookItem>& prev,
                   QV_SharedList<Qdt_Qot_SecQot_OrderBookItem>& side) {
    auto list = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>();
    list->reserve(static_cast<std::size_t>(items.size()));
    for (const cov::OrderBookItem& item : items) {
        Qdt_Qot_SecQot_OrderBookItem level{kMax64, kMax64, 0xFFFFFFFFu, 0};
        QVBiz_Qot_StockQuotePbParser::OrderBookItemFromPbToQV(item, level);
        if (prev && !prev->empty()) {
            for (const Qdt_Qot_SecQot_OrderBookItem& old : *prev) {
                if (old.nPrice == level.nPrice && old.nVolume != 0) {
                    level.nVolumeChange = level.nVolume - old.nVolume;
                    break;
                }
            }
        }
        list->push_back(level);
    }
    side = std::move(list);
}

void ParseOrderBook(const cov::OrderBook& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_OrderBook r;
    IQVData_Qot_SecQot::GetOrderBook(id, &r);
    const Qdt_Qot_SecQot_OrderBook prev = r;
    bool bAny = false;
    QV_TAKE(r, nServerTimeMs, m, server_time_ms);
    if (m.exchange_time_ms() != 0) {
        r.nExchangeTimeMs = m.exchange_time_ms();
        bAny = true;
    }
    if (m.has_bid_flag() && m.bid_flag() != 0) {
        r.nBidFlag = m.bid_flag();
        BuildBookSide(m.bid_items(), prev.spBidList, r.spBidList);
        bAny = true;
    }
    if (m.has_ask_flag() && m.ask_flag() != 0) {
        r.nAskFlag = m.ask_flag();
        BuildBookSide(m.ask_items(), prev.spAskList, r.spAskList);
        bAny = true;
    }
    if (!bAny) return;
    IQVData_Qot_SecQot::SetOrderBook(id, &r);
    out.insert(3);
}

void ParseOrderBookSimple(const cov::OrderBookSimple& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_OrderBookSimple r;
    IQVData_Qot_SecQot::GetOrderBookSimple(id, &r);
    bool bAny = false;
    QV_TAKE(r, nBidPrice, m, bid_price);
    QV_TAKE(r, nAskPrice, m, ask_price);
    QV_TAKE(r, nBidVolume, m, bid_volume);
    QV_TAKE(r, nAskVolume, m, ask_volume);
    if (!bAny) return;
    IQVData_Qot_SecQot::SetOrderBookSimple(id, &r);
    out.insert(4);
}

void ParseDealStatistics(const cov::DealStatistics& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_DealStatistics r;
    IQVData_Qot_SecQot::GetDealStatistics(id, &r);
    bool bAny = false;
    QV_TAKE(r, nPriceOpen, m, price_open);
    QV_TAKE(r, nPriceHighest, m, price_highest);
    QV_TAKE(r, nPriceLowest, m, price_lowest);
    QV_TAKE(r, nVolume, m, volume);
    QV_TAKE(r, nVolumeSold, m, volume_sold);
    QV_TAKE(r, nVolumeBought, m, volume_bought);
    QV_TAKE(r, nTurnover, m, turnover);
    QV_TAKE(r, nRatioVolume, m, ratio_volume);
    QV_TAKE(r, nRatioTurnover, m, ratio_turnover);
    QV_TAKE(r, nAmplitudePrice, m, amplitude_price);
    QV_TAKE(r, nPriceAverage, m, price_average);
    QV_TAKE(r, nChangeSpeedPrice, m, change_speed_price);
    QV_TAKE(r, nRatioBidAsk, m, ratio_bid_ask);
    if (m.has_kcb_after_deal()) {
        QV_TAKE(r, nKcbAfterVolume, m.kcb_after_deal(), volume);
        QV_TAKE(r, nKcbAfterTurnover, m.kcb_after_deal(), turnover);
    }
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetDealStatistics(id, &r);
    out.insert(5);
}

void ParseHistoryHighLow(const cov::HistoryHighLowPrice& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_HistoryHighLowPrice r;
    IQVData_Qot_SecQot::GetHistoryHighLowPrice(id, &r);
    bool bAny = false;
    QV_TAKE(r, enExType, m, ex_type);
    QV_TAKE(r, nPriceHighestHistory, m, price_highest_history);
    QV_TAKE(r, nPriceLowestHistory, m, price_lowest_history);
    QV_TAKE(r, nPriceHighest52week, m, price_highest_52week);
    QV_TAKE(r, nPriceLowest52week, m, price_lowest_52week);
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetHistoryHighLowPrice(id, &r);
    out.insert(6);
}

void ParseHistoryClose(const cov::HistoryClosePrice& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_HistoryClosePrice r;
    IQVData_Qot_SecQot::GetHistoryClosePrice(id, &r);
    bool bAny = false;
    QV_TAKE(r, nPriceClose5min, m, price_close_5min);
    QV_TAKE(r, nPriceClose5day, m, price_close_5day);
    QV_TAKE(r, nPriceClose10day, m, price_close_10day);
    QV_TAKE(r, nPriceClose20day, m, price_close_20day);
    QV_TAKE(r, nPriceClose60day, m, price_close_60day);
    QV_TAKE(r, nPriceClose120day, m, price_close_120day);
    QV_TAKE(r, nPriceClose250day, m, price_close_250day);
    QV_TAKE(r, nPriceCloseYear, m, price_close_year);
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetHistoryClosePrice(id, &r);
    out.insert(7);
}

void ParseFinancial(const cov::FinacialIndicator& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_FinacialIndicator r;
    IQVData_Qot_SecQot::GetFinacialIndicator(id, &r);
    bool bAny = false;
    QV_TAKE(r, nTotalShares, m, total_shares);
    QV_TAKE(r, nTotalMarketCap, m, total_market_cap);
    QV_TAKE(r, nOutstandingShares, m, outstanding_shares);
    QV_TAKE(r, nOutstandingMarketCap, m, outstanding_market_cap);
    QV_TAKE(r, nPeLyr, m, pe_lyr);
    QV_TAKE(r, nPeTtm, m, pe_ttm);
    QV_TAKE(r, nPbRatio, m, pb_ratio);
    QV_TAKE(r, nEpsLyr, m, eps_lyr);
    QV_TAKE(r, nEpsTtm, m, eps_ttm);
    QV_TAKE(r, nDividend, m, dividend);
    QV_TAKE(r, nDividendRatio, m, dividend_ratio);
    QV_TAKE(r, nPriceLimitUp, m, price_limit_up);
    QV_TAKE(r, nPriceLimitDown, m, price_limit_down);
    QV_TAKE(r, nDividendLfy, m, dividend_lfy);
    QV_TAKE(r, nDividendRatioLfy, m, dividend_ratio_lfy);
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetFinacialIndicator(id, &r);
    out.insert(8);
}

// Fillers hold the places of missing queue positions, so an item lands at the
// index of its position while positions ascend.
QV_SharedList<Qdt_Qot_SecQot_HKBrokerQueueItem> BuildBrokerSide(
    const google::protobuf::RepeatedPtrField<cov::HKBrokerQueueItem>& items) {
    auto list = std::make_shared<std::vector<Qdt_Qot_SecQot_HKBrokerQueueItem>>();
    std::int64_t nCounter = 0;
    for (const cov::HKBrokerQueueItem& item : items) {
        // A position far beyond any real queue would only grow fillers.
        const std::int64_t nPos = std::min<std::int64_t>(item.level(), 1000);
        while (nCounter < nPos) {
            Qdt_Qot_SecQot_HKBrokerQueueItem filler;
            filler.nPosition = kMax32;
            list->push_back(std::move(filler));
            ++nCounter;
        }
        Qdt_Qot_SecQot_HKBrokerQueueItem entry;
        entry.nPosition = kMax32;
        QVBiz_Qot_StockQuotePbParser::BrokerItemFromPbToQV(item, entry);
        list->push_back(std::move(entry));
        ++nCounter;
    }
    return list;
}

void ParseBrokerQueue(const cov::HKBrokerQueue& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_HKBrokerQueue r;
    IQVData_Qot_SecQot::GetHKBrokerQueue(id, &r);
    r.nServerTimeMs = m.has_server_time_ms() ? m.server_time_ms() : 0;
    r.nExchangeTimeMs = m.has_exchange_time_ms() ? m.exchange_time_ms() : 0;
    r.nBidFlag = m.has_bid_flag() ? m.bid_flag() : 0;
    r.nAskFlag = m.has_ask_flag() ? m.ask_flag() : 0;
    bool bRebuilt = false;
    if (m.has_bid_flag() && m.bid_flag() != 0 && m.bid_items_size() > 0) {
        r.spBidList = BuildBrokerSide(m.bid_items());
        bRebuilt = true;
    }
    if (m.has_ask_flag() && m.ask_flag() != 0 && m.ask_items_size() > 0) {
        r.spAskList = BuildBrokerSide(m.ask_items());
        bRebuilt = true;
    }
    if (!bRebuilt) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetHKBrokerQueue(id, &r);
    out.insert(9);
}

void ParseHKCAS(const cov::HKCASInfo& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_HKCASInfo r;
    IQVData_Qot_SecQot::GetHKCASInfo(id, &r);
    bool bAny = false;
    QV_TAKE(r, enStatus, m, status);
    QV_TAKE(r, nPriceReference, m, price_reference);
    QV_TAKE(r, nPriceLower, m, price_lower);
    QV_TAKE(r, nPriceUpper, m, price_upper);
    if (m.has_close_time_start()) QVQuote_CopyText(m.close_time_start(), r.szCloseTimeStart, 32);
    if (m.has_close_time_end()) QVQuote_CopyText(m.close_time_end(), r.szCloseTimeEnd, 32);
    (void)bAny;
    IQVData_Qot_SecQot::SetHKCASInfo(id, &r);
    out.insert(10);
}

void ParseHKVCM(const cov::HKVCMInfo& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_HKVCMInfo r;
    IQVData_Qot_SecQot::GetHKVCMInfo(id, &r);
    bool bAny = false;
    QV_TAKE(r, enStatus, m, status);
    QV_TAKE(r, nPriceReference, m, price_reference);
    QV_TAKE(r, nPriceLower, m, price_lower);
    QV_TAKE(r, nPriceUpper, m, price_upper);
    QV_TAKE(r, nTimeStart, m, time_start);
    QV_TAKE(r, nTimeEnd, m, time_end);
    (void)bAny;
    IQVData_Qot_SecQot::SetHKVCMInfo(id, &r);
    out.insert(11);
}

void ParseUSPreAfter(const cov::USPreMarketAfterHours& m, std::uint64_t id,
                     const QVQuote_ParseContext& ctx, BitSet& out) {
    Qdt_Qot_SecQot_USPreMarketAfterHours r;
    IQVData_Qot_SecQot::GetUSPreMarketAfterHours(id, &r);
    bool bAny = false;
    QV_TAKE(r, enStatus, m, status);
    QV_TAKE(r, nPriceCurrent, m, price_current);
    QV_TAKE(r, nPriceLastClose, m, price_last_close);
    QV_TAKE(r, nExchangeTime_s, m, exchange_time_s);
    (void)bAny;
    r.nTimestamp = ctx.nSvrTime;
    IQVData_Qot_SecQot::SetUSPreMarketAfterHours(id, &r);
    out.insert(12);
}

void TakeSession(const cov::USPreMarketAfterHoursDetailItem& s,
                 Qdt_Qot_SecQot_USPreMarketAfterHoursDetail::Session& d) {
    bool bAny = false;
    QV_TAKE(d, nPrice, s, price);
    QV_TAKE(d, nPriceHighest, s, price_highest);
    QV_TAKE(d, nPriceLowest, s, price_lowest);
    QV_TAKE(d, nVolume, s, volume);
    QV_TAKE(d, nTurnover, s, turnover);
    QV_TAKE(d, nPriceChange, s, price_change);
    QV_TAKE(d, nRatioPriceChange, s, ratio_price_change);
    QV_TAKE(d, nAmplitudePrice, s, amplitude_price);
    (void)bAny;
}

void ParseUSPreAfterDetail(const cov::USPreMarketAfterHoursDetail& m, std::uint64_t id,
                           const QVQuote_ParseContext& ctx, BitSet& out) {
    Qdt_Qot_SecQot_USPreMarketAfterHoursDetail r;
    IQVData_Qot_SecQot::GetUSPreMarketAfterHoursDetail(id, &r);
    if (m.has_pre_market()) TakeSession(m.pre_market(), r.stPreMarket);
    if (m.has_after_hours()) TakeSession(m.after_hours(), r.stAfterHours);
    r.nTimestamp = ctx.nSvrTime;
    IQVData_Qot_SecQot::SetUSPreMarketAfterHoursDetail(id, &r);
    out.insert(13);
}

// Only the side's first item carries the order detail; the others keep the
// no-value count.
QV_SharedList<Qdt_Qot_SecQot_CNOrderBookDetailItem> BuildCNSide(
    const google::protobuf::RepeatedPtrField<cov::CNOrderBookDetailItem>& items) {
    auto list = std::make_shared<std::vector<Qdt_Qot_SecQot_CNOrderBookDetailItem>>();
    Qdt_Qot_SecQot_CNOrderBookDetailItem blank;
    blank.nOrderCount = 0xFFFFFFFFu;
    list->assign(static_cast<std::size_t>(items.size()), blank);
    if (!items.empty()) {
        const cov::CNOrderBookDetailItem& first = items.Get(0);
        Qdt_Qot_SecQot_CNOrderBookDetailItem& d = (*list)[0];
        d.nOrderCount = first.order_count();
        const std::size_t n =
            std::min(static_cast<std::size_t>(first.order_details_size()), kCNDetailVolumes);
        for (std::size_t i = 0; i < n; ++i) d.nOrderVolumes[i] = first.order_details(static_cast<int>(i));
    }
    return list;
}

void ParseCNDetail(const cov::CNOrderBookDetail& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_CNOrderBookDetail r;
    IQVData_Qot_SecQot::GetCNOrderBookDetail(id, &r);
    if (m.has_bid_flag()) r.nBidFlag = m.bid_flag();
    if (m.has_ask_flag()) r.nAskFlag = m.ask_flag();
    bool bRebuilt = false;
    if (m.has_bid_flag() && m.bid_flag() != 0) {
        r.spBidList = BuildCNSide(m.bid_items());
        bRebuilt = true;
    }
    if (m.has_ask_flag() && m.ask_flag() != 0) {
        r.spAskList = BuildCNSide(m.ask_items());
        bRebuilt = true;
    }
    if (!bRebuilt) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetCNOrderBookDetail(id, &r);
    out.insert(14);
}

void ParseMargin(const cov::MarginInfo& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_Margin_Info r;
    IQVData_Qot_SecQot::GetMargin_Info(id, &r);
    bool bAny = false;
    QV_TAKE(r, bEnableMargin, m, enable_margin);
    QV_TAKE(r, nRatioMortgage, m, ratio_mortgage);
    QV_TAKE(r, nRatioLongMarginInitial, m, ratio_long_margin_initial);
    QV_TAKE(r, bEnableShortSell, m, enable_short_sell);
    QV_TAKE(r, nShortSellRate, m, short_sell_rate);
    QV_TAKE(r, nVolumeShortAvailable, m, volume_short_available);
    QV_TAKE(r, nRatioShortMarginInitial, m, ratio_short_margin_initial);
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetMargin_Info(id, &r);
    out.insert(15);
}

void ParseDepositoryReceipt(const cov::DepositoryReceipt& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_DepositoryReceipt r;
    IQVData_Qot_SecQot::GetDepositoryReceipt(id, &r);
    bool bAny = false;
    if (m.has_adr()) {
        QV_TAKE(r.stAdr, nPriceConversion, m.adr(), price_conversion);
        QV_TAKE(r.stAdr, nRatioConversion, m.adr(), ratio_conversion);
    } else if (m.has_cdr()) {
        QV_TAKE(r.stCdr, nPriceConversion, m.cdr(), price_conversion);
        QV_TAKE(r.stCdr, nRatioConversion, m.cdr(), ratio_conversion);
    } else {
        OM_WARN();
        return;
    }
    (void)bAny;
    IQVData_Qot_SecQot::SetDepositoryReceipt(id, &r);
    out.insert(16);
}

void ParseStaticFinancial(const cov::StaticFinancialIndicator& m, std::uint64_t id, BitSet& out) {
    Qdt_Qot_SecQot_StaticFinancialIndicator r;
    IQVData_Qot_SecQot::GetStaticFinancialIndicator(id, &r);
    bool bAny = false;
    QV_TAKE(r, nStaticValue1, m, int64_1);
    QV_TAKE(r, nStaticValue2, m, int64_2);
    QV_TAKE(r, nStaticValue3, m, int64_3);
    QV_TAKE(r, nStaticValue4, m, int64_4);
    QV_TAKE(r, nEY, m, ey);
    if (!bAny) {
        OM_WARN();
        return;
    }
    IQVData_Qot_SecQot::SetStaticFinancialIndicator(id, &r);
    out.insert(18);
}

QV_SharedList<Qdt_Qot_SecQot_USLV2Order> BuildLV2Side(
    const google::protobuf::RepeatedPtrField<cov::USLV2Order>& items, bool& bAny) {
    auto list = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
    list->reserve(static_cast<std::size_t>(items.size()));
    for (const cov::USLV2Order& o : items) {
        Qdt_Qot_SecQot_USLV2Order d;
        QV_TAKE(d, nOrderId, o, int64_1);
        QV_TAKE(d, nPrice, o, price);
        QV_TAKE(d, nSize, o, int64_3);
        if (o.has_label()) {
            QVQuote_CopyText(o.label(), d.szMpid, static_cast<int>(std::size(d.szMpid)));
            bAny = true;
        }
        list->push_back(d);
    }
    return list;
}

void ParseLV2(const cov::USLV2OrderList& m, std::uint32_t nBit, std::uint64_t id, BitSet& out) {
    const int nKind = m.has_order_type() ? m.order_type() : 0;
    Qdt_Qot_SecQot_USLV2OrderList r;
    IQVData_Qot_SecQot::GetUSLV2OrderList(id, nKind, &r);
    bool bAny = false;
    QV_TAKE(r, nLv2Type, m, order_type);
    QV_TAKE(r, nAskFlag, m, int32_2);
    QV_TAKE(r, nBidFlag, m, int32_4);
    r.spAskList = BuildLV2Side(m.ask_orders(), bAny);
    r.spBidList = BuildLV2Side(m.bid_orders(), bAny);
    if (!bAny) {
        OM_WARN();
        return;
    }
    out.insert(nBit);
    IQVData_Qot_SecQot::SetUSLV2OrderList(id, r.nLv2Type, &r);
}

void ParseTick(const VLCmdStockQuoteAccumulateData::Tick& m, std::uint64_t id,
               const QVQuote_ParseContext& ctx, BitSet& out) {
    if (m.tick_items_size() == 0) {
        OM_WARN();
        return;
    }
    std::vector<Qdt_Qot_SecQot_Ticker> tickers(static_cast<std::size_t>(m.tick_items_size()));
    for (int i = 0; i < m.tick_items_size(); ++i) {
        Qdt_Qot_SecQot_Ticker& t = tickers[static_cast<std::size_t>(i)];
        t = Qdt_Qot_SecQot_Ticker{};
        QVBiz_Qot_StockQuotePbParser::TickerItemFromPbToQV(m.tick_items(i), t, m.int64_2());
        t.nRecvTime = ctx.nRecvTime;
        t.nBlockValue1 = m.int64_1();
    }
    out.insert(35);
    IQVData_Qot_SecQot::AddTickerList(id, nullptr, tickers.data(),
                                      static_cast<unsigned>(tickers.size()));
}

// "<prefix>nSecID=<id>" and, for a bit of 0 or more, "; nSbit=<bit>".
void LogSubBitError(int nLine, const char* pszPrefix, std::uint64_t nSecID, std::int64_t nBit) {
    IOMLog& log = QVBase_LogBegin(0, 8, nullptr, kSubBitFn, nLine);
    log << pszPrefix << "nSecID=" << QVProto_UInt64Text(nSecID);
    if (nBit >= 0) log << "; nSbit=" << static_cast<long long>(nBit);
    log << OMLog_End;
}

// Blocks are decoded into an arena that starts in a stack buffer: a push
// carries many small blocks, and their allocations dominated the intake.
template <typename Msg, typename Apply>
bool DecodeAndApply(const std::string& bytes, std::uint64_t id, std::uint32_t nBit, Apply apply) {
    alignas(std::max_align_t) char buffer[4096];
    google::protobuf::ArenaOptions options;
    options.initial_block = buffer;
    options.initial_block_size = sizeof(buffer);
    google::protobuf::Arena arena(options);
    Msg& msg = *google::protobuf::Arena::CreateMessage<Msg>(&arena);
    if (!Decode(msg, bytes)) {
        LogSubBitError(__LINE__, "Fail to parse proto: ", id, nBit);
        OM::MemoryDump(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1024)), 0);
        OM_WARN();
        return false;
    }
    apply(msg);
    return true;
}

}  // namespace

void QVQuote_CopyText(const std::string& text, char16_t* pField, int nCapacity) {
    if (!pField || nCapacity <= 0) return;
    std::fill(pField, pField + nCapacity, u'\0');
    if (text.empty()) return;
    // UTF-16 never needs more units than the UTF-8 text has bytes.
    std::vector<char16_t> wide(text.size() + 1, u'\0');
    const std::string zeroEnded(text.c_str());
    if (OM::UTF8ToTChar(zeroEnded.c_str(), wide.data(), static_cast<int>(wide.size())) <= 0) return;
    int n = 0;
    while (n < nCapacity - 1 && wide[static_cast<std::size_t>(n)] != u'\0') ++n;
    if (n > 0 && wide[static_cast<std::size_t>(n)] != u'\0') {
        const char16_t last = wide[static_cast<std::size_t>(n - 1)];
        if (last >= 0xD800 && last <= 0xDBFF) --n;  // never leave half a pair
    }
    std::copy(wide.begin(), wide.begin() + n, pField);
}

bool QVBiz_Qot_StockQuotePbParser::ParsePushStockList(const VLCmdStockQuoteSub::QuotePush& msg,
                                                      QVQuote_ChangedMap* pChanged) {
    if (!pChanged) {
        OM_WARN();
        return false;
    }
    const QVQuote_ParseContext ctx{OM::GetMicroTimeStamp(), OM::GetSvrTimeStamp()};
    for (const auto& stock : msg.quote_list()) {
        if (!ParseOneStock(stock, pChanged, ctx)) {
            OM_WARN();
            return false;
        }
    }
    return true;
}

bool QVBiz_Qot_StockQuotePbParser::ParsePullStockList(
    const VLCmdStockQuoteFetch::FetchQuoteRsp& msg, QVQuote_ChangedMap* pChanged) {
    if (!pChanged) {
        OM_WARN();
        return false;
    }
    const QVQuote_ParseContext ctx{OM::GetMicroTimeStamp(), 0};
    for (const auto& stock : msg.quote_list()) {
        if (!ParseOneStock(stock, pChanged, ctx)) {
            OM_WARN();
            return false;
        }
    }
    return true;
}

bool QVBiz_Qot_StockQuotePbParser::ParseOneStock(const VLCmdStockQuoteSubData::SecurityQuote& stock,
                                                 QVQuote_ChangedMap* pChanged,
                                                 const QVQuote_ParseContext& ctx) {
    if (!stock.has_stock_id() || stock.stock_id() == 0) {
        QVBase_LogBegin(0, 8, nullptr, kOneStockFn, __LINE__) << "" << OMLog_End;
        OM_WARN();
        return false;
    }
    for (const auto& bitQuote : stock.bit_quote_list()) {
        if (!ParseOneStockSubBit(pChanged, bitQuote, stock.stock_id(), ctx)) {
            OM_WARN();
            return false;
        }
    }
    return true;
}

bool QVBiz_Qot_StockQuotePbParser::ParseOneStockSubBit(
    QVQuote_ChangedMap* pChanged, const VLCmdStockQuoteSubData::BitQuote& bitQuote,
    std::uint64_t nSecID, const QVQuote_ParseContext& ctx) {
    if (!pChanged) {
        OM_WARN();
        return false;
    }
    if (!bitQuote.has_bit() || !bitQuote.has_data()) {
        LogSubBitError(__LINE__, "", nSecID, -1);
        OM_WARN();
        return false;
    }
    const std::uint32_t nBit = bitQuote.bit();
    const std::string& bytes = bitQuote.data();
    if (bytes.empty()) {
        LogSubBitError(__LINE__, "", nSecID, nBit);
        OM_WARN();
        return false;
    }
    BitSet changed;
    bool bOK = true;
    const std::uint64_t id = nSecID;
    switch (nBit) {
    case 0:
        bOK = DecodeAndApply<cov::Price>(bytes, id, nBit, [&](auto& m) { ParsePrice(m, id, ctx, changed); });
        break;
    case 1:
        bOK = DecodeAndApply<cov::StockState>(bytes, id, nBit, [&](auto& m) { ParseStockState(m, id, changed); });
        break;
    case 2:
        bOK = DecodeAndApply<cov::StockTypeSpecific>(bytes, id, nBit,
                                                     [&](auto& m) { ParseTypeSpecific(m, id, changed); });
        break;
    case 3:
        bOK = DecodeAndApply<cov::OrderBook>(bytes, id, nBit, [&](auto& m) { ParseOrderBook(m, id, changed); });
        break;
    case 4:
        bOK = DecodeAndApply<cov::OrderBookSimple>(bytes, id, nBit,
                                                   [&](auto& m) { ParseOrderBookSimple(m, id, changed); });
        break;
    case 5:
        bOK = DecodeAndApply<cov::DealStatistics>(bytes, id, nBit,
                                                  [&](auto& m) { ParseDealStatistics(m, id, changed); });
        break;
    case 6:
        bOK = DecodeAndApply<cov::HistoryHighLowPrice>(bytes, id, nBit,
                                                       [&](auto& m) { ParseHistoryHighLow(m, id, changed); });
        break;
    case 7:
        bOK = DecodeAndApply<cov::HistoryClosePrice>(bytes, id, nBit,
                                                     [&](auto& m) { ParseHistoryClose(m, id, changed); });
        break;
    case 8:
        bOK = DecodeAndApply<cov::FinacialIndicator>(bytes, id, nBit,
                                                     [&](auto& m) { ParseFinancial(m, id, changed); });
        break;
    case 9:
        bOK = DecodeAndApply<cov::HKBrokerQueue>(bytes, id, nBit,
                                                 [&](auto& m) { ParseBrokerQueue(m, id, changed); });
        break;
    case 10:
        bOK = DecodeAndApply<cov::HKCASInfo>(bytes, id, nBit, [&](auto& m) { ParseHKCAS(m, id, changed); });
        break;
    case 11:
        bOK = DecodeAndApply<cov::HKVCMInfo>(bytes, id, nBit, [&](auto& m) { ParseHKVCM(m, id, changed); });
        break;
    case 12:
        bOK = DecodeAndApply<cov::USPreMarketAfterHours>(bytes, id, nBit,
                                                         [&](auto& m) { ParseUSPreAfter(m, id, ctx, changed); });
        break;
    case 13:
        bOK = DecodeAndApply<cov::USPreMarketAfterHoursDetail>(
            bytes, id, nBit, [&](auto& m) { ParseUSPreAfterDetail(m, id, ctx, changed); });
        break;
    case 14:
        bOK = DecodeAndApply<cov::CNOrderBookDetail>(bytes, id, nBit,
                                                     [&](auto& m) { ParseCNDetail(m, id, changed); });
        break;
    case 15:
        bOK = DecodeAndApply<cov::MarginInfo>(bytes, id, nBit, [&](auto& m) { ParseMargin(m, id, changed); });
        break;
    case 16:
        bOK = DecodeAndApply<cov::DepositoryReceipt>(bytes, id, nBit,
                                                     [&](auto& m) { ParseDepositoryReceipt(m, id, changed); });
        break;
    case 17:
    case 19:
        bOK = DecodeAndApply<cov::USLV2OrderList>(bytes, id, nBit,
                                                  [&](auto& m) { ParseLV2(m, nBit, id, changed); });
        break;
    case 18:
        bOK = DecodeAndApply<cov::StaticFinancialIndicator>(bytes, id, nBit,
                                                            [&](auto& m) { ParseStaticFinancial(m, id, changed); });
        break;
    case 35:
        bOK = DecodeAndApply<VLCmdStockQuoteAccumulateData::Tick>(bytes, id, nBit,
                                                                  [&](auto& m) { ParseTick(m, id, ctx, changed); });
        break;
    default:
        break;
    }
    for (const std::uint32_t b : changed) {
        std::vector<std::uint64_t>& ids = (*pChanged)[b];
        if (std::find(ids.begin(), ids.end(), nSecID) == ids.end()) ids.push_back(nSecID);
    }
    return bOK;
}

void QVBiz_Qot_StockQuotePbParser::OrderBookItemFromPbToQV(const cov::OrderBookItem& item,
                                                          Qdt_Qot_SecQot_OrderBookItem& out) {
    out.nPrice = item.price();
    out.nVolume = item.volume();
    out.nOrderCount = item.order_count();
}

void QVBiz_Qot_StockQuotePbParser::TickerItemFromPbToQV(const VLCmdTick::TickItem& item,
                                                       Qdt_Qot_SecQot_Ticker& out,
                                                       std::int64_t nGroupValue) {
    out.nBlockValue2 = nGroupValue;
    if (item.has_sequence()) out.nSequence = item.sequence();
    if (item.has_direction()) out.nTickValue2 = item.direction();
    if (item.has_time()) out.nTickValue3 = static_cast<std::int64_t>(item.time());
    if (item.has_price()) out.nTickValue4 = static_cast<std::int64_t>(item.price());
    if (item.has_volume()) out.nTickValue5 = static_cast<std::int64_t>(item.volume());
    if (item.has_trade_type()) {
        if (item.trade_type().size() == 1) {
            out.nTradeType = item.trade_type()[0];
        } else {
            QVBase_LogBegin(0, 8, nullptr, kTickerFn, __LINE__)
                << "Ticker trade type wrong: " << item.trade_type() << OMLog_End;
            OM_WARN();
        }
    }
}

void QVBiz_Qot_StockQuotePbParser::BrokerItemFromPbToQV(const cov::HKBrokerQueueItem& item,
                                                       Qdt_Qot_SecQot_HKBrokerQueueItem& out) {
    if (item.has_level()) out.nPosition = item.level();
    out.spBrokerIDs = std::make_shared<std::vector<std::int32_t>>(item.broker_ids().begin(),
                                                                  item.broker_ids().end());
}
