#include <Bedrock/OMWarn.h>
#include <Ledgerbank/CPushInfoWrap.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <cmath>
#include <limits>

namespace {

using Old = QotSub::IQotSubDataMgrOld;
using Cur = QotSub::IQotSubDataMgr;

// A floating-point value cut toward zero into an integer field; values the
// field cannot hold saturate instead of being undefined.
template <typename T>
T Truncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

std::int64_t Present(std::int64_t v) {
    return v == QV_NoValue64 ? 0 : v;
}

#define NO_COPY(Name)                                         \
    class Name final : public IPushDataCopy {                 \
    public:                                                   \
        void Copy(std::uint64_t, tagPlateListItem*) override {} \
    };
NO_COPY(CopyQotStock_State)
NO_COPY(CopyQotOrder_Book)
NO_COPY(CopyQotHistory_Highlow_Price)
NO_COPY(CopyQotHK_Broker_Queue)
NO_COPY(CopyQotHK_CAS)
NO_COPY(CopyQotHK_VCM)
NO_COPY(CopyQotUS_PreMarket_Afterhours)
NO_COPY(CopyQotCN_Order_Book_Detail)
NO_COPY(CopyQotDepository_Receipt)
NO_COPY(CopyQotTime_Sharing_Plans)
NO_COPY(CopyQotKLine_1Minute)
NO_COPY(CopyQotKLine_3Minute)
NO_COPY(CopyQotKLine_5Minute)
NO_COPY(CopyQotKLine_15Minute)
NO_COPY(CopyQotKLine_30Minute)
NO_COPY(CopyQotKLine_60Minute)
NO_COPY(CopyQotKLine_Day)
NO_COPY(CopyQotKLine_Week)
NO_COPY(CopyQotKLine_Month)
NO_COPY(CopyQotKLine_Quarter)
NO_COPY(CopyQotKLine_Year)
NO_COPY(CopyQotPre_After_Time_Sharing_Plans)
NO_COPY(CopyQotTick)
#undef NO_COPY

class CopyQotPrice final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        StoreChangedValue(row->cur_price, Old::GetCurPrice(id));
        row->last_close_price = static_cast<std::int32_t>(Old::GetLastClosePrice(id));
        StoreChangedValue(row->change_price, Old::GetChangePrice(id));
        StoreChangedValue(row->change_ratio, Truncate<std::int32_t>(Old::GetChangeRatio(id) * 1000.0));
        row->timestamp = static_cast<std::int32_t>(Old::GetTimestamp(id));
        StoreChangedValue(row->cur_price_hp, Cur::GetCurPrice(id));
        row->last_close_price_hp = Cur::GetLastClosePrice(id);
        StoreChangedValue(row->change_price_hp, Cur::GetChangePrice(id));
    }
};

class CopyQotStock_Type_Specific final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        row->opt_strike_price = Old::GetOptUSStrikePrice(id);
        StoreChangedValue(row->opt_interest_size, Old::GetOptUSInterstSize(id));
        StoreChangedValue(row->open_interest, Old::GetOpenInterest(id));
    }
};

class CopyQotOrder_Book_Simple final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        StoreChangedValue(row->buy_price, Old::GetBuyPrice(id));
        StoreChangedValue(row->buy_price_hp, Cur::GetBuyPrice(id));
        StoreChangedValue(row->sell_price, Old::GetSellPrice(id));
        StoreChangedValue(row->sell_price_hp, Cur::GetSellPrice(id));
        StoreChangedValue(row->buy_vols, Old::GetBuyVols(id));
        StoreChangedValue(row->sell_vols, Old::GetSellVols(id));
    }
};

