#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_ServerInfo.h>

#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using HttpConfigTest = lbtest::StoresTest;

TEST_F(HttpConfigTest, TradingWindowsByMinute) {
    struct Case {
        int minute;
        bool pre, post;
    } cases[] = {{269, false, false}, {270, true, false},  {569, true, false},
                 {570, false, false}, {959, false, false}, {960, false, true},
                 {1439, false, true}, {1440, false, false}};
    for (const auto& c : cases) {
        bool pre = true, post = true;
        IData_HttpConfig::IsPrePostTradeTime(c.minute, pre, post);
        EXPECT_EQ(pre, c.pre) << c.minute;
        EXPECT_EQ(post, c.post) << c.minute;
    }
    EXPECT_FALSE(IData_HttpConfig::IsLimitOrderTradeTip(539));
    EXPECT_TRUE(IData_HttpConfig::IsLimitOrderTradeTip(540));
    EXPECT_FALSE(IData_HttpConfig::IsLimitOrderTradeTip(560));
}

TEST_F(HttpConfigTest, PlainPasswordTipAtMostOnceInEightHoursForcedAlways) {
    Dts_TradePassUpdateTip tip;
    tip.enabled = true;
    IData_HttpConfig::SetTradePassUpdateTip(tip);
    EXPECT_FALSE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());  // not wanted yet
    IData_HttpConfig::SetNeedTipTradePwdUpdate(true);
    IData_ServerInfo::SetServerTime(1700000000);
    EXPECT_TRUE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());
    EXPECT_FALSE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());
    IData_ServerInfo::SetServerTime(1700000000 + 28800);
    EXPECT_FALSE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());
    IData_ServerInfo::SetServerTime(1700000000 + 28801);
    EXPECT_TRUE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());

    tip.forced = true;
    IData_HttpConfig::SetTradePassUpdateTip(tip);
    EXPECT_TRUE(IData_HttpConfig::IsTradePwdFourceUpdate());
    EXPECT_TRUE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());
    EXPECT_TRUE(IData_HttpConfig::IsUserClickNeedTipTradePwdUpdate());
}

TEST_F(HttpConfigTest, ClearResetsTheUserPartAndKeepsTheDeliveredTips) {
    Dts_USPrePostTradeTime times;
    times.preStart = 0;
    IData_HttpConfig::SetUSPrePostTradeTime(times);
    Dts_CommonTip odd;
    odd.linkId = 5;
    IData_HttpConfig::SetOddLotTradeTip(odd);
    IData_HttpConfig::SetHKAuctionTip(u"auction");
    IData_HttpConfig::SetHKAuctionTip(u"");  // refused: the tip stays
    WCHAR text[260];
    IData_HttpConfig::GetHKAuctionTip(text);
    EXPECT_EQ(std::u16string(text), u"auction");

    ILedgerbank::ClearAllData();
    Dts_USPrePostTradeTime after;
    after.preStart = -1;
    IData_HttpConfig::GetUSPrePostTradeTime(&after);
    EXPECT_EQ(after.preStart, 270);
    EXPECT_EQ(after.postEnd, 1440);
    EXPECT_EQ(std::u16string(after.preStartText), u"8:10");
    EXPECT_EQ(std::u16string(after.postEndText), u"17:00");
    Dts_CommonTip kept;
    IData_HttpConfig::GetOddLotTradeTip(&kept);
    EXPECT_EQ(kept.linkId, 5);
    IData_HttpConfig::GetHKAuctionTip(text);
    EXPECT_EQ(text[0], 0);
}

TEST_F(HttpConfigTest, DefaultTipsAsShipped) {
    Dts_CommonTip grey, odd;
    IData_HttpConfig::GetGreyMarketTradeTip(&grey);
    IData_HttpConfig::GetOddLotTradeTip(&odd);
    EXPECT_EQ(grey.linkId, 2030110);
    EXPECT_EQ(std::u16string(grey.more), u"点击了解详情");
    EXPECT_EQ(odd.linkId, 2030094);
    EXPECT_EQ(std::u16string(odd.more), u"点击了解详情。");
    Dts_LimitOrderTradeTip limit;
    IData_HttpConfig::GetLimitOrderTradeTip(&limit);
    EXPECT_EQ(std::u16string(limit.title), u"订单排队提醒");
}

}  // namespace
