#include <platform/text.h>

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <testing/HeapProbe.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {


// What ToWide gives for a failed conversion: "!" and the error number.
std::u16string Failed(DWORD error) {
    std::u16string text(1, u'!');
    text.push_back(static_cast<char16_t>(error));
    return text;
}

// Converts a whole byte string (explicit length) to UTF-16; Failed(error)
// when the conversion fails.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n == 0) return Failed(GetLastError());
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
    return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, DWORD flags = 0) {
    const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n == 0) return std::string("!").append(std::to_string(GetLastError()));
    std::string out(static_cast<std::size_t>(n), '\0');
    EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                                     nullptr, nullptr));
    return out;
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(TextCodePage, Utf8DecodesAndReplacesEachIllFormedPart) {
    const std::vector<Utf8Case> cases = {
        {"ascii", "Hello", u"Hello"},
        {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D"},
        {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"embedded NUL is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"cut three-byte at end", "\xE4\xB8", u"\uFFFD"},
        {"cut sequence before ASCII", "\xE4\xB8z", u"\uFFFDz"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xF5", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.utf16, ToWide(CP_UTF8, c.utf8)) << c.name;
}

TEST(TextCodePage, Utf16EncodesAndReplacesLoneSurrogates) {
    const std::vector<Utf8Case> cases = {
        {"mixed", "a\xC3\xA9\xE4\xB8\xAD", u"a\u00E9\u4E2D"},
        {"pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"lone high", "\xEF\xBF\xBD" "a", u"\xD83D" u"a"},
        {"lone low", "\xEF\xBF\xBD", u"\xDE00"},
        {"high at end", "a\xEF\xBF\xBD", u"a\xD83D"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.utf8, ToBytes(CP_UTF8, c.utf16)) << c.name;
}

TEST(TextCodePage, StrictFlagsRefuseInvalidInput) {
    EXPECT_EQ(Failed(ERROR_NO_UNICODE_TRANSLATION),
              ToWide(CP_UTF8, "ok\xC0\x80", MB_ERR_INVALID_CHARS));
    EXPECT_EQ("!1113", ToBytes(CP_UTF8, u"ok\xD800", WC_ERR_INVALID_CHARS));
    EXPECT_EQ(Failed(ERROR_NO_UNICODE_TRANSLATION),
              ToWide(936, "\x81\x20", MB_ERR_INVALID_CHARS));
    EXPECT_EQ(u"ok", ToWide(CP_UTF8, "ok", MB_ERR_INVALID_CHARS));
}

TEST(TextCodePage, MinusOneLengthIncludesTheNulAndZeroSizeAsksForTheSize) {
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0));
    EXPECT_EQ(1, MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0));
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, u"\u4E2D", -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(3, WideCharToMultiByte(936, 0, u"\u4E2D", -1, nullptr, 0, nullptr, nullptr));

    WCHAR wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8));
    EXPECT_EQ(std::u16string(u"ab\0#", 4), std::u16string(wide, 4));

    char narrow[8] = "#######";
    EXPECT_EQ(2, WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, narrow, 8, nullptr, nullptr));
    EXPECT_EQ('#', narrow[2]) << "an explicit length without the NUL writes no NUL";
}

TEST(TextCodePage, FailuresSetTheWindowsErrorNumbers) {
    WCHAR wide[4];
    char narrow[4];
    struct Case {
        const char* name;
        int result;
        DWORD error;
    };
    const Case cases[] = {
        {"output too small", MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, wide, 4), ERROR_INSUFFICIENT_BUFFER},
        {"pair does not fit", WideCharToMultiByte(CP_UTF8, 0, u"\xD83D\xDE00", 2, narrow, 3, nullptr, nullptr),
         ERROR_INSUFFICIENT_BUFFER},
        {"936 output too small", WideCharToMultiByte(936, 0, u"\u4E2D\u6587", -1, narrow, 4, nullptr, nullptr),
         ERROR_INSUFFICIENT_BUFFER},
        {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4), ERROR_INVALID_PARAMETER},
        {"zero length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4), ERROR_INVALID_PARAMETER},
        {"length below -1", WideCharToMultiByte(CP_UTF8, 0, u"a", -2, narrow, 4, nullptr, nullptr),
         ERROR_INVALID_PARAMETER},
        {"null output with a size", MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 4), ERROR_INVALID_PARAMETER},
        {"unknown code page", MultiByteToWideChar(4242, 0, "a", -1, wide, 4), ERROR_INVALID_PARAMETER},
        {"UTF-16 code page", MultiByteToWideChar(1200, 0, "a", -1, wide, 4), ERROR_INVALID_PARAMETER},
        {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, "?", nullptr),
         ERROR_INVALID_PARAMETER},
        {"bad flag with UTF-8", MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", -1, wide, 4), ERROR_INVALID_FLAGS},
        {"strict flag outside UTF-8", WideCharToMultiByte(936, WC_ERR_INVALID_CHARS, u"a", -1, narrow, 4, nullptr,
                                                          nullptr),
         ERROR_INVALID_FLAGS},
    };
    // The error of each call was overwritten by the next one; check them again
    // one at a time where the number matters.
    for (const auto& c : cases) EXPECT_EQ(0, c.result) << c.name;
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, wide, 4));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0, MultiByteToWideChar(4242, 0, "a", -1, wide, 4));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", -1, wide, 4));
    EXPECT_EQ(DWORD(ERROR_INVALID_FLAGS), GetLastError());
}

