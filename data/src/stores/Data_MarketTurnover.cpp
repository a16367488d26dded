#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_MarketTurnover.h>

#include <algorithm>

#include "LedgerbankFacade.h"
#include "VLCmdMarketTurnover.pb.h"

namespace {

// Copies a field only when the message marks it present.
#define LB_COPY_IF(msg, out, field) \
    if ((msg).has_##field()) (out).field = (msg).field()

MarketTurnoverRecordData Convert(const MarketTurnover::MarketTurnoverRecord& m) {
    MarketTurnoverRecordData r;
    LB_COPY_IF(m, r, time);
    LB_COPY_IF(m, r, market_total_turnover);
    LB_COPY_IF(m, r, warrant_bull_bear_turnover);
    LB_COPY_IF(m, r, warrant_turnover);
    LB_COPY_IF(m, r, call_warrant_turnover);
    LB_COPY_IF(m, r, put_warrant_turnover);
    LB_COPY_IF(m, r, c_bullbear_turnover);
    LB_COPY_IF(m, r, c_bull_turnover);
    LB_COPY_IF(m, r, c_bear_turnover);
    LB_COPY_IF(m, r, update_time);
    LB_COPY_IF(m, r, close_price);
    return r;
}

TurnoverRecordForSecData Convert(const MarketTurnover::TurnoverRecordForSec& m) {
    TurnoverRecordForSecData r;
    LB_COPY_IF(m, r, security_id);
    LB_COPY_IF(m, r, time);
    LB_COPY_IF(m, r, warrant_bull_bear_turnover);
    LB_COPY_IF(m, r, warrant_turnover);
    LB_COPY_IF(m, r, call_warrant_turnover);
    LB_COPY_IF(m, r, put_warrant_turnover);
    LB_COPY_IF(m, r, c_bullbear_turnover);
    LB_COPY_IF(m, r, c_bull_turnover);
    LB_COPY_IF(m, r, c_bear_turnover);
    LB_COPY_IF(m, r, update_time);
    LB_COPY_IF(m, r, underlying_turnover);
    return r;
}

MarketTurnoverData Convert(const MarketTurnover::MarketTurnoverDataRsp& m) {
    MarketTurnoverData r;
    LB_COPY_IF(m, r, begin_time);
    LB_COPY_IF(m, r, end_time);
    LB_COPY_IF(m, r, result);
    LB_COPY_IF(m, r, update_time);
    for (const auto& rec : m.rec_list()) r.rec_list.push_back(Convert(rec));
    return r;
}

MarketTurnoverRealTimeData Convert(const MarketTurnover::MarketTurnoverRealTimeRsp& m) {
    MarketTurnoverRealTimeData r;
    LB_COPY_IF(m, r, expect_time);
    LB_COPY_IF(m, r, rsp_flag);
    const int values = std::min(m.dash_board_values_size(), 5);
    for (int i = 0; i < values; ++i) r.dash_board_values[i] = m.dash_board_values(i);
    if (m.has_over_all_rsp()) {
        const auto& o = m.over_all_rsp();
        LB_COPY_IF(o, r.over_all_rsp, result);
        LB_COPY_IF(o, r.over_all_rsp, warrant_bull_bear_max_ratio);
        LB_COPY_IF(o, r.over_all_rsp, warrant_bull_bear_min_ratio);
        LB_COPY_IF(o, r.over_all_rsp, net_cap_flow);
        if (o.has_total_rec()) r.over_all_rsp.total_rec = Convert(o.total_rec());
    }
    if (m.has_top_list_rsp()) {
        const auto& t = m.top_list_rsp();
        LB_COPY_IF(t, r.top_list_rsp, result);
        for (const auto& rec : t.rec_list()) r.top_list_rsp.rec_list.push_back(Convert(rec));
    }
    return r;
}

#undef LB_COPY_IF

}  // namespace

class Data_Ledgerbank_DSCJTJ {
public:
    virtual ~Data_Ledgerbank_DSCJTJ() = default;
    OMCriticalSection lock;
    MarketTurnoverData history;
    MarketTurnoverRealTimeData realTime;
};

LB_FACADE_LIFECYCLE(IData_Ledgerbank_DSCJTJ, Data_Ledgerbank_DSCJTJ)

IData_Ledgerbank_DSCJTJ::~IData_Ledgerbank_DSCJTJ() = default;

void IData_Ledgerbank_DSCJTJ::SetMarketTurnoverData(const MarketTurnoverData& data) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->history = data;
}

void IData_Ledgerbank_DSCJTJ::SetMarketTurnoverData(
    const MarketTurnover::MarketTurnoverDataRsp& rsp) {
    SetMarketTurnoverData(Convert(rsp));
}

void IData_Ledgerbank_DSCJTJ::GetMarketTurnoverData(std::shared_ptr<MarketTurnoverData>& out) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    out = std::make_shared<MarketTurnoverData>(ms_pImpl->history);
}

void IData_Ledgerbank_DSCJTJ::SetMarketTurnoveRealTimeData(const MarketTurnoverRealTimeData& data) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->realTime = data;
}

void IData_Ledgerbank_DSCJTJ::SetMarketTurnoveRealTimeData(
    const MarketTurnover::MarketTurnoverRealTimeRsp& rsp) {
    SetMarketTurnoveRealTimeData(Convert(rsp));
}

void IData_Ledgerbank_DSCJTJ::GetMarketTurnoveRealTimeData(
    std::shared_ptr<MarketTurnoverRealTimeData>& out) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    out = std::make_shared<MarketTurnoverRealTimeData>(ms_pImpl->realTime);
}

void IData_Ledgerbank_DSCJTJ::Clear() {
    LB_CREATE_ON_USE();
}
