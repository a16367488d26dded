#include <Ledgerbank/IData_NationalCode.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using N = IData_NationalCode;

class NationalCodeTest : public lbtest::StoresTest {
protected:
    void Write(const std::string& content) {
        m_file = fs::temp_directory_path() /
                 ("vl_nationalcode_" + std::to_string(getpid()) + ".csv");
        std::ofstream(m_file, std::ios::binary) << content;
        N::SetFileForTesting(ledgerbank::FromFsPath(m_file));
    }
    void TearDown() override {
        lbtest::StoresTest::TearDown();
        N::SetFileForTesting({});
        fs::remove(m_file);
    }
    fs::path m_file;
};

std::u16string Str(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }

TEST_F(NationalCodeTest, ReadsUsableLinesInFileOrder) {
    // name,code / no comma / empty / extra commas / CR LF / over-long parts
    Write("China,86\nnocomma\n\nOdd,1,2\nCrlf,44\r\n"
          "A very long country name indeed,1234567890123\n\xE4\xB8\xAD\xE5\x9B\xBD,852\n");
    ASSERT_EQ(N::GetNationalCodeSize(), 5);
    const std::pair<std::u16string, std::u16string> expected[] = {
        {u"China", u"86"},
        {u"Odd", u"1,2"},
        {u"Crlf", u"44\r"},
        {u"A very long country nam", u"123456789"},
        {u"\u4e2d\u56fd", u"852"}};
    for (int i = 0; i < 5; ++i) {
        Dts_NationalCode r{};
        N::GetOneCountryNameAndNationalCode(i, &r);
        EXPECT_EQ(Str(r.country_name), expected[i].first) << i;
        EXPECT_EQ(Str(r.national_code), expected[i].second) << i;
    }
    Dts_NationalCode untouched{};
    untouched.country_name[0] = u'x';
    N::GetOneCountryNameAndNationalCode(5, &untouched);
    N::GetOneCountryNameAndNationalCode(-1, &untouched);
    EXPECT_EQ(Str(untouched.country_name), u"x");

    WCHAR code[10] = u"keep";
    for (int index : {0, 1, 7, -5}) N::GetNationalCode(index, code);
    EXPECT_EQ(Str(code), u"keep");
    N::GetNationalCode(3, code);
    EXPECT_EQ(Str(code), u"1,2");

    N::Clear();
    EXPECT_EQ(N::GetNationalCodeSize(), 0);
}

TEST_F(NationalCodeTest, SplitsPhoneAccounts) {
    Write("China,86\nHK,852\nCrlf,44\r\nLong,1234567\nTooLong,12345678\n");
    const std::u16string sep(1, u'\u2B67');
    const std::u16string n63(63, u'5'), n64(64, u'5');
    struct Case {
        std::u16string account;
        int result;
        std::u16string number, code;
    } cases[] = {
        {u"+86" + sep + u"13800000000", 2, u"13800000000", u"+86"},
        {u"+852" + sep + u"91234567", 3, u"91234567", u"+852"},
        {u"+99" + sep + u"1", -1, u"none", u"none"},
        {u"+44" + sep + u"1", -1, u"none", u"none"},  // the stored code ends in CR
        {u"+1234567" + sep + u"1", 5, u"1", u"+1234567"},
        {u"+12345678" + sep + u"1", -1, u"none", u"none"},
        {u"+86" + sep + n63, 2, n63, u"+86"},
        {u"+86" + sep + n64, -1, u"none", u"none"},
        {sep + u"86", -1, u"none", u"none"},
        {u"user@example.com", -1, u"none", u"none"},
    };
    for (const Case& c : cases) {
        WCHAR number[64] = u"none";
        WCHAR code[10] = u"none";
        EXPECT_EQ(N::IsNationalPhoneNumAcc(reinterpret_cast<const WCHAR*>(c.account.c_str()),
                                           number, code),
                  c.result)
            << std::string(c.account.begin(), c.account.end());
        EXPECT_EQ(Str(number), c.number);
        EXPECT_EQ(Str(code), c.code);
    }
    WCHAR number[64], code[10];
    EXPECT_EQ(N::IsNationalPhoneNumAcc(nullptr, number, code), 0);
}

TEST_F(NationalCodeTest, MissingFileGivesAnEmptyTable) {
    N::SetFileForTesting(u"/nonexistent/NationalCode.csv");
    EXPECT_EQ(N::GetNationalCodeSize(), 0);
}

}  // namespace
