// Start-up, shutdown and clear-on-close orders, the bindings and the cookie
// maps, with the recording stand-ins in the places whose facades come later.
#include <Conductor/CC_ConductorTable.h>
#include <Conductor/ICC_SvrNotify.h>
#include <Conductor/ICC_UserCfg.h>
#include <Conductor/IConductor.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <testing/WarnProbe.h>
#include <vltesting_conductor/ConductorStandIns.h>

#include <Common/IMessageDispatch.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vltest::ConductorStandIns;
using vltest::WarnProbe;

const std::vector<std::string> kStartOrder = {
    "create ICC_Login_Https",
    "create ICC_Basic",
    "create ICC_UnlockTrade",
    "create ICC_PersonalInfo",
    "create ICC_VerifyCode",
    "create ICC_TokenStateInfo",
    "create ICC_Http_AccBrokerList",
    "create ICC_TradeAccList",
    "create ICCUniteBuyPower",
    "create ICC_HKS_ZcjzReset_Virtual",
    "create ICC_HttpDownload",
    "create ICC_COSUpload",
    "create ICC_TIM_PBHelper",
    "create ICC_SNS_Follow",
    "create ICC_SNS_ZhiBo",
    "create ICC_SNS_ZhiBoCourse",
    "create ICC_ImportantMattersNotice",
    "create ICC_Dim2Cfg",
    "create ICC_PlateSummary",
    "create ICC_PlateSetIDs",
    "create ICC_LookOverInfo",
    "create ICC_ConnectLimitInfo",
    "create ICC_BrokerOrder",
    "create ICC_CapitalDistribution",
    "create ICC_CapitalFlow",
    "create ICC_OwnerPlate",
    "create ICC_QTModuleCall",
    "create ICC_PickingStrategy",
    "create ICC_QTMarketENV",
    "create ICC_StockSpread",
    "create ICC_Stocklist",
    "create ICC_BrokerList",
    "create ICC_WikiInfo",
    "create ICC_HKShortInfo",
    "create ICC_HKBrokerHold",
    "create ICCHKBrokerHold",
    "create ICC_SecCapTrack",
    "create ICCTenBrokerHold",
    "create ICCETFInfo",
    "create ICC_HSGHoldRatio",
    "create ICC_HSGStockFlow",
    "create ICC_USShortInfo",
    "create ICC_TickerStatisticInfo",
    "create ICC_TickerStatisticDetail",
    "create ICC_Ledgerbank_NotifyInfo",
    "create ICC_Ledgerbank_Bonus",
    "create ICC_StockRemind_Get",
    "create ICC_StockRemind_Set",
    "create ICC_Ledgerbank_NewStockCalendar_IPOList",
    "create ICC_Ledgerbank_NewStockCalendar_IPODetail",
    "create ICC_FinancialPoint",
    "create ICC_CFGCardElemFutureInfo",
    "create ICCPositionDistribution",
    "create ICC_IndexUnscramble",
    "create ICC_Chat_Expression",
    "create ICC_AVUserSig",
    "create ICC_OptionChain",
    "create CNetworkReportData",
    "create ICC_Ledgerbank_DSCJTJ",
    "create ICC_HSGT_Hot",
    "create ICC_HSGT_StockList",
    "create ICC_QT_StockNews",
    "create ICC_KL_StockNews",
    "create ICC_BMPDelayPrice",
    "create ICCDetectiveServerTime",
    "create ICCReportOrderMgr",
    "create ICC_GraphData",
    "create ICC_AIMarketMionitor"};

