#include <Bedrock/OMEncode.h>
#include <platform/text.h>

#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

using vltest::WarnProbe;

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

    // The room is checked before anything is written: only the first
    // character is cleared, the rest of the destination keeps its bytes.
    const struct {
        const char* name;
        int (*convert)(WCHAR* wide, char* narrow);
    } tooSmall[] = {
        {"utf-8 to utf-16", [](WCHAR* w, char*) { return OM::UTF8ToUnicode("abcdef", w, 4); }},
        {"utf-16 to utf-8", [](WCHAR*, char* n) { return OM::UnicodeToUTF8(u"\u4E2Dab", n, 4); }},
        {"ansi to utf-16", [](WCHAR* w, char*) { return OM::AnsiToUnicode("abcdef", w, 4); }},
        {"utf-16 to ansi", [](WCHAR*, char* n) { return OM::UnicodeToAnsi(u"abcdef", n, 4); }},
    };
    for (const auto& c : tooSmall) {
        WCHAR w[4] = u"old";
        char n[4] = "old";
        EXPECT_EQ(-1, c.convert(w, n)) << c.name;
        const bool toWide = n[0] == 'o';
        EXPECT_EQ(toWide ? std::u16string(u"\0ld", 3) : u"old", std::u16string(w, 3)) << c.name;
        EXPECT_EQ(toWide ? "old" : std::string("\0ld", 3), std::string(n, 3)) << c.name;
    }
    EXPECT_EQ(7, probe.Count());

    narrow[0] = 'x';
    EXPECT_EQ(-1, OM::UnicodeToUTF8(nullptr, narrow, 4));
    EXPECT_EQ(-1, OM::UnicodeToUTF8(u"a", nullptr, 4));
    EXPECT_EQ(-1, OM::AnsiToUnicode("a", wide, 0));
    EXPECT_EQ('x', narrow[0]) << "refused arguments leave the destination alone";
    EXPECT_EQ(10, probe.Count());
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

namespace {

std::string Encode64(const std::string& bytes) {
    std::string out(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(static_cast<int>(bytes.size()))), '#');
    const int n = OM::Base64_Encode(bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                    static_cast<int>(out.size()));
    EXPECT_EQ('\0', out[static_cast<std::size_t>(n)]);
    return out.substr(0, static_cast<std::size_t>(n));
}

TEST(OMBase64, EncodesTheRfcVectors) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"a", "YQ=="},     {"ab", "YWI="},         {"abc", "YWJj"},
        {"abcd", "YWJjZA=="}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, Encode64(c.bytes));
        EXPECT_EQ(static_cast<int>(c.text.size()) + 1, OM::Base64_CalcEncBufLen(static_cast<int>(c.bytes.size())));
        char out[16] = {};
        const int n = OM::Base64_Decode(c.text.c_str(), static_cast<int>(c.text.size()), out, sizeof out);
        EXPECT_EQ(c.bytes, std::string(out, static_cast<std::size_t>(n)));
        EXPECT_EQ(static_cast<int>(c.bytes.size()),
                  OM::Base64_CalcDecBufLen(c.text.c_str(), static_cast<int>(c.text.size())));
    }
}

TEST(OMBase64, EncodeRefusals) {
    WarnProbe probe;
    char out[8] = "keep";
    EXPECT_EQ(0, OM::Base64_Encode("abc", 3, out, 4)) << "needs 5 with the NUL";
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ(0, OM::Base64_Encode(nullptr, 3, out, 8));
    EXPECT_EQ(0, OM::Base64_Encode("abc", 0, out, 8));
    EXPECT_EQ(0, OM::Base64_Encode("abc", 3, nullptr, 8));
    EXPECT_EQ(1, OM::Base64_CalcEncBufLen(0));
    EXPECT_EQ(INT_MAX, OM::Base64_CalcEncBufLen(INT_MAX)) << "sizes past int stop at its largest value";
    EXPECT_EQ(INT_MAX, OM::Url_CalcEncBufLen(INT_MAX));
    EXPECT_EQ(0, OM::Base64_CalcDecBufLen("YQ==", 0));
    EXPECT_EQ(6, probe.Count());
}

