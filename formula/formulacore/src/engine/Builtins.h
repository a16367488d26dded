#pragma once
// Built-in functions as column kernels, reached through one dispatch table
// of 136 rows keyed by function code. A kernel fills the whole result column
// from its argument columns; the per-call-site state that the bar-by-bar
// rules keep (window sums, own results) lives in locals of the kernel, which
// walks the bars in ascending order exactly as the calculator visits them.
#include <algorithm>

#include "engine/ColumnEval.h"

namespace fc {

struct Kcall {
    ColumnContext& ctx;
    const ExprNode& node;
    Column& out;
    int first;                           // operand position of the first user argument
    int ownPos;                          // operand position of the own-result series, 0 when none
    int statePos;                        // operand position of the state operand, 0 when none
    std::vector<unsigned char>& failed;  // bars at which an argument failed
    // Bars at which the rules evaluate this call (null: every bar). A call
    // that keeps state takes no step at the others, so its window state and
    // own results restart after them as they do bar by bar.
    const unsigned char* mask = nullptr;
    // First bar to compute: above 0 only for kernels that can start late
    // (KernelResumes), whose column already holds the bars before it.
    int from = 0;
    // Set: `out` holds bars [from, Bars()) unset, as the kernel writes every
    // one of them on its fast paths; its other paths fill first (Prefill).
    bool unset = false;
    void Prefill(int lo, int hi) const {
        if (unset && lo < hi) std::fill(out.begin() + lo, out.begin() + hi, InvalidValue());
    }
    void Prefill() const { Prefill(from, ctx.bars); }
    bool On(int t) const { return !mask || mask[t]; }
    // The own-result series kept from the last pass (null when none is kept).
    const Column* KeptOwn() const;
    // Gives up starting late: the bars before `from` are computed too.
    void StartAtZero() {
        std::fill(out.begin(), out.begin() + from, InvalidValue());
        from = 0;
    }
    int Bars() const { return ctx.bars; }
    int UserCount() const { return node.count - first; }
    int Arg(int i, Column* c) const;     // user argument i, 0-based
    int Arg(int i, ArgColumn* c) const;  // the same, lent when it is a variable or field
    void NoteFailed(const Column& c) const;
    void StoreOwn(Column c) const;
    // The value of user argument i when it is the same at every bar (a
    // literal or a parameter), so a kernel can take its constant-period path.
    bool ConstArg(int i, double* v) const;
    // The same under a bar mask too, for kernels whose constant-period path
    // steps only at the bars the mask lets through.
    bool ConstArgMasked(int i, double* v) const;
    // User argument i (column c) read at bar j as the rules read it: outside
    // the series a literal, parameter or text keeps its value, anything else
    // is invalid there.
    double ArgAt(int i, const Column& c, int j) const;
    // True when a stop was requested; kernels whose bars cost more than a
    // constant ask every 1024 bars, so a stop lands between column chunks.
    bool Stopped(int t) const {
        return (t & 1023) == 0 && ctx.stop && ctx.stop->load(std::memory_order_relaxed);
    }
    // The same asked once per chunk of kStopChunk bars by loops that run
    // in chunks, so the bar loops themselves carry no test.
    bool StopRequested() const { return ctx.stop && ctx.stop->load(std::memory_order_relaxed); }
    // Bar t fails alone (status 4 at that bar).
    void Fail(int t) const {
        if (failed.empty()) failed.assign(static_cast<std::size_t>(ctx.bars), 0);
        failed[static_cast<std::size_t>(t)] = 1;
        ctx.anyFailed = true;
    }
};

inline constexpr int kStopChunk = 1024;

using Kernel = int (*)(Kcall&);

inline constexpr int kDispatchRows = 136;
struct DispatchRow {
    Kernel kernel;
    int code;
};
FORMULACORE_EXPORT const DispatchRow* DispatchTable();
// Row of a code, -1 when the code has no row.
FORMULACORE_EXPORT int DispatchRowOf(int code);
// Whether the kernel of a row can compute from a later bar on, given the
// bars before it and its own results there from the last pass.
bool KernelResumes(int row);
// Whether the kernel of a row, asked for every bar, writes every bar itself
// (or calls Prefill), so its result column need not be filled beforehand.
bool KernelWritesEveryBar(int row);
// Whether the kernel of a row gives the same column for the same argument
// columns wherever it is called (no own results, no draws, no marks).
bool KernelIsPure(int row);

// Draws the next number 0..32767 of a calculator's own generator.
int NextRandom(std::uint32_t* state);

}  // namespace fc