// Not reversed: the IM bridge after the uploads, the emoticons first among
// the quote requests, the delayed prices before the two news facades.
const std::vector<std::string> kStopOrder = {
    "destroy ICC_Login_Https::UnInit",
    "destroy ICC_Basic::UnInit",
    "destroy ICC_UnlockTrade::UnInit",
    "destroy ICC_PersonalInfo::UnInit",
    "destroy ICC_VerifyCode::UnInit",
    "destroy ICC_TokenStateInfo::UnInit",
    "destroy ICC_Http_AccBrokerList::UnInit",
    "destroy ICC_TradeAccList::UnInit",
    "destroy ICCUniteBuyPower::UnInit",
    "destroy ICC_HKS_ZcjzReset_Virtual::UnInit",
    "destroy ICC_HttpDownload::UnInit",
    "destroy ICC_COSUpload::UnInitImg",
    "destroy ICC_COSUpload::UnInitFile",
    "destroy TIM_IPC_Manager::Uninit",
    "destroy TIMUninit",
    "destroy ICC_TIM_PBHelper::UnInit",
    "destroy ICC_Chat_Expression::UnInit",
    "destroy ICC_SNS_Follow::UnInit",
    "destroy ICC_SNS_ZhiBo::UnInit",
    "destroy ICC_SNS_ZhiBoCourse::UnInit",
    "destroy ICC_ImportantMattersNotice::UnInit",
    "destroy ICC_Dim2Cfg::UnInitDld",
    "destroy ICC_Dim2Cfg::UnInitUld",
    "destroy ICC_PlateSummary::UnInit",
    "destroy ICC_PlateSetIDs::UnInit",
    "destroy ICC_LookOverInfo::UnInit",
    "destroy ICC_ConnectLimitInfo::UnInit",
    "destroy ICC_BrokerOrder::UnInit",
    "destroy ICC_CapitalDistribution::UnInit",
    "destroy ICC_CapitalFlow::UnInit",
    "destroy ICC_OwnerPlate::UnInit",
    "destroy ICC_QTModuleCall::UnInit",
    "destroy ICC_PickingStrategy::UnInitInfo",
    "destroy ICC_PickingStrategy::UnInitStocks",
    "destroy ICC_QTMarketENV::UnInit",
    "destroy ICC_StockSpread::UnInit",
    "destroy ICC_Stocklist::UnInit",
    "destroy ICC_BrokerList::UnInit",
    "destroy ICC_WikiInfo::UnInit",
    "destroy ICC_HKShortInfo::UnInit",
    "destroy ICC_HKBrokerHold::UnInit",
    "destroy ICCHKBrokerHold::UnInit",
    "destroy ICC_SecCapTrack::UnInit",
    "destroy ICCTenBrokerHold::UnInit",
    "destroy ICC_HSGHoldRatio::UnInit",
    "destroy ICC_HSGStockFlow::UnInit",
    "destroy ICC_USShortInfo::UnInit",
    "destroy ICCETFInfo::UnInit",
    "destroy ICC_TickerStatisticInfo::UnInit",
    "destroy ICC_TickerStatisticDetail::UnInit",
    "destroy ICC_Ledgerbank_NotifyInfo::UnInit",
    "destroy ICC_Ledgerbank_Bonus::UnInit",
    "destroy ICC_StockRemind_Get::UnInit",
    "destroy ICC_StockRemind_Set::UnInit",
    "destroy ICC_Ledgerbank_NewStockCalendar_IPOList::UnInit",
    "destroy ICC_Ledgerbank_NewStockCalendar_IPODetail::UnInit",
    "destroy ICC_FinancialPoint::UnInit",
    "destroy ICC_CFGCardElemFutureInfo::UnInit",
    "destroy ICCPositionDistribution::UnInit",
    "destroy ICC_IndexUnscramble::UnInit",
    "destroy ICC_OptionChain::UnInit",
    "destroy CNetworkReportData::UnregisterFilters",
    "destroy ICC_Ledgerbank_DSCJTJ::UnInit",
    "destroy ICC_HSGT_Hot::UnInit",
    "destroy ICC_HSGT_StockList::UnInit",
    "destroy ICC_BMPDelayPrice::UnInit",
    "destroy ICC_QT_StockNews::UnInit",
    "destroy ICC_KL_StockNews::UnInit",
    "destroy ICCDetectiveServerTime::UnInit",
    "destroy ICCReportOrderMgr::UnInit",
    "destroy ICC_GraphData::UnInit",
    "destroy ICC_AIMarketMionitor::UnInit"};

