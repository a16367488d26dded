#include <Bedrock/OMHash.h>

#include <testing/WarnProbe.h>

#include <testing/FakeClock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

using vltest::WarnProbe;

namespace {

std::uint64_t BigEndian(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Runs in a child process, where the generator is still uninitialised.
TEST(OMRandomDeathTest, UseBeforeInitIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WarnProbe probe;
            OM::GetRand_UInt32();
            OM::GetRand_UInt64();
            char id[16];
            std::memset(id, 0x5A, sizeof id);
            OM::GetRand_UniqueID(id);
            bool untouched = true;
            for (char c : id) untouched = untouched && c == 0x5A;
            std::exit(probe.Count() == 3 && untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Bytes 11-14 of every identifier are the low 32 bits of the microsecond time
// of the first initialisation (a child process initialises afresh).
TEST(OMRandomDeathTest, IdsCarryTheStartStamp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr std::int64_t kStartMs = 1767323045678;
            unsigned char id[16];
            {
                vltest::FakeClock clock(kStartMs);
                OM::OMRandomInit();
            }
            OM::GetRand_UniqueID(reinterpret_cast<char*>(id));
            const std::uint64_t startMicros = static_cast<std::uint64_t>(kStartMs) * 1000;
            std::exit(BigEndian(id + 11, 4) == (startMicros & 0xFFFFFFFFu) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class OMRandom : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OM::OMRandomInit(); }
};

TEST_F(OMRandom, UInt32NeverUsesBits31And15) {
    std::uint32_t seen = 0;
    for (int i = 0; i < 2000; ++i) seen |= OM::GetRand_UInt32();
    EXPECT_EQ(0u, seen & 0x80008000u);
    EXPECT_EQ(0x7FFF7FFFu, seen) << "all other bits turn up";
}

// 2026-01-02 03:04:05.678 UTC.
constexpr std::int64_t kStampMs = 1767323045678;
constexpr std::uint64_t kStampMicros = 1767323045678000ull;

TEST_F(OMRandom, UInt64Layout) {
    vltest::FakeClock clock(kStampMs);
    const std::uint64_t a = OM::GetRand_UInt64();
    clock.Advance(1);
    const std::uint64_t b = OM::GetRand_UInt64();
    EXPECT_LT(a & 0xF, 10u);
    EXPECT_LT(b & 0xF, 10u);
    const std::uint64_t mask36 = (1ull << 36) - 1;
    EXPECT_EQ(kStampMicros & mask36, (a >> 4) & mask36);
    EXPECT_EQ((kStampMicros + 1000) & mask36, (b >> 4) & mask36);
    EXPECT_EQ(((a >> 40) + 1) & 0xFFFF, (b >> 40) & 0xFFFF) << "counter16 steps by one";
}

TEST_F(OMRandom, UniqueIdLayout) {
    unsigned char a[16], b[16];
    {
        vltest::FakeClock clock(kStampMs);
        OM::GetRand_UniqueID(reinterpret_cast<char*>(a));
        OM::GetRand_UniqueID(reinterpret_cast<char*>(b));
    }
    const std::uint64_t mask52 = (1ull << 52) - 1;
    EXPECT_EQ(kStampMicros & mask52, BigEndian(a, 8) & mask52);
    EXPECT_EQ(kStampMicros & mask52, BigEndian(b, 8) & mask52);
    EXPECT_EQ((BigEndian(a + 8, 3) + 1) & 0xFFFFFF, BigEndian(b + 8, 3)) << "counter24 steps by one";
    EXPECT_EQ(0, std::memcmp(a + 11, b + 11, 4)) << "the start stamp is the same in every id";
    EXPECT_LT(a[15], 100);
    EXPECT_LT(b[15], 100);

    OM::OMRandomInit();  // a second init keeps the start stamp
    unsigned char c[16];
    OM::GetRand_UniqueID(reinterpret_cast<char*>(c));
    EXPECT_EQ(0, std::memcmp(a + 11, c + 11, 4));
}

TEST_F(OMRandom, TextForms) {
    char hex[48], b64[48];
    std::memset(hex, 'x', sizeof hex);
    ASSERT_EQ(hex, OM::GetRand_UniqueIDHexStr(hex));
    EXPECT_EQ(32u, std::strlen(hex));
    EXPECT_EQ(std::string::npos, std::string(hex).find_first_not_of("0123456789ABCDEF"));
    for (std::size_t i = 32; i < sizeof hex; ++i) EXPECT_EQ('\0', hex[i]) << "the 48 bytes are cleared";

    ASSERT_EQ(b64, OM::GetRand_UniqueIDBase64(b64));
    EXPECT_EQ(24u, std::strlen(b64));
    EXPECT_EQ("==", std::string(b64 + 22));

    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(OM::GetRand_UniqueIDHexStr(hex));
    EXPECT_EQ(1000u, ids.size());

    WarnProbe probe;
    EXPECT_EQ(nullptr, OM::GetRand_UniqueIDHexStr(nullptr));
    EXPECT_EQ(nullptr, OM::GetRand_UniqueIDBase64(nullptr));
    OM::GetRand_UniqueID(nullptr);
    EXPECT_EQ(3, probe.Count());
}

}  // namespace
