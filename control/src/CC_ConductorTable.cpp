// The one table of the control center's start-up, shutdown, clear-on-close
// and server-command bindings. Every step and row has its place, in the fixed
// order; a place is filled with the real static function once its facade is
// built, and an empty place is skipped. Shutdown follows the start-up order
// (not reversed): the IM bridge comes after the downloads and uploads, the
// emoticons lead the quote requests, and the delayed-price facade goes
// before the two news facades. Rows 23-28 and 29-35 are what the follow and
// live-studio facades' own SetCallBack register at that point.
#include <Conductor/CC_ConductorTable.h>
#include <Conductor/ICC_HttpConfig.h>
#include <Conductor/ICC_SvrNotify.h>
#include <Conductor/ICC_UserCfg.h>
#include <Conductor/IConductor.h>

#include "CC_ConductorTableInternal.h"

namespace cc_table {
namespace {

StepPlace g_start[] = {
    {"ICC_Login_Https::Init", nullptr},  // 1
    {"ICC_SvrNotify::Init", &ICC_SvrNotify::Init},  // 2
    {"ICC_Basic::Init", nullptr},  // 3
    {"ICC_UnlockTrade::Init", nullptr},  // 4
    {"ICC_UserCfg::Init", &ICC_UserCfg::Init},  // 5
    {"ICC_HttpConfig::Init", &ICC_HttpConfig::Init},  // 6
    {"ICC_PersonalInfo::Init", nullptr},  // 7
    {"ICC_VerifyCode::Init", nullptr},  // 8
    {"ICC_TokenStateInfo::Init", nullptr},  // 9
    {"ICC_Http_AccBrokerList::Init", nullptr},  // 10
    {"ICC_K7R_Ex::Init", &ICC_K7R_Ex::Init},  // 11
    {"ICC_TradeAccList::Init", nullptr},  // 12
    {"ICCUniteBuyPower::Init", nullptr},  // 13
    {"ICC_HKS_ZcjzReset_Virtual::Init", nullptr},  // 14
    {"ICC_HttpDownload::Init", nullptr},  // 15
    {"ICC_COSUpload::Init", nullptr},  // 16
    {"ICC_TIM_PBHelper::Init", nullptr},  // 17
    {"ICC_SNS_Follow::Init", nullptr},  // 18
    {"ICC_SNS_ZhiBo::Init", nullptr},  // 19
    {"ICC_SNS_ZhiBoCourse::Init", nullptr},  // 20
    {"ICC_ImportantMattersNotice::Init", nullptr},  // 21
    {"ICC_Dim2Cfg::Init", nullptr},  // 22
    {"ICC_PlateSummary::Init", nullptr},  // 23
    {"ICC_PlateSetIDs::Init", nullptr},  // 24
    {"ICC_LookOverInfo::Init", nullptr},  // 25
    {"ICC_ConnectLimitInfo::Init", nullptr},  // 26
    {"ICC_BrokerOrder::Init", nullptr},  // 27
    {"ICC_CapitalDistribution::Init", nullptr},  // 28
    {"ICC_CapitalFlow::Init", nullptr},  // 29
    {"ICC_OwnerPlate::Init", nullptr},  // 30
    {"ICC_QTModuleCall::Init", nullptr},  // 31
    {"ICC_PickingStrategy::Init", nullptr},  // 32
    {"ICC_QTMarketENV::Init", nullptr},  // 33
    {"ICC_StockSpread::Init", nullptr},  // 34
    {"ICC_Stocklist::Init", nullptr},  // 35
    {"ICC_BrokerList::Init", nullptr},  // 36
    {"ICC_WikiInfo::Init", nullptr},  // 37
    {"ICC_HKShortInfo::Init", nullptr},  // 38
    {"ICC_HKBrokerHold::Init", nullptr},  // 39
    {"ICCHKBrokerHold::Init", nullptr},  // 40
    {"ICC_SecCapTrack::Init", nullptr},  // 41
    {"ICCTenBrokerHold::Init", nullptr},  // 42
    {"ICCETFInfo::Init", nullptr},  // 43
    {"ICC_HSGHoldRatio::Init", nullptr},  // 44
    {"ICC_HSGStockFlow::Init", nullptr},  // 45
    {"ICC_USShortInfo::Init", nullptr},  // 46
    {"ICC_TickerStatisticInfo::Init", nullptr},  // 47
    {"ICC_TickerStatisticDetail::Init", nullptr},  // 48
    {"ICC_Ledgerbank_NotifyInfo::Init", nullptr},  // 49
    {"ICC_Ledgerbank_Bonus::Init", nullptr},  // 50
    {"ICC_StockRemind_Get::Init", nullptr},  // 51
    {"ICC_StockRemind_Set::Init", nullptr},  // 52
    {"ICC_Ledgerbank_NewStockCalendar_IPOList::Init", nullptr},  // 53
    {"ICC_Ledgerbank_NewStockCalendar_IPODetail::Init", nullptr},  // 54
    {"ICC_FinancialPoint::Init", nullptr},  // 55
    {"ICC_CFGCardElemFutureInfo::Init", nullptr},  // 56
    {"ICCPositionDistribution::Init", nullptr},  // 57
    {"ICC_IndexUnscramble::Init", nullptr},  // 58
    {"ICC_Chat_Expression::Init", nullptr},  // 59
    {"ICC_AVUserSig::Init", nullptr},  // 60
    {"ICC_OptionChain::Init", nullptr},  // 61
    {"CNetworkReportData::RegisterFilters", nullptr},  // 62
    {"ICC_Ledgerbank_DSCJTJ::Init", nullptr},  // 63
    {"ICC_HSGT_Hot::Init", nullptr},  // 64
    {"ICC_HSGT_StockList::Init", nullptr},  // 65
    {"ICC_QT_StockNews::Init", nullptr},  // 66
    {"ICC_KL_StockNews::Init", nullptr},  // 67
    {"ICC_BMPDelayPrice::Init", nullptr},  // 68
    {"ICCDetectiveServerTime::Init", nullptr},  // 69
    {"ICCReportOrderMgr::Init", nullptr},  // 70
    {"ICC_GraphData::Init", nullptr},  // 71
    {"ICC_AIMarketMionitor::Init", nullptr},  // 72
};

StepPlace g_stop[] = {
    {"ICC_Login_Https::UnInit", nullptr},  // 1
    {"ICC_SvrNotify::UnInit", &ICC_SvrNotify::UnInit},  // 2
    {"ICC_Basic::UnInit", nullptr},  // 3
    {"ICC_UnlockTrade::UnInit", nullptr},  // 4
    {"ICC_UserCfg::UnInit", &ICC_UserCfg::UnInit},  // 5
    {"ICC_HttpConfig::UnInit", &ICC_HttpConfig::UnInit},  // 6
    {"ICC_PersonalInfo::UnInit", nullptr},  // 7
    {"ICC_VerifyCode::UnInit", nullptr},  // 8
    {"ICC_TokenStateInfo::UnInit", nullptr},  // 9
    {"ICC_Http_AccBrokerList::UnInit", nullptr},  // 10
    {"ICC_K7R_Ex::UnInit", &ICC_K7R_Ex::UnInit},  // 11
    {"ICC_TradeAccList::UnInit", nullptr},  // 12
    {"ICCUniteBuyPower::UnInit", nullptr},  // 13
    {"ICC_HKS_ZcjzReset_Virtual::UnInit", nullptr},  // 14
    {"ICC_HttpDownload::UnInit", nullptr},  // 15
    {"ICC_COSUpload::UnInitImg", nullptr},  // 16
    {"ICC_COSUpload::UnInitFile", nullptr},  // 17
    {"TIM_IPC_Manager::Uninit", nullptr},  // 18
    {"TIMUninit", nullptr},  // 19
    {"ICC_TIM::UnInit", nullptr},  // 20
    {"ICC_TIM_PBHelper::UnInit", nullptr},  // 21
    {"ICC_Chat_Expression::UnInit", nullptr},  // 22
    {"ICC_SNS_Follow::UnInit", nullptr},  // 23
    {"ICC_SNS_ZhiBo::UnInit", nullptr},  // 24
    {"ICC_SNS_ZhiBoCourse::UnInit", nullptr},  // 25
    {"ICC_ImportantMattersNotice::UnInit", nullptr},  // 26
    {"ICC_Dim2Cfg::UnInitDld", nullptr},  // 27
    {"ICC_Dim2Cfg::UnInitUld", nullptr},  // 28
    {"ICC_PlateSummary::UnInit", nullptr},  // 29
    {"ICC_PlateSetIDs::UnInit", nullptr},  // 30
    {"ICC_LookOverInfo::UnInit", nullptr},  // 31
    {"ICC_ConnectLimitInfo::UnInit", nullptr},  // 32
    {"ICC_BrokerOrder::UnInit", nullptr},  // 33
    {"ICC_CapitalDistribution::UnInit", nullptr},  // 34
    {"ICC_CapitalFlow::UnInit", nullptr},  // 35
    {"ICC_OwnerPlate::UnInit", nullptr},  // 36
    {"ICC_QTModuleCall::UnInit", nullptr},  // 37
    {"ICC_PickingStrategy::UnInitInfo", nullptr},  // 38
    {"ICC_PickingStrategy::UnInitStocks", nullptr},  // 39
    {"ICC_QTMarketENV::UnInit", nullptr},  // 40
    {"ICC_StockSpread::UnInit", nullptr},  // 41
    {"ICC_Stocklist::UnInit", nullptr},  // 42
    {"ICC_BrokerList::UnInit", nullptr},  // 43
    {"ICC_WikiInfo::UnInit", nullptr},  // 44
    {"ICC_HKShortInfo::UnInit", nullptr},  // 45
    {"ICC_HKBrokerHold::UnInit", nullptr},  // 46
    {"ICCHKBrokerHold::UnInit", nullptr},  // 47
    {"ICC_SecCapTrack::UnInit", nullptr},  // 48
    {"ICCTenBrokerHold::UnInit", nullptr},  // 49
    {"ICC_HSGHoldRatio::UnInit", nullptr},  // 50
    {"ICC_HSGStockFlow::UnInit", nullptr},  // 51
    {"ICC_USShortInfo::UnInit", nullptr},  // 52
    {"ICCETFInfo::UnInit", nullptr},  // 53
    {"ICC_TickerStatisticInfo::UnInit", nullptr},  // 54
    {"ICC_TickerStatisticDetail::UnInit", nullptr},  // 55
    {"ICC_Ledgerbank_NotifyInfo::UnInit", nullptr},  // 56
    {"ICC_Ledgerbank_Bonus::UnInit", nullptr},  // 57
    {"ICC_StockRemind_Get::UnInit", nullptr},  // 58
    {"ICC_StockRemind_Set::UnInit", nullptr},  // 59
    {"ICC_Ledgerbank_NewStockCalendar_IPOList::UnInit", nullptr},  // 60
    {"ICC_Ledgerbank_NewStockCalendar_IPODetail::UnInit", nullptr},  // 61
    {"ICC_FinancialPoint::UnInit", nullptr},  // 62
    {"ICC_CFGCardElemFutureInfo::UnInit", nullptr},  // 63
    {"ICCPositionDistribution::UnInit", nullptr},  // 64
    {"ICC_IndexUnscramble::UnInit", nullptr},  // 65
    {"ICC_OptionChain::UnInit", nullptr},  // 66
    {"CNetworkReportData::UnregisterFilters", nullptr},  // 67
    {"ICC_Ledgerbank_DSCJTJ::UnInit", nullptr},  // 68
    {"ICC_HSGT_Hot::UnInit", nullptr},  // 69
    {"ICC_HSGT_StockList::UnInit", nullptr},  // 70
    {"ICC_BMPDelayPrice::UnInit", nullptr},  // 71
    {"ICC_QT_StockNews::UnInit", nullptr},  // 72
    {"ICC_KL_StockNews::UnInit", nullptr},  // 73
    {"ICCDetectiveServerTime::UnInit", nullptr},  // 74
    {"ICCReportOrderMgr::UnInit", nullptr},  // 75
    {"ICC_GraphData::UnInit", nullptr},  // 76
    {"ICC_AIMarketMionitor::UnInit", nullptr},  // 77
};

StepPlace g_clear[] = {
    {"ICC_Dim2Cfg::ClearCSQuoteReqOnCloseDld", nullptr},  // 1
    {"ICC_Dim2Cfg::ClearCSQuoteReqOnCloseUld", nullptr},  // 2
    {"ICC_PlateSummary::ClearCSQuoteReqOnClose", nullptr},  // 3
    {"ICC_PlateSetIDs::ClearCSQuoteReqOnClose", nullptr},  // 4
    {"ICC_LookOverInfo::ClearCSQuoteReqOnClose", nullptr},  // 5
    {"ICC_ConnectLimitInfo::ClearCSQuoteReqOnClose", nullptr},  // 6
    {"ICC_BrokerOrder::ClearCSQuoteReqOnClose", nullptr},  // 7
    {"ICC_PickingStrategy::ClearCSQuoteReqOnCloseInfo", nullptr},  // 8
    {"ICC_PickingStrategy::ClearCSQuoteReqOnCloseStocks", nullptr},  // 9
    {"ICC_OwnerPlate::ClearCSQuoteReqOnClose", nullptr},  // 10
    {"ICC_WikiInfo::ClearCSQuoteReqOnClose", nullptr},  // 11
    {"ICC_TickerStatisticInfo::ClearCSQuoteReqOnClose", nullptr},  // 12
    {"ICC_TickerStatisticDetail::ClearCSQuoteReqOnClose", nullptr},  // 13
    {"ICC_SecCapTrack::ClearCSQuoteReqOnClose", nullptr},  // 14
    {"ICC_HKBrokerHold::ClearCSQuoteReqOnClose", nullptr},  // 15
    {"ICC_HSGHoldRatio::ClearCSQuoteReqOnClose", nullptr},  // 16
    {"ICC_HSGStockFlow::ClearCSQuoteReqOnClose", nullptr},  // 17
    {"ICC_HKShortInfo::ClearCSQuoteReqOnClose", nullptr},  // 18
    {"ICC_USShortInfo::ClearCSQuoteReqOnClose", nullptr},  // 19
    {"ICCETFInfo::ClearCSQuoteReqOnClose", nullptr},  // 20
    {"ICC_QT_StockNews::ClearCSQuoteReqOnClose", nullptr},  // 21
    {"ICC_KL_StockNews::ClearCSQuoteReqOnClose", nullptr},  // 22
    {"ICC_Chat_Expression::ClearCSQuoteReqOnClose", nullptr},  // 23
};

BindPlace g_bind[] = {
    {1023, Conn::Login, Kind::BinAnswer, Style::Ensure, "ICC_Basic::OnUserAgreeFreeRTQuote", {}},  // 1
    {2900, Conn::Trade, Kind::Answer, Style::Ensure, "ICC_UnlockTrade::OnUnlockOrLockTrade", {}},  // 2
    {2901, Conn::Trade, Kind::Answer, Style::Ensure, "ICC_UnlockTrade::OnUnlockTradeByToken", {}},  // 3
    {2902, Conn::Trade, Kind::Answer, Style::Ensure, "ICC_UnlockTrade::OnDisconnectUpdateCipher", {}},  // 4
    {1101, Conn::Login, Kind::BinAnswer, Style::Ensure, "ICC_UserCfg::OnUserCfg_Upload", {.binAnswer = &ICC_UserCfg::OnUserCfg_Upload}},  // 5
    {1102, Conn::Login, Kind::BinAnswer, Style::Ensure, "ICC_UserCfg::OnUserCfg_Download", {.binAnswer = &ICC_UserCfg::OnUserCfg_Download}},  // 6
    {1103, Conn::Login, Kind::BinPush, Style::Ensure, "ICC_UserCfg::OnUserCfg_Sync", {.binPush = &ICC_UserCfg::OnUserCfg_Sync}},  // 7
    {1010, Conn::Login, Kind::BinAnswer, Style::Ensure, "ICC_PersonalInfo::OnGetLastLoginInfo", {}},  // 8
    {1031, Conn::Login, Kind::BinAnswer, Style::Ensure, "ICC_PersonalInfo::OnPersonalInfo_Get", {}},  // 9
    {1032, Conn::Login, Kind::BinPush, Style::Ensure, "ICC_PersonalInfo::OnPersonalInfo_Update", {}},  // 10
    {2903, Conn::Trade, Kind::Answer, Style::Ensure, "ICC_TokenStateInfo::OnGetTokenStateInfo", {}},  // 11
    {2008, Conn::Trade, Kind::Answer, Style::Always, "ICC_TradeAccList::OnGetAccList", {}},  // 12
    {3104, Conn::Trade, Kind::Answer, Style::Ensure, "ICCUniteBuyPower::OnGetUniteBuyPower", {}},  // 13
    {14026, Conn::Login, Kind::Answer, Style::Present, "ICC_HKS_ZcjzReset_Virtual::OnZcjzResetAskCfg", {}},  // 14
    {14027, Conn::Login, Kind::Answer, Style::Present, "ICC_HKS_ZcjzReset_Virtual::OnZcjzResetCfg", {}},  // 15
    {7003, Conn::Login, Kind::Answer, Style::Ensure, "ICC_TIM::OnGetLoginSig", {}},  // 16
    {7002, Conn::Login, Kind::Answer, Style::Ensure, "ICC_TIM::OnGetPublicRoomIDList", {}},  // 17
    {7001, Conn::Login, Kind::Answer, Style::Ensure, "ICC_TIM::OnSearchUser", {}},  // 18
    {7005, Conn::Login, Kind::Answer, Style::Ensure, "ICC_TIM::OnGetInterested", {}},  // 19
    {7007, Conn::Login, Kind::Answer, Style::Ensure, "ICC_TIM::OnGetUserConfigRet", {}},  // 20
    {1041, Conn::Login, Kind::Push, Style::Present, "CUpLoadLogManager::OnLogUld_TimeRangeUld", {}},  // 21
    {1042, Conn::Login, Kind::Push, Style::Present, "CUpLoadLogManager::OnLogUld_LogLevel", {}},  // 22
    {7016, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnGetFollowSummary", {}},  // 23
    {8023, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnGetQVCCount", {}},  // 24
    {7012, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnFollowOne", {}},  // 25
    {7013, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnFollowOne", {}},  // 26
    {7014, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnGetFollowingList", {}},  // 27
    {7015, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_Follow::OnGetFollowerList", {}},  // 28
    {7306, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSetZhiBoUrl", {}},  // 29
    {7301, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnGetAVStudioInfo", {}},  // 30
    {7305, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSyncStudioState", {}},  // 31
    {7307, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSetStudioTitle", {}},  // 32
    {7308, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSetStudioBulletin", {}},  // 33
    {7309, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSetStudioPreviewFlag", {}},  // 34
    {7310, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBo::OnSetWatchLiveStatus", {}},  // 35
    {7405, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBoCourse::OnSetZhiBoUrl", {}},  // 36
    {7401, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBoCourse::OnGetZhiBoCourseInfo", {}},  // 37
    {7403, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBoCourse::OnZhiBoCourseLessonLive", {}},  // 38
    {7404, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBoCourse::OnSyncStudioState", {}},  // 39
    {7402, Conn::Login, Kind::Answer, Style::Present, "ICC_SNS_ZhiBoCourse::OnEnrollInCourse", {}},  // 40
    {6664, Conn::Login, Kind::Answer, Style::Present, "ICC_ImportantMattersNotice::OnGetImportantMattersNoticeCfg", {}},  // 41
    {5221, Conn::Quote, Kind::Answer, Style::Present, "ICC_Dim2Cfg::OnGetDownloadCfg", {}},  // 42
    {5220, Conn::Quote, Kind::Answer, Style::Present, "ICC_Dim2Cfg::OnGetUploadCfg", {}},  // 43
    {5222, Conn::Quote, Kind::Push, Style::Present, "ICC_Dim2Cfg::OnDim2Cfg_Sync", {}},  // 44
    {6607, Conn::Quote, Kind::Answer, Style::Present, "ICC_PlateSummary::OnQueryCmdBuffer", {}},  // 45
    {6603, Conn::Quote, Kind::Answer, Style::Present, "ICC_PlateSetIDs::OnQueryCmdBuffer", {}},  // 46
    {6517, Conn::Quote, Kind::Answer, Style::Present, "ICC_LookOverInfo::OnQueryCmdBuffer", {}},  // 47
    {6781, Conn::Quote, Kind::Answer, Style::Present, "ICC_ConnectLimitInfo::OnQueryCmdBuffer", {}},  // 48
    {6621, Conn::Quote, Kind::Answer, Style::Present, "ICC_BrokerOrder::OnQueryCmdBuffer", {}},  // 49
    {6911, Conn::Quote, Kind::Answer, Style::Present, "ICC_PickingStrategy::OnQueryCmdBuffer6911", {}},  // 50
    {6912, Conn::Quote, Kind::Answer, Style::Present, "ICC_PickingStrategy::OnQueryCmdBuffer6912", {}},  // 51
    {6608, Conn::Quote, Kind::Answer, Style::Present, "ICC_OwnerPlate::OnQueryCmdBuffer", {}},  // 52
    {6822, Conn::Quote, Kind::Answer, Style::Present, "ICC_QTMarketENV::OnQuoteRegistClient", {}},  // 53
    {6823, Conn::Quote, Kind::Answer, Style::Present, "ICC_QTMarketENV::OnGetStatusAndTradeInfo", {}},  // 54
    {7901, Conn::Quote, Kind::Answer, Style::Present, "ICC_WikiInfo::OnQueryCmdBuffer", {}},  // 55
    {6379, Conn::Quote, Kind::Answer, Style::Present, "ICC_HKShortInfo::OnQueryCmdBuffer", {}},  // 56
    {6370, Conn::Quote, Kind::Answer, Style::Present, "ICC_HKBrokerHold::OnQueryCmdBuffer", {}},  // 57
    {6372, Conn::Quote, Kind::Answer, Style::Present, "ICCHKBrokerHold::OnGetHKBrokerHoldRatio", {}},  // 58
    {6375, Conn::Quote, Kind::Answer, Style::Present, "ICCHKBrokerHold::OnGetHKBrokerHoldDetail", {}},  // 59
    {6968, Conn::Quote, Kind::Answer, Style::Present, "ICC_SecCapTrack::OnQueryCmdBuffer", {}},  // 60
    {6371, Conn::Quote, Kind::Answer, Style::Present, "ICCTenBrokerHold::OnGetTenBuySellBrokerHold", {}},  // 61
    {6785, Conn::Quote, Kind::Answer, Style::Present, "ICC_HSGHoldRatio::OnQueryCmdBuffer", {}},  // 62
    {6374, Conn::Quote, Kind::Answer, Style::Present, "ICC_HSGStockFlow::OnQueryCmdBuffer", {}},  // 63
    {6389, Conn::Quote, Kind::Answer, Style::Present, "ICC_USShortInfo::OnQueryCmdBuffer", {}},  // 64
    {6380, Conn::Quote, Kind::Answer, Style::Present, "ICCETFInfo::OnQueryCmdBuffer", {}},  // 65
    {6365, Conn::Quote, Kind::Answer, Style::Present, "ICC_TickerStatisticInfo::OnQueryCmdBuffer", {}},  // 66
    {6366, Conn::Quote, Kind::Answer, Style::Present, "ICC_TickerStatisticDetail::OnQueryCmdBuffer", {}},  // 67
    {7902, Conn::Quote, Kind::Answer, Style::Present, "ICC_Ledgerbank_NotifyInfo::OnQueryCmdBuffer", {}},  // 68
    {6383, Conn::Quote, Kind::Answer, Style::Present, "ICC_Ledgerbank_Bonus::OnQueryCmdBuffer", {}},  // 69
    {6806, Conn::Quote, Kind::Answer, Style::Present, "ICC_StockRemind_Get::OnQueryCmdBuffer", {}},  // 70
    {6807, Conn::Quote, Kind::Answer, Style::Present, "ICC_StockRemind_Set::OnQueryCmdBuffer", {}},  // 71
    {6956, Conn::Quote, Kind::Answer, Style::Present, "ICC_Ledgerbank_NewStockCalendar_IPOList::OnQueryCmdBuffer", {}},  // 72
    {6957, Conn::Quote, Kind::Answer, Style::Present, "ICC_Ledgerbank_NewStockCalendar_IPODetail::OnQueryCmdBuffer", {}},  // 73
    {6518, Conn::Quote, Kind::Answer, Style::Present, "ICC_QT_StockNews::OnQueryCmdBuffer", {}},  // 74
    {7912, Conn::Quote, Kind::Answer, Style::Present, "ICC_QT_StockNews::OnQueryCmdBuffer", {}},  // 75
    {7034, Conn::Quote, Kind::Answer, Style::Present, "ICC_Chat_Expression::OnQueryCmdBuffer", {}},  // 76
    {6325, Conn::Quote, Kind::Answer, Style::Ensure, "ICC_CFGCardElemFutureInfo::OnGetCardElemFutureInfo", {}},  // 77
    {9070, Conn::Quote, Kind::Answer, Style::Present, "ICCPositionDistribution::OnGetPositionDistribution", {}},  // 78
    {9031, Conn::Quote, Kind::Answer, Style::Ensure, "ICC_IndexUnscramble::OnGetCardInterpretPolarityInfo", {}},  // 79
    {9033, Conn::Quote, Kind::Answer, Style::Ensure, "ICC_IndexUnscramble::OnGetCardBacktestPolarityInfo", {}},  // 80
};

// Sends one ping on the quote connection when the server-time object exists
// and the connection is logged in.
StepPlace g_serverTimeProbe = {"ICCDetectiveServerTime::DetectiveServerTime", nullptr};

}  // namespace

std::span<StepPlace> StartPlacesForTesting() { return g_start; }
std::span<StepPlace> StopPlacesForTesting() { return g_stop; }
std::span<StepPlace> ClearOnClosePlacesForTesting() { return g_clear; }
std::span<BindPlace> BindPlacesForTesting() { return g_bind; }
StepPlace& ServerTimeProbePlaceForTesting() { return g_serverTimeProbe; }

std::span<StepPlace> StartPlaces() { return g_start; }
std::span<StepPlace> StopPlaces() { return g_stop; }
std::span<StepPlace> ClearOnClosePlaces() { return g_clear; }
std::span<BindPlace> BindPlaces() { return g_bind; }
StepPlace& ServerTimeProbePlace() { return g_serverTimeProbe; }

}  // namespace cc_table