TEST(OMBase64, DecodeEdgeCases) {
    WarnProbe probe;
    char out[16] = {};
    // The terminator counted into n: a length report, three bytes, then the
    // NUL opens the second group and fails the call.
    EXPECT_EQ(0, OM::Base64_Decode("YWJj", 5, out, sizeof out));
    EXPECT_EQ("abc", std::string(out, 3));
    EXPECT_EQ(2, probe.Count());

    // A group ended early by '=' restarts the next group at that '='.
    EXPECT_EQ(1, OM::Base64_Decode("YQ==YWJj", 8, out, sizeof out));
    EXPECT_EQ('a', out[0]);
    // Characters outside the alphabet count as 0 without a report.
    EXPECT_EQ(3, OM::Base64_Decode("Y*Jj", 4, out, sizeof out));
    EXPECT_EQ(std::string("\x60\x02\x63", 3), std::string(out, 3));
    EXPECT_EQ(0, OM::Base64_Decode("\x80QQQ", 4, out, sizeof out));
    EXPECT_EQ(3, probe.Count());

    EXPECT_EQ(0, OM::Base64_Decode("YWJj", 4, out, 2)) << "capacity below the decoded length";
    EXPECT_EQ(0, OM::Base64_Decode("", 4, out, 8));
    EXPECT_EQ(0, OM::Base64_Decode("YWJj", 4, nullptr, 8));
    EXPECT_EQ(6, probe.Count());
}

TEST(OMBase64, DecodeNeverReadsPastTheGivenLength) {
    // Only the first 6 characters are the caller's; a heap block of exactly
    // that size lets the address sanitizer catch any read beyond it.
    const std::string text = "YWJjYQ";
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::copy(text.begin(), text.end(), exact.get());
    char out[8] = {};
    WarnProbe probe;
    EXPECT_EQ(4, OM::Base64_Decode(exact.get(), static_cast<int>(text.size()), out, sizeof out));
    EXPECT_EQ("abca", std::string(out, 4));
    EXPECT_EQ(1, probe.Count()) << "the length is not a multiple of 4";

    // Without padding the cut group still yields what its characters hold,
    // and the decoded length agrees with the capacity check.
    EXPECT_EQ(4, OM::Base64_CalcDecBufLen(exact.get(), 6));
    EXPECT_EQ(4, OM::Base64_Decode(exact.get(), 6, out, 4));
}

TEST(OMUrl, EncodesFormText) {
    const struct {
        std::string src, want;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"\xE4", "%E4"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"/?=%+", "%2F%3F%3D%25%2B"},
    };
    for (const auto& c : cases) {
        char out[32];
        const int n = OM::Url_Encode(c.src.data(), static_cast<int>(c.src.size()), out,
                                     OM::Url_CalcEncBufLen(static_cast<int>(c.src.size())));
        EXPECT_EQ(c.want, std::string(out, static_cast<std::size_t>(n)));
        EXPECT_EQ('\0', out[n]);
    }
}

TEST(OMUrl, DecodesAndRefuses) {
    WarnProbe probe;
    char out[16];
    EXPECT_EQ(3, OM::Url_Decode("%41+b", 5, out, 6));
    EXPECT_STREQ("A b", out);
    EXPECT_EQ(1, OM::Url_Decode("%zz", 3, out, 4));
    EXPECT_EQ(static_cast<char>((35 * 16 + 35) % 256), out[0]);
    EXPECT_EQ(0, probe.Count());
    EXPECT_EQ(1, OM::Url_Decode("%4!", 3, out, 4)) << "a non-digit counts 0, with a report";
    EXPECT_EQ('\x40', out[0]);
    EXPECT_EQ(1, probe.Count());

    std::strcpy(out, "old");
    EXPECT_EQ(0, OM::Url_Decode("a%2", 3, out, 8));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, OM::Url_Decode("abc", 3, out, 3)) << "the NUL needs a fourth byte";
    EXPECT_EQ(0, OM::Url_Encode("ab", 2, out, 6)) << "needs 3 x n + 1";
    EXPECT_EQ(-1, OM::Url_Encode("ab", 2, nullptr, 8));
    EXPECT_EQ(-1, OM::Url_Decode("ab", 2, out, 0));
    EXPECT_EQ(0, OM::Url_Encode("", 1, out, 8));
    EXPECT_EQ(1, OM::Url_CalcEncBufLen(-3));
    EXPECT_EQ(8, probe.Count());
}

}  // namespace
