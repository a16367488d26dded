// The fast operand-run check answers exactly what the token-by-token walk
// answers, for every start of random statements.
#include <gtest/gtest.h>

#include <random>

#include "engine/StructureCheck.h"

namespace {

TEST(FormulaStructure, FastRunCheckMatchesTheWalk) {
    // Operators, brackets, commas, functions with and without arguments,
    // operands, the implicit zero and attribute-range ids.
    const int pool[] = {1001, 2001, 4001, 5001, 6001,  9001,  9001, 9002, 9002, 9005,
                        8001, 8094, 8140, 9504, 12000, 11000, 9000, 9100, 8506, 17000};
    std::mt19937 rng(11);
    for (int round = 0; round < 4000; ++round) {
        std::vector<int> ids(1 + rng() % 24);
        for (int& id : ids) id = pool[rng() % std::size(pool)];
        const fc::RunChecker fast(ids);
        int depth = 0;
        for (std::size_t s = 0; s <= ids.size(); ++s) {
            if (s > 0) {
                if (ids[s - 1] == 9001) ++depth;
                if (ids[s - 1] == 9002) --depth;
            }
            std::size_t a1 = 99, a2 = 99;
            const int slow = fc::RunCheckWalk(ids, s, depth, &a1);
            const int quick = fast.Check(s, depth, &a2);
            ASSERT_EQ(quick, slow) << "round " << round << " start " << s;
            if (slow) {
                ASSERT_EQ(a2, a1) << "round " << round << " start " << s;
            }
        }
    }
}

}  // namespace
