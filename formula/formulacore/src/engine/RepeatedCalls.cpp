#include "engine/RepeatedCalls.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/Builtins.h"
#include "engine/FunctionTable.h"

namespace fc {
namespace {

// What a call computes from: its row and its user arguments, each a field
// (by field code), a literal, a text or a parameter; false for anything
// else (a variable may be defined again between two calls, an expression
// may keep state).
int PureRow(const CCalculateInfo& p, const ExprNode& node) {
    if ((node.op != NodeCall && node.op != NodeCallState) || node.count < 1) return -1;
    const std::int64_t id = p.Value(node, 0);
    int row = -1;
    if (p.Kind(node, 0) == OpndFunc)
        row = DispatchRowOf(static_cast<int>(static_cast<std::uint32_t>(id)));
    else if (p.Kind(node, 0) == OpndRow)
        row = static_cast<int>(static_cast<std::uint32_t>(id));
    return KernelIsPure(row) ? row : -1;
}

bool Signature(const CCalculateInfo& p, const ExprNode& node, std::vector<std::int64_t>* sig) {
    const int row = PureRow(p, node);
    if (row < 0) return false;
    const int first = node.op == NodeCallState ? 2 : 1;  // past the state operand
    sig->assign({row, node.count - first});
    for (int i = first; i < node.count; ++i) {
        const int kind = p.Kind(node, i);
        std::int64_t value = p.Value(node, i);
        if (kind == OpndVar) {
            int cat = 0;
            std::int64_t idx = 0;
            if (!p.VarKey(value, false, &cat, &idx) || cat != CatField || idx < 0 ||
                idx >= static_cast<std::int64_t>(p.fieldIds.size()))
                return false;
            value = p.fieldIds[static_cast<std::size_t>(idx)];
            if (value < 1 || value > 500) return false;
        } else if (kind != OpndConst && kind != OpndString && kind != OpndParam) {
            return false;
        }
        sig->push_back(kind);
        sig->push_back(value);
    }
    return true;
}

void Make(const CCalculateInfo& p, RepeatedCalls* r) {
    r->made = true;
    // Most formulas call each such function once: nothing to match then.
    if (std::count_if(p.nodes.begin(), p.nodes.end(),
                      [&](const ExprNode& n) { return PureRow(p, n) >= 0; }) < 2)
        return;
    std::map<std::vector<std::int64_t>, int> seen;
    std::vector<std::int64_t> sig;
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        if (!Signature(p, p.nodes[i], &sig)) continue;
        const auto [it, fresh] = seen.emplace(sig, static_cast<int>(i));
        if (fresh) continue;
        if (r->sameAs.empty()) r->sameAs.assign(p.nodes.size(), -1);
        r->sameAs[i] = it->second;
    }
}

}  // namespace

const Column* RepeatedCallColumn(ColumnContext& ctx, std::int64_t node, std::size_t bars) {
    RepeatedCalls& r = ctx.repeated;
    if (!r.made) Make(*ctx.program, &r);
    if (r.sameAs.empty() || node < 0 || node >= static_cast<std::int64_t>(r.sameAs.size()))
        return nullptr;
    const int first = r.sameAs[static_cast<std::size_t>(node)];
    for (const auto& [at, column] : r.kept)
        if (at == first) return column.size() == bars ? &column : nullptr;
    return nullptr;
}

void KeepRepeatedCall(ColumnContext& ctx, std::int64_t node, const Column& column) {
    const RepeatedCalls& r = ctx.repeated;
    if (r.sameAs.empty() ||
        std::find(r.sameAs.begin(), r.sameAs.end(), static_cast<int>(node)) == r.sameAs.end())
        return;
    for (auto& [at, kept] : ctx.repeated.kept)
        if (at == static_cast<int>(node)) {
            kept = column;
            return;
        }
    ctx.repeated.kept.emplace_back(static_cast<int>(node), column);
}

}  // namespace fc
