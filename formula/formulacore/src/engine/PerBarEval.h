#pragma once
// The rules' own walk, bar by bar and line by line, for the few programs
// whose calls that keep state are visited in an order the columns do not
// take: a call with a window or own result written inline where another
// function reads it at several bars (inside REF, CROSS or a window), a
// variable holding state that two lines reach at different bars, RAND at
// more than one place. Everything else runs on columns.
#include "engine/ColumnEval.h"

namespace fc {

// Whether the rules visit some call that keeps state in an order the column
// walk plainly does not take: one written inline where a function reads it
// at several bars (inside REF, CROSS, a window), RAND at more than one place,
// a variable holding state that one line computes at some bars only and
// another line reads. A variable holding state first visited out of bar
// order behind a skip (read at other bars, say by CROSS, where a line reaches
// it behind an invalid operand) is not among them: such programs are common
// and stay on columns.
FORMULACORE_TEST_EXPORT bool NeedsBarWalk(const CCalculateInfo& program);

// Whether every variable holding state is reached by the rules at each bar
// in ascending order, at every bar or where an unconditional read reaches it:
// then the columns need no visit order.
bool ReachedInBarOrder(const CCalculateInfo& program);

// Argument positions computed for each drawing function, in order.
const std::vector<int>& DrawPositions(int code);

// Whether the bar-by-bar walk implements every function the program calls.
bool BarWalkCovers(const CCalculateInfo& program);

// Evaluates every drawing line's arguments bar by bar, over the data bars,
// into ctx.vars (whole columns, not computed where the rules never went).
// False when stopped or the program cannot be evaluated.
bool RunBarByBar(ColumnContext& ctx);

}  // namespace fc
