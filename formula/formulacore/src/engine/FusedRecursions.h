#pragma once
// Two recursions side by side: each bar of an EMA or SMA waits on the
// division of the bar before, so two independent ones in one loop overlap
// their waits. Each keeps its own order of operations, so the results are
// those of the kernels one after the other, to the bit.
#include <cstdint>

#include "engine/ColumnEval.h"

namespace fc {

// The two operands of an operator when both are constant-period EMA or SMA
// calls over numbers only, computed in one loop into `left` and `right`
// (their own results stored as the kernels store them). False, with nothing
// stored, when the pair does not qualify: the caller then evaluates both
// operands the usual way.
bool EvalRecursionPair(ColumnContext& ctx, int leftKind, std::int64_t leftValue, int rightKind,
                       std::int64_t rightValue, ArgColumn* left, ArgColumn* right);

}  // namespace fc