TEST(TextCodePage, Gbk936RoundTripsAndReplacesWhatItCannotMap) {
    EXPECT_EQ(u"\u4E2D\u6587abc", ToWide(936, "\xD6\xD0\xCE\xC4" "abc"));
    EXPECT_EQ("\xD6\xD0\xCE\xC4" "abc", ToBytes(936, u"\u4E2D\u6587abc"));
    EXPECT_EQ(u"\u20AC", ToWide(936, "\x80")) << "0x80 is the euro sign";
    EXPECT_EQ(u"? ", ToWide(936, "\x81\x20")) << "a bad trail byte: the lead is replaced, decoding resumes";
    EXPECT_EQ(std::u16string(u"?\0", 2), ToWide(936, std::string("\xD6\0", 2)));

    BOOL used = FALSE;
    char out[16] = {};
    EXPECT_EQ(3, WideCharToMultiByte(936, 0, u"a\u0E01b", 3, out, 16, nullptr, &used));
    EXPECT_EQ("a?b", std::string(out, 3));
    EXPECT_EQ(TRUE, used);
    EXPECT_EQ(2, WideCharToMultiByte(936, 0, u"a\xD83D\xDE00", 3, out, 16, "*", &used))
        << "a pair the code page lacks is one character";
    EXPECT_EQ("a*", std::string(out, 2));
    EXPECT_EQ(3, WideCharToMultiByte(936, 0, u"abc", 3, out, 16, nullptr, &used));
    EXPECT_EQ(FALSE, used);
}

TEST(TextCodePage, AnsiCodePageIsASettingWith936ByDefault) {
    EXPECT_EQ(936u, GetACP());
    EXPECT_EQ(u"\u4E2D", ToWide(CP_ACP, "\xD6\xD0"));
    EXPECT_FALSE(plat::SetAnsiCodePage(4242));
    EXPECT_FALSE(plat::SetAnsiCodePage(CP_ACP));
    EXPECT_EQ(936u, GetACP());

    ASSERT_TRUE(plat::SetAnsiCodePage(1252));
    EXPECT_EQ(1252u, GetACP());
    EXPECT_EQ(u"\u00E9\u20AC", ToWide(CP_ACP, "\xE9\x80"));
    EXPECT_EQ("\xE9", ToBytes(CP_ACP, u"\u00E9"));
    ASSERT_TRUE(plat::SetAnsiCodePage(CP_UTF8));
    EXPECT_EQ("\xC3\xA9", ToBytes(CP_ACP, u"\u00E9"));
    ASSERT_TRUE(plat::SetAnsiCodePage(936));
}

}  // namespace

namespace {

// Each thread converts with converters of its own: concurrent conversions
// never see each other's half-finished state.
TEST(TextCodePage, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            const std::u16string text = t % 2 ? u"\u4E2D\u6587\u884C\u60C5" : u"abc\u80A1\u7968";
            for (int i = 0; i < 500; ++i) {
                const std::string gbk = ToBytes(936, text);
                if (ToWide(936, gbk) != text) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, mismatches.load());
}

TEST(TextCodePage, ConversionMemoryFollowsTheOutputNotFourTimesTheInput) {
    if (!vltest::heap::Available()) GTEST_SKIP() << "needs the address checker's allocation hooks";
    // One megabyte through the iconv path both ways; the destinations are
    // made before recording. The converter used to allocate a work buffer of
    // four times the input's bytes on every call.
    constexpr std::size_t kLength = 1000000;
    const std::string bytes(kLength, 'a');
    const std::u16string units(kLength, u'a');
    std::u16string wide(kLength, u'\0');
    std::string narrow(kLength, '\0');
    int produced = 0;
    const std::size_t toWide = vltest::heap::LargestAllocationOf([&] {
        produced = MultiByteToWideChar(936, 0, bytes.data(), static_cast<int>(kLength), wide.data(),
                                       static_cast<int>(kLength));
    });
    EXPECT_EQ(static_cast<int>(kLength), produced);
    EXPECT_EQ(units, wide);
    const std::size_t toNarrow = vltest::heap::LargestAllocationOf([&] {
        produced = WideCharToMultiByte(936, 0, units.data(), static_cast<int>(kLength), narrow.data(),
                                       static_cast<int>(kLength), nullptr, nullptr);
    });
    EXPECT_EQ(static_cast<int>(kLength), produced);
    EXPECT_EQ(bytes, narrow);
    // The converted text itself (2 MB of UTF-16, 1 MB of bytes) may be held
    // once with room to grow; nothing the size of the input four times over.
    EXPECT_LT(toWide, 3 * kLength);
    EXPECT_LT(toNarrow, 3 * kLength);
}

}  // namespace

