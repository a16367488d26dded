#include <Ledgerbank/IData_QueryLanguage.h>
#include <Ledgerbank/LedgerbankUtil.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A temporary folder that goes with the test.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vl-lang-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

    // Writes a UTF-16 LE file with the byte-order mark.
    void WriteLanguageFile(const std::string& relative, const std::u16string& text,
                           bool bom = true) const {
        fs::create_directories(fs::path(m_path + "/" + relative).parent_path());
        std::ofstream out(m_path + "/" + relative, std::ios::binary);
        if (bom) out.write("\xFF\xFE", 2);
        for (char16_t c : text) {
            const char bytes[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            out.write(bytes, 2);
        }
    }
    void Touch(const std::string& relative) const {
        fs::create_directories(fs::path(m_path + "/" + relative).parent_path());
        std::ofstream(m_path + "/" + relative) << "x";
    }

private:
    std::string m_path;
};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        IData_QueryLanguage::UnInit();
        IData_QueryLanguage::SetLanguagesFolderForTesting(Wide(m_root.Path()));
    }
    void TearDown() override {
        IData_QueryLanguage::UnInit();
        IData_QueryLanguage::SetLanguagesFolderForTesting({});
    }
    static std::u16string Text(int id, int size = 256) {
        WCHAR out[256] = u"untouched";
        IData_QueryLanguage::GetLanguage(id, out, size);
        return out;
    }

    TempFolder m_root;
};

TEST_F(LanguageTest, LinesDefineTextsByTheirRules) {
    m_root.WriteLanguageFile(
        "English/a.ini",
        u"[section]\n 12 =abc\r\n12a=no\n\t7\t=tab\n=empty number\n99999999999=too big\n"
        u"3=x=y\n4=\n5=first\n");
    m_root.WriteLanguageFile("English/b.ini", u"5=second\n6=only here");
    IData_QueryLanguage::Init();
    ASSERT_TRUE(IData_QueryLanguage::SetLanguage(3));
    EXPECT_EQ(Text(12), u"abc");  // trimmed number, carriage return dropped
    EXPECT_EQ(Text(7), u"tab");
    EXPECT_EQ(Text(3), u"x=y");  // everything after the first "="
    EXPECT_EQ(Text(4), u"");
    EXPECT_EQ(Text(5), u"first");  // the file listed first wins
    EXPECT_EQ(Text(6), u"only here");
    EXPECT_EQ(Text(99), u"untouched");
}

TEST_F(LanguageTest, FoldersMatchWithoutCaseAndUnknownLanguagesKeepTheOldTexts) {
    m_root.WriteLanguageFile("ENGLISH/t.ini", u"1=one");
    m_root.WriteLanguageFile("SimplifiedChinese/t.ini", u"1=一");
    m_root.WriteLanguageFile("English/t.ini", u"1=second folder of the same name");
    m_root.Touch("TraditionalChinese/readme.txt");  // no .ini: no folder record
    m_root.WriteLanguageFile(".hidden/t.ini", u"1=hidden");
    EXPECT_EQ(IData_QueryLanguage::GetLanguage(), 0u);  // no object yet
    EXPECT_FALSE(IData_QueryLanguage::SetLanguage(3));  // present-only
    IData_QueryLanguage::Init();
    EXPECT_EQ(IData_QueryLanguage::GetLanguage(), 0u);  // none selected reads as 0
    ASSERT_TRUE(IData_QueryLanguage::SetLanguage(3));
    EXPECT_EQ(Text(1), u"one");
    EXPECT_FALSE(IData_QueryLanguage::SetLanguage(2));
    EXPECT_EQ(IData_QueryLanguage::GetLanguage(), 2u);
    EXPECT_EQ(Text(1), u"one");
    EXPECT_FALSE(IData_QueryLanguage::SetLanguage(1));
    ASSERT_TRUE(IData_QueryLanguage::SetLanguage(0));
    EXPECT_EQ(Text(1), u"一");
}

TEST_F(LanguageTest, TextMustFitWithItsTerminator) {
    m_root.WriteLanguageFile("English/t.ini", u"1=0123456789");
    m_root.WriteLanguageFile("English/u.ini", u"2=no mark", false);
    IData_QueryLanguage::Init();
    ASSERT_TRUE(IData_QueryLanguage::SetLanguage(3));
    vltest::WarnProbe probe;
    EXPECT_EQ(Text(1, 10), u"untouched");
    EXPECT_EQ(probe.Count(), 1);
    EXPECT_EQ(Text(1, 11), u"0123456789");
    EXPECT_EQ(Text(2), u"untouched");  // a file without the byte-order mark gives nothing
}

TEST(LedgerbankFileUtil, ListFilesAppendsMatchingFilesInNameOrder) {
    TempFolder dir;
    dir.Touch("b.ini");
    dir.Touch("a.ini");
    dir.Touch("c.txt");
    dir.Touch(".hidden.ini");
    dir.Touch("sub.ini/inner.ini");
    dir.Touch("plain/deep.ini");
    std::vector<std::u16string> list{u"kept"};
    const std::u16string root = Wide(dir.Path());
    EXPECT_EQ(ListFiles(root.c_str(), list, u"ini", false), 3);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"kept", root + u"/a.ini", root + u"/b.ini"}));
    list.clear();
    // Recursion reaches only subdirectories whose names match the pattern.
    EXPECT_EQ(ListFiles(root.c_str(), list, u"ini", true), 3);
    EXPECT_EQ(list.back(), root + u"/sub.ini/inner.ini");
    list.clear();
    EXPECT_EQ(ListFiles(root.c_str(), list, nullptr, false), 3);
    const std::u16string missing = root + u"/none";
    EXPECT_EQ(ListFiles(missing.c_str(), list, u"ini", false), 3);
}

TEST(LedgerbankFileUtil, CreateDirectoryPathMakesEveryLevel) {
    TempFolder dir;
    const std::u16string deep = Wide(dir.Path()) + u"\\one\\two/three";
    EXPECT_NE(CreateDirectoryPath(deep.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.Path() + "/one/two/three"));
    EXPECT_EQ(CreateDirectoryPath(deep.c_str()), 0);  // all there already
}

TEST(LedgerbankTextUtil, DigitsAndMapWalk) {
    EXPECT_FALSE(IsAllDigits(u""));
    EXPECT_FALSE(IsAllDigits(nullptr));
    EXPECT_FALSE(IsAllDigits(u"12a"));
    EXPECT_FALSE(IsAllDigits(u"１２"));  // full-width digits are not decimal digits here
    EXPECT_TRUE(IsAllDigits(u"0042"));

    std::vector<std::pair<int, int>> seen;
    ForEachMapEntry({{3, 30}, {1, 10}},
                    [&](const auto& entry) { seen.emplace_back(entry.first, entry.second); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 10}, {3, 30}}));
    EXPECT_THROW(ForEachMapEntry({{1, 1}}, nullptr), std::bad_function_call);
    EXPECT_NO_THROW(ForEachMapEntry({}, nullptr));
}

}  // namespace