const std::vector<std::string> kClearOrder = {
    "clear ICC_Dim2Cfg::ClearCSQuoteReqOnCloseDld",
    "clear ICC_Dim2Cfg::ClearCSQuoteReqOnCloseUld",
    "clear ICC_PlateSummary::ClearCSQuoteReqOnClose",
    "clear ICC_PlateSetIDs::ClearCSQuoteReqOnClose",
    "clear ICC_LookOverInfo::ClearCSQuoteReqOnClose",
    "clear ICC_ConnectLimitInfo::ClearCSQuoteReqOnClose",
    "clear ICC_BrokerOrder::ClearCSQuoteReqOnClose",
    "clear ICC_PickingStrategy::ClearCSQuoteReqOnCloseInfo",
    "clear ICC_PickingStrategy::ClearCSQuoteReqOnCloseStocks",
    "clear ICC_OwnerPlate::ClearCSQuoteReqOnClose",
    "clear ICC_WikiInfo::ClearCSQuoteReqOnClose",
    "clear ICC_TickerStatisticInfo::ClearCSQuoteReqOnClose",
    "clear ICC_TickerStatisticDetail::ClearCSQuoteReqOnClose",
    "clear ICC_SecCapTrack::ClearCSQuoteReqOnClose",
    "clear ICC_HKBrokerHold::ClearCSQuoteReqOnClose",
    "clear ICC_HSGHoldRatio::ClearCSQuoteReqOnClose",
    "clear ICC_HSGStockFlow::ClearCSQuoteReqOnClose",
    "clear ICC_HKShortInfo::ClearCSQuoteReqOnClose",
    "clear ICC_USShortInfo::ClearCSQuoteReqOnClose",
    "clear ICCETFInfo::ClearCSQuoteReqOnClose",
    "clear ICC_QT_StockNews::ClearCSQuoteReqOnClose",
    "clear ICC_KL_StockNews::ClearCSQuoteReqOnClose",
    "clear ICC_Chat_Expression::ClearCSQuoteReqOnClose"};

std::vector<std::string> Prefixed(const std::vector<std::string>& log, const std::string& p) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(p, 0) == 0) out.push_back(line);
    return out;
}

TEST(ConductorTable, PlacesAndCounts) {
    EXPECT_EQ(cc_table::StartPlacesForTesting().size(), 72u);
    EXPECT_EQ(cc_table::ClearOnClosePlacesForTesting().size(), 23u);
    const auto rows = cc_table::BindPlacesForTesting();
    ASSERT_EQ(rows.size(), 80u);
    int login = 0, trade = 0, quote = 0;
    for (const auto& row : rows) {
        login += row.conn == cc_table::Conn::Login;
        trade += row.conn == cc_table::Conn::Trade;
        quote += row.conn == cc_table::Conn::Quote;
    }
    EXPECT_EQ(login, 35);
    EXPECT_EQ(trade, 6);
    EXPECT_EQ(quote, 39);
}

TEST(ConductorTable, StartUpShutdownAndClearOrders) {
    ConductorStandIns standIns;
    IConductor::ClearCSQuoteReqOnClose();  // nothing exists: nothing cleared
    EXPECT_TRUE(standIns.Log().empty());

    IConductor::Init();
    EXPECT_EQ(standIns.Log(), kStartOrder);
    EXPECT_TRUE(ICC_K7R_Ex::ExistsForTesting());
    standIns.ClearLog();
    IConductor::Init();  // everything exists already
    EXPECT_TRUE(standIns.Log().empty());

    IConductor::ClearCSQuoteReqOnClose();
    EXPECT_EQ(standIns.Log(), kClearOrder);
    standIns.ClearLog();

    IConductor::UnInit();
    EXPECT_EQ(standIns.Log(), kStopOrder);
    EXPECT_FALSE(ICC_K7R_Ex::ExistsForTesting());
    standIns.ClearLog();
    IConductor::UnInit();  // nothing left but the IM host manager and SDK calls
    EXPECT_EQ(standIns.Log(), (std::vector<std::string>{"destroy TIM_IPC_Manager::Uninit",
                                                         "destroy TIMUninit"}));
}

