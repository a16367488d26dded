#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/IData_UserSyncCfg.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <memory>

#include "LedgerbankTestSupport.h"

namespace {

using PersonalInfoTest = lbtest::StoresTest;
using UserSyncCfgTest = lbtest::StoresTest;

TEST_F(PersonalInfoTest, NewStoreDefaultsAndWhatAResetKeeps) {
    EXPECT_EQ(IData_PersonalInfo::GetHKQuoteAuth(), 1);
    EXPECT_EQ(IData_PersonalInfo::GetCNQuoteAuth(), 2);
    EXPECT_EQ(IData_PersonalInfo::GetCurCNQuoteFlag(), 2);
    EXPECT_EQ(IData_PersonalInfo::GetReqHKQuoteFlag(), 0);
    EXPECT_EQ(IData_PersonalInfo::GetClickQuotePriceFlag(), 1);
    EXPECT_EQ(IData_PersonalInfo::GetOTCDealDataAuth(), 2);
    Dts_IM_MyInfo im{};
    im.allowType = 0;
    ASSERT_TRUE(IData_PersonalInfo::GetIM_MyInfo(&im));
    EXPECT_EQ(im.allowType, 1);
    EXPECT_TRUE(im.hotNews);

    auto info = std::make_unique<Dts_PersonalInfo>();
    std::memset(info.get(), 0, sizeof *info);
    std::strcpy(info->nickName, "nick");
    info->value1 = 9;
    IData_PersonalInfo::SetPersonalInfo(*info);
    IData_PersonalInfo::SetUSLv2ArcaFlag(1);
    IData_PersonalInfo::SetOTCDealDataAuth(0);
    IData_PersonalInfo::SetHKQuoteAuth(5);
    IData_PersonalInfo::Clear();
    ASSERT_TRUE(IData_PersonalInfo::GetPersonalInfo(info.get()));
    EXPECT_EQ(info->value1, 3);
    EXPECT_EQ(info->value2, 1);
    EXPECT_STREQ(info->nickName, "");
    EXPECT_EQ(IData_PersonalInfo::GetHKQuoteAuth(), 1);
    EXPECT_EQ(IData_PersonalInfo::GetUSLv2ArcaFlag(), 1);
    EXPECT_EQ(IData_PersonalInfo::GetOTCDealDataAuth(), 0);
    vltest::WarnProbe probe;
    EXPECT_FALSE(IData_PersonalInfo::GetPersonalInfo(nullptr));
    EXPECT_EQ(probe.Count(), 1);
}

TEST_F(PersonalInfoTest, LevelTwoAndRequestedLevels) {
    IData_PersonalInfo::SetCurUSQuoteFlag(2);
    EXPECT_EQ(IData_PersonalInfo::GetCurUSQuoteFlagLV2(), 2);
    IData_PersonalInfo::SetUSLv2NyseFlag(1);
    EXPECT_EQ(IData_PersonalInfo::GetCurUSQuoteFlagLV2(), 3);
    IData_PersonalInfo::SetUSLv2NasdaqTVLimit(17);
    EXPECT_EQ(IData_PersonalInfo::GetUSLv2NasdaqTVLimit(), 17);

    auto request = [] {
        IData_PersonalInfo::SetReqHKQuoteFlag(4);
        IData_PersonalInfo::SetReqUSQuoteFlag(4);
        IData_PersonalInfo::SetReqCNQuoteFlag(4);
    };
    IData_PersonalInfo::SetUSAFDiffReason(1);
    IData_PersonalInfo::SetCNAFDiffReason(1);
    request();
    IData_PersonalInfo::SetReqQuoteFlag(0);
    EXPECT_EQ(IData_PersonalInfo::GetReqHKQuoteFlag(), 0);
    EXPECT_EQ(IData_PersonalInfo::GetReqUSQuoteFlag(), 4);
    EXPECT_EQ(IData_PersonalInfo::GetReqCNQuoteFlag(), 4);
    IData_PersonalInfo::SetReqQuoteFlag(6);
    EXPECT_EQ(IData_PersonalInfo::GetReqUSQuoteFlag(), 0);
    EXPECT_EQ(IData_PersonalInfo::GetReqCNQuoteFlag(), 0);
}

TEST_F(PersonalInfoTest, ProfileNamesReachTheUserStore) {
    ITallyhouse::InitAll();
    IData_User::Login_SetUserID(88);
    auto info = std::make_unique<Dts_PersonalInfo>();
    std::memset(info.get(), 0, sizeof *info);
    std::strcpy(info->nickName, "nick");
    std::strcpy(info->name, "Name");
    std::strcpy(info->tradeAcc, "TA-1");
    IData_PersonalInfo::SetPersonalInfo(*info);
    char text[128];
    IData_User::GetUserNickName(88, text);
    EXPECT_STREQ(text, "nick");
    IData_User::GetUserNameW(88, text);
    EXPECT_STREQ(text, "Name");
    IData_User::GetUserTradeAcc(88, text);
    EXPECT_STREQ(text, "TA-1");
    ITallyhouse::UnInitAll();
}

UserSyncCfgItem_uint32 Item(std::uint32_t value, bool changed = false) {
    return {0, value, changed};
}

TEST_F(UserSyncCfgTest, RegisteringAndChangingSettings) {
    IData_UserSyncCfg::SetCfgItem_uint32(2002, Item(5, true));
    UserSyncCfgItem_uint32 out;
    ASSERT_TRUE(IData_UserSyncCfg::GetCfgItem_uint32(2002, &out));
    EXPECT_FALSE(out.changed);  // a new registration is never changed
    IData_UserSyncCfg::SetCfgItem_uint32(2002, Item(5));
    IData_UserSyncCfg::GetCfgItem_uint32(2002, &out);
    EXPECT_FALSE(out.changed);
    IData_UserSyncCfg::SetCfgItem_uint32(2002, Item(6));
    IData_UserSyncCfg::GetCfgItem_uint32(2002, &out);
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.value, 6u);
    IData_UserSyncCfg::ResetChangedItems();
    IData_UserSyncCfg::SetCfgItemChanged_uint32(2002, false);  // any flag marks
    IData_UserSyncCfg::GetCfgItem_uint32(2002, &out);
    EXPECT_TRUE(out.changed);

