#include <Bedrock/OMEncode.h>
#include <platform/text.h>

#include "text_warn_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OMCharset, Utf8AndUtf16BothWays) {
    WarnProbe probe;
    WCHAR wide[8];
    EXPECT_EQ(1, OM::UTF8ToUnicode("", wide, 8)) << "just the NUL";
    EXPECT_EQ(u"", std::u16string(wide));
    EXPECT_EQ(5, OM::UTF8ToTChar("a\xE4\xB8\xAD\xF0\x9F\x98\x80", wide, 5));
    EXPECT_EQ(u"a\u4E2D\xD83D\xDE00", std::u16string(wide));
    EXPECT_EQ(3, OM::UTF8ToUnicode("\xC0z", wide, 8)) << "invalid input is replaced, not refused";
    EXPECT_EQ(u"\uFFFDz", std::u16string(wide));

    char narrow[16];
    EXPECT_EQ(9, OM::UnicodeToUTF8(u"a\u4E2D\xD83D\xDE00", narrow, 9));
    EXPECT_STREQ("a\xE4\xB8\xAD\xF0\x9F\x98\x80", narrow);
    EXPECT_EQ(4, OM::TCharToUTF8(u"\xDC00", narrow, 16));
    EXPECT_STREQ("\xEF\xBF\xBD", narrow);
    EXPECT_EQ(0, probe.Count());
}

TEST(OMCharset, AnsiIsTheSystemCodePage) {
    WCHAR wide[8];
    char narrow[8];
    EXPECT_EQ(3, OM::AnsiToUnicode("\xD6\xD0" "a", wide, 8));
    EXPECT_EQ(u"\u4E2Da", std::u16string(wide));
    EXPECT_EQ(5, OM::UnicodeToAnsi(u"\u4E2D\u6587", narrow, 8));
    EXPECT_STREQ("\xD6\xD0\xCE\xC4", narrow);

    ASSERT_TRUE(plat::SetAnsiCodePage(1252));
    EXPECT_EQ(2, OM::UnicodeToAnsi(u"\u00E9", narrow, 8));
    EXPECT_STREQ("\xE9", narrow);
    ASSERT_TRUE(plat::SetAnsiCodePage(936));
}

TEST(OMCharset, TextThatDoesNotFitLeavesTheDestinationEmpty) {
    WarnProbe probe;
    WCHAR wide[4] = u"old";
    char narrow[4] = "old";
    EXPECT_EQ(-1, OM::UTF8ToUnicode("abcd", wide, 4));
    EXPECT_EQ(u'\0', wide[0]);
    EXPECT_EQ(-1, OM::UTF8ToTChar("a\xE4\xB8\xAD\xF0\x9F\x98\x80", wide, 4)) << "a pair needs two units";
    EXPECT_EQ(u'\0', wide[0]);
    EXPECT_EQ(-1, OM::UnicodeToAnsi(u"\u4E2D\u6587", narrow, 4)) << "5 bytes with the NUL";
    EXPECT_EQ('\0', narrow[0]);
    EXPECT_EQ(3, probe.Count());

    narrow[0] = 'x';
    EXPECT_EQ(-1, OM::UnicodeToUTF8(nullptr, narrow, 4));
    EXPECT_EQ(-1, OM::UnicodeToUTF8(u"a", nullptr, 4));
    EXPECT_EQ(-1, OM::AnsiToUnicode("a", wide, 0));
    EXPECT_EQ('x', narrow[0]) << "refused arguments leave the destination alone";
    EXPECT_EQ(6, probe.Count());
}

TEST(OMHex, BinaryToHexAndBack) {
    WarnProbe probe;
    const char bytes[] = {'\x00', '\x0A', '\xFF', '\x7F'};
    char text[9];
    EXPECT_EQ(8, OM::BinToHexStr(bytes, 4, text, 9));
    EXPECT_STREQ("000AFF7F", text);

    char out[4] = {};
    EXPECT_EQ(2, OM::HexStrToBin("0aFf", 4, out, 2));
    EXPECT_EQ('\x0A', out[0]);
    EXPECT_EQ('\xFF', out[1]);
    EXPECT_EQ(0, probe.Count());
}

TEST(OMHex, RefusalsAreReported) {
    WarnProbe probe;
    const char bytes[] = {'\x01', '\x02'};
    char text[8] = "keep";
    char out[4] = {'a', 'b', 'c', 'd'};
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"hex capacity one short", OM::BinToHexStr(bytes, 2, text, 4)},
        {"no data", OM::BinToHexStr(nullptr, 2, text, 8)},
        {"n zero", OM::BinToHexStr(bytes, 0, text, 8)},
        {"odd length", OM::HexStrToBin("0aF", 3, out, 4)},
        {"capacity below half", OM::HexStrToBin("0a0b", 4, out, 1)},
        {"empty text", OM::HexStrToBin("", 2, out, 4)},
        {"null out", OM::HexStrToBin("0a", 2, nullptr, 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(0, c.result) << c.name;
    EXPECT_EQ(7, probe.Count());
    EXPECT_STREQ("keep", text);

    EXPECT_EQ(0, OM::HexStrToBin("0a1g", 4, out, 4)) << "a bad second character fails";
    EXPECT_EQ('\x0A', out[0]) << "bytes already written stay";
    EXPECT_EQ(0, OM::HexStrToBin("x1", 2, out, 4));
    EXPECT_EQ(9, probe.Count());
}

}  // namespace