TEST(ConductorTable, ImBridgeShutsDownBetweenUploadsAndSocial) {
    ConductorStandIns standIns;
    IConductor::Init();
    standIns.MarkCreated("ICC_TIM");  // made on first use, never by Init
    standIns.ClearLog();
    IConductor::UnInit();
    const auto log = standIns.Log();
    const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("destroy ICC_COSUpload::UnInitFile"), at("destroy TIM_IPC_Manager::Uninit"));
    EXPECT_EQ(at("destroy TIM_IPC_Manager::Uninit") + 1, at("destroy TIMUninit"));
    EXPECT_EQ(at("destroy TIMUninit") + 1, at("destroy ICC_TIM::UnInit"));
    EXPECT_EQ(at("destroy ICC_TIM::UnInit") + 1, at("destroy ICC_TIM_PBHelper::UnInit"));
    EXPECT_EQ(at("destroy ICC_TIM_PBHelper::UnInit") + 1, at("destroy ICC_Chat_Expression::UnInit"));
}

class ConductorBindings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        ICS_LoginProtocolInterface::GetInstance();
        ICS_TradeProtocolInterface::GetInstance();
        ICS_QuoteProtocolInterface::GetInstance();
    }
    void TearDown() override {
        IConductor::UnInit();
        ICS_LoginProtocolInterface::ResetForTesting();
        ICS_TradeProtocolInterface::ResetForTesting();
        ICS_QuoteProtocolInterface::ResetForTesting();
        qv_common::IMessageDispatch::UnInit();
    }
    template <class Facade>
    static void Reply(std::uint16_t cmd, const std::string& body, int kind = 1) {
        Facade::OnCmdCallback(0, cmd, kind, 0, body.data(), std::uint32_t(body.size()));
    }
};

TEST_F(ConductorBindings, StylesBeforeInit) {
    ConductorStandIns standIns;
    IConductor::InitNetCallBackImpl();
    Reply<ICS_TradeProtocolInterface>(2900, "unlock");     // ensure
    Reply<ICS_QuoteProtocolInterface>(6607, "plates");     // present: dropped
    Reply<ICS_TradeProtocolInterface>(2008, "page");       // always
    EXPECT_EQ(standIns.Log(),
              (std::vector<std::string>{"create ICC_UnlockTrade",
                                        "ICC_UnlockTrade::OnUnlockOrLockTrade s=0 e=0 unlock",
                                        "ICC_TradeAccList::OnGetAccList s=0 e=0 page"}));
    standIns.ClearLog();
    // Init keeps the implementation made on demand.
    IConductor::Init();
    EXPECT_TRUE(Prefixed(standIns.Log(), "create ICC_UnlockTrade").empty());
    Reply<ICS_QuoteProtocolInterface>(6607, "plates");
    EXPECT_EQ(standIns.Deliveries("ICC_PlateSummary::OnQueryCmdBuffer"), 1);
}