class CopyQotDeal_Statistics final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        row->open_price = static_cast<std::int32_t>(Old::GetOpenPrice(id));
        StoreChangedValue(row->highest_price, Old::GetHighestPrice(id));
        StoreChangedValue(row->lowest_price, Old::GetLowestPrice(id));
        StoreChangedValue(row->amplitude, Truncate<std::int32_t>(Old::GetAmplitudeVal(id)));
        StoreChangedValue(row->trade_vol, Old::GetTradeVol(id));
        Qdt_Qot_SecQot_DealStatistics deal;
        if (!IQVData_Qot_SecQot::GetDealStatistics(id, &deal)) deal = Absent();
        StoreChangedValue(row->deal_stat_7, Present(deal.nTurnover));
        row->deal_stat_1 = Present(deal.nPriceOpen);
        StoreChangedValue(row->deal_stat_2, Present(deal.nPriceHighest));
        StoreChangedValue(row->deal_stat_3, Present(deal.nPriceLowest));
        StoreChangedValue(row->deal_stat_14, Present(deal.nKcbAfterVolume));
        StoreChangedValue(row->deal_stat_15, Present(deal.nKcbAfterTurnover));
        auto narrow = [](std::int64_t v) { return Truncate<std::int32_t>(static_cast<double>(Present(v))); };
        StoreChangedValue(row->deal_stat_8, narrow(deal.nRatioVolume));
        StoreChangedValue(row->deal_stat_13, narrow(deal.nRatioBidAsk));
        StoreChangedValue(row->deal_stat_12, narrow(deal.nChangeSpeedPrice));
        StoreChangedValue(row->deal_stat_9, narrow(deal.nRatioTurnover));
    }

private:
    static Qdt_Qot_SecQot_DealStatistics Absent() { return {}; }
};

class CopyQotHistory_Close_Price final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        const std::int64_t p = row->cur_price.nValue;
        const struct {
            std::int64_t (*read)(std::uint64_t);
            Pair64* field;
        } history[] = {
            {Old::GetPrice5mins, &row->change_5mins},     {Old::GetPrice5days, &row->change_5days},
            {Old::GetPrice10days, &row->change_10days},   {Old::GetPrice20days, &row->change_20days},
            {Old::GetPrice60days, &row->change_60days},   {Old::GetPrice120days, &row->change_120days},
            {Old::GetPrice250days, &row->change_250days}, {Old::GetPriceyear, &row->change_year},
        };
        for (const auto& h : history) {
            const std::int64_t past = h.read(id);
            const std::int64_t change =
                past == 0 ? 0
                          : Truncate<std::int64_t>((static_cast<double>(p) - static_cast<double>(past)) /
                                                   static_cast<double>(past) * 100000.0);
            StoreChangedValue(*h.field, change);
        }
    }
};

class CopyQotFinancial_Indicator final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        Qdt_Qot_SecQot_FinacialIndicator fin;
        if (!IQVData_Qot_SecQot::GetFinacialIndicator(id, &fin)) fin = {};
        auto narrow = [](std::int64_t v) { return Truncate<std::int32_t>(static_cast<double>(Present(v))); };
        StoreChangedValue(row->fin_ind_2, Present(fin.nTotalMarketCap));
        row->fin_ind_1 = Present(fin.nTotalShares);
        row->fin_ind_6 = narrow(fin.nPeTtm);
        row->fin_ind_6_copy = narrow(fin.nPeTtm);
        row->fin_ind_5 = narrow(fin.nPeLyr);
        row->dividend_ratio = Truncate<std::int64_t>(Cur::GetDividendRatioVal(id));
        row->lfy_dividend_ratio = Truncate<std::int64_t>(Cur::GetLFYDividendRatioVal(id));
        row->fin_ind_4 = Present(fin.nOutstandingMarketCap);
        row->fin_ind_1_copy = Present(fin.nTotalShares);
        row->fin_ind_3 = Present(fin.nOutstandingShares);
    }
};

class CopyQotUS_PreMarket_Afterhours_Detail final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        StoreChangedValue(row->before_price, Old::GetBeforePrice(id));
        StoreChangedValue(row->before_price_raise, Old::GetBeforePriceRaise(id));
        StoreChangedValue(row->before_raise_percent, Truncate<std::int64_t>(Old::GetBeforePriceRaisePercent(id)));
        StoreChangedValue(row->before_amplitude, Truncate<std::int32_t>(Old::GetBeforeAmplitude(id)));
        StoreChangedValue(row->before_trade_money, Old::GetBeforeTradeMoney(id));
        StoreChangedValue(row->after_price, Old::GetAfterPrice(id));
        StoreChangedValue(row->after_price_raise, Old::GetAfterPriceRaise(id));
        StoreChangedValue(row->after_raise_percent, Truncate<std::int64_t>(Old::GetAfterPriceRaisePercent(id)));
        StoreChangedValue(row->after_amplitude, Truncate<std::int32_t>(Old::GetAfterAmplitude(id)));
        StoreChangedValue(row->after_trade_money, Old::GetAfterTradeMoney(id));
    }
};

