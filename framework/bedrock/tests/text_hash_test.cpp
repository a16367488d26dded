#include <Bedrock/OMHash.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Keys stored by other processes and files: these values must never change.
TEST(OMHash, KnownValues) {
    const struct {
        const char* text;
        std::uint32_t h32;
        std::uint64_t h64;
    } narrow[] = {
        {"a", 97u, 0x0000006100000061ull},
        {"ab", 12805u, 0x7FFCF7FF00003205ull},
        {"A.cpp 41", 1243685999u, 0x712E71764A21246Full},
        {"OMString.cpp 123", 1202774006u, 0x5F5C7B2447B0DFF6ull},
        {"\xD6\xD0\xCE\xC4", 2052233488u, 0x3349E6A07A529910ull},  // bytes >= 0x80 count as negative
        {"\xE4", 2147483620u, 0x7FFFFFE47FFFFFE4ull},
    };
    for (const auto& c : narrow) {
        EXPECT_EQ(c.h32, OM::HashStrToUInt32(c.text)) << c.text;
        EXPECT_EQ(c.h64, OM::HashStrToUInt64(c.text)) << c.text;
    }
    const struct {
        const WCHAR* text;
        std::uint32_t h32;
        std::uint64_t h64;
    } wide[] = {
        {u"ab", 12805u, 0x7FFCF7FF00003205ull},
        {u"\u4E2D\u6587", 2647694u, 0x7D8EBE240028668Eull},
        {u"\u4E0B\u5355\u5931\u8D25", 186576350u, 0x48C1CF530B1EEDDEull},
        {u"\u00E4", 228u, 0x000000E4000000E4ull},
    };
    for (const auto& c : wide) {
        EXPECT_EQ(c.h32, OM::HashStrToUInt32(c.text));
        EXPECT_EQ(c.h64, OM::HashStrToUInt64(c.text));
    }
}

TEST(OMHash, NullAndEmptyGiveZeroAndWidthsAgreeOnAscii) {
    EXPECT_EQ(0u, OM::HashStrToUInt32(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0u, OM::HashStrToUInt64(static_cast<const WCHAR*>(nullptr)));
    EXPECT_EQ(0u, OM::HashStrToUInt32(""));
    EXPECT_EQ(0u, OM::HashStrToUInt64(u""));
    EXPECT_EQ(OM::HashStrToUInt64("Quote.cpp 9999"), OM::HashStrToUInt64(u"Quote.cpp 9999"));
    EXPECT_NE(OM::HashStrToUInt64("\xE4"), OM::HashStrToUInt64(u"\u00E4"));
    // Both halves stay below 2^31 even for long texts.
    const std::uint64_t h = OM::HashStrToUInt64("a fairly long text that wraps the 32-bit arithmetic many times");
    EXPECT_EQ(0u, h & 0x8000000080000000ull);
}

}  // namespace
