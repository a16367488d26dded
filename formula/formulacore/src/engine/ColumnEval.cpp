#include "engine/ColumnEval.h"

#include "engine/FunctionTable.h"

#include <cmath>
#include <cstring>

namespace fc {

int Whole(double x) { return x >= 0 ? static_cast<int>(x + kEps) : static_cast<int>(x - kEps); }

int RoundHalfAway(double x) {
    int r = static_cast<int>(std::fabs(x) + 0.5 + kEps);
    return x < 0 ? -r : r;
}

namespace {

constexpr int kOk = 0, kFail = 4;

double Widen(std::int64_t bits) {
    std::uint32_t u = static_cast<std::uint32_t>(bits);
    float f;
    std::memcpy(&f, &u, 4);
    return static_cast<double>(f);
}

bool Truth(double v) { return std::fabs(v) > kEps; }

double ApplyOp(int op, double a, double b) {
    switch (op) {
    case NodeAdd: return a + b;
    case NodeSub: return a - b;
    case NodeMul: return a * b;
    case NodeDiv: return std::fabs(b) <= kEps ? 0.0 : a / b;
    case NodeAnd: return (Truth(a) && Truth(b)) ? 1.0 : 0.0;
    case NodeOr: return (Truth(a) || Truth(b)) ? 1.0 : 0.0;
    case NodeGt: return a - b > kEps ? 1.0 : 0.0;
    case NodeLt: return b - a > kEps ? 1.0 : 0.0;
    case NodeEq: return std::fabs(a - b) <= kEps ? 1.0 : 0.0;
    case NodeGe: return (std::fabs(a - b) <= kEps || a - b > kEps) ? 1.0 : 0.0;
    case NodeLe: return (std::fabs(a - b) <= kEps || b - a > kEps) ? 1.0 : 0.0;
    case NodeNe: return std::fabs(a - b) > kEps ? 1.0 : 0.0;
    case NodeBitOr:
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) | std::bit_cast<std::uint64_t>(b));
    default: return 0.0;
    }
}

using Unary = double (*)(double);

// One-argument functions of the same bar; an invalid argument gives invalid.
bool UnaryFor(int code, Unary* f) {
    switch (code) {
    case 3: *f = [](double x) { return (x < -1 || x > 1) ? InvalidValue() : std::acos(x); }; return true;
    case 4: *f = [](double x) { return (x < -1 || x > 1) ? InvalidValue() : std::asin(x); }; return true;
    case 5: *f = [](double x) { return std::atan(x); }; return true;
    case 6: *f = [](double x) { return std::cos(x); }; return true;
    case 7: *f = [](double x) { return std::sin(x); }; return true;
    case 8: *f = [](double x) { return std::tan(x); }; return true;
    case 9: *f = [](double x) { return std::exp(x); }; return true;
    case 10: *f = [](double x) { return std::log(x); }; return true;
    case 11: *f = [](double x) { return std::log10(x); }; return true;
    case 12: *f = [](double x) { return x <= 0 ? 0.0 : std::sqrt(x); }; return true;
    case 13: *f = [](double x) { return std::fabs(x); }; return true;
    case 15: *f = [](double x) { return std::ceil(x); }; return true;
    case 16: *f = [](double x) { return std::floor(x); }; return true;
    case 17: *f = [](double x) { return static_cast<double>(Whole(x)); }; return true;
    case 19: *f = [](double x) { return x - Whole(x); }; return true;
    case 20: *f = [](double x) { return static_cast<double>(RoundHalfAway(x)); }; return true;
    case 22: *f = [](double x) { return (x > 0 && Truth(x)) ? 1.0 : 0.0; }; return true;
    case 48: *f = [](double x) { return Truth(x) ? 0.0 : 1.0; }; return true;
    default: return false;
    }
}

bool IsFiller(int code) {
    switch (code) {
    case 131: case 136: case 190: case 191: case 193: case 210:
    case 217: case 218: case 219: case 220: case 221: case 224:
        return true;
    default:
        return false;
    }
}

}  // namespace

