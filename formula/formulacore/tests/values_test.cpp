// Words carried in doubles: colours, text indices and literals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/ColumnEval.h"

namespace {

TEST(FormulaValues, PackedWordsRoundTripExactly) {
    // Colours whose blue is 0x80-0xBF are signalling-NaN patterns as floats;
    // small text indices are denormals.
    std::vector<std::uint32_t> words = {0xFF0000FFu, 0xFF80FFFFu, 0xFFBF0000u, 0xFFA03D3Du, 3u, 1u,
                                        0x007FFFFFu, 0x80000001u, 0x7F800000u, 0x01000004u};
    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i) words.push_back(rng());
    for (std::uint32_t w : words) EXPECT_EQ(fc::UnpackWord(fc::PackWord(w)), w) << std::hex << w;
}

TEST(FormulaValues, PackingAgreesWithWideningForNumbers) {
    for (float f : {0.1f, -2.5f, 1e-30f, 3.4e38f, 0.0f, -0.0f, 1.17549435e-38f}) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fc::PackWord(w)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(f)));
    }
    // A denormal single (a text index) widens to its exact value.
    EXPECT_EQ(fc::PackWord(3u), 3 * std::ldexp(1.0, -149));
}

}  // namespace
