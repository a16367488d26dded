// Keeps the K-line request scheduler informed of the quote session (login
// and logout with the user's quote rights), every market's trading state and
// trade date, and the dark-trading state of the stocks shown in time-share
// charts; runs the periodic delayed-price check of the charts that ask for
// it. Main thread only; no lock.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Conductor/QotSubMgr.h>
#include <Eventide/EventideReceiver.h>
#include <QotSub/QotSubHelper.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace vlqv_msg {
class msg_body;
}

class CONDUCTOR_EXPORT CC_KL_QuoteEventHandler : public EventideReceiver {
public:
    CC_KL_QuoteEventHandler();
    ~CC_KL_QuoteEventHandler() override;

    void Init();
    void InitQuoteLoginInfo();
    void InitTradeDataInfo();
    void InitMktState();

    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override;
    void OnQuoteLogin(unsigned value, const OMLParam* param);
    void OnQuoteLoginOut();
    void OnMktStateChg(unsigned marketId, const OMLParam* param);
    void OnTradeDataChg(unsigned marketId, const OMLParam* param);
    void OnClickRefreshBMPBtn(unsigned value, const OMLParam* param);
    void OnSocketClose(unsigned channel, unsigned code, std::shared_ptr<vlqv_msg::msg_body> body);

    void SubStockDarkTradeState(std::uint64_t stockId);
    void UnSubStockDarkTradeState(std::uint64_t stockId);
    void OnStockDarkStatusChg(std::uint64_t stockId);
    void OnQotSubEvent(const QotSub::QotSubEventType& event);

    void StartAutoCheckBMP(unsigned chartId);
    void StopAutoCheckBMP(unsigned chartId);

    // Market type of a market id for the scheduler; -1 for an unknown id.
    static int MarketTypeOfId(unsigned marketId);

    const std::set<std::uint64_t>& DarkTradeSubscriptions() const { return m_setDarkTradeSub; }
    static bool IsInDarkTrading(std::uint64_t stockId);

    static constexpr unsigned kBmpTimerId = 1001;
    static constexpr unsigned kBmpPeriodMs = 3000;
    static constexpr unsigned kChartChannel = 210;
    static constexpr unsigned kCodeRefreshBmp = 10;
    static constexpr unsigned kCodeCheckBmp = 11;

private:
    void ReloadStock(std::uint64_t stockId);

    QotSub::CQotSubMultiHelper<CC_KL_QuoteEventHandler, QotSub::IQotSubMgr> m_helper;
    std::set<std::uint64_t> m_setDarkTradeSub;
    std::set<unsigned> m_setBmpCharts;
};