int ColumnContext::EvalVar(std::int64_t entry, bool drawTable, Column* out) {
    int cat = 0;
    std::int64_t idx = 0;
    if (!program->VarKey(entry, drawTable, &cat, &idx)) return kFail;
    out->assign(static_cast<std::size_t>(bars), NotComputedValue());
    if (cat == CatField) {
        if (idx < 0 || idx >= static_cast<std::int64_t>(program->fieldIds.size())) return kFail;
        const int code = program->fieldIds[static_cast<std::size_t>(idx)];
        if (code >= 1 && code <= 500) {
            if (!source) return kFail;
            for (int t = 0; t < bars; ++t) {
                double v = 0;
                (*out)[t] = source->GetValue(code, t, &v) ? v : InvalidValue();
            }
        } else if (code >= 501 && code <= 1000) {
            if (!stockCache) return kFail;
            double v = 0;
            bool ok = false;
            if (auto it = stockCache->find(code); it != stockCache->end()) {
                v = it->second;
                ok = true;
            } else if (source && source->GetStockValue(code, &v)) {
                ok = true;
                if (!IsReserved(v)) (*stockCache)[code] = v;
            }
            out->assign(static_cast<std::size_t>(bars), ok ? v : InvalidValue());
        } else {
            out->assign(static_cast<std::size_t>(bars), 0.0);
        }
        return kOk;
    }
    if (auto it = vars.find({cat, idx}); it != vars.end()) *out = it->second;
    return kOk;
}

int ColumnContext::Eval(int kind, std::int64_t value, Column* out, bool drawTable) {
    if (stop && stop->load(std::memory_order_relaxed)) return kFail;
    const std::size_t n = static_cast<std::size_t>(bars);
    switch (kind) {
    case OpndEmpty: out->assign(n, 0.0); return kOk;
    case OpndConst: out->assign(n, Widen(value)); return kOk;
    case OpndString: out->assign(n, Widen(value)); return kOk;
    case OpndParam:
        if (value < 0 || value >= static_cast<std::int64_t>(program->paramValues.size())) return kFail;
        out->assign(n, static_cast<double>(program->paramValues[static_cast<std::size_t>(value)]));
        return kOk;
    case OpndVar: return EvalVar(value, drawTable, out);
    case OpndNode: {
        if (value < 0 || value >= static_cast<std::int64_t>(program->nodes.size())) return kFail;
        const ExprNode& node = program->nodes[static_cast<std::size_t>(value)];
        if (node.op == NodeCall || node.op == NodeCallState) return EvalCall(node, out);
        if (!((node.op >= 0 && node.op <= 11) || node.op == NodeBitOr) || node.count != 2) return kFail;
        Column a, b;
        if (int s = Eval(program->Kind(node, 0), program->Value(node, 0), &a, drawTable)) return s;
        if (int s = Eval(program->Kind(node, 1), program->Value(node, 1), &b, drawTable)) return s;
        out->resize(n);
        const int op = node.op;
        for (std::size_t t = 0; t < n; ++t)
            (*out)[t] = (IsInvalid(a[t]) || IsInvalid(b[t])) ? InvalidValue() : ApplyOp(op, a[t], b[t]);
        return kOk;
    }
    default: return kFail;
    }
}

