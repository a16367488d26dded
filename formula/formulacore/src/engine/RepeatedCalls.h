#pragma once
// A call written again with the same fields and literals copies the column
// of the first instead of computing it again (see RepeatedCalls in
// ColumnEval.h).
#include <cstddef>
#include <cstdint>

#include "engine/ColumnEval.h"

namespace fc {

// The column the earlier call that `node` repeats left over `bars` bars;
// null when there is none (then the call is computed). A column left by a
// pass over other bars (a short pass that settles the visit order first)
// never serves.
const Column* RepeatedCallColumn(ColumnContext& ctx, std::int64_t node, std::size_t bars);
// Keeps the column of `node` when a later call repeats it, in place of one
// an earlier pass kept.
void KeepRepeatedCall(ColumnContext& ctx, std::int64_t node, const Column& column);

}  // namespace fc
