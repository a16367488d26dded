#include <Bedrock/OMTime.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <string>
#include <thread>

#include "LedgerbankTestSupport.h"

namespace {

using ServerInfoTest = lbtest::StoresTest;

TEST_F(ServerInfoTest, ServerTimeFallsBackToTheLocalClockWhileUnset) {
    vltest::FakeClock clock(1700000000000LL);
    EXPECT_EQ(IData_ServerInfo::GetServerTime(), 1700000000u);
    IData_ServerInfo::SetServerTime(1600000000);
    EXPECT_EQ(IData_ServerInfo::GetServerTime(), 1600000000u);
    IData_ServerInfo::SetServerTime(0);
    clock.Advance(5000);
    EXPECT_EQ(IData_ServerInfo::GetServerTime(), 1700000005u);
}

TEST_F(ServerInfoTest, LogTimesUseTheShiftedDate) {
    // 2026-03-31 20:30:15.250 UTC is 04-01 04:30:15 in UTC+8.
    vltest::FakeClock clock(1774989015250LL);
    EXPECT_STREQ(IData_ServerInfo::GetLogTime_Local(), "04/01 04:30:15.250  ");
    // The server's 2026-12-31 23:59:59 UTC+8.
    IData_ServerInfo::SetServerTime(1798732799);
    EXPECT_STREQ(IData_ServerInfo::GetLogTime_Svr(), "12/31 23:59:59  ");
    // Fast-trade customers log local time.
    IData_User::Login_SetUserID(800705);
    EXPECT_STREQ(IData_ServerInfo::GetLogTime_Svr(), "04/01 04:30:15.250  ");
}

TEST_F(ServerInfoTest, LogTimeTextsBelongToTheirThread) {
    vltest::FakeClock clock(1774989015250LL);
    const char* mine = IData_ServerInfo::GetLogTime_Local();
    std::string theirs;
    const char* theirPointer = nullptr;
    std::thread other([&] {
        theirPointer = IData_ServerInfo::GetLogTime_Local();
        theirs = theirPointer;
    });
    other.join();
    EXPECT_NE(mine, theirPointer);
    EXPECT_EQ(theirs, mine);
}

TEST_F(ServerInfoTest, VerificationBytesCopyOnlyAtTheStoredLength) {
    const char picture[] = {1, 2, 3, 4, 5};
    IData_ServerInfo::SetVerifyCodePicData(picture, 5);
    ASSERT_EQ(IData_ServerInfo::GetVerifyCodePicDataLen(), 5);
    char out[8] = {};
    vltest::WarnProbe probe;
    IData_ServerInfo::GetVerifyCodePicData(out, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(probe.Count(), 1);
    IData_ServerInfo::GetVerifyCodePicData(out, 5);
    EXPECT_EQ(std::memcmp(out, picture, 5), 0);

    IData_ServerInfo::SetVerifyCodeKeyData("key", 3);
    EXPECT_EQ(IData_ServerInfo::GetVerifyCodeKeyDataLen(), 3);
    IData_ServerInfo::SetVerifyCodeKeyData(nullptr, 3);
    EXPECT_EQ(IData_ServerInfo::GetVerifyCodeKeyDataLen(), 0);

    IData_ServerInfo::SetUserInputVerifyCode("AB12");
    IData_ServerInfo::ClearVerifyCodeInfo();
    EXPECT_EQ(IData_ServerInfo::GetVerifyCodePicDataLen(), 0);
    char code[256] = "x";
    IData_ServerInfo::GetUserInputVerifyCode(code);
    EXPECT_STREQ(code, "");
}

TEST_F(ServerInfoTest, PhoneVerificationClearsTextsButNotTheRefreshTime) {
    IData_ServerInfo::SetPhoneMsgVerifyInfo("sig", "tip", "+852 1234");
    IData_ServerInfo::SetPhoneBindInfo("bsig", "btip", "https://bind");
    IData_ServerInfo::SetPhoneMsgVerifyRefreshTime(90);
    char a[256] = "-", b[256] = "-", c[256] = "-";
    IData_ServerInfo::GetPhoneBindInfo(a, nullptr, c);  // one buffer missing: nothing copied
    EXPECT_STREQ(a, "-");
    EXPECT_STREQ(c, "-");
    IData_ServerInfo::GetPhoneMsgVerifyInfo(a, b, c);
    EXPECT_STREQ(c, "+852 1234");

    IData_ServerInfo::ClearPhoneMsgVerifyInfo();
    IData_ServerInfo::GetPhoneMsgVerifyInfo(a, b, c);
    EXPECT_STREQ(a, "");
    IData_ServerInfo::GetPhoneBindInfo(a, b, c);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(IData_ServerInfo::GetPhoneMsgVerifyRefreshTime(), 90);
    IData_ServerInfo::Clear();
    EXPECT_EQ(IData_ServerInfo::GetPhoneMsgVerifyRefreshTime(), 60);
}

TEST_F(ServerInfoTest, DescriptionsAreCutToTheirBufferAndConvertToWide) {
    const std::string longText(600, 'z');
    IData_ServerInfo::SetChangeQuoteSvrDesc(longText.c_str());
    char narrow[512];
    IData_ServerInfo::GetChangeQuoteSvrDesc(narrow);
    EXPECT_EQ(std::strlen(narrow), 511u);
    IData_ServerInfo::SetCNQuoteCardInOtherCountryDesc("行情卡");
    WCHAR wide[512];
    IData_ServerInfo::GetCNQuoteCardInOtherCountryDesc(wide);
    EXPECT_EQ(std::u16string(wide), u"行情卡");
}

}  // namespace