int ColumnContext::EvalCall(const ExprNode& node, Column* out) {
    if (node.count < 1 || program->Kind(node, 0) != OpndFunc) return kFail;
    const int code = static_cast<int>(program->Value(node, 0));
    const std::size_t n = static_cast<std::size_t>(bars);
    if (IsFiller(code)) {
        out->assign(n, 1.0);
        return kOk;
    }
    const int hidden = node.op == NodeCallState ? 1 : 0;
    auto arg = [&](int i, Column* c) { return Eval(program->Kind(node, i), program->Value(node, i), c); };
    auto arity = [&](int a) { return node.count == a + 1 + hidden; };
    out->assign(n, InvalidValue());
    Unary f = nullptr;
    if (UnaryFor(code, &f)) {
        if (!arity(1)) return kFail;
        Column x;
        if (int s = arg(1, &x)) return s;
        for (std::size_t t = 0; t < n; ++t) (*out)[t] = IsInvalid(x[t]) ? InvalidValue() : f(x[t]);
        return kOk;
    }
    switch (code) {
    case 0: case 1: case 14: {  // MAX, MIN, POW
        if (!arity(2)) return kFail;
        Column a, b;
        if (int s = arg(1, &a)) return s;
        if (int s = arg(2, &b)) return s;
        for (std::size_t t = 0; t < n; ++t) {
            if (IsInvalid(a[t]) || IsInvalid(b[t])) continue;
            (*out)[t] = code == 0 ? std::max(a[t], b[t]) : code == 1 ? std::min(a[t], b[t]) : std::pow(a[t], b[t]);
        }
        return kOk;
    }
    case 70: case 71: {  // IF, IFN: both branches are evaluated
        if (!arity(3)) return kFail;
        Column c, a, b;
        if (int s = arg(1, &c)) return s;
        if (int s = arg(2, &a)) return s;
        if (int s = arg(3, &b)) return s;
        for (std::size_t t = 0; t < n; ++t) {
            if (IsInvalid(c[t])) continue;
            const bool take = Truth(c[t]) == (code == 70);
            (*out)[t] = take ? a[t] : b[t];
        }
        return kOk;
    }
    case 140: {  // MA with the window sum carried from bar to bar
        if (!arity(2) || hidden != 1) return kFail;
        Column x, nn;
        if (int s = arg(2, &x)) return s;
        if (int s = arg(3, &nn)) return s;
        int prevBar = -2;
        double prevSum = 0;
        for (int t = 0; t < bars; ++t) {
            if (IsInvalid(nn[t]) || Whole(nn[t]) <= 0) continue;
            const int w = Whole(nn[t]);
            if (w == 1) {
                (*out)[t] = x[t];
                continue;
            }
            if (t + 1 < w) continue;
            const bool sameWindow = t >= 1 && !IsInvalid(nn[t - 1]) && std::min(Whole(nn[t - 1]), t) == w;
            double sum;
            if (prevBar == t - 1 && sameWindow) {
                if (IsInvalid(x[t]) || IsInvalid(x[t - w])) continue;
                sum = (prevSum - x[t - w]) + x[t];
            } else {
                sum = 0.0;
                bool bad = false;
                for (int i = 0; i < w; ++i) {
                    if (IsInvalid(x[t - i])) {
                        bad = true;
                        break;
                    }
                    sum += x[t - i];
                }
                if (bad) continue;
            }
            prevBar = t;
            prevSum = sum;
            (*out)[t] = sum / w;
        }
        return kOk;
    }
    case 144: case 141: case 148: {  // EMA, SMA, DMA: recursions seeded at rangeFrom
        const int userArgs = code == 141 ? 3 : 2;
        if (node.count != userArgs + 2 || program->Kind(node, 1) != OpndVar) return kFail;
        Column x, p1, p2;
        if (int s = arg(2, &x)) return s;
        if (int s = arg(3, &p1)) return s;
        if (code == 141 && (arg(4, &p2) != kOk)) return kFail;
        double prev = NotComputedValue();  // own result of the bar before
        for (int t = 0; t < bars; ++t) {
            double r;
            double yPrev = t >= 1 ? prev : InvalidValue();
            prev = NotComputedValue();
            if (code == 144) {
                if (IsInvalid(p1[t]) || Whole(p1[t]) <= 0) continue;  // nothing stored
                const int w = Whole(p1[t]);
                if (t <= rangeFrom) r = x[t];
                else if (IsInvalid(x[t])) r = InvalidValue();
                else {
                    double y = IsReserved(yPrev) ? x[t] : yPrev;
                    r = ((w - 1) * y + 2 * x[t]) / (w + 1);
                }
            } else if (code == 141) {
                if (IsInvalid(p2[t]) || IsInvalid(p1[t])) continue;
                const int w = Whole(p1[t]);
                if (w <= 0) continue;
                double m = p2[t];
                if (m > w) m = w;
                if (t <= rangeFrom) r = x[t];
                else if (IsInvalid(x[t])) r = InvalidValue();
                else {
                    double y = IsReserved(yPrev) ? x[t] : yPrev;
                    r = ((w - m) * y + m * x[t]) / w;
                }
            } else {
                if (IsInvalid(p1[t])) continue;
                double a = p1[t];
                if (a > 0.999999) a = 1;
                if (t <= rangeFrom) r = x[t];
                else if (IsInvalid(x[t])) r = InvalidValue();
                else {
                    double y = IsReserved(yPrev) ? x[t] : yPrev;
                    r = (1 - a) * y + a * x[t];
                }
            }
            (*out)[t] = r;
            prev = r;
        }
        // The own series is the result series.
        int cat = 0;
        std::int64_t idx = 0;
        if (program->VarKey(program->Value(node, 1), false, &cat, &idx)) vars[{cat, idx}] = *out;
        return kOk;
    }
    default:
        return kFail;  // not built in this engine yet
    }
}

bool ColumnContext::Run() {
    std::set<Key> assigned;
    for (const Statement& st : program->statements) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (st.stmtKind != 0 || st.targetKind != OpndVar) continue;
        int cat = 0;
        std::int64_t idx = 0;
        if (!program->VarKey(st.target, false, &cat, &idx)) continue;
        if (!assigned.insert({cat, idx}).second) continue;  // only the first definition counts
        Column c;
        if (Eval(st.exprKind, st.expr, &c) != kOk) {
            if (stop && stop->load(std::memory_order_relaxed)) return false;
            continue;  // the target stays not computed
        }
        vars[{cat, idx}] = std::move(c);
    }
    return true;
}

}  // namespace fc