    std::memset(&out, 0x5a, sizeof out);
    EXPECT_FALSE(IData_UserSyncCfg::GetCfgItem_uint32(1, &out));
    EXPECT_EQ(out.value, 0u);
    EXPECT_FALSE(out.changed);
}

TEST_F(UserSyncCfgTest, DownloadsAndPushesApplyToRegisteredSettings) {
    IData_UserSyncCfg::SetCfgItem_uint32(1, Item(1));
    IData_UserSyncCfg::SetCfgItemChanged_uint32(1, true);
    vltest::WarnProbe probe;
    IData_UserSyncCfg::SetDownloadCfgMap_uint32({{1, 10}, {99, 990}});
    EXPECT_EQ(probe.Count(), 1);  // id 99 was never registered
    EXPECT_EQ(IData_UserSyncCfg::GetDownloadCfgMap_uint32()->at(99), 990u);
    UserSyncCfgItem_uint32 out;
    IData_UserSyncCfg::GetCfgItem_uint32(1, &out);
    EXPECT_EQ(out.value, 10u);
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(IData_UserSyncCfg::GetCfgMap_uint32()->size(), 1u);

    IData_UserSyncCfg::AddPushSyncCfgMap_uint32({{1, 20}});
    IData_UserSyncCfg::AddPushSyncCfgMap_uint32({{1, 30}});
    EXPECT_EQ(IData_UserSyncCfg::GetPushSyncCfgMap_uint32()->at(1), 20u);
    IData_UserSyncCfg::GetCfgItem_uint32(1, &out);
    EXPECT_EQ(out.value, 30u);
    IData_UserSyncCfg::ClearPushSyncCfgMap_uint32();
    EXPECT_TRUE(IData_UserSyncCfg::GetPushSyncCfgMap_uint32()->empty());
    // The settings survive the logout.
    ILedgerbank::ClearAllData();
    IData_UserSyncCfg::GetCfgItem_uint32(1, &out);
    EXPECT_EQ(out.value, 30u);
}

TEST_F(UserSyncCfgTest, CodeSettingsRecordANewCodeAsAChange) {
    UserSyncCfgItem_HisCode code{};
    code.id = 7;
    std::strcpy(code.code, "00700");
    IData_UserSyncCfg::SetCfgItem_HisCode(7, code);
    UserSyncCfgItem_HisCode out;
    ASSERT_TRUE(IData_UserSyncCfg::GetCfgItem_HisCode(7, &out));
    EXPECT_FALSE(out.changed);
    IData_UserSyncCfg::SetCfgItem_HisCode(7, code);  // the same code: no change
    IData_UserSyncCfg::GetCfgItem_HisCode(7, &out);
    EXPECT_FALSE(out.changed);
    std::strcpy(code.code, "00005");
    IData_UserSyncCfg::SetCfgItem_HisCode(7, code);
    IData_UserSyncCfg::GetCfgItem_HisCode(7, &out);
    EXPECT_STREQ(out.code, "00005");
    EXPECT_TRUE(out.changed);

    std::strcpy(code.code, "AAPL");
    IData_UserSyncCfg::SetDownloadCfgMap_HisCode({{7, code}});
    IData_UserSyncCfg::GetCfgItem_HisCode(7, &out);
    EXPECT_STREQ(out.code, "AAPL");
    EXPECT_FALSE(out.changed);
}

}  // namespace