class CopyQotMargin_Info final : public IPushDataCopy {
public:
    void Copy(std::uint64_t id, tagPlateListItem* row) override {
        if (!row) return;
        StoreChangedValue(row->can_margin, Old::IsCanMargin(id) ? 1 : 0);
        StoreChangedValue(row->margin_rate_wide, Truncate<std::int64_t>(Old::GetMarginRate(id)));
        StoreChangedValue(row->margin_rate, Truncate<std::int32_t>(Old::GetMarginRate(id)));
        StoreChangedValue(row->short_margin_rate, Truncate<std::int64_t>(Old::GetShortMarginRate(id)));
        StoreChangedValue(row->can_short_sell, Old::IsCanShortSell(id) ? 1 : 0);
        StoreChangedValue(row->short_sell_fee_ratio, Truncate<std::int32_t>(Old::GetShortSellFeeRatio(id)));
    }
};

template <class T>
std::pair<QV_PushQot_Type_HighAccuracy, std::shared_ptr<IPushDataCopy>> Entry(int type) {
    return {static_cast<QV_PushQot_Type_HighAccuracy>(type), std::make_shared<T>()};
}

}  // namespace

std::map<QV_PushQot_Type_HighAccuracy, std::shared_ptr<IPushDataCopy>> CPushInfoWrap::m_mapType2Copy;

CPushInfoWrap::CPushInfoWrap() {
    if (!m_mapType2Copy.empty()) return;
    m_mapType2Copy = {
        Entry<CopyQotPrice>(0),
        Entry<CopyQotStock_State>(1),
        Entry<CopyQotStock_Type_Specific>(2),
        Entry<CopyQotOrder_Book>(3),
        Entry<CopyQotOrder_Book_Simple>(4),
        Entry<CopyQotDeal_Statistics>(5),
        Entry<CopyQotHistory_Highlow_Price>(6),
        Entry<CopyQotHistory_Close_Price>(7),
        Entry<CopyQotFinancial_Indicator>(8),
        Entry<CopyQotHK_Broker_Queue>(9),
        Entry<CopyQotHK_CAS>(10),
        Entry<CopyQotHK_VCM>(11),
        Entry<CopyQotUS_PreMarket_Afterhours>(12),
        Entry<CopyQotUS_PreMarket_Afterhours_Detail>(13),
        Entry<CopyQotCN_Order_Book_Detail>(14),
        Entry<CopyQotMargin_Info>(15),
        Entry<CopyQotDepository_Receipt>(16),
        Entry<CopyQotTime_Sharing_Plans>(20),
        Entry<CopyQotKLine_1Minute>(21),
        Entry<CopyQotKLine_3Minute>(22),
        Entry<CopyQotKLine_5Minute>(23),
        Entry<CopyQotKLine_15Minute>(24),
        Entry<CopyQotKLine_30Minute>(25),
        Entry<CopyQotKLine_60Minute>(26),
        Entry<CopyQotKLine_Day>(27),
        Entry<CopyQotKLine_Week>(28),
        Entry<CopyQotKLine_Month>(29),
        Entry<CopyQotKLine_Quarter>(30),
        Entry<CopyQotKLine_Year>(31),
        Entry<CopyQotPre_After_Time_Sharing_Plans>(32),
        Entry<CopyQotTick>(35),
    };
}

CPushInfoWrap::~CPushInfoWrap() = default;

void CPushInfoWrap::SetStockID(std::int64_t stockId) {
    m_stockId = static_cast<std::uint64_t>(stockId);
}

void CPushInfoWrap::SetPushType(const QV_PushQot_Type_HighAccuracy* types, int count) {
    if (!types) return;
    m_types.clear();
    for (int i = 0; i < count; ++i) m_types.insert(types[i]);
}

void CPushInfoWrap::SetPushType(QV_PushQot_Type_HighAccuracy type) {
    m_types.clear();
    m_types.insert(type);
}

void CPushInfoWrap::CopyAllInfoToPLItem(tagPlateListItem* row) {
    if (!row) {
        OM_WARN();
        return;
    }
    m_row = row;
    m_hasData = false;
    for (std::int64_t type : m_types) {
        const auto it = m_mapType2Copy.find(static_cast<QV_PushQot_Type_HighAccuracy>(type));
        if (it == m_mapType2Copy.end() || !it->second) continue;
        if (!Old::IsQotSubExist(m_stockId, static_cast<QV_PushQot_Type_HighAccuracy>(type))) continue;
        it->second->Copy(m_stockId, row);
        m_hasData = true;
    }
}
