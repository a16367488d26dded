#include "engine/PerBarEval.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/Builtins.h"
#include "engine/FunctionTable.h"

namespace fc {
namespace {

constexpr int kOk = 0, kFail = 4;

bool IsNumber(double v) {
    return !IsReserved(v);
}
bool Truth(double v) {
    return !IsInvalid(v) && std::fabs(v) > kEps;
}

// The function code of a call node; -1 for anything else.
int CallCode(const CCalculateInfo& p, const ExprNode& n) {
    if ((n.op != NodeCall && n.op != NodeCallState) || n.count < 1) return -1;
    const auto id = static_cast<std::uint32_t>(p.Value(n, 0));
    if (p.Kind(n, 0) == OpndFunc) return static_cast<int>(id);
    if (p.Kind(n, 0) == OpndRow && id < static_cast<std::uint32_t>(kDispatchRows))
        return DispatchTable()[id].code;
    return -1;
}

// Functions of one number from their arguments at the bar itself, read
// first to last and no further than the first invalid one: the walk gives
// their column kernels a one-bar series of those values.
bool OneBarMath(int code) {
    return (code >= 2 && code <= 22 && code != 13) || (code >= 90 && code <= 93);
}

// Functions without arguments that report something of the bar itself (its
// time, position, status, true range) and keep nothing: their column is the
// same whenever and in whatever order the bars are visited.
bool BarOnly(int code) {
    return (code >= 94 && code <= 104) || (code >= 160 && code <= 165);
}

// Codes without an implementation of their own: 1.0 at every bar in range,
// no argument evaluated.
bool Filler(int code) {
    switch (code) {
        case 131:
        case 136:
        case 190:
        case 191:
        case 193:
        case 210:
        case 217:
        case 218:
        case 219:
        case 220:
        case 221:
        case 224:
            return true;
        default:
            return false;
    }
}

// Functions read at the bar being evaluated only.
bool SameBar(int code) {
    return code == 0 || code == 1 || code == 13 || code == 48 || code == 70 || code == 71 ||
           OneBarMath(code);
}

}  // namespace

// Argument positions computed for each drawing function, in order.
const std::vector<int>& DrawPositions(int code) {
    static const std::map<int, std::vector<int>> table = {
        {500, {1}},
        {501, {2}},
        {502, {3}},
        {503, {1, 2, 3, 4}},
        {505, {1, 2}},
        {506, {2, 4, 1, 3}},
        {507, {1, 4, 5, 2, 3}},
        {508, {1, 3, 2}},
        {509, {1, 3, 2}},
        {511, {1, 3, 2}},
        {515, {1, 3, 2, 4}},
        {516, {3, 1, 2}},
    };
    static const std::vector<int> none;
    auto it = table.find(code);
    return it == table.end() ? none : it->second;
}

namespace {

const std::vector<int>& AllPositions(int code) {
    return DrawPositions(code);
}

// Which variables each drawing line reaches, and how, in line order: a
// variable read at the bar being evaluated and unconditionally is complete
// once its line is done; one holding state read only behind a skipping
// operand is computed at the bars its line reaches it, so no later line may
// read it; calls that keep state must not be read at other bars.
class ShapeCheck {
public:
    // strict: also refuse a variable holding state read at other bars before
    // any line computes it whole (first visited out of bar order at times);
    // otherwise only the shapes the columns plainly walk in another order.
    ShapeCheck(const CCalculateInfo& p, bool strict) : p_(p), strict_(strict) {
        int randoms = 0;
        for (const ExprNode& n : p.nodes) randoms += CallCode(p, n) == kRandCode ? 1 : 0;
        // Several places drawing at every bar draw in the bars' order, not one
        // place's column after another's.
        manyRandoms_ = randoms > 1;
    }