TEST_F(ConductorBindings, RepeatedBindingDeliversOnceAndNewsSharesItsHandler) {
    ConductorStandIns standIns;
    IConductor::Init();
    IConductor::InitNetCallBackImpl();
    IConductor::InitNetCallBackImpl();
    Reply<ICS_QuoteProtocolInterface>(6518, "news");
    Reply<ICS_QuoteProtocolInterface>(7912, "bulletin");
    EXPECT_EQ(standIns.Deliveries("ICC_QT_StockNews::OnQueryCmdBuffer"), 2);
    Reply<ICS_TradeProtocolInterface>(2900, "x");
    Reply<ICS_LoginProtocolInterface>(1041, "logs", 2);
    Reply<ICS_QuoteProtocolInterface>(5222, "dim2", 2);
    EXPECT_EQ(standIns.Deliveries("ICC_UnlockTrade::OnUnlockOrLockTrade"), 1);
    // The log-upload manager is not made by Init: its orders are dropped.
    EXPECT_EQ(standIns.Deliveries("CUpLoadLogManager::OnLogUld_TimeRangeUld"), 0);
    standIns.MarkCreated("CUpLoadLogManager");
    Reply<ICS_LoginProtocolInterface>(1041, "logs", 2);
    EXPECT_EQ(standIns.Deliveries("CUpLoadLogManager::OnLogUld_TimeRangeUld"), 1);
    EXPECT_EQ(standIns.Deliveries("ICC_Dim2Cfg::OnDim2Cfg_Sync"), 1);
    // Each row reaches its own place through its own connection.
    for (const auto& row : cc_table::BindPlacesForTesting()) {
        if (row.kind != cc_table::Kind::Answer) continue;
        const int before = standIns.Deliveries(row.place);
        switch (row.conn) {
        case cc_table::Conn::Login: Reply<ICS_LoginProtocolInterface>(row.cmd, "b"); break;
        case cc_table::Conn::Trade: Reply<ICS_TradeProtocolInterface>(row.cmd, "b"); break;
        case cc_table::Conn::Quote: Reply<ICS_QuoteProtocolInterface>(row.cmd, "b"); break;
        }
        EXPECT_EQ(standIns.Deliveries(row.place), before + 1) << row.cmd;
    }
}

TEST_F(ConductorBindings, RealEnsureHandlerCreatesItsServiceBeforeInit) {
    ICC_UserCfg::UnInit();
    IConductor::InitNetCallBackImpl();
    // A binary answer: result byte, 8-byte id, then the body.
    const std::string reply = std::string(1, '\0') + std::string(8, '\0') + std::string("\0\0", 2);
    Reply<ICS_LoginProtocolInterface>(1102, reply);
    EXPECT_TRUE(ICC_UserCfg::ExistsForTesting());
    IConductor::UnInit();
    EXPECT_FALSE(ICC_UserCfg::ExistsForTesting());
    EXPECT_FALSE(ICC_SvrNotify::ExistsForTesting());
}

TEST(ConductorCookies, MapsPerConnection) {
    WarnProbe probe;
    IConductor::AddCookieAccIDPair_TradeConn(5, 100);
    IConductor::AddCookieAccIDPair_DataConn(5, 200);
    IConductor::AddCookieAccIDPair_TradeConn(0, 300);  // ignored
    IConductor::AddCookieAccIDPair_TradeConn(5, 400);  // duplicate: first stays
    EXPECT_TRUE(probe.Expect(1));
    EXPECT_EQ(IConductor::GetAccIDByCookie_TradeConn(5), 100u);
    EXPECT_EQ(IConductor::GetAccIDByCookie_TradeConn(5), 0u);
    EXPECT_EQ(IConductor::GetAccIDByCookie_TradeConn(0), 0u);
    EXPECT_TRUE(probe.Expect(2));
    EXPECT_EQ(IConductor::GetAccIDByCookie_DataConn(5), 200u);
    IConductor::AddCookieAccIDPair_DataConn(6, 0);
    EXPECT_EQ(IConductor::GetAccIDByCookie_DataConn(6), 0u);  // zero account: a failed check
    EXPECT_TRUE(probe.Expect(1));
    IConductor::AddCookieAccIDPair_DataConn(7, 1);
    IConductor::AddCookieAccIDPair_TradeConn(7, 2);
    IConductor::ClearCookieAccIDMap();
    EXPECT_EQ(IConductor::GetAccIDByCookie_DataConn(7), 0u);
    EXPECT_EQ(IConductor::GetAccIDByCookie_TradeConn(7), 0u);
}

}  // namespace
