#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_SvrTime.h>
#include <Ledgerbank/IData_Template.h>

#include <set>
#include <string>

#include "ErrTableBuilder.h"
#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

// The built rows and whether each exists now.
std::vector<std::pair<std::string, bool>> Presence() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& row : LedgerbankRowsForTesting())
        if (row.built) out.emplace_back(row.facade, row.present);
    return out;
}

TEST(StoreRegistry, OrdersAreCompleteAndUnique) {
    const auto rows = LedgerbankRowsForTesting();
    std::set<int> init, unInit, clear;
    for (const auto& row : rows) {
        if (row.initStep) {
            EXPECT_TRUE(init.insert(row.initStep).second) << row.facade;
        }
        if (row.unInitStep) {
            EXPECT_TRUE(unInit.insert(row.unInitStep).second) << row.facade;
        }
        if (row.clearStep) {
            EXPECT_TRUE(clear.insert(row.clearStep).second) << row.facade;
        }
        EXPECT_TRUE(row.group == 'A' || row.group == 'B') << row.facade;
    }
    // Creation steps 1-75 but 69 (the second step of an earlier row),
    // destruction 1-75, clear-all 1-55.
    EXPECT_EQ(init.size(), 74u);
    EXPECT_EQ(*init.rbegin(), 75);
    EXPECT_EQ(init.count(69), 0u);
    EXPECT_EQ(unInit.size(), 75u);
    EXPECT_EQ(*unInit.rbegin(), 75);
    EXPECT_EQ(clear.size(), 55u);
    EXPECT_EQ(*clear.rbegin(), 55);
    // Stores whose data belongs to no user are never cleared.
    for (const char* kept :
         {"IData_ErrCode", "IData_LinkURL", "IData_UserSyncCfg", "IData_HKS_StockList",
          "IData_SvrTime", "IData_NewStockList", "IData_HotStock"}) {
        const auto* row = lbtest::FindRow(rows, kept);
        ASSERT_NE(row, nullptr) << kept;
        EXPECT_EQ(row->clearStep, 0) << kept;
    }
}

TEST_F(StoresTest, InitMakesGroupAOnlyWithFalseAndEveryGroupWithTrue) {
    for (const auto& [facade, present] : Presence()) EXPECT_FALSE(present) << facade;
    ILedgerbank::Init(false);
    for (const auto& row : LedgerbankRowsForTesting())
        if (row.built) {
            // The turnover store has a second creation step in group A.
            const bool madeByA = (row.group == 'A' && row.initStep > 0) ||
                                 row.facade == "IData_Ledgerbank_DSCJTJ";
            EXPECT_EQ(row.present, madeByA) << row.facade;
        }

    IData_ServerInfo::SetLoginFailedDesc("kept");
    IData_ErrCode::SetLanguageID(LanguageID_English);
    ILedgerbank::Init(true);
    ILedgerbank::Init(true);
    for (const auto& row : LedgerbankRowsForTesting())
        if (row.built) {
            EXPECT_EQ(row.present, row.initStep > 0) << row.facade;
        }
    char text[512];
    IData_ServerInfo::GetLoginFailedDesc(text);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(IData_ErrCode::GetLanguageID(), LanguageID_English);
}

TEST_F(StoresTest, ClearAllDataBeforeInitMakesOnlyTheStoresWhoseClearCreates) {
    ILedgerbank::ClearAllData();
    for (const auto& row : LedgerbankRowsForTesting())
        if (row.built) {
            EXPECT_EQ(row.present, row.clearStep > 0 && row.clearCreates) << row.facade;
        }
}

TEST_F(StoresTest, ClearAllDataKeepsTheErrorTableAndEmptiesUserData) {
    ILedgerbank::Init(true);
    const auto table = lbtest::ErrTable(7).Entry(100, u"zh", u"tw", u"en").Bytes();
    ASSERT_TRUE(IData_ErrCode::ReadFromBuf(table.data(), static_cast<int>(table.size())));
    IData_ErrCode::SetLanguageID(LanguageID_English);
    IData_ServerInfo::SetLoginFailedDesc("bad password");
    IData_ServerInfo::SetServerTime(1700000000);

    ILedgerbank::ClearAllData();
    WCHAR text[256] = {};
    ASSERT_TRUE(IData_ErrCode::GetErrDesc(100, text));
    EXPECT_EQ(std::u16string(text), u"en");
    EXPECT_EQ(IData_ErrCode::GetLocalVersionNo(), 7);
    char failed[512];
    IData_ServerInfo::GetLoginFailedDesc(failed);
    EXPECT_STREQ(failed, "");
    EXPECT_NE(IData_ServerInfo::GetServerTime(), 1700000000u);
}

TEST_F(StoresTest, AfterUnInitCreateOnUseGivesAnEmptyStoreAndPresentOnlyGivesNothing) {
    ILedgerbank::Init(true);
    IData_ServerInfo::SetHuiShouXinDaiDesc("notice");
    IData_SvrTime::StopNotifyTime();
    ILedgerbank::UnInit();
    for (const auto& [facade, present] : Presence()) EXPECT_FALSE(present) << facade;

    OM::OMTime clock{};
    EXPECT_FALSE(IData_SvrTime::GetClockForTesting(&clock, nullptr));  // present-only
    EXPECT_FALSE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_SvrTime")->present);

    char text[512] = "x";
    IData_ServerInfo::GetHuiShouXinDaiDesc(text);  // create-on-use
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_ServerInfo")->present);
    ILedgerbank::UnInit();
    ILedgerbank::UnInit();  // a second call does nothing
}

TEST_F(StoresTest, TheSmallestStoreIsMadeByItsOwnFacadeOnly) {
    ILedgerbank::Init(true);
    EXPECT_FALSE(IData_Template::IsPresent());
    IData_Template::Clear();  // makes it
    EXPECT_TRUE(IData_Template::IsPresent());
    ILedgerbank::UnInit();  // not the registry's
    EXPECT_TRUE(IData_Template::IsPresent());
    IData_Template::UnInit();
    IData_Template::UnInit();
    EXPECT_FALSE(IData_Template::IsPresent());
}

}  // namespace
