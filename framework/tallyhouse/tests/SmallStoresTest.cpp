// Bulletins, market dates and states, permissions, application record, login
// user and user profiles.
#include "StoreTestSupport.h"

#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_UserProfile.h>

#include <cstring>

namespace {

Qdt_Qot_Bulletin Bulletin(std::int32_t id, std::uint32_t time, char16_t mark = u'a') {
    Qdt_Qot_Bulletin b;
    b.nID = id;
    b.nTime = time;
    b.szText1[0] = mark;
    return b;
}

std::vector<std::int32_t> Ids(std::uint64_t sec, unsigned from = 0, unsigned to = 0xFFFFFFFFu) {
    Qdt_Qot_Bulletin* list = nullptr;
    const int n = IQVData_Qot_Bulletin::GetItemList(sec, QV_BulletinType_2, from, to, &list);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(list[i].nID);
    // Through the void* form, as callers that lost the type do.
    ITallyhouse::DeleteArr(static_cast<void*>(list));
    return ids;
}

}  // namespace

TEST_F(StoresTest, BulletinsMergeByIdAndTime) {
    // The first batch is taken in the given order, unsorted as it is.
    const Qdt_Qot_Bulletin first[] = {Bulletin(1, 50), Bulletin(2, 90), Bulletin(3, 70)};
    EXPECT_EQ(IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_2, first, 3), 3);
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{1, 2, 3}));
    // A repeated id is overwritten in place and not counted; a new bulletin
    // goes before the first one not newer than it, equal times included.
    const Qdt_Qot_Bulletin later[] = {Bulletin(2, 10, u'z'), Bulletin(4, 50), Bulletin(6, 20), Bulletin(5, 1)};
    EXPECT_EQ(IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_2, later, 4), 3);
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{4, 1, 6, 2, 3, 5}));
    Qdt_Qot_Bulletin got;
    ASSERT_TRUE(IQVData_Qot_Bulletin::GetItem(1, QV_BulletinType_2, 2, &got));
    EXPECT_EQ(got.szText1[0], u'z');
    EXPECT_EQ(got.nTime, 10u);
    ASSERT_TRUE(IQVData_Qot_Bulletin::GetItemNewest(1, QV_BulletinType_2, &got));
    EXPECT_EQ(got.nID, 4);
    ASSERT_TRUE(IQVData_Qot_Bulletin::GetItemOldest(1, QV_BulletinType_2, &got));
    EXPECT_EQ(got.nID, 5);
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItem(1, QV_BulletinType_2, 77, &got));
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(1, QV_BulletinType_1, &got));
    EXPECT_EQ(checks.Count(), 0);
}

TEST_F(StoresTest, BulletinRangesAndRefusals) {
    const Qdt_Qot_Bulletin items[] = {Bulletin(1, 30), Bulletin(2, 20), Bulletin(3, 10)};
    IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_2, items, 3);
    EXPECT_EQ(Ids(1, 10, 30), (std::vector<std::int32_t>{2}));  // both bounds excluded
    EXPECT_EQ(Ids(1, 9, 31), (std::vector<std::int32_t>{1, 2, 3}));
    Qdt_Qot_Bulletin* list = nullptr;
    EXPECT_EQ(IQVData_Qot_Bulletin::GetItemList(1, QV_BulletinType_2, 20, 20, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(checks.Count(), 0);

    Qdt_Qot_Bulletin got;
    EXPECT_EQ(IQVData_Qot_Bulletin::GetItemList(1, QV_BulletinType_2, 21, 20, &list), -1);
    EXPECT_EQ(IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType(4), items, 3), -1);
    EXPECT_EQ(IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_2, items, 0), -1);
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(1, QV_BulletinType(0), &got));
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemOldest(1, QV_BulletinType_2, nullptr));
    EXPECT_EQ(checks.Count(), 5);

    IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_3, items, 1);
    IQVData_Qot_Bulletin::AddItemList(2, QV_BulletinType_2, items, 1);
    IQVData_Qot_Bulletin::ClearCache(1);
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(1, QV_BulletinType_2, &got));
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(1, QV_BulletinType_3, &got));
    EXPECT_TRUE(IQVData_Qot_Bulletin::GetItemNewest(2, QV_BulletinType_2, &got));
    IQVData_Qot_Bulletin::ClearCache(0);
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(2, QV_BulletinType_2, &got));
}

