#include <Ledgerbank/IData_CommConfig.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using C = IData_CommConfig;

class CommConfigTest : public ::testing::Test {
protected:
    void SetUp() override { C::Init(); }
    void TearDown() override { C::Uninit(); }
};

TEST_F(CommConfigTest, KeysAndValuesAreTrimmedWhenStoredButNotWhenRead) {
    C::Add(" CrashUserID ", " 42 ");
    char buffer[260] = "default";
    C::Read(" CrashUserID ", buffer);
    EXPECT_STREQ(buffer, "default") << "read keys are not trimmed";
    C::Read("CrashUserID", buffer);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(C::ReadInt32("CrashUserID"), 42);

    C::Add("\t\r\nk\v\f", "\nv w\n");  // every blank of the set, inner blanks kept
    C::Read("k", buffer);
    EXPECT_STREQ(buffer, "v w");
    C::Add("k", 7);  // replaces, as decimal text
    C::Read("k", buffer);
    EXPECT_STREQ(buffer, "7");
}

TEST_F(CommConfigTest, ReadKeepsTheDefaultAndCutsLongValues) {
    char buffer[260] = "kept";
    C::Read("absent", buffer);
    EXPECT_STREQ(buffer, "kept");
    C::Add("empty", "   ");
    C::Read("empty", buffer);
    EXPECT_STREQ(buffer, "kept") << "an empty result keeps the default";

    C::Add("long", std::string(300, 'x').c_str());
    C::Read("long", buffer);
    EXPECT_EQ(std::string(buffer), std::string(258, 'x'));
    char small[8] = {};
    C::Read("long", small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(7, 'x')) << "bounded by the buffer too";

    WCHAR wide[260] = u"kept";
    C::Add(u"long", std::u16string(300, u'\u4e2d').c_str());
    C::Read(u"long", wide);
    EXPECT_EQ(std::u16string(wide), std::u16string(258, u'\u4e2d'));
}

TEST_F(CommConfigTest, WideFormsMeetNarrowOnesThroughTheCodePage) {
    C::Add(u"ProductName", u" \u884c\u60c5 ");
    WCHAR wide[260] = {};
    C::Read(u"ProductName", wide);
    EXPECT_EQ(std::u16string(wide), u"\u884c\u60c5");
    C::Add(u"permission_need_restart_mkt", 5);
    EXPECT_EQ(C::ReadInt32("permission_need_restart_mkt"), 5);
    EXPECT_EQ(C::ReadInt32(u"permission_need_restart_mkt"), 5);

    C::Add(static_cast<const WCHAR*>(nullptr), u"x");
    C::Add(u"nullvalue", static_cast<const WCHAR*>(nullptr));
    C::Read(u"nullvalue", wide);
    EXPECT_EQ(std::u16string(wide), u"\u884c\u60c5") << "nothing stored";
}

TEST_F(CommConfigTest, ReadInt32TakesTheLeadingInteger) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"7abc", 7}, {"-12", -12}, {"abc", 0}, {"", 0}, {"3 4", 3}};
    for (const auto& c : cases) {
        C::Add("n", c.text);
        EXPECT_EQ(C::ReadInt32("n"), c.expected) << c.text;
    }
    EXPECT_EQ(C::ReadInt32("absent"), 0);
}

TEST_F(CommConfigTest, NothingHappensWithoutTheStore) {
    C::Add("key", "value");
    C::Uninit();
    C::Uninit();  // a second call does nothing
    C::Add("other", 1);
    char buffer[260] = "untouched";
    C::Read("key", buffer);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(C::ReadInt32("other"), 0);
    C::Init();
    C::Read("key", buffer);
    EXPECT_STREQ(buffer, "untouched") << "a new store starts empty";
}

}  // namespace
