#include <Common/CommUtil.h>
#include <Ledgerbank/ConnectIPList.h>
#include <Ledgerbank/IData_Medal.h>
#include <testing/WarnProbe.h>

#include <cstring>

#include "LedgerbankTestSupport.h"

namespace {

using Follow = IData_SNS_Follow;

class CommunityStoresTest : public lbtest::StoresTest {};

tagProfileDesc Profile(std::uint64_t id, const char* nick, int medals) {
    tagProfileDesc p;
    p.nUserID = id;
    p.strNick = nick;
    for (int i = 0; i < medals; ++i) p.vecMedals.push_back({i, i, "medal", "url"});
    return p;
}

TEST_F(CommunityStoresTest, ProfileUpdatesReplaceTheRecordInPlace) {
    tagUserProfiles first;
    first.vecProfiles = {Profile(1, "one", 2), Profile(2, "two", 0)};
    IData_Medal::UpdateUserProfileCollection(&first);
    tagProfileDesc* held = IData_Medal::GetProfileDesc(1);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->vecMedals.size(), 2u);
    tagUserProfiles second;
    second.vecProfiles = {Profile(1, "uno", 0)};
    IData_Medal::UpdateUserProfileCollection(&second);
    EXPECT_EQ(IData_Medal::GetProfileDesc(1), held);
    EXPECT_EQ(held->strNick, "uno");
    EXPECT_TRUE(held->vecMedals.empty());

    vltest::WarnProbe warns;
    IData_Medal::UpdateUserProfileCollection(nullptr);
    EXPECT_EQ(IData_Medal::DeleteProfleDesc(9), 0);
    EXPECT_TRUE(warns.Expect(2));
    EXPECT_EQ(IData_Medal::DeleteProfleDesc(2), 1);
    EXPECT_EQ(IData_Medal::GetProfileDesc(2), nullptr);
    ILedgerbank::ClearAllData();
    EXPECT_EQ(IData_Medal::GetProfileDesc(1), nullptr);
}

std::vector<std::uint64_t> Following(std::int64_t user) {
    const Dts_Following_Item* items = reinterpret_cast<const Dts_Following_Item*>(1);
    int count = -1;
    Follow::GetFollowingList(user, &items, &count);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(items[i].nUserID);
    if (count == 0) {
        EXPECT_EQ(items, nullptr);
    }
    return ids;
}

TEST_F(CommunityStoresTest, FollowPagesAppendOnlyNewIdsAndAFirstPageStartsAfresh) {
    Follow::Init();
    const Dts_Following_Item page1[] = {{1}, {2}, {2}}, page2[] = {{2}, {3}, {1}, {4}};
    Follow::UpdateFollowingList(10, page1, 3, false);
    Follow::UpdateFollowingList(10, page2, 4, true);
    EXPECT_EQ(Following(10), (std::vector<std::uint64_t>{1, 2, 2, 3, 4}));
    Follow::SetHasAllFollowingLisUpdated(10, 1);
    const Dts_Follower_Item fans[] = {{7}};
    Follow::UpdateFollowerList(20, fans, 1, false);

    Follow::UpdateFollowingList(20, page2, 1, false);  // user A's first page drops B's list
    EXPECT_TRUE(Following(10).empty());
    int flag = 5;
    Follow::GetHasAllFollowingListUpdated(10, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Following(20), (std::vector<std::uint64_t>{2}));
    const Dts_Follower_Item* items = nullptr;
    int count = 0;
    Follow::GetFollowerList(20, &items, &count);
    EXPECT_EQ(count, 1);  // follower lists untouched

    Follow::UpdateFollowingList(-1, page1, 3, true);
    EXPECT_TRUE(Following(-1).empty());
}