TEST_F(StoresTest, MarketRecordsAreReplacedWholeAndListedByTheTypeTheyCarry) {
    IQVData_Qot_EventNotice::SetMarketTradeDate({QV_QuoteMktID(3), QV_QuoteMktType(1), 100});
    IQVData_Qot_EventNotice::SetMarketTradeDate({QV_QuoteMktID(-2), QV_QuoteMktType(1), 200});
    IQVData_Qot_EventNotice::SetMarketTradeDate({QV_QuoteMktID(1), QV_QuoteMktType(2), 300});
    IQVData_Qot_EventNotice::SetMarketTradeDate({QV_QuoteMktID(3), QV_QuoteMktType(1), 101});

    Qdt_Qot_MarketTradeDate* dates = nullptr;
    ASSERT_EQ(IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktType(1), &dates), 2);
    EXPECT_EQ(dates[0].enMarketID, -2);  // ascending market id, signed
    EXPECT_EQ(dates[1].nTradeDate, 101);
    ITallyhouse::DeleteArr(dates);
    dates = nullptr;
    EXPECT_EQ(IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktType(9), &dates), 0);
    EXPECT_EQ(dates, nullptr);

    Qdt_Qot_MarketStateInfo state;
    EXPECT_FALSE(IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktID(3), &state));  // the other map
    state.enMarketID = QV_QuoteMktID(3);
    state.enMarketType = QV_QuoteMktType(2);  // not what market 3 carries elsewhere
    state.szText2[0] = u'T';
    IQVData_Qot_EventNotice::SetMarketStateInfo(state);
    Qdt_Qot_MarketStateInfo* states = nullptr;
    ASSERT_EQ(IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktType(2), &states), 1);
    EXPECT_EQ(states[0].szText2[0], u'T');
    ITallyhouse::DeleteArr(states);
    EXPECT_EQ(checks.Count(), 0);
    EXPECT_EQ(IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktType(2), nullptr), -1);
    EXPECT_FALSE(IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktID(3), nullptr));
    EXPECT_EQ(checks.Count(), 2);
}

TEST_F(StoresTest, PermissionsHoldWhateverLevelIsSet) {
    IQVData_Qot_Permission::SetHKQotStatus(QV_QotStatus_HK(3));
    IQVData_Qot_Permission::SetUSQotStatus(QV_QotStatus_US(-4));
    IQVData_Qot_Permission::SetCNQotStatus(QV_QotStatus_CN(5));
    IQVData_Qot_Permission::SetHKOptionQotStatus(QV_QotStatus_HK(6));
    IQVData_Qot_Permission::SetUSOptionsQotAuth(true);
    EXPECT_EQ(IQVData_Qot_Permission::GetHKQotStatus(), 3);
    EXPECT_EQ(IQVData_Qot_Permission::GetUSQotStatus(), -4);
    EXPECT_EQ(IQVData_Qot_Permission::GetCNQotStatus(), 5);
    EXPECT_EQ(IQVData_Qot_Permission::GetHKOptionQotStatus(), 6);
    EXPECT_TRUE(IQVData_Qot_Permission::HasUSOptionsQotAuth());
}

TEST_F(StoresTest, ApplicationRecordAndLanguage) {
    Qdt_AppInfo got;
    std::memset(&got, 0x5A, sizeof got);
    EXPECT_FALSE(IQVData_AppInfo::GetAppInfo(&got));
    EXPECT_TRUE(std::all_of(reinterpret_cast<char*>(&got), reinterpret_cast<char*>(&got + 1),
                            [](char c) { return c == 0; }));
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_AppInfo.cpp"}));

    Qdt_AppInfo info{};
    std::strcpy(info.szDeviceID, "dev-1");
    std::strcpy(info.szSystem2, "PC Windows 10.0");
    IQVData_AppInfo::SetAppInfo(info);
    ASSERT_TRUE(IQVData_AppInfo::GetAppInfo(&got));
    EXPECT_EQ(std::memcmp(&got, &info, sizeof info), 0);

    IQVData_AppInfo::SetAppLanguage(QV_AppLanguage_1);
    IQVData_AppInfo::SetAppLanguage(QV_AppLanguage(3));
    EXPECT_EQ(IQVData_AppInfo::GetAppLanguage(), QV_AppLanguage_1);
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_AppInfo.cpp"}));
}

