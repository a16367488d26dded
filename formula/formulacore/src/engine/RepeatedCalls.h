#pragma once
// A call written again with the same fields and literals copies the column
// of the first instead of computing it again (see RepeatedCalls in
// ColumnEval.h).
#include <cstdint>

#include "engine/ColumnEval.h"

namespace fc {

// The column the earlier call that `node` repeats left in this pass; null
// when there is none (then the call is computed).
const Column* RepeatedCallColumn(ColumnContext& ctx, std::int64_t node);
// Keeps the column of `node` when a later call repeats it.
void KeepRepeatedCall(ColumnContext& ctx, std::int64_t node, const Column& column);

}  // namespace fc