TEST_F(CommunityStoresTest, SummariesAreOnlyReadWhenStoredAndTheStoreIsPresent) {
    Dts_Follow_Summary out;
    out.nFollowerCount = 77;
    EXPECT_FALSE(Follow::GetFollowSummary(5, out));  // no store yet
    Follow::UpdateFollowSummary({5, 1, 2, 3});
    Follow::Init();
    EXPECT_FALSE(Follow::GetFollowSummary(5, out));
    EXPECT_EQ(out.nUserID, 5u);
    EXPECT_EQ(out.nFollowerCount, 77);  // only the id was filled
    Follow::UpdateFollowSummary({5, 1, 2, 3});
    EXPECT_TRUE(Follow::GetFollowSummary(5, out));
    EXPECT_EQ(out.nFollowerCount, 2);
    Dts_Follow_QVCCount count;
    Follow::UpdateFollowQVCCount({6, 9});
    EXPECT_TRUE(Follow::GetFollowQVCount(6, count));
    EXPECT_EQ(count.nCount, 9);
    Follow::Clear();
    EXPECT_FALSE(Follow::GetFollowSummary(5, out));
    int flag = 3;
    Follow::UnInit();
    Follow::GetHasAllFollowerListUpdated(5, &flag);
    EXPECT_EQ(flag, 3);  // absent store: left as it was
}

class ConnectIPListTest : public ::testing::Test {
protected:
    void SetUp() override { ICConnectIPList::Uninit(); }
    void TearDown() override {
        ICConnectIPList::Uninit();
        ICommConfig::RemoveCommBlob("Ledgerbank", "DefaultConnectHost");
    }
};

TEST_F(ConnectIPListTest, LinesBecomeAddresses) {
    ICConnectIPList::Init();
    const struct {
        const char* text;
        std::vector<std::string> addresses;
    } cases[] = {{"a.host\nb.host", {"a.host", "b.host"}},
                 {"a\n\nb\n", {"a", "", "b"}},
                 {"a\r\n", {"a\r"}},
                 {"", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(ICConnectIPList::SetIPList(c.text, 0), static_cast<int>(c.addresses.size()));
        EXPECT_EQ(ICConnectIPList::GetCount(), static_cast<int>(c.addresses.size()));
        if (c.addresses.empty()) continue;
        std::vector<std::string>* list = nullptr;
        ICConnectIPList::GetIPList(&list);
        EXPECT_EQ(*list, c.addresses) << c.text;
    }
}

TEST_F(ConnectIPListTest, WholeListReadersPutTheDefaultHostIntoAnEmptyList) {
    ICommConfig::SetCommBlob("Ledgerbank", "DefaultConnectHost", "login.example.test");
    ICConnectIPList::Init();
    char buffer[64];
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(ICConnectIPList::GetFirstIP(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(ICConnectIPList::GetIPList(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "login.example.test\n");
    EXPECT_EQ(ICConnectIPList::GetFirstIP(buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, "login.example.test");

    ICConnectIPList::SetIPList("first.host\nsecond.host\n", 0);
    char small[12];
    EXPECT_EQ(ICConnectIPList::GetIPList(small, sizeof small), 2);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ICConnectIPList::PutIPToFront("x", 1), 0);
    EXPECT_EQ(ICConnectIPList::PutIPToBack("x"), 0);
    EXPECT_EQ(ICConnectIPList::RemoveIP("first.host"), 0);
    EXPECT_EQ(ICConnectIPList::GetCount(), 2);
}

TEST_F(ConnectIPListTest, EveryMemberAnswersMinusOneWithoutTheList) {
    char buffer[8];
    std::vector<std::string>* list = nullptr;
    EXPECT_EQ(ICConnectIPList::SetIPList("a", 1), -1);
    EXPECT_EQ(ICConnectIPList::GetIPList(buffer, sizeof buffer), -1);
    EXPECT_EQ(ICConnectIPList::GetIPList(&list), -1);
    EXPECT_EQ(ICConnectIPList::GetCount(), -1);
    EXPECT_EQ(ICConnectIPList::GetFirstIP(buffer, sizeof buffer), -1);
    EXPECT_EQ(ICConnectIPList::PutIPToFront("a", 1), -1);
    EXPECT_EQ(ICConnectIPList::PutIPToBack("a"), -1);
    EXPECT_EQ(ICConnectIPList::RemoveIP("a"), -1);
    EXPECT_EQ(ICConnectIPList::GetConnectIPList(0), nullptr);
    EXPECT_NE(ICConnectIPList::GetConnectIPList(1), nullptr);
    EXPECT_EQ(ICConnectIPList::GetCount(), 0);
}

}  // namespace
