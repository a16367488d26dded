#pragma once
// The operand-run check of the compiler's structure check, answered for
// every start of a statement in O(n log n) overall instead of one walk per
// start (a statement full of brackets made that quadratic).
#include <Formulacore/FormulacoreExport.h>

#include <cstddef>
#include <vector>

namespace fc {

// Balance step of a token id in a run: +1 operands, -1 operators, 0 others.
int RunDelta(int id);

// The plain walk, token by token: the definition the fast form must match.
FORMULACORE_EXPORT int RunCheckWalk(const std::vector<int>& ids, std::size_t s, int depth,
                                    std::size_t* at);

class FORMULACORE_EXPORT RunChecker {
public:
    explicit RunChecker(const std::vector<int>& ids);
    // The run from token s that starts at bracket depth `depth` (the depth
    // after token s - 1): 0 when it passes, else the error code with the
    // token index where it stopped in *at.
    int Check(std::size_t s, int depth, std::size_t* at) const;

private:
    int Min(std::size_t a, int k) const { return mins_[static_cast<std::size_t>(k)][a]; }
    int Max(std::size_t a, int k) const { return maxs_[static_cast<std::size_t>(k)][a]; }
    std::size_t FirstOutside(std::size_t s, std::size_t e, int lo, int hi) const;
    std::size_t FirstBadClose(int depth, std::size_t s, std::size_t e, int target) const;

    std::vector<int> ids_;
    std::vector<int> prefix_;  // balance after each token
    std::vector<int> depth_;   // bracket depth after each token
    std::vector<std::size_t> nextComma_;
    std::vector<std::vector<int>> mins_, maxs_;
    // Per depth: the ")" tokens that bring the depth there, in order, and for
    // each the next one in the same list whose balance differs.
    std::vector<std::vector<std::size_t>> closes_;
    std::vector<std::vector<std::size_t>> nextDiff_;
    int minDepth_ = 0;
};

}  // namespace fc
