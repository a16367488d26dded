#include <Ledgerbank/IData_Chat_Expression.h>

#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using X = IData_Chat_Expression;

std::shared_ptr<GroupExpressionData> Group(std::initializer_list<std::pair<std::string, std::u16string>> items) {
    auto data = std::make_shared<GroupExpressionData>();
    for (const auto& [id, path] : items) {
        ExpressionItem item;
        item.emoticon_id = id;
        item.imagePath = path;
        data->list.push_back(item);
    }
    return data;
}

std::u16string Path(const char* key) {
    WCHAR out[260] = u"absent";
    return X::GetImgPath(key, out) ? std::u16string(out) : u"absent";
}

TEST_F(StoresTest, EmoticonGroupsKeepTheirFirstDataAndOrder) {
    X::InsertGroupID("A");  // made on first use
    X::InsertGroupID("A");
    EXPECT_EQ(X::GetEmotionGroupSize(), 2) << "no data yet: listed twice";
    X::InsertGroupID2GroupData("A", Group({{"7", u"a7.png"}}));
    X::InsertGroupID("A");
    EXPECT_EQ(X::GetEmotionGroupSize(), 2);

    const auto first = X::GetGroupExpressionData("A");
    X::InsertGroupID2GroupData("A", Group({{"7", u"other.png"}, {"8", u"a8.png"}}));
    EXPECT_EQ(X::GetGroupExpressionData("A"), first) << "the first data stays";
    EXPECT_EQ(X::GetEmotionSize("A"), 1);
    EXPECT_EQ(Path("A7"), u"a7.png");
    EXPECT_EQ(Path("A8"), u"a8.png") << "new keys of later data are still added";

    // Keys are plain concatenations: group "A7" with an empty emoticon id
    // meets emoticon 7 of group A, and the first stored keeps the key.
    X::InsertGroupID2GroupData("A7", Group({{"", u"clash.png"}}));
    EXPECT_EQ(Path("A7"), u"a7.png");

    X::InsertGroupID2GroupData("E", nullptr);
    EXPECT_EQ(X::GetEmotionSize("E"), 0);
    EXPECT_EQ(X::GetEmotionSize("missing"), 0);
    EXPECT_EQ(X::GetGroupExpressionData("missing"), nullptr);
}

TEST_F(StoresTest, EmoticonCopiesAreBoundedAndIndexesChecked) {
    X::InsertGroupID(std::string(300, 'g').c_str());
    char id[260];
    ASSERT_TRUE(X::GetGroupID(0, id));
    EXPECT_EQ(std::string(id), std::string(259, 'g'));
    char small[4];
    ASSERT_TRUE(X::GetGroupID(0, small, sizeof small));
    EXPECT_STREQ(small, "ggg");
    EXPECT_FALSE(X::GetGroupID(-1, id));
    EXPECT_FALSE(X::GetGroupID(1, id));

    X::SetVersion(std::string(300, 'v').c_str());
    char version[260];
    X::GetVersion(version);
    EXPECT_EQ(std::string(version), std::string(259, 'v'));
}

TEST_F(StoresTest, EmoticonClearKeepsTheVersion) {
    X::SetVersion("12");
    X::InsertGroupID("A");
    X::InsertGroupID2GroupData("A", Group({{"1", u"p"}}));
    ILedgerbank::ClearAllData();
    EXPECT_EQ(X::GetEmotionGroupSize(), 0);
    EXPECT_EQ(Path("A1"), u"absent");
    char version[260] = {};
    X::GetVersion(version);
    EXPECT_STREQ(version, "12");
    ILedgerbank::UnInit();
    X::GetVersion(version);
    EXPECT_STREQ(version, "") << "UnInit ends the store";
}

}  // namespace
