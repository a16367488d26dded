#include <Bedrock/OMLog.h>
#include <Bedrock/OMString.h>

#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using vltest::WarnProbe;

namespace {

TEST(OMStringBasics, StrCopyCutsWithOneReport) {
    WarnProbe probe;
    char dst[8] = "zzzzzzz";
    EXPECT_EQ(2, OM::StrCopy(dst, "ab", 3));
    EXPECT_STREQ("ab", dst);
    EXPECT_EQ(0, probe.Count());

    EXPECT_EQ(2, OM::StrCopy(dst, "abc", 3)) << "a source of exactly capacity characters is cut by one";
    EXPECT_STREQ("ab", dst);
    EXPECT_EQ(1, probe.Count());

    WCHAR wide[4];
    EXPECT_EQ(3, OM::StrCopy(wide, u"\u4E2Dxyz", 4));
    EXPECT_EQ(u"\u4E2Dxy", std::u16string(wide));
    EXPECT_EQ(2, probe.Count());
}

TEST(OMStringBasics, NullPointersAndBadSizesAreReportedWithFallbacks) {
    WarnProbe probe;
    char dst[4] = "abc";
    EXPECT_EQ(0, OM::StrCopy(dst, nullptr, 4));
    EXPECT_EQ(0, OM::StrCopy(dst, "x", 0));
    EXPECT_EQ(0, OM::StrCopy(static_cast<char*>(nullptr), "x", 4));
    EXPECT_STREQ("abc", dst) << "a refused copy leaves dst untouched";
    EXPECT_EQ(0, OM::StrLen(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0, OM::StrLen(static_cast<const WCHAR*>(nullptr)));
    OM::StrMakeLower(static_cast<char*>(nullptr));
    OM::StrMakeUpper(static_cast<WCHAR*>(nullptr));
    EXPECT_EQ(0, OM::StrCompare(static_cast<const char*>(nullptr), nullptr));
    EXPECT_EQ(-1, OM::StrCompare(nullptr, "a"));
    EXPECT_EQ(1, OM::StrCompare(u"a", nullptr, 3));
    EXPECT_EQ(10, probe.Count());
    EXPECT_EQ(3, OM::StrLen("abc"));
    EXPECT_EQ(2, OM::StrLen(u"\u4E2Da"));
    EXPECT_EQ(10, probe.Count());
}

TEST(OMStringBasics, CompareIsUnsignedAndBounded) {
    const struct {
        const char* lhs;
        const char* rhs;
        int n, want;
    } narrow[] = {
        {"ab", "ab", 5, 0},  {"ab", "abc", 0, -1}, {"abc", "ab", 0, 1},  {"\xE4", "z", 0, 1},
        {"abc", "abd", 2, 0}, {"abc", "abd", 3, -1}, {"abc", "abd", -1, -1}, {"", "", 0, 0},
    };
    for (const auto& c : narrow)
        EXPECT_EQ(c.want, c.n == 0 ? OM::StrCompare(c.lhs, c.rhs) : OM::StrCompare(c.lhs, c.rhs, c.n))
            << c.lhs << " / " << c.rhs << " n=" << c.n;
    EXPECT_EQ(1, OM::StrCompare(u"\xFFFF", u"a"));
    EXPECT_EQ(-1, OM::StrCompare(u"\u4E2D", u"\u4E2E"));
    EXPECT_EQ(0, OM::StrCompare(u"ab", u"abc", 2));

    // Reading stops at a NUL even when n allows more: only 3 bytes exist.
    const char shortText[3] = {'a', 'b', '\0'};
    EXPECT_EQ(0, OM::StrCompare(shortText, "ab", 5));
}

TEST(OMStringBasics, CaseChangeTouchesAsciiLettersOnly) {
    char narrow[] = "AbZ-\xC4z@[";
    OM::StrMakeLower(narrow);
    EXPECT_STREQ("abz-\xC4z@[", narrow);
    OM::StrMakeUpper(narrow);
    EXPECT_STREQ("ABZ-\xC4Z@[", narrow);
    WCHAR wide[] = u"aB\u00E4\uFF41`{";
    OM::StrMakeUpper(wide);
    EXPECT_EQ(u"AB\u00E4\uFF41`{", std::u16string(wide));
}

TEST(OMNumberText, IntegersInBothWidths) {
    char b[32];
    WCHAR w[32];
    EXPECT_STREQ("-2147483648", OM::Int32ToStr(std::numeric_limits<std::int32_t>::min(), b));
    EXPECT_STREQ("0", OM::Int32ToStr(0, b));
    EXPECT_STREQ("4294967295", OM::UInt32ToStr(4294967295u, b));
    EXPECT_STREQ("-9223372036854775808", OM::Int64ToStr(std::numeric_limits<std::int64_t>::min(), b));
    EXPECT_STREQ("9223372036854775807", OM::Int64ToStr(std::numeric_limits<std::int64_t>::max(), b));
    EXPECT_STREQ("18446744073709551615", OM::UInt64ToStr(std::numeric_limits<std::uint64_t>::max(), b));
    EXPECT_EQ(b, OM::UInt64ToStr(1, b)) << "plain forms write at the start";
    EXPECT_EQ(u"-42", std::u16string(OM::Int32ToStr(-42, w)));
    EXPECT_EQ(u"-9223372036854775808", std::u16string(OM::Int64ToStr_Fast(std::numeric_limits<std::int64_t>::min(), w)));
    EXPECT_EQ(u"4294967295", std::u16string(OM::UInt32ToStr_Fast(4294967295u, w)));
    EXPECT_EQ(u"0", std::u16string(OM::UInt64ToStr_Fast(0, w)));
}

TEST(OMNumberText, FastFormsEndAtIndex31) {
    char b[32];
    std::fill(std::begin(b), std::end(b), '#');
    char* text = OM::Int32ToStr_Fast(-7, b);
    EXPECT_EQ(b + 29, text);
    EXPECT_STREQ("-7", text);
    EXPECT_EQ('\0', b[31]);
    EXPECT_EQ('#', b[28]);
    EXPECT_EQ(b + 11, OM::UInt64ToStr_Fast(std::numeric_limits<std::uint64_t>::max(), b));

    char d[OM::kDoubleFastBufLen];
    text = OM::DoubleToStr_Fast(-12.5, d);
    EXPECT_EQ(d + 28, text);
    EXPECT_EQ('.', d[31]);
    EXPECT_STREQ("-12.5", text);
}

TEST(OMNumberText, NullBufferIsReported) {
    WarnProbe probe;
    EXPECT_EQ(nullptr, OM::Int32ToStr(1, static_cast<char*>(nullptr)));
    EXPECT_EQ(nullptr, OM::UInt64ToStr_Fast(1, static_cast<WCHAR*>(nullptr)));
    EXPECT_EQ(nullptr, OM::DoubleToStr(1.0, static_cast<char*>(nullptr)));
    EXPECT_EQ(nullptr, OM::DoubleToStr_Fast(1.0, static_cast<WCHAR*>(nullptr)));
    EXPECT_EQ(4, probe.Count());
}

TEST(OMNumberText, DoubleTexts) {
    const struct {
        double value;
        const char* want;
    } cases[] = {
        {3.5, "3.5"},
        {100, "100.0"},
        {0.05, "0.05"},
        {-0.25, "-0.25"},
        {0, "0.0"},
        {-0.0, "0.0"},
        {123, "123.0"},
        // Seventeen significant digits in all.
        {1.1, "1.1000000000000001"},
        {-1234.5678, "-1234.5678"},
        {0.000123, "0.000123"},
        {1e-18, "0.0"},
        // Rounding that adds a digit keeps the value (not 0.01, 0.001, 0.1).
        {0.3 - 0.2, "0.1"},
        {std::nextafter(0.01, 0.0), "0.01"},
        {-9223372036854775808.0, "-9223372036854775808.0"},
        {4503599627370497.0, "4503599627370497.0"},
    };
    char b[32];
    WCHAR w[32];
    for (const auto& c : cases) {
        EXPECT_STREQ(c.want, OM::DoubleToStr(c.value, b)) << c.value;
        EXPECT_EQ(std::u16string(c.want, c.want + std::char_traits<char>::length(c.want)),
                  std::u16string(OM::DoubleToStr(c.value, w)));
    }
}

TEST(OMNumberText, DoublesOutsideTheRangeStayShort) {
    char b[32];
    EXPECT_STREQ("inf", OM::DoubleToStr(std::numeric_limits<double>::infinity(), b));
    EXPECT_STREQ("-inf", OM::DoubleToStr(-std::numeric_limits<double>::infinity(), b));
    EXPECT_STREQ("nan", OM::DoubleToStr(std::nan(""), b));
    EXPECT_STREQ("-1.7976931348623157e+308", OM::DoubleToStr(-std::numeric_limits<double>::max(), b));
    EXPECT_STREQ("9.2233720368547758e+18", OM::DoubleToStr(9223372036854775808.0, b));
}

template <typename T>
struct ParseCase {
    const char* text;
    bool ok;
    T value;
};

template <typename T, typename Fn>
void CheckParses(Fn parse, std::initializer_list<ParseCase<T>> cases) {
    WarnProbe probe;
    for (const auto& c : cases) {
        T out = T(99);
        EXPECT_EQ(c.ok, parse(c.text, &out)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : T(0), out) << '"' << c.text << '"';
        std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        out = T(99);
        EXPECT_EQ(c.ok, parse(wide.c_str(), &out)) << "wide \"" << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : T(0), out);
    }
    EXPECT_EQ(0, probe.Count()) << "malformed text is not a failed check";
}

TEST(OMNumberParse, IntegersAreStrict) {
    CheckParses<std::uint32_t>([](auto t, auto o) { return OM::StrToUInt32(t, o); },
                               {{"4294967295", true, 4294967295u},
                                {"007", true, 7},
                                {"4294967296", false, 0},
                                {"9999999999", false, 0},
                                {"12a", false, 0},
                                {"+5", false, 0},
                                {" 5", false, 0},
                                {"5 ", false, 0},
                                {"", false, 0},
                                {"-1", false, 0}});
    CheckParses<std::int32_t>([](auto t, auto o) { return OM::StrToInt32(t, o); },
                              {{"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
                               {"2147483647", true, 2147483647},
                               {"-0", true, 0},
                               {"-2147483649", false, 0},
                               {"2147483648", false, 0},
                               {"-", false, 0},
                               {"--1", false, 0},
                               {"1-", false, 0}});
    CheckParses<std::int64_t>([](auto t, auto o) { return OM::StrToInt64(t, o); },
                              {{"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
                               {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
                               {"9223372036854775808", false, 0},
                               {"-9223372036854775809", false, 0}});
    CheckParses<std::uint64_t>([](auto t, auto o) { return OM::StrToUInt64(t, o); },
                               {{"18446744073709551615", true, std::numeric_limits<std::uint64_t>::max()},
                                {"18446744073709551616", false, 0},
                                {"-5", false, 0}});
}

TEST(OMNumberParse, Doubles) {
    CheckParses<double>([](auto t, auto o) { return OM::StrToDouble(t, o); },
                        {{"-.5", true, -0.5},
                         {"5.", true, 5},
                         {"3.25", true, 3.25},
                         {"-12", true, -12},
                         {"0.1", true, 0.1},
                         // Decimals past the 17th are not looked at.
                         {"0.12345678901234567x", true, 12345678901234567.0 / 1e17},
                         {"1.2.3", false, 0},
                         {".", false, 0},
                         {"-.", false, 0},
                         {"-", false, 0},
                         {"", false, 0},
                         {"1e5", false, 0},
                         {"+1.5", false, 0},
                         {" 1", false, 0},
                         {"1.5x", false, 0},
                         {"18446744073709551616.5", false, 0}});
}

TEST(OMNumberParse, NullArgumentsAreReported) {
    WarnProbe probe;
    std::int32_t i = 5;
    EXPECT_FALSE(OM::StrToInt32(static_cast<const char*>(nullptr), &i));
    EXPECT_EQ(0, i);
    EXPECT_FALSE(OM::StrToUInt64("1", nullptr));
    double d = 5;
    EXPECT_FALSE(OM::StrToDouble(static_cast<const WCHAR*>(nullptr), &d));
    EXPECT_EQ(0, d);
    EXPECT_EQ(3, probe.Count());
}

TEST(OMFormat, NarrowCutsAndReportsMinusOne) {
    WarnProbe probe;
    char b[8];
    EXPECT_EQ(7, OM::om_sprintf(b, 8, "%I64d", -123456LL));
    EXPECT_STREQ("-123456", b);
    EXPECT_EQ(-1, OM::om_sprintf(b, 8, "%s-%d", "abcdef", 12));
    EXPECT_STREQ("abcdef-", b);
    EXPECT_EQ(5, OM::om_sprintf(b, 8, "%S", u"\u4E2D\u6587a"));
    EXPECT_STREQ("\xD6\xD0\xCE\xC4" "a", b);
    EXPECT_EQ(0, probe.Count());

    EXPECT_EQ(-1, OM::om_sprintf(nullptr, 8, "x"));
    EXPECT_EQ(-1, OM::om_sprintf(b, 0, "x"));
    EXPECT_EQ(-1, OM::om_sprintf(b, 8, nullptr));
    EXPECT_STREQ("\xD6\xD0\xCE\xC4" "a", b) << "a refused call leaves out alone";
    EXPECT_EQ(3, probe.Count());
}

TEST(OMFormat, WideCutsLikeTheNarrowForm) {
    WarnProbe probe;
    WCHAR b[6];
    EXPECT_EQ(5, OM::om_swprintf(b, 6, u"%s%S", u"\u4E2D", "abcd"));
    EXPECT_EQ(u"\u4E2Dabcd", std::u16string(b));
    EXPECT_EQ(-1, OM::om_swprintf(b, 6, u"%d", 1234567));
    EXPECT_EQ(u"12345", std::u16string(b));
    EXPECT_EQ(-1, OM::om_swprintf(b, -1, u"x"));
    EXPECT_EQ(1, probe.Count());
}

}  // namespace

namespace {

TEST(OMMemoryDump, ConsoleHeaderAndSixteenBytesALine) {
    char data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<char>(0x41 + i);
    data[1] = '\0';
    data[2] = '\n';
    ::testing::internal::CaptureStdout();
    OM::MemoryDump(data, 20, -1);
    const std::string out = ::testing::internal::GetCapturedStdout();

    char header[64];
    std::snprintf(header, sizeof header, "MemoryDump, Start %016llX, Length 20\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(data)));
    const std::string line1 = "41 00 0A 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \tA \nDEFGHIJKLMNOP\n";
    const std::string line2 = "51 52 53 54 -- -- -- -- -- -- -- -- -- -- -- -- \tQRST            \n";
    EXPECT_EQ(header + line1 + line2, out);
}

std::vector<std::string> g_records;
void RecordLine(unsigned int index, int level, const char* text) {
    g_records.push_back(std::to_string(index) + "/" + std::to_string(level) + " " + text);
}

TEST(OMMemoryDump, LogChannelGetsOneRecordPerLine) {
    OMLog_Init(2);
    OMLog_SetCallBack(1, RecordLine, true);
    g_records.clear();
    const char data[3] = {'x', '\0', '\xFF'};
    OM::MemoryDump(data, 3, 1);
    OMLog_SetCallBack(1, nullptr, false);
    OMLog_UnInit();

    char address[16];
    std::snprintf(address, sizeof address, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(data) & 0xFFFFFFFFu));
    ASSERT_EQ(2u, g_records.size());
    // The address is written the way the channel writes any pointer.
    const std::string header = g_records[0];
    const std::string head = "1/4 MemoryDump, Start ", tail = ", Length 3";
    ASSERT_GT(header.size(), head.size() + tail.size());
    EXPECT_EQ(head, header.substr(0, head.size()));
    EXPECT_EQ(tail, header.substr(header.size() - tail.size()));
    EXPECT_EQ(address, header.substr(header.size() - tail.size() - 8, 8));
    EXPECT_EQ("1/4 78 00 FF -- -- -- -- -- -- -- -- -- -- -- -- -- \tx \xFF             ", g_records[1]);
}

TEST(OMMemoryDump, NothingToDumpIsReported) {
    WarnProbe probe;
    ::testing::internal::CaptureStdout();
    OM::MemoryDump(nullptr, 4, -1);
    OM::MemoryDump("abc", 0, -1);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(2, probe.Count());
}

}  // namespace
