#pragma once
// The rules' own walk, bar by bar and line by line, for the few programs
// whose calls that keep state are visited in an order the columns do not
// take: a call with a window or own result written inline where another
// function reads it at several bars (inside REF, CROSS or a window), a
// variable holding state that two lines reach at different bars, RAND at
// more than one place. Everything else runs on columns.
#include "engine/ColumnEval.h"

namespace fc {

// Whether every call that keeps state (and every variable holding one) is
// visited by the rules at ascending bars, once per bar, in a way the column
// walk follows: the shapes the columns reproduce to the bit.
bool ColumnsFollowTheVisits(const CCalculateInfo& program);

// Whether the bar-by-bar walk implements every function the program calls.
bool BarWalkCovers(const CCalculateInfo& program);

// Evaluates every drawing line's arguments bar by bar, over the data bars,
// into ctx.vars (whole columns, not computed where the rules never went).
// False when stopped or the program cannot be evaluated.
bool RunBarByBar(ColumnContext& ctx);

}  // namespace fc
