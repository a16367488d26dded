#include "engine/FusedRecursions.h"

#include <algorithm>
#include <cstring>

#include "engine/Builtins.h"
#include "engine/BuiltinsImpl.h"
#include "engine/FunctionTable.h"

namespace fc {
namespace {

constexpr int kEmaCode = 144, kSmaCode = 141;

// One recursion of the pair: y = (keep * y + m * x) / div, seeded with x up
// to rangeFrom, exactly as the kernel's constant-period path forms it.
struct Recursion {
    const ExprNode* node = nullptr;
    int code = 0;
    double keep = 0, m = 0, div = 1;
    ArgColumn x;
};

// Whether an operand is a call this loop can take, and its factors. Only
// arguments that keep no state qualify, so reading them before the other
// call's changes nothing.
bool Qualifies(const ColumnContext& ctx, int kind, std::int64_t value, Recursion* r) {
    const CCalculateInfo& p = *ctx.program;
    if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p.nodes.size()))
        return false;
    const ExprNode& node = p.nodes[static_cast<std::size_t>(value)];
    // Code, own-result series, then the user's arguments.
    if (node.op != NodeCall || node.count < 2 || p.Kind(node, 1) != OpndVar) return false;
    int row = -1;
    const std::int64_t id = p.Value(node, 0);
    if (p.Kind(node, 0) == OpndFunc)
        row = DispatchRowOf(static_cast<int>(static_cast<std::uint32_t>(id)));
    else if (p.Kind(node, 0) == OpndRow)
        row = static_cast<int>(static_cast<std::uint32_t>(id));
    if (row < 0 || row >= kDispatchRows) return false;
    const int code = DispatchTable()[row].code;
    if ((code != kEmaCode && code != kSmaCode) || !ReadsOwnResult(code)) return false;
    if (node.count != (code == kEmaCode ? 4 : 5)) return false;
    for (int i = 2; i < node.count; ++i) {
        const int k = p.Kind(node, i);
        if (k != OpndVar && k != OpndConst && k != OpndParam) return false;
    }
    r->node = &node;
    r->code = code;
    return true;
}

// The constant factors, as the kernel forms them; false where the kernel
// would take its general walk.
bool Factors(const Kcall& k, Recursion* r) {
    double c1 = 0, c2 = 0;
    if (!k.ConstArg(1, &c1) || IsInvalid(c1) || Whole(c1) <= 0) return false;
    if (r->code == kSmaCode && (!k.ConstArg(2, &c2) || IsInvalid(c2))) return false;
    const int w = Whole(c1);
    r->m = r->code == kEmaCode ? 2.0 : (c2 > w ? w : c2);
    r->keep = r->code == kEmaCode ? static_cast<double>(w - 1) : w - r->m;
    r->div = r->code == kEmaCode ? static_cast<double>(w + 1) : static_cast<double>(w);
    return true;
}

}  // namespace

bool EvalRecursionPair(ColumnContext& ctx, int leftKind, std::int64_t leftValue, int rightKind,
                       std::int64_t rightValue, ArgColumn* left, ArgColumn* right) {
    // Kept columns and narrowed demands take the kernels' own paths.
    if (ctx.memory || ctx.demand || ctx.bars < 1) return false;
    Recursion a, b;
    if (!Qualifies(ctx, leftKind, leftValue, &a) || !Qualifies(ctx, rightKind, rightValue, &b))
        return false;
    if (ctx.stop && ctx.stop->load(std::memory_order_relaxed)) return false;
    const int bars = ctx.bars;
    Column* outA = left->Scratch();
    Column* outB = right->Scratch();
    std::vector<unsigned char> failed;
    Kcall ka{ctx, *a.node, *outA, 2, 1, 0, failed, nullptr};
    Kcall kb{ctx, *b.node, *outB, 2, 1, 0, failed, nullptr};
    if (!Factors(ka, &a) || !Factors(kb, &b)) return false;
    if (ka.Arg(0, &a.x) != kEvalOk || kb.Arg(0, &b.x) != kEvalOk) return false;
    const double* xa = a.x.data();
    const double* xb = b.x.data();
    if (a.x.size() < static_cast<std::size_t>(bars) ||
        b.x.size() < static_cast<std::size_t>(bars) || !NoNaN(xa, bars) || !NoNaN(xb, bars))
        return false;
    outA->resize(static_cast<std::size_t>(bars));
    outB->resize(static_cast<std::size_t>(bars));
    double* pa = outA->data();
    double* pb = outB->data();
    const int seedTo = std::min(ctx.rangeFrom, bars - 1);
    if (seedTo < 0) return false;
    std::memcpy(pa, xa, static_cast<std::size_t>(seedTo + 1) * sizeof(double));
    std::memcpy(pb, xb, static_cast<std::size_t>(seedTo + 1) * sizeof(double));
    double ya = pa[seedTo], yb = pb[seedTo];
    for (int t = seedTo + 1; t < bars; ++t) {
        ya = (a.keep * ya + a.m * xa[t]) / a.div;
        yb = (b.keep * yb + b.m * xb[t]) / b.div;
        pa[t] = ya;
        pb[t] = yb;
    }
    // The own results are the outputs at every bar.
    ka.StoreOwn(Column(outA->begin(), outA->end()));
    kb.StoreOwn(Column(outB->begin(), outB->end()));
    return true;
}

}  // namespace fc
