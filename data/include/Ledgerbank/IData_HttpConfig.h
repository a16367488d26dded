// Small trading settings and tip texts of the client's HTTP configuration.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct Dts_USPrePostTradeTime {
    WCHAR preStartText[32] = u"8:10";
    WCHAR preEndText[32] = u"9:30";
    WCHAR postStartText[32] = u"16:00";
    WCHAR postEndText[32] = u"17:00";
    std::int32_t preStart = 270;  // minutes after midnight
    std::int32_t preEnd = 570;
    std::int32_t postStart = 960;
    std::int32_t postEnd = 1440;
};

struct Dts_TradePassUpdateTip {
    bool enabled = false;
    bool forced = false;
    WCHAR title[64] = {};
    WCHAR text[256] = {};
    WCHAR button[64] = {};
    WCHAR link[256] = {};
};

struct Dts_LimitOrderTradeTip {
    std::int32_t start = 540;
    std::int32_t end = 560;
    WCHAR title[260] = u"订单排队提醒";
    WCHAR content[260] =
        u"当前为竞价时段，您提交的(增强)限价单会在正式开盘(9:30)后排队提交到交易所";
};

struct Dts_LimitOrderStateTip {
    WCHAR content[260] = u"订单会在正式开盘(9:30)后排队提交，排队过程中请耐心等待";
};

struct Dts_CommonTip {
    WCHAR content[260] = {};
    WCHAR more[260] = {};
    std::int32_t linkId = 0;
};

class Data_HttpConfig;

class LEDGERBANK_EXPORT IData_HttpConfig {
public:
    virtual ~IData_HttpConfig();

    static void Clear();
    static void GetUSPrePostTradeTime(Dts_USPrePostTradeTime* out);
    static void SetUSPrePostTradeTime(const Dts_USPrePostTradeTime& times);
    static void IsPrePostTradeTime(int minute, bool& pre, bool& post);
    static bool IsNeedTipTradePwdUpdate();
    // Whether to remind the user now: a forced tip always, a plain one at
    // most once in 8 hours of server time.
    static bool IsUserClickNeedTipTradePwdUpdate();
    static bool IsTradePwdFourceUpdate();
    static void SetNeedTipTradePwdUpdate(bool need);
    static void GetTradePassUpdateTip(Dts_TradePassUpdateTip* out);
    static void SetTradePassUpdateTip(const Dts_TradePassUpdateTip& tip);
    static void GetHKAuctionTip(WCHAR* out);  // 260 characters
    static void SetHKAuctionTip(const WCHAR* text);
    static void GetHKAuctionLimitTip(WCHAR* out);
    static void SetHKAuctionLimitTip(const WCHAR* text);
    static bool IsShowUpdateToMarginAcc_HK();
    static void SetShowUpdateToMarginAcc_HK(bool show);
    static bool IsShowUpdateToMarginAcc_US();
    static void SetShowUpdateToMarginAcc_US(bool show);
    static void GetRefreshIntervalTime(std::int64_t& out);
    static void SetRefreshIntervalTime(const std::int64_t& interval);
    static void GetLimitOrderTradeTip(Dts_LimitOrderTradeTip* out);
    static void SetLimitOrderTradeTip(const Dts_LimitOrderTradeTip& tip);
    static bool IsLimitOrderTradeTip(int minute);
    static void GetLimitOrderStateTip(Dts_LimitOrderStateTip* out);
    static void SetLimitOrderStateTip(const Dts_LimitOrderStateTip& tip);
    static void GetOddLotTradeTip(Dts_CommonTip* out);
    static void SetOddLotTradeTip(const Dts_CommonTip& tip);
    static void GetGreyMarketTradeTip(Dts_CommonTip* out);
    static void SetGreyMarketTradeTip(const Dts_CommonTip& tip);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_HttpConfig> ms_pImpl;
};
