#include <Bedrock/OMFileHelper.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <testing/WarnProbe.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ErrTableBuilder.h"
#include "LedgerbankTestSupport.h"

namespace {

using lbtest::ErrTable;

class ErrCodeTest : public lbtest::StoresTest {
protected:
    static bool Read(const std::vector<char>& bytes) {
        return IData_ErrCode::ReadFromBuf(bytes.data(), static_cast<int>(bytes.size()));
    }
    static std::u16string Desc(int code, LanguageID language = LanguageID_Current) {
        WCHAR text[256] = u"untouched";
        IData_ErrCode::GetErrDesc(code, text, language);
        return text;
    }
};

TEST_F(ErrCodeTest, ReadsATableAndAnswersInEachLanguage) {
    EXPECT_EQ(IData_ErrCode::GetLocalVersionNo(), 0);
    ASSERT_TRUE(Read(
        ErrTable(42).Entry(-5, u"简", u"繁", u"Eng").Entry(1, u"", u"", u"empty others").Bytes()));
    EXPECT_EQ(IData_ErrCode::GetLocalVersionNo(), 42);
    EXPECT_EQ(Desc(-5, LanguageID_SimplifiedChinese), u"简");
    EXPECT_EQ(Desc(-5, LanguageID_TraditionalChinese), u"繁");
    EXPECT_EQ(Desc(-5, LanguageID_English), u"Eng");
    EXPECT_EQ(Desc(1, LanguageID_SimplifiedChinese), u"");
    // The current language follows SetLanguageID.
    EXPECT_EQ(Desc(-5), u"简");
    IData_ErrCode::SetLanguageID(LanguageID_English);
    EXPECT_EQ(Desc(-5), u"Eng");
}

TEST_F(ErrCodeTest, RefusedLookupsLeaveTheBufferAndReportAFailedCheck) {
    ASSERT_TRUE(Read(ErrTable(1).Entry(7, u"a", u"b", u"c").Bytes()));
    vltest::WarnProbe probe;
    EXPECT_EQ(Desc(8), u"untouched");                              // unknown code
    EXPECT_EQ(Desc(7, static_cast<LanguageID>(2)), u"untouched");  // unknown language
    EXPECT_FALSE(IData_ErrCode::GetErrDesc(7, nullptr, LanguageID_English));
    EXPECT_EQ(probe.Count(), 3);
}

TEST_F(ErrCodeTest, LongestTextIsKeptWhole) {
    const std::u16string longest(255, u'x');
    ASSERT_TRUE(Read(ErrTable(1).Entry(3, longest, u"", u"").Bytes()));
    EXPECT_EQ(Desc(3, LanguageID_SimplifiedChinese), longest);
}

TEST_F(ErrCodeTest, BadTablesAreRejectedAndTheLoadedOneStays) {
    ASSERT_TRUE(Read(ErrTable(9).Entry(100, u"old", u"old", u"old").Bytes()));
    auto extraByte = ErrTable(10).Entry(100, u"new", u"new", u"new").Bytes();
    extraByte.push_back(0);
    auto cutText = ErrTable(10).Entry(100, u"new", u"new", u"new").Bytes();
    cutText.pop_back();
    const std::vector<std::vector<char>> bad{
        ErrTable(10, 3).Entry(100, u"new", u"new", u"new").Entry(101, u"n", u"n", u"n").Bytes(),
        extraByte,
        cutText,
        ErrTable(10, 32767)
            .Entry(100, u"new", u"new", u"new")
            .Bytes(),                       // count far beyond the data
        ErrTable(10, -1 & 0xFFFF).Bytes(),  // negative count
        {1, 0, 0},                          // shorter than the header
    };
    vltest::WarnProbe probe;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(Read(bad[i])) << "case " << i;
        EXPECT_EQ(Desc(100, LanguageID_English), u"old") << "case " << i;
        EXPECT_EQ(IData_ErrCode::GetLocalVersionNo(), 9) << "case " << i;
    }
    EXPECT_GE(probe.Count(), static_cast<int>(bad.size()));
    EXPECT_FALSE(IData_ErrCode::ReadFromBuf(nullptr, 4));
    EXPECT_FALSE(IData_ErrCode::ReadFromBuf("x", 0));
}

TEST_F(ErrCodeTest, DuplicateCodeKeepsTheFirstText) {
    vltest::WarnProbe probe;
    ASSERT_TRUE(
        Read(ErrTable(2).Entry(5, u"first", u"", u"").Entry(5, u"second", u"", u"").Bytes()));
    EXPECT_EQ(Desc(5, LanguageID_SimplifiedChinese), u"first");
    EXPECT_EQ(probe.Count(), 1);
}

TEST_F(ErrCodeTest, ReadsTheStoredFileForm) {
    char folder[] = "/tmp/vl-errcode-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/ErrCode.dat";
    const std::u16string path(file.begin(), file.end());
    const auto table = ErrTable(77).Entry(12, u"a", u"b", u"stored").Bytes();
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        path.c_str(), table.data(), static_cast<int>(table.size())));
    ASSERT_TRUE(IData_ErrCode::ReadFromFile(path.c_str()));
    EXPECT_EQ(IData_ErrCode::GetLocalVersionNo(), 77);
    EXPECT_EQ(Desc(12, LanguageID_English), u"stored");

    // A plain (not enciphered) file, a missing file and no path are refused.
    ASSERT_TRUE(
        OMFileHelper::SaveDataToFile(path.c_str(), table.data(), static_cast<int>(table.size())));
    EXPECT_FALSE(IData_ErrCode::ReadFromFile(path.c_str()));
    const std::u16string missing = path + u".none";
    EXPECT_FALSE(IData_ErrCode::ReadFromFile(missing.c_str()));
    EXPECT_FALSE(IData_ErrCode::ReadFromFile(u""));
    EXPECT_FALSE(IData_ErrCode::ReadFromFile(nullptr));
    std::remove(file.c_str());
    rmdir(folder);
}

}  // namespace
