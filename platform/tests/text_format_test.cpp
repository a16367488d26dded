#include <platform/text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>
#include <cstdint>
#include <string>

namespace {

// Formats into a roomy buffer; "<refused>" when the formatter fails.
std::string N(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = vsprintf_s(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? "<refused>" : std::string(buffer, static_cast<std::size_t>(n));
}

std::u16string W(const WCHAR* format, ...) {
    WCHAR buffer[512];
    va_list args;
    va_start(args, format);
    const int n = vswprintf_s(buffer, 512, format, args);
    va_end(args);
    return n < 0 ? u"<refused>" : std::u16string(buffer, static_cast<std::size_t>(n));
}

TEST(TextFormat, IntegerSizesFollowTheWindowsRuntime) {
    const struct {
        std::string got, want;
    } cases[] = {
        {N("%I64d", INT64_MIN), "-9223372036854775808"},
        {N("%I64u", UINT64_MAX), "18446744073709551615"},
        {N("%I64x|%I64X", 0xABCDEF0123ULL, 0xABCDEF0123ULL), "abcdef0123|ABCDEF0123"},
        {N("%I32d %I32u", -5, 4000000000u), "-5 4000000000"},
        {N("%lld %llu", -1LL, 1ULL << 63), "-1 9223372036854775808"},
        // long is 32 bits: the upper half of a 64-bit slot is ignored.
        {N("%ld %lu %lx", -7, 4294967295u, 255u), "-7 4294967295 ff"},
        {N("%Id %Iu %zu", static_cast<std::ptrdiff_t>(-3), static_cast<std::size_t>(1) << 40,
           static_cast<std::size_t>(9)),
         "-3 1099511627776 9"},
        {N("%hd %hu %hhd", 70000, 70000, 300), "4464 4464 44"},
        {N("%d %i %u %o", INT_MIN, 12, 3000000000u, 8), "-2147483648 12 3000000000 10"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
}

TEST(TextFormat, WidthPrecisionAndFlags) {
    const struct {
        std::string got, want;
    } cases[] = {
        {N("[%5d|%-5d|%05d]", 42, 42, 42), "[   42|42   |00042]"},
        {N("[%+d|% d|%+d]", 5, 5, -5), "[+5| 5|-5]"},
        {N("[%.3d|%8.3d]", 7, -7), "[007|    -007]"},
        {N("[%#x|%#o|%02X]", 255u, 8u, 10u), "[0xff|010|0A]"},
        {N("[%*d|%-*d|%.*d]", 4, 1, -4, 2, 3, 9), "[   1|2   |009]"},
        {N("[%.3f|%8.2f|%-8.1f|%f]", 3.14159, -2.5, 1.25, 0.1), "[3.142|   -2.50|1.2     |0.100000]"},
        {N("[%e|%E|%g|%G]", 12345.678, 0.00015, 0.0001, 1e20), "[1.234568e+04|1.500000E-04|0.0001|1E+20]"},
        {N("[%5s|%-5s|%05s|%.2s]", "ab", "ab", "ab", "abcdef"), "[   ab|ab   |000ab|ab]"},
        {N("[%3c|%-3c]", 'x', 'y'), "[  x|y  ]"},
        {N("%d%%", 50), "50%"},
        {N("%s", static_cast<const char*>(nullptr)), "(null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
}

TEST(TextFormat, PointerIsSixteenUpperCaseHexDigits) {
    EXPECT_EQ("0000000000ABC123", N("%p", reinterpret_cast<void*>(0xABC123)));
    EXPECT_EQ("[0000000000000000  ]", N("[%-18p]", static_cast<void*>(nullptr)));
}

TEST(TextFormat, StringWidthFollowsTheFormatWidth) {
    // Narrow format: %s narrow, %S wide; wide text goes through code page 936.
    EXPECT_EQ("ab \xD6\xD0 cd \xCE\xC4", N("%s %S %hs %ls", "ab", u"\u4E2D", "cd", u"\u6587"));
    EXPECT_EQ("x \xD6\xD0|y", N("%c %C|%hc", 'x', u'\u4E2D', 'y'));
    EXPECT_EQ("\xD6\xD0", N("%.3S", u"\u4E2D\u6587")) << "a cut never splits a character";
    EXPECT_EQ("(null)", N("%S", static_cast<const WCHAR*>(nullptr)));

    // Wide format: %s wide, %S narrow.
    EXPECT_EQ(u"\u5BBD narrow \u4E2D", W(u"%s %S %S", u"\u5BBD", "narrow", "\xD6\xD0"));
    EXPECT_EQ(u"a b c", W(u"%ls %hs %ws", u"a", "b", u"c"));
    EXPECT_EQ(u"\u5BBD n m", W(u"%c %C %hc", u'\u5BBD', 'n', 'm'));
    EXPECT_EQ(u"\u4E2D", W(u"%.2S", "\xD6\xD0\xCE\xC4")) << "narrow precision counts bytes";
    EXPECT_EQ(u"[  \u4E2D]", W(u"[%3.1s]", u"\u4E2D\u6587"));
    EXPECT_EQ(u"-9223372036854775808 ff 1.5", W(u"%I64d %x %.1f", INT64_MIN, 255u, 1.5));
    EXPECT_EQ(u"(null)", W(u"%s", static_cast<const WCHAR*>(nullptr)));
}

TEST(TextFormat, PrecisionBoundsWhatIsReadOfTextOfTheOtherWidth) {
    // The arguments are exactly as long as the precision and not terminated:
    // the address checker catches any read beyond them.
    const auto wide = [](std::u16string_view units) {
        auto copy = std::make_unique<WCHAR[]>(units.size());
        std::copy(units.begin(), units.end(), copy.get());
        return copy;
    };
    const auto narrow = [](std::string_view bytes) {
        auto copy = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        return copy;
    };

    // Wide text in a narrow format: at most the precision of units is read.
    EXPECT_EQ("abc", N("%.3S", wide(u"abc").get()));
    EXPECT_EQ("ab", N("%.*ls", 2, wide(u"ab").get()));
    EXPECT_EQ("\xD6\xD0", N("%.2S", wide(u"\u4E2D\u6587").get()));
    // A pair's first half as the last unit: its second half is not read, and
    // half a pair is never written.
    EXPECT_EQ("a", N("%.2S", wide(u"a\xD83D").get()));

    // Narrow text in a wide format: the precision counts the bytes read.
    EXPECT_EQ(u"abcd", W(u"%.4S", narrow("abcd").get()));
    EXPECT_EQ(u"\u4E2D\u6587", W(u"%.*hs", 4, narrow("\xD6\xD0\xCE\xC4").get()));
    // A double-byte character cut by the precision is dropped, not completed
    // from the byte beyond it, nor turned into '?'.
    EXPECT_EQ(u"\u4E2D", W(u"%.*hs", 3, narrow("\xD6\xD0\xCE").get()));
    EXPECT_EQ(u"[  x]", W(u"[%3.1S]", narrow("x").get()));

    // The same cut in a UTF-8 code page.
    ASSERT_TRUE(plat::SetAnsiCodePage(CP_UTF8));
    EXPECT_EQ(u"a\u4E2D", W(u"%.*hs", 5, narrow("a\xE4\xB8\xAD\xE6").get()));
    EXPECT_EQ(u"a", W(u"%.*hs", 3, narrow("a\xE4\xB8").get()));
    ASSERT_TRUE(plat::SetAnsiCodePage(936));
}

TEST(TextFormat, PercentNIsRefused) {
    int written = 0;
    char buffer[16] = "keep";
    EXPECT_EQ(-1, sprintf_s(buffer, sizeof buffer, "ab%n", &written));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(0, written);
}

// Each entry point's rules for a text that does not fit.
TEST(TextFormat, NarrowCuttingAndTermination) {
    char b[8];
    auto fill = [&] { std::fill(std::begin(b), std::end(b), '#'); };

    fill();
    EXPECT_EQ(3, sprintf_s(b, 4, "%s", "abc"));
    EXPECT_STREQ("abc", b);
    fill();
    EXPECT_EQ(-1, sprintf_s(b, 4, "%s", "abcd"));
    EXPECT_EQ('\0', b[0]) << "sprintf_s keeps nothing of a text that does not fit";

    fill();
    EXPECT_EQ(-1, _snprintf_s(b, 4, _TRUNCATE, "%s", "abcdef"));
    EXPECT_STREQ("abc", b);
    fill();
    EXPECT_EQ(-1, _snprintf_s(b, 8, 2, "%s", "abcdef"));
    EXPECT_STREQ("ab", b);
    fill();
    EXPECT_EQ(2, _snprintf_s(b, 8, 2, "%s", "ab"));
    EXPECT_STREQ("ab", b);
    fill();
    EXPECT_EQ(-1, _snprintf_s(b, 4, 6, "%s", "abcdef"));
    EXPECT_EQ('\0', b[0]) << "a count at or above the size: whole or nothing";
    EXPECT_EQ(-1, _snprintf_s(nullptr, 4, _TRUNCATE, "x"));

    fill();
    EXPECT_EQ(4, _snprintf(b, 4, "%s", "abcd"));
    EXPECT_EQ("abcd#", std::string(b, 5)) << "exactly count characters: no NUL";
    fill();
    EXPECT_EQ(-1, _snprintf(b, 4, "%s", "abcde"));
    EXPECT_EQ("abcd#", std::string(b, 5));
    fill();
    EXPECT_EQ(2, _snprintf(b, 4, "%s", "ab"));
    EXPECT_STREQ("ab", b);
    EXPECT_EQ(5, _snprintf(nullptr, 0, "%d", 12345)) << "a null buffer with count 0 measures";
}

TEST(TextFormat, WideCuttingAndTermination) {
    WCHAR b[8];
    auto fill = [&] { std::fill(std::begin(b), std::end(b), u'#'); };

    fill();
    EXPECT_EQ(-1, swprintf_s(b, 4, u"%s", u"abcd"));
    EXPECT_EQ(u'\0', b[0]);
    fill();
    EXPECT_EQ(3, swprintf_s(b, 4, u"%s", u"abc"));
    EXPECT_EQ(std::u16string(u"abc\0", 4), std::u16string(b, 4));
    fill();
    EXPECT_EQ(-1, _snwprintf_s(b, 4, _TRUNCATE, u"%d", 123456));
    EXPECT_EQ(std::u16string(u"123\0", 4), std::u16string(b, 4));
    fill();
    EXPECT_EQ(4, _snwprintf(b, 4, u"%S", "abcd"));
    EXPECT_EQ(u"abcd#", std::u16string(b, 5));
    fill();
    EXPECT_EQ(-1, _snwprintf(b, 4, u"%s", u"abcde"));
    EXPECT_EQ(u"abcd#", std::u16string(b, 5));
}

TEST(TextFormat, WsprintfCutsAt1024Characters) {
    std::u16string longText(2000, u'x');
    std::u16string out(1100, u'#');
    EXPECT_EQ(1023, wsprintfW(out.data(), u"%s", longText.c_str()));
    EXPECT_EQ(u'\0', out[1023]);
    EXPECT_EQ(u'#', out[1024]);
    EXPECT_EQ(std::u16string(1023, u'x'), out.substr(0, 1023));

    char narrow[32];
    EXPECT_EQ(7, wsprintfA(narrow, "%s-%I64u", "id", 4096ULL));
    EXPECT_STREQ("id-4096", narrow);
}

}  // namespace
