#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMString.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_ServerInfo.h>

#include "LedgerbankFacade.h"

namespace {

constexpr int kTipLen = 260;
constexpr std::uint64_t kPlainTipGap = 28800;  // seconds of server time

Dts_CommonTip Tip(const char16_t* content, const char16_t* more, std::int32_t link) {
    Dts_CommonTip tip;
    OM::StrCopy(tip.content, content, kTipLen);
    OM::StrCopy(tip.more, more, kTipLen);
    tip.linkId = link;
    return tip;
}

}  // namespace

class Data_HttpConfig {
public:
    Data_HttpConfig() { Reset(); }
    virtual ~Data_HttpConfig() = default;

    // The per-user part; the limit-order, odd-lot and grey-market tips keep
    // what the configuration delivered last.
    void Reset() {
        usTimes = Dts_USPrePostTradeTime{};
        tipWanted = false;
        lastTipTime = 0;
        refreshInterval = 0;
        passTip = Dts_TradePassUpdateTip{};
        auctionTip[0] = 0;
        auctionLimitTip[0] = 0;
        marginHK = false;
        marginUS = false;
    }

    OMCriticalSection lock;
    Dts_USPrePostTradeTime usTimes;
    bool tipWanted = false;
    std::uint64_t lastTipTime = 0;
    std::int64_t refreshInterval = 0;
    Dts_TradePassUpdateTip passTip;
    WCHAR auctionTip[kTipLen] = {};
    WCHAR auctionLimitTip[kTipLen] = {};
    bool marginHK = false;
    bool marginUS = false;
    Dts_LimitOrderTradeTip limitTip;
    Dts_LimitOrderStateTip limitStateTip;
    Dts_CommonTip oddLotTip =
        Tip(u"碎股单为人工撮合，成交价格一般会差于市场实时价格，请耐心等候成交，适当的高买或低卖可"
            u"以提高成交机会。",
            u"点击了解详情。", 2030094);
    Dts_CommonTip greyTip =
        Tip(u"暗盘交易时间为交易日16:15-18:30（半日市为14:15-16:"
            u"30）。暗盘卖出股票所得现金不可用于该股票之外的交易，"
            u"此部分冻结资金会在该股票上市交易后取消。",
            u"点击了解详情", 2030110);
};

LB_FACADE_LIFECYCLE(IData_HttpConfig, Data_HttpConfig)

IData_HttpConfig::~IData_HttpConfig() = default;

#define LB_RECORD(Getter, Setter, Type, member)        \
    void IData_HttpConfig::Getter(Type* out) {         \
        LB_CREATE_ON_USE();                            \
        LB_REQUIRE(out, );                             \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        *out = ms_pImpl->member;                       \
    }                                                  \
    void IData_HttpConfig::Setter(const Type& value) { \
        LB_CREATE_ON_USE();                            \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        ms_pImpl->member = value;                      \
    }

LB_RECORD(GetUSPrePostTradeTime, SetUSPrePostTradeTime, Dts_USPrePostTradeTime, usTimes)
LB_RECORD(GetTradePassUpdateTip, SetTradePassUpdateTip, Dts_TradePassUpdateTip, passTip)
LB_RECORD(GetLimitOrderTradeTip, SetLimitOrderTradeTip, Dts_LimitOrderTradeTip, limitTip)
LB_RECORD(GetLimitOrderStateTip, SetLimitOrderStateTip, Dts_LimitOrderStateTip, limitStateTip)
LB_RECORD(GetOddLotTradeTip, SetOddLotTradeTip, Dts_CommonTip, oddLotTip)
LB_RECORD(GetGreyMarketTradeTip, SetGreyMarketTradeTip, Dts_CommonTip, greyTip)

#define LB_FLAG(Getter, Setter, member)                \
    bool IData_HttpConfig::Getter() {                  \
        LB_CREATE_ON_USE(false);                       \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        return ms_pImpl->member;                       \
    }                                                  \
    void IData_HttpConfig::Setter(bool value) {        \
        LB_CREATE_ON_USE();                            \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        ms_pImpl->member = value;                      \
    }

LB_FLAG(IsShowUpdateToMarginAcc_HK, SetShowUpdateToMarginAcc_HK, marginHK)
LB_FLAG(IsShowUpdateToMarginAcc_US, SetShowUpdateToMarginAcc_US, marginUS)

#define LB_TIP_TEXT(Getter, Setter, member)            \
    void IData_HttpConfig::Getter(WCHAR* out) {        \
        LB_CREATE_ON_USE();                            \
        LB_REQUIRE(out, );                             \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        OM::StrCopy(out, ms_pImpl->member, kTipLen);   \
    }                                                  \
    void IData_HttpConfig::Setter(const WCHAR* text) { \
        LB_CREATE_ON_USE();                            \
        LB_REQUIRE(text&& text[0], );                  \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        OM::StrCopy(ms_pImpl->member, text, kTipLen);  \
    }

LB_TIP_TEXT(GetHKAuctionTip, SetHKAuctionTip, auctionTip)
LB_TIP_TEXT(GetHKAuctionLimitTip, SetHKAuctionLimitTip, auctionLimitTip)

void IData_HttpConfig::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Reset();
}

void IData_HttpConfig::IsPrePostTradeTime(int minute, bool& pre, bool& post) {
    pre = post = false;
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Dts_USPrePostTradeTime& t = ms_pImpl->usTimes;
    if (t.preStart <= minute && minute < t.preEnd)
        pre = true;
    else if (t.postStart <= minute && minute < t.postEnd)
        post = true;
}

bool IData_HttpConfig::IsNeedTipTradePwdUpdate() {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->passTip.enabled && ms_pImpl->tipWanted;
}

bool IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate() {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    Data_HttpConfig& s = *ms_pImpl;
    if (!s.passTip.enabled || !s.tipWanted) return false;
    const std::uint64_t now = IData_ServerInfo::GetServerTime();
    if (!s.passTip.forced && now - s.lastTipTime < kPlainTipGap + 1) return false;
    s.lastTipTime = now;
    return true;
}

bool IData_HttpConfig::IsTradePwdFourceUpdate() {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->passTip.enabled && ms_pImpl->passTip.forced;
}

void IData_HttpConfig::SetNeedTipTradePwdUpdate(bool need) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->tipWanted = need;
}

void IData_HttpConfig::GetRefreshIntervalTime(std::int64_t& out) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    out = ms_pImpl->refreshInterval;
}

void IData_HttpConfig::SetRefreshIntervalTime(const std::int64_t& interval) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->refreshInterval = interval;
}

bool IData_HttpConfig::IsLimitOrderTradeTip(int minute) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->limitTip.start <= minute && minute < ms_pImpl->limitTip.end;
}
