#include <Conductor/CC_KL_QuoteEventHandler.h>

#include <Conductor/CC_KL_K7RAdapter.h>

#include <Common/IMessageDispatch.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Ledgerbank/IData_QTMarketENV.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>

#include <map>
#include <vector>

#include "vlqv_msg.pb.h"

namespace {

constexpr unsigned kEventTradeDate = 14052;
constexpr unsigned kEventMarketState = 14051;
constexpr unsigned kEventQuoteLogin = 3447;
constexpr unsigned kEventRefreshBmp = 4175;
constexpr unsigned kQuoteConnection = 4;

// Ever subscribed in this process (never cleared) and now in dark trading.
std::set<std::uint64_t>& SubscribedOnce() {
    static auto* set = new std::set<std::uint64_t>;  // never destroyed
    return *set;
}
std::set<std::uint64_t>& DarkTrading() {
    static auto* set = new std::set<std::uint64_t>;  // never destroyed
    return *set;
}

template <class F>
void ForMarkets(bool withSevenAndEight, F f) {
    auto range = [&](unsigned a, unsigned b) {
        for (unsigned id = a; id <= b; ++id) f(id);
    };
    range(1, 4);
    range(5, 6);
    range(10, 29);
    range(30, 32);
    range(41, 41);
    range(60, 109);
    if (withSevenAndEight) range(7, 8);
    range(110, 114);
}

}  // namespace

int CC_KL_QuoteEventHandler::MarketTypeOfId(unsigned id) {
    if (id >= 1 && id <= 4) return 1;
    if (id == 5) return 5;
    if (id == 6) return 6;
    if (id == 7 || id == 8) return 9;
    if (id >= 10 && id <= 29) return 2;
    if (id == 30) return 3;
    if (id == 31) return 4;
    if (id == 32) return 10;
    if (id == 41) return 7;
    if (id >= 60 && id <= 109) return 8;
    if (id >= 110 && id <= 114) return 6;
    return -1;
}

CC_KL_QuoteEventHandler::CC_KL_QuoteEventHandler() : m_helper(this) {
    for (unsigned id : {kEventTradeDate, kEventMarketState, kEventQuoteLogin, kEventRefreshBmp})
        IMgr_Event::AddHandler(id, this);
    qv_common::IMessageDispatch::Bind(
        3,
        [this](unsigned channel, unsigned code, qv_common::MsgBodyPtr body) {
            OnSocketClose(channel, code, std::move(body));
        },
        this);
}

CC_KL_QuoteEventHandler::~CC_KL_QuoteEventHandler() {
    qv_common::IMessageDispatch::UnBind(this);
    m_setBmpCharts.clear();
    m_setDarkTradeSub.clear();
    IMgr_Event::RemoveReceiver(this);
}

void CC_KL_QuoteEventHandler::Init() {
    InitMktState();
    InitTradeDataInfo();
    InitQuoteLoginInfo();
    const std::uint64_t types[] = {0, 1};
    m_helper.SetSubTypes(types, 2, 0);
}

void CC_KL_QuoteEventHandler::InitQuoteLoginInfo() {
    if (!ICS_QuoteProtocolInterface::IsLogin()) return;
    IQVBiz_Qot_Permission::SetHKQotStatus(QV_QotStatus_HK(IData_PersonalInfo::GetHKQuoteAuth() == 2 ? 2 : 1));
    IQVBiz_Qot_Permission::SetUSQotStatus(QV_QotStatus_US(IData_PersonalInfo::GetUSQuoteAuth() == 2 ? 2 : 1));
    IQVBiz_Qot_Permission::SetCNQotStatus(QV_QotStatus_CN(IData_PersonalInfo::GetCNQuoteAuth() == 1 ? 1 : 2));
    IQVBiz_Qot_Permission::SetUSOptionsQotAuth(IData_PersonalInfo::GetUSOptionFlag() == 1);
    const int hkOption = IData_PersonalInfo::GetHKOptionAuth();
    IQVBiz_Qot_Permission::SetHKOptionQotStatus(QV_QotStatus_HK(hkOption == 2 ? 2 : hkOption == 1 ? 1 : 0));
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
}

void CC_KL_QuoteEventHandler::InitTradeDataInfo() {
    std::map<QV_QuoteMktID, std::uint64_t> dates;
    ForMarkets(true, [&](unsigned id) {
        const std::uint64_t date = IData_QTMarketENV::GetMarketTradeDate(id);
        dates[QV_QuoteMktID(id)] = date;
        if (id <= 6)
            Logbook(3, "QT", "CC_KL_QuoteEventHandler", "CC_KL_QuoteEventHandler::InitTradeDataInfo", __LINE__)
                << "CC_KL_K7RAdapter::InitTradeDataInfo(byMktID,nNewTrade)" << std::to_string(id) << " , "
                << std::to_string(date);
    });
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime(dates);
}

void CC_KL_QuoteEventHandler::InitMktState() {
    ForMarkets(false, [](unsigned id) {
        IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType(MarketTypeOfId(id)),
                                                IData_QTMarketENV::GetMarketStatus(id));
    });
}

void CC_KL_QuoteEventHandler::EventideProc(unsigned eventId, unsigned value, const OMLParam* param) {
    switch (eventId) {
    case kEventQuoteLogin: OnQuoteLogin(value, param); break;
    case kEventRefreshBmp: OnClickRefreshBMPBtn(value, param); break;
    case kEventMarketState: OnMktStateChg(value, param); break;
    case kEventTradeDate: OnTradeDataChg(value, param); break;
    default: break;
    }
}