    bool Program() {
        if (manyRandoms_) return false;
        int line = 0;
        for (const Statement& st : p_.outputs) {
            ++line;
            if (st.exprKind != OpndNode || st.expr < 0 ||
                st.expr >= static_cast<std::int64_t>(p_.nodes.size()))
                continue;
            const ExprNode& n = p_.nodes[static_cast<std::size_t>(st.expr)];
            pending_.clear();
            partial_.clear();
            read_.clear();
            if (strict_) {
                // The calculator walks a line's arguments one after another,
                // each over every bar: two that reach state interleave no bars.
                int stateful = 0;
                for (int i = 1; i < n.count; ++i)
                    stateful += HoldsState(p_.Kind(n, i), p_.Value(n, i), true) ? 1 : 0;
                if (stateful > 1) return false;
            }
            for (int i = 1; i < n.count; ++i)
                if (!Walk(p_.Kind(n, i), p_.Value(n, i), false, false, true)) return false;
            if (strict_)
                for (const Key& key : pending_)
                    if (!complete_.count(key)) return false;
            for (const Key& key : read_)
                if (auto it = partialLine_.find(key);
                    it != partialLine_.end() && it->second != line)
                    return false;
            for (const Key& key : partial_)
                if (!complete_.count(key)) partialLine_[key] = line;
        }
        return true;
    }

private:
    const Statement* Definition(Key key) const {
        for (const Statement& st : p_.statements) {
            int cat = 0;
            std::int64_t idx = 0;
            if (st.stmtKind == 0 && st.targetKind == OpndVar &&
                p_.VarKey(st.target, false, &cat, &idx) && Key{cat, idx} == key)
                return &st;
        }
        return nullptr;
    }
    bool Keeps(const ExprNode& n) const {
        const int code = CallCode(p_, n);
        return n.op == NodeCallState || (code >= 0 && (ReadsOwnResult(code) || code == kRandCode));
    }
    bool HoldsState(int kind, std::int64_t value, bool draw) {
        if (kind == OpndVar) {
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_.VarKey(value, draw, &cat, &idx) || cat == CatField) return false;
            const Key key{cat, idx};
            if (auto it = holds_.find(key); it != holds_.end()) return it->second;
            holds_[key] = false;
            const Statement* st = Definition(key);
            const bool h = st && HoldsState(st->exprKind, st->expr, false);
            holds_[key] = h;
            return h;
        }
        if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p_.nodes.size()))
            return false;
        const ExprNode& n = p_.nodes[static_cast<std::size_t>(value)];
        if (Keeps(n)) return true;
        const bool call = n.op == NodeCall || n.op == NodeCallState;
        for (int i = call ? 1 : 0; i < n.count; ++i)
            if (HoldsState(p_.Kind(n, i), p_.Value(n, i), draw)) return true;
        return false;
    }
    // guarded: behind an operand that may be invalid; offset: read at other bars.
    bool Walk(int kind, std::int64_t value, bool guarded, bool offset, bool draw) {
        if (kind == OpndVar) {
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_.VarKey(value, draw, &cat, &idx) || cat == CatField) return true;
            const Key key{cat, idx};
            read_.insert(key);
            if (complete_.count(key)) return true;
            const Statement* st = Definition(key);
            if (offset) {
                // Fine if the same line also reads it completely.
                if (HoldsState(kind, value, draw)) pending_.insert(key);
                if (strict_ || !walked_.insert(key).second) return true;
                // Its own definition is still evaluated at the bar it is read for.
                return !st || Walk(st->exprKind, st->expr, guarded, false, false);
            }
            if (guarded) {
                if (!HoldsState(kind, value, draw) || !partial_.insert(key).second) return true;
                return !st || Walk(st->exprKind, st->expr, true, false, false);
            }
            complete_.insert(key);
            return !st || Walk(st->exprKind, st->expr, false, false, false);
        }
        if (kind != OpndNode || value < 0 || value >= static_cast<std::int64_t>(p_.nodes.size()))
            return true;
        const ExprNode& n = p_.nodes[static_cast<std::size_t>(value)];
        if (n.op != NodeCall && n.op != NodeCallState)
            return n.count != 2 || (Walk(p_.Kind(n, 0), p_.Value(n, 0), guarded, offset, draw) &&
                                    Walk(p_.Kind(n, 1), p_.Value(n, 1), true, offset, draw));
        const int code = CallCode(p_, n);
        const bool own = code >= 0 && ReadsOwnResult(code);
        if (Keeps(n) && offset) return false;
        // CROSS reads both sides at the bar itself before the bars behind it:
        // a variable it alone reads, where the line always reaches it, is
        // reached in bar order.
        if (strict_ && code == 40 && n.count == 3)
            for (int i = 1; i < 3; ++i)
                if (!Walk(p_.Kind(n, i), p_.Value(n, i), guarded, offset, draw)) return false;
        for (int i = 1; i < n.count; ++i) {
            if (own && i == 1) continue;                                // the own-result series
            if (n.op == NodeCallState && i == (own ? 2 : 1)) continue;  // the state operand
            bool g = guarded, o = offset;
            // The columns' visit order takes the one-number functions' operands
            // as read at other bars; only the walk's own choice follows them.
            const bool math = !strict_ && OneBarMath(code);
            if (code == 0 || code == 1 || math) {
                g = guarded || i >= 2;
                // The columns read these functions' later arguments at every
                // bar; the rules stop at the first invalid one, so state
                // written inline there steps at bars the columns would not skip.
                if (math && i >= 2 && p_.Kind(n, i) == OpndNode &&
                    HoldsState(OpndNode, p_.Value(n, i), draw))
                    return false;
            } else if (own) {
                // X is read at this bar once the period is valid; a period
                // that may be invalid skips it in a way the columns do not follow.
                for (int j = 3; j < n.count; ++j)
                    if (p_.Kind(n, j) != OpndConst && p_.Kind(n, j) != OpndParam) o = true;
            } else if (!SameBar(code) || OneBarMath(code)) {
                o = true;
            }
            if (!Walk(p_.Kind(n, i), p_.Value(n, i), g, o, draw)) return false;
        }
        return true;
    }

    const CCalculateInfo& p_;
    bool strict_;
    bool manyRandoms_ = false;
    std::set<Key> walked_;            // variables read at other bars whose definition was walked
    std::set<Key> complete_;          // variables computed at every bar by earlier visits
    std::set<Key> pending_;           // variables holding state read at other bars in this line
    std::set<Key> partial_;           // variables holding state read behind a skip in this line
    std::set<Key> read_;              // variables this line reads
    std::map<Key, int> partialLine_;  // the one line that computes a variable partly
    std::map<Key, bool> holds_;
};

// The rules' lazy evaluation over the program: variables computed on first
// read and kept per bar, built-ins keeping their window states and own
// results from visit to visit.
class BarWalk {
public:
    explicit BarWalk(ColumnContext& ctx) : c_(ctx), p_(*ctx.program) {}

    bool Run() {
        const int dataBars = std::min(c_.dataBars, c_.totalBars);
        for (const Statement& st : p_.outputs) {
            if (st.stmtKind != 3 || st.exprKind != OpndNode || st.expr < 0 ||
                st.expr >= static_cast<std::int64_t>(p_.nodes.size()))
                continue;
            const ExprNode& n = p_.nodes[static_cast<std::size_t>(st.expr)];
            if (n.count < 1 || p_.Kind(n, 0) != OpndFunc || (p_.Value(n, 0) >> 32) != 0) continue;
            for (int pos : AllPositions(static_cast<int>(p_.Value(n, 0)))) {
                if (pos >= n.count || p_.Kind(n, pos) != OpndVar) break;
                for (int bar = 0; bar < dataBars; ++bar) {
                    if (c_.stop && c_.stop->load(std::memory_order_relaxed)) return false;
                    current_ = bar;
                    draw_ = true;
                    double v = 0;
                    Evaluate(OpndVar, p_.Value(n, pos), &v, 0);
                }
            }
        }
        const std::size_t bars = static_cast<std::size_t>(c_.bars);
        for (auto& [key, buf] : store_) {
            Column col(bars, NotComputedValue());
            std::copy(buf.begin(),
                      buf.begin() + static_cast<std::ptrdiff_t>(std::min(bars, buf.size())),
                      col.begin());
            c_.vars[key] = std::move(col);
        }
        return true;
    }

private:
    std::vector<double>& Buffer(Key key) {
        auto& b = store_[key];
        if (b.empty()) b.assign(static_cast<std::size_t>(c_.totalBars + 2), NotComputedValue());
        return b;
    }