TEST_F(StoresTest, AuthorityFlagsAndAdministrators) {
    const struct {
        std::uint32_t flags;
        bool admin;
    } cases[] = {{0x10, true}, {0x02, true}, {0x04, true}, {0x01, false}, {0x08 | 0x20, false}, {0, false}};
    for (const auto& c : cases) {
        IQVData_LoginUser::SetAuthFlag(c.flags);
        EXPECT_EQ(IQVData_LoginUser::IsAdminUser(), c.admin) << c.flags;
        EXPECT_EQ(IQVData_LoginUser::IsHaveAuth(c.flags), c.flags != 0) << c.flags;
    }
    IQVData_LoginUser::SetAuthFlag(0x10);
    EXPECT_FALSE(IQVData_LoginUser::IsHaveAuth(0x01));
    IQVData_LoginUser::SetUserID(123456789012ull);
    EXPECT_EQ(IQVData_LoginUser::GetUserID(), 123456789012ull);
    EXPECT_FALSE(IQVData_LoginUser::IsLogined());
}

TEST_F(StoresTest, ProfilesMergeOnlyTheFlaggedFields) {
    Qdt_UserProfile given;
    given.userId = 999;  // never read: the key is the user id argument
    std::u16string nick = u"Trader";
    std::copy(nick.begin(), nick.end(), given.nickName);
    given.avatar[0] = u'A';
    given.profileByte = 7;

    const QV_UserProfileFlag avatarOnly[] = {QV_UserProfileFlag_Avatar};
    IQVData_UserProfile::SetUserProfile(5, given, avatarOnly, 1);
    Qdt_UserProfile got;
    ASSERT_TRUE(IQVData_UserProfile::GetUserProfile(5, &got));
    EXPECT_EQ(got.userId, 5u);
    EXPECT_EQ(got.avatar[0], u'A');
    EXPECT_EQ(got.nickName[0], 0);
    EXPECT_EQ(got.profileByte, 0);

    given.avatar[0] = u'B';
    const QV_UserProfileFlag nickAndByte[] = {QV_UserProfileFlag_NickName, QV_UserProfileFlag(3),
                                              QV_UserProfileFlag_ProfileByte};
    IQVData_UserProfile::SetUserProfile(5, given, nickAndByte, 3);
    ASSERT_TRUE(IQVData_UserProfile::GetUserProfile(5, &got));
    EXPECT_EQ(std::u16string(got.nickName), u"Trader");
    EXPECT_EQ(got.avatar[0], u'A');
    EXPECT_EQ(got.profileByte, 7);
    EXPECT_EQ(checks.Count(), 0);

    IQVData_UserProfile::SetUserProfile(6, given, nickAndByte, 0);
    EXPECT_FALSE(IQVData_UserProfile::GetUserProfile(6, &got));
    EXPECT_EQ(checks.Count(), 2);
}

TEST_F(StoresTest, AProfileTextWithoutTerminatorIsCutInsideItsField) {
    Qdt_UserProfile given;
    for (auto& unit : given.nickName) unit = u'n';
    given.avatar[0] = u'X';  // must not leak into the nickname
    const QV_UserProfileFlag nick[] = {QV_UserProfileFlag_NickName};
    IQVData_UserProfile::SetUserProfile(8, given, nick, 1);
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_UserProfile.cpp"}));
    Qdt_UserProfile got;
    ASSERT_TRUE(IQVData_UserProfile::GetUserProfile(8, &got));
    EXPECT_EQ(std::u16string(got.nickName), std::u16string(63, u'n'));
}