void CC_KL_QuoteEventHandler::OnQuoteLogin(unsigned, const OMLParam*) { InitQuoteLoginInfo(); }

void CC_KL_QuoteEventHandler::OnQuoteLoginOut() { IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(false); }

void CC_KL_QuoteEventHandler::OnMktStateChg(unsigned marketId, const OMLParam* param) {
    if (!param) return;
    IQVBusiness_Quote_Kline::SetMarketState(QV_QuoteMktType(MarketTypeOfId(marketId)),
                                            QV_Quote_MarketState(param->P2));
}

void CC_KL_QuoteEventHandler::OnTradeDataChg(unsigned marketId, const OMLParam* param) {
    if (!param) return;
    const std::uint64_t date = static_cast<std::uint64_t>(param->P2);
    IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{QV_QuoteMktID(marketId), date}});
    Logbook(3, "QT", "CC_KL_QuoteEventHandler", "CC_KL_QuoteEventHandler::OnTradeDataChg", __LINE__)
        << "CC_KL_QuoteEventHandler::OnTradeDataChg(nMktID,nNewTradeTime)" << std::to_string(marketId) << ", "
        << std::to_string(date);
}

void CC_KL_QuoteEventHandler::OnClickRefreshBMPBtn(unsigned, const OMLParam* param) {
    if (!param) return;
    const auto window = static_cast<std::int32_t>(static_cast<std::uint32_t>(param->P1));
    if (window == 0) return;
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(static_cast<std::int64_t>(window)));
    qv_common::IMessageDispatch::Send(kChartChannel, kCodeRefreshBmp, body, false);
}

void CC_KL_QuoteEventHandler::OnSocketClose(unsigned channel, unsigned code, std::shared_ptr<vlqv_msg::msg_body>) {
    if (channel == 3 && code == kQuoteConnection) OnQuoteLoginOut();
}

void CC_KL_QuoteEventHandler::SubStockDarkTradeState(std::uint64_t stockId) {
    if (SubscribedOnce().count(stockId)) return;
    const CNewStockDataPtr record = IData_NewStockList::GetStock(stockId);
    // No record, or listed already: checked again at the next request.
    if (!record || IData_ServerInfo::GetServerTime() >= record->GetListingDate()) return;
    SubscribedOnce().insert(stockId);
    m_setDarkTradeSub.insert(stockId);
    const std::vector<std::uint64_t> all(m_setDarkTradeSub.begin(), m_setDarkTradeSub.end());
    m_helper.SubLot(all.data(), static_cast<int>(all.size()));
}

void CC_KL_QuoteEventHandler::UnSubStockDarkTradeState(std::uint64_t stockId) {
    if (!m_setDarkTradeSub.erase(stockId)) return;
    const std::vector<std::uint64_t> all(m_setDarkTradeSub.begin(), m_setDarkTradeSub.end());
    m_helper.SubLot(all.empty() ? nullptr : all.data(), static_cast<int>(all.size()));
}

void CC_KL_QuoteEventHandler::OnQotSubEvent(const QotSub::QotSubEventType& event) {
    OnStockDarkStatusChg(event.StockId());
}

void CC_KL_QuoteEventHandler::OnStockDarkStatusChg(std::uint64_t stockId) {
    const int status = QotSub::IQotSubDataMgr::GetStockStatus(stockId);
    if (status == 0) {
        if (!DarkTrading().erase(stockId)) return;
        Logbook(3, "QT_UI", "CC_KL_QuoteEventHandler", "CC_KL_QuoteEventHandler::OnStockDarkStatusChg", __LINE__)
            << "CC_KL_QuoteEventHandler::OnStockDarkStatusChg DarkStatus_None Stock=" << std::to_string(stockId);
        UnSubStockDarkTradeState(stockId);
        ReloadStock(stockId);
    } else if (status == 5 || status == 6) {
        if (!DarkTrading().insert(stockId).second) return;
        Logbook(3, "QT_UI", "CC_KL_QuoteEventHandler", "CC_KL_QuoteEventHandler::OnStockDarkStatusChg", __LINE__)
            << "CC_KL_QuoteEventHandler::OnStockDarkStatusChg DarkStatus_Trading Stock=" << std::to_string(stockId);
        ReloadStock(stockId);
    }
}

void CC_KL_QuoteEventHandler::ReloadStock(std::uint64_t stockId) {
    if (CC_KL_K7RAdapter* adapter = CC_KL_K7RAdapter::InstanceIfAny()) adapter->ReloadStockData(stockId);
}

void CC_KL_QuoteEventHandler::StartAutoCheckBMP(unsigned chartId) {
    if (m_setBmpCharts.empty())
        qv_common::IMessageDispatch::SetTimer(
            kBmpTimerId, kBmpPeriodMs,
            [](unsigned) {
                qv_common::IMessageDispatch::Send(kChartChannel, kCodeCheckBmp,
                                                  std::make_shared<vlqv_msg::msg_body>(), false);
            },
            this);
    m_setBmpCharts.insert(chartId);
}

void CC_KL_QuoteEventHandler::StopAutoCheckBMP(unsigned chartId) {
    if (!m_setBmpCharts.erase(chartId)) return;
    if (m_setBmpCharts.empty()) qv_common::IMessageDispatch::KillTimer(kBmpTimerId, this);
}

bool CC_KL_QuoteEventHandler::IsInDarkTrading(std::uint64_t stockId) { return DarkTrading().count(stockId) != 0; }