    int ComputeAt(Key key) {
        draw_ = false;
        for (const Statement& st : p_.statements) {
            if (c_.stop && c_.stop->load(std::memory_order_relaxed)) return kFail;
            if (st.stmtKind != 0 || st.targetKind != OpndVar) continue;
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_.VarKey(st.target, false, &cat, &idx) || Key{cat, idx} != key) continue;
            double v = 0;
            if (int s = Evaluate(st.exprKind, st.expr, &v, 0)) return s;
            Buffer(key)[static_cast<std::size_t>(current_)] = v;
            return kOk;
        }
        return kOk;
    }

    int Evaluate(int kind, std::int64_t value, double* out, int offset) {
        if (c_.stop && c_.stop->load(std::memory_order_relaxed)) return kFail;
        const int bar = current_ - offset;
        if ((kind == OpndNode || kind == OpndVar) && (bar < 0 || bar >= c_.totalBars)) {
            *out = InvalidValue();
            return kOk;
        }
        switch (kind) {
            case OpndEmpty:
                *out = 0;
                return kOk;
            case OpndConst:
            case OpndString:
                *out = PackWord(static_cast<std::uint32_t>(value));
                return kOk;
            case OpndParam:
                if (value < 0 || value >= static_cast<std::int64_t>(p_.paramValues.size()))
                    return kFail;
                *out = static_cast<double>(p_.paramValues[static_cast<std::size_t>(value)]);
                return kOk;
            case OpndNode: {
                if (value < 0 || value >= static_cast<std::int64_t>(p_.nodes.size())) return kFail;
                const ExprNode& n = p_.nodes[static_cast<std::size_t>(value)];
                if (n.op == NodeCall || n.op == NodeCallState) return Call(n, value, out, offset);
                if (!((n.op >= 0 && n.op <= 11) || n.op == NodeBitOr) || n.count != 2) return kFail;
                double a = 0, b = 0;
                if (int s = Evaluate(p_.Kind(n, 0), p_.Value(n, 0), &a, offset)) return s;
                if (IsInvalid(a)) return *out = a, kOk;
                if (int s = Evaluate(p_.Kind(n, 1), p_.Value(n, 1), &b, offset)) return s;
                if (IsInvalid(b)) return *out = b, kOk;
                *out = Apply(n.op, a, b);
                return kOk;
            }
            case OpndVar: {
                int cat = 0;
                std::int64_t idx = 0;
                if (!p_.VarKey(value, draw_, &cat, &idx)) return kFail;
                if (cat == CatField) return Field(idx, bar, out);
                auto& buf = Buffer({cat, idx});
                if (bar >= static_cast<int>(buf.size())) return kFail;
                if (IsNotComputed(buf[static_cast<std::size_t>(bar)])) {
                    const int saved = current_;
                    current_ = bar;
                    ComputeAt({cat, idx});
                    current_ = saved;
                }
                *out = buf[static_cast<std::size_t>(bar)];
                return kOk;
            }
            default:
                return kFail;
        }
    }

    static double Apply(int op, double a, double b) {
        switch (op) {
            case NodeAdd:
                return a + b;
            case NodeSub:
                return a - b;
            case NodeMul:
                return a * b;
            case NodeDiv:
                return std::fabs(b) <= kEps ? 0.0 : a / b;
            case NodeAnd:
                return (std::fabs(a) > kEps && std::fabs(b) > kEps) ? 1.0 : 0.0;
            case NodeOr:
                return (std::fabs(a) > kEps || std::fabs(b) > kEps) ? 1.0 : 0.0;
            case NodeGt:
                return a - b > kEps ? 1.0 : 0.0;
            case NodeLt:
                return b - a > kEps ? 1.0 : 0.0;
            case NodeEq:
                return std::fabs(a - b) <= kEps ? 1.0 : 0.0;
            case NodeGe:
                return (std::fabs(a - b) <= kEps || a - b > kEps) ? 1.0 : 0.0;
            case NodeLe:
                return (std::fabs(a - b) <= kEps || b - a > kEps) ? 1.0 : 0.0;
            case NodeNe:
                return std::fabs(a - b) > kEps ? 1.0 : 0.0;
            default:  // NodeBitOr
                return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) |
                                             std::bit_cast<std::uint64_t>(b));
        }
    }

    int Field(std::int64_t idx, int bar, double* out) {
        if (idx < 0 || idx >= static_cast<std::int64_t>(p_.fieldIds.size())) return kFail;
        const int code = p_.fieldIds[static_cast<std::size_t>(idx)];
        if (code >= 1 && code <= 500) {
            auto it = fields_.find(code);
            if (it == fields_.end()) {
                const Column* col = c_.ReadField(code);
                if (!col) return kFail;
                it = fields_.emplace(code, col).first;
            }
            *out = bar < static_cast<int>(it->second->size())
                       ? (*it->second)[static_cast<std::size_t>(bar)]
                       : InvalidValue();
            return kOk;
        }
        if (code >= 501 && code <= 1000) {
            if (!c_.stockCache) return kFail;
            double v = 0;
            if (auto it = c_.stockCache->find(code); it != c_.stockCache->end()) {
                *out = it->second;
            } else if (c_.source && c_.source->GetStockValue(code, &v)) {
                if (!IsReserved(v)) (*c_.stockCache)[code] = v;
                *out = v;
            } else {
                *out = InvalidValue();
            }
            return kOk;
        }
        *out = 0.0;
        return kOk;
    }

    // The window state of a call site: [prevBar, prev..., lastBar, last...].
    double* Block(const ExprNode& n, std::int64_t node, int values, int k) {
        auto& b = blocks_[node];
        if (b.empty()) b.assign(static_cast<std::size_t>(2 * (1 + values)), NotComputedValue());
        if (b[static_cast<std::size_t>(1 + values)] == k - 1)
            for (int i = 0; i <= values; ++i)
                b[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(1 + values + i)];
        (void)n;
        return b.data();
    }

    int Call(const ExprNode& n, std::int64_t node, double* out, int offset) {
        const int k = current_ - offset;
        *out = InvalidValue();
        if (k < 0 || k >= c_.totalBars) return kOk;
        const int code = CallCode(p_, n);
        const bool own = ReadsOwnResult(code);
        // User arguments follow the own-result series and the state operand.
        const int first = 1 + (own ? 1 : 0) + (n.op == NodeCallState ? 1 : 0);
        auto arg = [&](int i, int at, double* v) {
            const int pos = first + i;
            if (pos >= n.count) return kFail;
            return Evaluate(p_.Kind(n, pos), p_.Value(n, pos), v, offset + (k - at));
        };
        double a = 0, b = 0, c = 0, x = 0, nn = 0;
        switch (code) {
            case 0:
            case 1:
                if (int s = arg(0, k, &a)) return s;
                if (IsInvalid(a)) return kOk;
                if (int s = arg(1, k, &b)) return s;
                if (IsInvalid(b)) return kOk;
                *out = code == 0 ? (b > a ? b : a) : (a > b ? b : a);
                return kOk;
            case 13:
            case 48:
                if (int s = arg(0, k, &a)) return s;
                if (IsInvalid(a)) return kOk;
                *out = code == 13 ? std::fabs(a) : (std::fabs(a) <= kEps ? 1.0 : 0.0);
                return kOk;
            case 70:
            case 71:
                if (int s = arg(0, k, &c)) return s;
                if (int s = arg(1, k, &a)) return s;
                if (int s = arg(2, k, &b)) return s;
                if (IsInvalid(c)) return kOk;
                *out = (code == 70 ? Truth(c) : std::fabs(c) <= kEps) ? a : b;
                return kOk;
            case kRandCode: {
                if (int s = arg(0, k, &nn)) return s;
                if (IsInvalid(nn) || nn < 1) return kOk;
                const int bound = Whole(RoundHalfAway(nn));
                const int r = NextRandom(c_.randomState);
                *out = static_cast<double>(bound >= 32767 ? r : r % (bound + 1));
                return kOk;
            }
            case 499: {
                double rgb[3];
                for (int i = 0; i < 3; ++i) {
                    if (int s = arg(i, k, &rgb[i])) return s;
                    if (IsInvalid(rgb[i])) return kOk;
                }
                int w[3] = {Whole(rgb[0]), Whole(rgb[1]), Whole(rgb[2])};
                if (w[0] < 0 || w[1] < 0 || w[2] < 0) return kOk;
                for (int& v : w) v = std::min(v, 255);
                *out = PackWord(0xFF000000u | static_cast<std::uint32_t>(w[2]) << 16 |
                                static_cast<std::uint32_t>(w[1]) << 8 |
                                static_cast<std::uint32_t>(w[0]));
                return kOk;
            }
            case 40: {
                double a0, b0, a1, b1, a2, b2;
                if (int s = arg(0, k, &a0)) return s;
                if (int s = arg(1, k, &b0)) return s;
                if (IsInvalid(a0) || IsInvalid(b0)) return kOk;
                if (!(a0 > b0)) return *out = 0.0, kOk;
                if (int s = arg(0, k - 1, &a1)) return s;
                if (int s = arg(1, k - 1, &b1)) return s;
                if (IsInvalid(a1) || IsInvalid(b1)) return kOk;
                if (a1 > b1) return *out = 0.0, kOk;
                if (a1 < b1) return *out = 1.0, kOk;
                if (int s = arg(0, k - 2, &a2)) return s;
                if (int s = arg(1, k - 2, &b2)) return s;
                if (IsInvalid(a2) || IsInvalid(b2)) return kOk;
                *out = a2 < b2 ? 1.0 : 0.0;
                return kOk;
            }
            case 126: {
                if (int s = arg(1, k, &nn)) return s;
                if (IsInvalid(nn) || Whole(nn) < 0) return kOk;
                const int j = k - std::min(Whole(nn), k + 1);
                if (int s = arg(0, j, &x)) return s;
                if (!IsInvalid(x)) return *out = x, kOk;
                return arg(0, j + 1, out);
            }
            case 132:
            case 140:
            case 119:
            case 122:
            case 117:
            case 45:
            case 120:
            case 123:
            case 180:
            case 181:
            case 182:
            case 183:
            case 184:
            case 185:
                return Windowed(n, node, code, k, arg, out);
            case 41: {
                if (int s = arg(2, k, &nn)) return s;
                if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
                // Series read before the first bar are invalid there and
                // passed over; a literal keeps its value.
                for (int j = std::min(Whole(nn), k + 1); j >= 1; --j) {
                    if (int s = arg(0, k - j, &a)) return s;
                    if (int s = arg(1, k - j, &b)) return s;
                    if (!IsNumber(a) || !IsNumber(b)) continue;
                    if (!(b > a)) return *out = 0.0, kOk;
                }
                if (int s = arg(0, k, &a)) return s;
                if (int s = arg(1, k, &b)) return s;
                if (IsInvalid(a) || IsInvalid(b)) return kOk;
                *out = a > b ? 1.0 : 0.0;
                return kOk;
            }
            case 47: {
                if (int s = arg(1, k, &a)) return s;
                if (IsInvalid(a)) return kOk;
                if (int s = arg(2, k, &b)) return s;
                if (IsInvalid(b) || Whole(a) <= 0 || Whole(b) <= 0) return kOk;
                const int from = std::min(Whole(a), k + 1), to = std::min(Whole(b), k + 1);
                if (from < to) return kOk;
                for (int j = to; j <= std::min(from, k); ++j) {
                    if (int s = arg(0, k - j, &x)) return s;
                    if (!IsInvalid(x) && std::fabs(x) <= kEps) return *out = 0.0, kOk;
                }
                *out = 1.0;
                return kOk;
            }
            case 42:
            case 43:
            case 44:
            case 46:
                return Runs(n, node, code, k, arg, out);
            case 147: {
                // WMA: a plain and a weighted sum slid from the bar before.
                if (int s = arg(1, k, &nn)) return s;
                if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
                const int w = Whole(nn);
                if (w == 1) return arg(0, k, out);
                if (k + 1 < w) return arg(0, k, &x);  // the window never shrinks
                double n1 = 0;
                if (int s = arg(1, k - 1, &n1)) return s;
                const bool same = IsNumber(n1) && std::min(Whole(n1), k) == w;
                double* st = Block(n, node, 2, k);
                double S = 0, W = 0;
                if (st[0] == k - 1 && IsNumber(st[1]) && IsNumber(st[2]) && same) {
                    double xo = 0;
                    if (int s = arg(0, k, &x)) return s;
                    if (int s = arg(0, k - w, &xo)) return s;
                    if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                    W = w * x + st[2] - st[1];
                    S = st[1] + x - xo;
                } else {
                    for (int i = 0; i < w; ++i) {
                        if (int s = arg(0, k - i, &x)) return s;
                        if (IsInvalid(x)) return kOk;
                        S += x;
                        W += (w - i) * x;
                    }
                }
                st[3] = k, st[4] = S, st[5] = W;
                *out = W / (static_cast<double>(w) * (w + 1) / 2);
                return kOk;
            }
            case 112:
            case 113:
            case 115:
            case 116:
            case 118:
                return Since(n, node, code, k, arg, out);
            case 144:
            case 141:
            case 148:
                return Recursive(n, code, k, offset, arg, out);
            case 142:
            case 143:
            case 145:
            case 146:
            case 72:
                return OwnSeries(n, code, k, offset, arg, out);
            default:
                if (Filler(code)) return *out = 1.0, kOk;
                if (BarOnly(code)) return BarColumn(n, node, k, out);
                if (OneBarMath(code)) {
                    if (n.count - first != ArgCountByCode(code)) return kFail;
                    double v[3];
                    const int argc = std::min(n.count - first, 3);
                    for (int i = 0; i < argc; ++i) {
                        if (int s = arg(i, k, &v[i])) return s;
                        if (IsInvalid(v[i])) return kOk;
                    }
                    return OneBar(n, node, v, argc, k, out);
                }
                return kFail;
        }
    }

    // A small program calling the function of `n` on variables 0..argc-1,
    // evaluated on columns of its own: the kernel itself gives the value, so
    // the walk and the columns cannot drift apart on any function's rules.
    struct Mini {
        std::unique_ptr<CCalculateInfo> program = std::make_unique<CCalculateInfo>();
        int call = -1;
        Column column;  // a bar function's whole column, once computed
        bool made = false;
    };
    Mini& MiniFor(const ExprNode& n, std::int64_t node, int argc) {
        Mini& m = minis_[node];
        if (m.call >= 0) return m;
        CCalculateInfo& q = *m.program;
        std::vector<int> kinds{p_.Kind(n, 0)};
        std::vector<std::int64_t> values{p_.Value(n, 0)};
        for (int i = 0; i < argc; ++i) {
            const int kind = CatOutput;
            const std::int64_t index = i;
            q.variables.push_back(q.AddNode(NodeVar, &kind, &index, 1));
            kinds.push_back(OpndVar);
            values.push_back(i);
        }
        m.call = q.AddNode(NodeCall, kinds.data(), values.data(), 1 + argc);
        return m;
    }
    void Describe(ColumnContext& mini, const CCalculateInfo& q, int bars) const {
        mini.program = &q;
        mini.source = c_.source;
        mini.bars = bars;
        mini.totalBars = bars == 1 ? 1 : c_.totalBars;
        mini.dataBars = bars == 1 ? 1 : c_.dataBars;
        mini.rangeFrom = bars == 1 ? 0 : c_.rangeFrom;
        mini.rangeTo = bars == 1 ? 0 : c_.rangeTo;
        mini.periodType = c_.periodType;
        mini.periodMultiple = c_.periodMultiple;
        mini.randomState = c_.randomState;
        mini.stockCache = c_.stockCache;
    }
    int OneBar(const ExprNode& n, std::int64_t node, const double* v, int argc, int k,
               double* out) {
        Mini& m = MiniFor(n, node, argc);
        ColumnContext mini;
        Describe(mini, *m.program, 1);
        for (int i = 0; i < argc; ++i) mini.vars[{CatOutput, i}] = Column(1, v[i]);
        Column col;
        if (mini.Eval(OpndNode, m.call, &col) != kOk || col.empty() || IsFailed(col[0]))
            return kFail;
        (void)k;
        *out = col[0];
        return kOk;
    }
    int BarColumn(const ExprNode& n, std::int64_t node, int k, double* out) {
        Mini& m = MiniFor(n, node, 0);
        if (!m.made) {
            ColumnContext mini;
            Describe(mini, *m.program, c_.bars);
            if (mini.Eval(OpndNode, m.call, &m.column) != kOk) return kFail;
            m.made = true;
        }
        if (k >= static_cast<int>(m.column.size())) return kOk;
        const double v = m.column[static_cast<std::size_t>(k)];
        if (IsFailed(v)) return kFail;
        *out = v;
        return kOk;
    }

    // EVERY, UPNDAY, DOWNNDAY, NDAY: the length of the run that ends at
    // this bar, carried from the bar before when this call site computed it.
    template <typename Arg>
    int Runs(const ExprNode& n, std::int64_t node, int code, int k, Arg& arg, double* out) {
        const int nPos = code == 44 ? 2 : 1;
        double nn = 0;
        if (int s = arg(nPos, k, &nn)) return s;
        if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
        const int need = std::min(Whole(nn), code == 42 || code == 43 ? k : k + 1);
        double* st = Block(n, node, 1, k);
        const bool cached = st[0] == k - 1 && IsNumber(st[1]);
        double x0 = 0, x1 = 0;
        bool on = false;
        if (code == 46) {
            if (int s = arg(0, k, &x0)) return s;
            if (IsInvalid(x0)) return kOk;
            on = std::fabs(x0 - 1) <= kEps;
        } else if (code == 44) {
            if (int s = arg(0, k, &x0)) return s;
            if (int s = arg(1, k, &x1)) return s;
            if (IsInvalid(x0) || IsInvalid(x1)) return kOk;
            on = x0 > x1;
        } else {
            if (int s = arg(0, k - 1, &x1)) return s;
            if (int s = arg(0, k, &x0)) return s;
            if (IsInvalid(x0) || IsInvalid(x1)) return kOk;
            on = code == 42 ? x0 > x1 : x0 < x1;
        }
        int e = 0;
        if (on && cached) {
            e = Whole(st[1]) + 1;
        } else if (on) {
            e = 1;
            double later = x1;
            for (int i = code == 42 || code == 43 ? 2 : 1; i <= k; ++i) {
                double y = 0, z = 0;
                if (int s = arg(0, k - i, &y)) return s;
                if (code == 46) {
                    if (!IsInvalid(y) && std::fabs(y) <= kEps) break;
                } else if (code == 44) {
                    if (int s = arg(1, k - i, &z)) return s;
                    // An invalid bar in the scan leaves the run unknown.
                    if (IsInvalid(y) || IsInvalid(z)) return kOk;
                    if (!(y > z)) break;
                } else {
                    if (IsInvalid(y)) return kOk;
                    if (!(code == 42 ? later > y : later < y)) break;
                    later = y;
                }
                ++e;
            }
        }
        st[2] = k, st[3] = e;
        *out = on ? (e >= need ? 1.0 : 0.0) : 0.0;
        return kOk;
    }

    // BARSCOUNT, BARSLAST, BARSSINCEN, BARSSINCE, BARSLASTCOUNT: a distance
    // or a run carried from the bar before where this call site left it,
    // else found by a scan.
    template <typename Arg>
    int Since(const ExprNode& n, std::int64_t node, int code, int k, Arg& arg, double* out) {
        double x = 0;
        int w = 0;
        bool same = false;
        if (code == 115) {
            double nn = 0, n1 = 0;
            if (int s = arg(1, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            if (Whole(nn) == 1) {
                if (int s = arg(0, k, &x)) return s;
                if (Truth(x)) *out = 0.0;
                return kOk;
            }
            w = std::min(Whole(nn), k + 1);
            if (int s = arg(1, k - 1, &n1)) return s;
            same = IsNumber(n1) && std::min(Whole(n1), k) == w;
        }
        double* st = Block(n, node, 1, k);
        const bool linked = st[0] == k - 1;
        const bool cached = linked && IsNumber(st[1]);
        double r = InvalidValue(), kept = InvalidValue();
        auto first = [&](int from, int to, int step, double* at) {
            // The first bar of from, from + step, ... to at which X is true.
            for (int j = from;; j += step) {
                if (int s = arg(0, j, &x)) return s;
                if (Truth(x)) return *at = j, kOk;
                if (j == to) return kOk;
            }
        };
        double at = -1;
        if (code == 112) {
            if (cached) {
                r = Whole(st[1]);
                kept = r + 1;
            } else if (linked && IsInvalid(st[1])) {
                if (int s = arg(0, k, &x)) return s;
                if (!IsReserved(x)) r = 0, kept = 1;
            } else {
                for (int j = 0; j <= k; ++j) {
                    if (int s = arg(0, j, &x)) return s;
                    if (!IsReserved(x)) {
                        r = k - j;
                        kept = r + 1;
                        break;
                    }
                }
            }
        } else if (code == 113) {
            if (int s = arg(0, k, &x)) return s;
            if (Truth(x)) {
                r = 0;
            } else if (cached) {
                r = st[1] + 1;
            } else if (!(linked && IsInvalid(st[1]))) {
                if (int s = first(k, 0, -1, &at)) return s;
                if (at >= 0) r = k - at;
            }
            kept = r;
        } else if (code == 116) {
            if (!linked || IsNotComputed(st[1])) {
                if (int s = first(0, k, 1, &at)) return s;
                if (at >= 0) r = k - at;
            } else if (IsInvalid(st[1])) {
                if (int s = arg(0, k, &x)) return s;
                if (Truth(x)) r = 0;
            } else {
                r = st[1] + 1;
            }
            kept = r;
        } else if (code == 118) {
            if (cached) {
                if (int s = arg(0, k, &x)) return s;
                r = Truth(x) ? st[1] + 1 : 0.0;
            } else {
                int i = 0;
                for (; i <= k; ++i) {
                    if (int s = arg(0, k - i, &x)) return s;
                    if (!Truth(x)) break;
                }
                r = i;
            }
            kept = r;
        } else {
            bool done = false;
            if (linked && !IsNotComputed(st[1]) && same) {
                if (IsInvalid(st[1])) {
                    if (int s = arg(0, k, &x)) return s;
                    if (Truth(x)) r = 0;
                    done = true;
                } else if (Whole(st[1]) < w - 1) {
                    r = st[1] + 1;
                    done = true;
                }
            }
            if (!done) {
                if (int s = first(k - w + 1, k, 1, &at)) return s;
                if (at >= 0) r = k - at;
            }
            kept = r;
        }
        st[2] = k, st[3] = kept;
        *out = r;
        return kOk;
    }

    template <typename Arg>
    int Windowed(const ExprNode& n, std::int64_t node, int code, int k, Arg& arg, double* out) {
        double nn = 0, x = 0;
        if (int s = arg(1, k, &nn)) return s;
        if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
        int w = Whole(nn);
        const bool dev = code == 180 || code == 181;
        const bool stat = dev || code == 182 || code == 183 || code == 184 || code == 185;
        // Too few bars, or a window too short for the sample statistics.
        if (stat && (k + 1 < w || (w <= 1 && (code == 183 || code == 184)))) return arg(0, k, &x);
        if (w == 1) {
            if (code == 117 || code == 45) {
                if (int s = arg(0, k, &x)) return s;
                return *out = Truth(x) ? 1.0 : 0.0, kOk;
            }
            // MA over one bar is X itself, read once and with no sum kept: a
            // running sum would turn an infinity into NaN, and a second read
            // would draw RAND again.
            if (code == 119 || code == 122 || code == 132 || code == 140) return arg(0, k, out);
            if (code == 120 || code == 123) return *out = 0.0, kOk;
        }
        if (code == 140 && k + 1 < w) return arg(0, k, &x);
        if (code != 140 && !stat) w = std::min(w, k + 1);
        double n1 = 0;
        if (int s = arg(1, k - 1, &n1)) return s;
        const int v = stat && !dev ? 2 : 1;
        double* st = Block(n, node, v, k);
        const bool cached = st[0] == k - 1 && IsNumber(st[1]);
        if (code == 140) {
            const bool same = IsNumber(n1) && std::min(Whole(n1), k) == w;
            double sum = 0;
            if (cached && same) {
                double xo = 0;
                if (int s = arg(0, k, &x)) return s;
                if (int s = arg(0, k - w, &xo)) return s;
                if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                sum = (st[1] - xo) + x;
            } else {
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(0, k - i, &x)) return s;
                    if (IsInvalid(x)) return kOk;
                    sum += x;
                }
            }
            st[2] = k, st[3] = sum;
            *out = sum / w;
            return kOk;
        }
        const bool same = IsNumber(n1) && w == std::min(Whole(n1), k);
        if (code == 132) {
            double s0 = 0;
            if (cached && same) {
                if (int s = arg(0, k, &x)) return s;
                if (IsInvalid(x)) return kOk;
                s0 = st[1] + x;
                double xo = 0;
                if (int s = arg(0, k - w, &xo)) return s;
                if (!IsInvalid(xo)) s0 = s0 - xo;
            } else {
                for (int j = k; j >= k - w + 1; --j) {
                    if (int s = arg(0, j, &x)) return s;
                    if (!IsInvalid(x)) s0 += x;
                }
            }
            st[2] = k, st[3] = s0;
            *out = s0;
            return kOk;
        }
        if (code == 117 || code == 45) {
            int cnt = 0;
            if (cached && same) {
                double xo = 0;
                if (int s = arg(0, k, &x)) return s;
                if (int s = arg(0, k - w, &xo)) return s;
                cnt = Whole(st[1]) + (Truth(x) ? 1 : 0) - (Truth(xo) ? 1 : 0);
            } else {
                for (int j = k - w + 1; j <= k; ++j) {
                    if (int s = arg(0, j, &x)) return s;
                    cnt += Truth(x) ? 1 : 0;
                }
            }
            st[2] = k, st[3] = cnt;
            *out = code == 45 ? (cnt > 0 ? 1.0 : 0.0) : cnt;
            return kOk;
        }
        if (dev) {
            // AVEDEV, DEVSQ: the running sum gives the mean; the deviations
            // take a second pass over the window.
            double S = 0;
            if (cached && same) {
                double xo = 0;
                if (int s = arg(0, k, &x)) return s;
                if (int s = arg(0, k - w, &xo)) return s;
                if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                S = st[1] + x - xo;
            } else {
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(0, k - i, &x)) return s;
                    if (IsInvalid(x)) return kOk;
                    S += x;
                }
            }
            st[2] = k, st[3] = S;
            const double mean = S / w;
            double acc = 0;
            for (int i = 0; i < w; ++i) {
                if (int s = arg(0, k - i, &x)) return s;
                if (IsInvalid(x)) return kOk;
                const double d = x - mean;
                acc += code == 180 ? std::fabs(d) : d * d;
            }
            *out = code == 180 ? acc / w : acc;
            return kOk;
        }
        if (stat) {
            double S = 0, Q = 0;
            const bool cached2 = cached && IsNumber(st[2]);
            if (cached2 && same) {
                double xo = 0;
                if (int s = arg(0, k, &x)) return s;
                if (int s = arg(0, k - w, &xo)) return s;
                if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                S = st[1] + x - xo;
                Q = st[2] + x * x - xo * xo;
            } else {
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(0, k - i, &x)) return s;
                    if (IsInvalid(x)) return kOk;
                    S += x;
                    Q += x * x;
                }
            }
            st[3] = k, st[4] = S, st[5] = Q;
            const double mean = S / w, ss = Q - w * mean * mean;
            if (code == 184)
                *out = ss > 0 ? std::sqrt(ss / (w - 1)) : 0.0;
            else if (code == 182)
                *out = ss > 0 ? std::sqrt(ss / w) : 0.0;
            else  // VAR, VARP: not cut at zero
                *out = (w * Q - S * S) / static_cast<double>(code == 183 ? w * (w - 1) : w * w);
            return kOk;
        }
        // HHV, LLV: the extreme's bar is the running value; a tie moves to the newest bar.
        const bool high = code == 119 || code == 120;
        int at = -1;
        if (cached && same) {
            const int bb = Whole(st[1]);
            double xb = 0;
            if (int s = arg(0, k, &x)) return s;
            if (int s = arg(0, bb, &xb)) return s;
            if (!IsInvalid(x) && (IsInvalid(xb) || !(high ? xb > x : xb < x)))
                at = k;
            else if (bb != k - w)
                at = bb;
        }
        double best = high ? -1.7976931348623157e308 : 1.7976931348623157e308;
        if (at < 0) {
            for (int i = 0; i < w; ++i) {
                if (int s = arg(0, k - i, &x)) return s;
                if (IsInvalid(x)) continue;
                if ((high ? x > best : x < best) || (at < 0 && x == best)) {
                    best = x;
                    at = k - i;
                }
            }
        }
        st[2] = k;
        if (at < 0) return st[3] = InvalidValue(), kOk;
        st[3] = at;
        if (code == 120 || code == 123) return *out = k - at, kOk;  // HHVBARS, LLVBARS
        return arg(0, at, out);
    }

    template <typename Arg>
    int Recursive(const ExprNode& n, int code, int k, int offset, Arg& arg, double* out) {
        int cat = 0;
        std::int64_t idx = 0;
        if (n.count < 2 || p_.Kind(n, 1) != OpndVar ||
            !p_.VarKey(p_.Value(n, 1), false, &cat, &idx))
            return kFail;
        double p1 = 0, m = 0, y = 0, x = 0;
        if (code == 141) {
            if (int s = arg(2, k, &m)) return s;
            if (int s = arg(1, k, &p1)) return s;
            if (IsInvalid(m) || IsInvalid(p1) || Whole(p1) <= 0) return kOk;
        } else {
            if (int s = arg(1, k, &p1)) return s;
            if (IsInvalid(p1) || (code == 144 && Whole(p1) <= 0)) return kOk;
        }
        if (int s = arg(0, k, &x)) return s;
        double r;
        if (k <= c_.rangeFrom) {  // the seeding bar
            r = x;
        } else if (code == 144 && IsInvalid(x)) {
            r = InvalidValue();
        } else {
            if (int s = Evaluate(OpndVar, p_.Value(n, 1), &y, offset + 1)) return s;
            if (IsInvalid(x)) {
                r = InvalidValue();
            } else {
                const double yy = IsNumber(y) ? y : x;
                if (code == 144) {
                    const int w = Whole(p1);
                    r = ((w - 1) * yy + 2 * x) / (w + 1);
                } else if (code == 141) {
                    const int w = Whole(p1);
                    const double mm = m > w ? w : m;
                    r = ((w - mm) * yy + mm * x) / w;
                } else {
                    const double f = p1 > 0.999999 ? 1.0 : p1;
                    r = (1 - f) * yy + f * x;
                }
            }
        }
        Buffer({cat, idx})[static_cast<std::size_t>(k)] = r;
        *out = r;
        return kOk;
    }

    // TMA, MEMA, EXPMA, EXPMEMA and VALUEWHEN: each bar from the call's own
    // value at the bar before, which the own series computes on demand.
    template <typename Arg>
    int OwnSeries(const ExprNode& n, int code, int k, int offset, Arg& arg, double* out) {
        int cat = 0;
        std::int64_t idx = 0;
        if (n.count < 2 || p_.Kind(n, 1) != OpndVar ||
            !p_.VarKey(p_.Value(n, 1), false, &cat, &idx))
            return kFail;
        auto store = [&](double r) {
            Buffer({cat, idx})[static_cast<std::size_t>(k)] = r;
            *out = r;
            return kOk;
        };
        auto previous = [&](double* y) {
            return Evaluate(OpndVar, p_.Value(n, 1), y, offset + 1);
        };
        const std::int64_t from = c_.rangeFrom;
        double x = 0, y = 0;
        if (code == 72) {  // VALUEWHEN
            double cond = 0;
            if (int s = arg(0, k, &cond)) return s;
            if (int s = arg(1, k, &x)) return s;
            if (IsInvalid(cond)) return kOk;
            if (Truth(cond)) return store(x);
            if (k <= from) return store(InvalidValue());
            if (int s = previous(&y)) return s;
            return store(y);
        }
        if (code == 142) {  // TMA
            double f[2];
            for (int i = 0; i < 2; ++i) {
                if (int s = arg(1 + i, k, &f[i])) return s;
                if (IsInvalid(f[i])) return kOk;
                f[i] = f[i] > 1 ? 1.0 : f[i];
                f[i] = f[i] < 0 ? 0.0 : f[i];
            }
            if (int s = arg(0, k, &x)) return s;
            if (IsInvalid(x)) return kOk;
            if (k <= from) return store(x);
            if (int s = previous(&y)) return s;
            const double yy = IsNumber(y) ? y : x;
            return store(x * f[1] + yy * f[0]);
        }
        double nn = 0;
        if (int s = arg(1, k, &nn)) return s;
        if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
        const int w = Whole(nn);
        if (int s = arg(0, k, &x)) return s;
        if (IsInvalid(x)) return kOk;
        // The simple average of X(k) back to X(k - w + 1); any invalid one
        // leaves the bar invalid and unstored.
        auto average = [&](double* r) {
            double sum = x, v = 0;
            for (int i = 1; i < w; ++i) {
                if (int s = arg(0, k - i, &v)) return s;
                if (IsInvalid(v)) return *r = InvalidValue(), kOk;
                sum += v;
            }
            *r = sum / w;
            return kOk;
        };
        if (code == 145) {  // EXPMA
            if (k <= from) return store(x);
            if (int s = previous(&y)) return s;
            const double yy = IsNumber(y) ? y : x;
            return store(((w - 1) * yy + 2 * x) / (w + 1));
        }
        const std::int64_t seed = from + w - 1;
        double r = 0;
        if (code == 143) {  // MEMA
            if (k < seed) return kOk;
            if (k == seed) {
                if (int s = average(&r)) return s;
                return IsInvalid(r) ? kOk : store(r);
            }
            if (int s = previous(&y)) return s;
            return store(IsNumber(y) ? ((w - 1) * y + x) / w : InvalidValue());
        }
        // EXPMEMA
        if (k < from) return store(InvalidValue());
        double leaving = 0, oldest = 0;
        if (int s = arg(0, k - w, &leaving)) return s;
        if (int s = arg(0, k - w + 1, &oldest)) return s;
        if (IsInvalid(oldest)) return kOk;
        if (IsInvalid(leaving) || k <= seed) {
            if (int s = average(&r)) return s;
            return IsInvalid(r) ? kOk : store(r);
        }
        if (int s = previous(&y)) return s;
        return store(IsNumber(y) ? ((w - 1) * y + 2 * x) / (w + 1) : InvalidValue());
    }

    ColumnContext& c_;
    const CCalculateInfo& p_;
    int current_ = -1;
    bool draw_ = false;
    std::map<Key, std::vector<double>> store_;
    std::map<std::int64_t, std::vector<double>> blocks_;  // by call node
    std::map<int, const Column*> fields_;
    std::map<std::int64_t, Mini> minis_;  // by call node
};

}  // namespace

bool NeedsBarWalk(const CCalculateInfo& program) {
    return !ShapeCheck(program, false).Program();
}

bool ReachedInBarOrder(const CCalculateInfo& program) {
    return ShapeCheck(program, true).Program();
}

bool BarWalkCovers(const CCalculateInfo& program) {
    for (const ExprNode& n : program.nodes) {
        if (n.op != NodeCall && n.op != NodeCallState) continue;
        const int code = CallCode(program, n);
        if (code >= 500 && code <= 516 && n.count > 0 && program.Kind(n, 0) == OpndFunc) continue;
        switch (code) {
            case 0:
            case 1:
            case 13:
            case 48:
            case 70:
            case 71:
            case kRandCode:
            case 40:
            case 126:
            case 132:
            case 140:
            case 119:
            case 122:
            case 117:
            case 184:
            case 41:
            case 42:
            case 43:
            case 44:
            case 45:
            case 46:
            case 47:
            case 112:
            case 113:
            case 115:
            case 116:
            case 118:
            case 120:
            case 123:
            case 147:
            case 180:
            case 181:
            case 182:
            case 183:
            case 185:
            case 144:
            case 141:
            case 148:
            case 142:
            case 143:
            case 145:
            case 146:
            case 72:
            case 499:
                break;
            default:
                if (!OneBarMath(code) && !BarOnly(code) && !Filler(code)) return false;
        }
    }
    return true;
}

bool RunBarByBar(ColumnContext& ctx) {
    return BarWalk(ctx).Run();
}

}  // namespace fc
