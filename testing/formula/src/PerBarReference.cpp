#include <vltesting_formula/PerBarReference.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

namespace vltest {
namespace {

constexpr int kOk = 0, kFail = 4;
const double kEps = static_cast<double>(1e-7f);

double Invalid() {
    return std::bit_cast<double>(kFormulaInvalidBits);
}
double NotComputed() {
    return std::bit_cast<double>(kFormulaNotComputedBits);
}
bool IsInvalid(double v) {
    return std::bit_cast<std::uint64_t>(v) == kFormulaInvalidBits;
}
bool IsNotComputed(double v) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
    return ((u & 0xFFFFFFFFu) & (u >> 32)) == 0xFFFFFFFFu;
}
bool IsNumber(double v) {
    return !IsInvalid(v) && !IsNotComputed(v);
}
bool True(double v) {
    return !IsInvalid(v) && std::fabs(v) > kEps;
}
int Whole(double x) {
    const double y = x >= 0 ? x + kEps : x - kEps;
    if (!(y == y)) return 0;
    if (y >= 2147483647.0) return 2147483647;
    if (y <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(y);
}
double Widen(long long bits) {
    const std::uint32_t u = static_cast<std::uint32_t>(bits);
    float f;
    std::memcpy(&f, &u, 4);
    return static_cast<double>(f);
}

// Rounding half away from zero: the 32-bit truncation of |x| + 0.5 + eps.
int RoundAway(double x) {
    const double y = std::fabs(x) + 0.5 + kEps;
    const int r = !(y == y) ? 0 : y >= 2147483647.0 ? 2147483647 : static_cast<int>(y);
    return x < 0 ? -r : r;
}

double Math(int code, const double* v) {
    const double x = v[0];
    switch (code) {
        case 2: {
            const int h = Whole(RoundAway(v[1]));
            if (h == 0) return Invalid();
            const int a = Whole(RoundAway(x));
            if (h == -1) return 0.0;  // the one quotient that overflows has remainder 0
            return static_cast<double>(a % h);
        }
        case 3:
            return std::fabs(x) > 1 ? Invalid() : std::acos(x);
        case 4:
            return std::fabs(x) > 1 ? Invalid() : std::asin(x);
        case 5:
            return std::atan(x);
        case 6:
            return std::cos(x);
        case 7:
            return std::sin(x);
        case 8:
            return std::tan(x);
        case 9:
            return std::exp(x);
        case 10:
            return std::log(x);
        case 11:
            return std::log10(x);
        case 12:
            return x > 0 ? std::sqrt(x) : 0.0;
        case 14:
            return std::pow(x, v[1]);
        case 15:
            return std::ceil(x);
        case 16:
            return std::floor(x);
        case 17:
            return static_cast<double>(Whole(x));
        case 18:
            return (x > v[1] && x < v[2]) ? 1.0 : 0.0;
        case 19:
            return x - static_cast<double>(Whole(x));
        case 20:
            return static_cast<double>(RoundAway(x));
        case 21: {
            const int d = std::max(Whole(v[1]), 0);
            double scale = 1, base = 10;
            for (int e = d; e > 0; e >>= 1) {
                if (e & 1) scale *= base;
                base *= base;
            }
            double r = std::fabs(x) + 5 / std::pow(10.0, d + 1.0);
            r = std::floor(r * scale + 1e-7) / scale;
            return x < 0 ? -r : r;
        }
        default:  // 22
            return (x > 0 && std::fabs(x) > kEps) ? 1.0 : 0.0;
    }
}

const std::vector<int>& AllPositions(int code) {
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

}  // namespace

bool PerBarReference::Covered(int code) const {
    switch (code) {
        case 0:
        case 1:
        case 13:
        case 48:
        case 70:
        case 71:
        case 40:
        case 126:
        case 132:
        case 140:
        case 144:
        case 141:
        case 148:
        case 142:
        case 143:
        case 145:
        case 146:
        case 72:
        case 119:
        case 122:
        case 117:
        case 184:
        case 23:
        case 499:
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
            return true;
        default:
            // The same-bar functions and the codes without an implementation.
            return (code >= 2 && code <= 22) || code == 131 || code == 136 ||
                   (code >= 190 && code <= 193 && code != 192) || code == 210 ||
                   (code >= 217 && code <= 221) || code == 224;
    }
}

std::vector<double>* PerBarReference::Buffer(int category, long long index) {
    auto& b = store_[{category, index}];
    if (b.empty()) b.assign(static_cast<std::size_t>(total_ + 2), NotComputed());
    return &b;
}

double* PerBarReference::Block(int number, int size) {
    auto& b = blocks_[number];
    if (b.empty()) b.assign(static_cast<std::size_t>(size), NotComputed());
    return b.data();
}

bool PerBarReference::Run(const CCalculateInfo& program, IDataSource& source) {
    p_ = &program;
    src_ = &source;
    store_.clear();
    blocks_.clear();
    random_ = 1;  // a new calculator's sequence
    if (!source.GetBarCount(&total_) || !source.GetDataBarCount(&dataBars_)) return false;
    for (const ExprNode& n : program.nodes)
        if ((n.op == NodeCall || n.op == NodeCallState) && n.count > 0) {
            const int code = static_cast<int>(program.Value(n, 0));
            if (code < 500 && !Covered(code)) return false;
        }
    for (const Statement& st : program.outputs) {
        const ExprNode& n = program.nodes[static_cast<std::size_t>(st.expr)];
        for (int pos : AllPositions(static_cast<int>(program.Value(n, 0)))) {
            if (pos >= n.count || program.Kind(n, pos) != OpndVar) break;
            for (int bar = 0; bar < dataBars_; ++bar) {
                current_ = bar;
                draw_ = true;
                double v = 0;
                Evaluate(OpndVar, program.Value(n, pos), &v, 0);
            }
        }
    }
    return true;
}

std::vector<double> PerBarReference::LineValues(int line) const {
    if (line < 0 || line >= static_cast<int>(p_->outputs.size())) return {};
    const ExprNode& n = p_->nodes[static_cast<std::size_t>(p_->outputs[line].expr)];
    const int code = static_cast<int>(p_->Value(n, 0));
    if (code < 500 || code > 502) return {};
    const int pos = code - 499;
    int cat = 0;
    std::int64_t idx = 0;
    if (!p_->VarKey(p_->Value(n, pos), true, &cat, &idx)) return {};
    auto it = store_.find({cat, idx});
    if (it == store_.end())
        return std::vector<double>(static_cast<std::size_t>(dataBars_), NotComputed());
    return std::vector<double>(it->second.begin(), it->second.begin() + dataBars_);
}

int PerBarReference::ComputeAt(int category, long long index) {
    draw_ = false;
    for (const Statement& st : p_->statements) {
        if (st.targetKind != OpndVar) continue;
        int cat = 0;
        std::int64_t idx = 0;
        if (!p_->VarKey(st.target, false, &cat, &idx) || cat != category || idx != index) continue;
        double v = 0;
        if (int s = Evaluate(st.exprKind, st.expr, &v, 0)) return s;
        (*Buffer(category, index))[static_cast<std::size_t>(current_)] = v;
        return kOk;
    }
    return kOk;
}

int PerBarReference::Evaluate(int kind, long long value, double* out, int offset) {
    const int bar = current_ - offset;
    if ((kind == OpndNode || kind == OpndVar) && (bar < 0 || bar >= total_)) {
        *out = Invalid();
        return kOk;
    }
    switch (kind) {
        case OpndEmpty:
            *out = 0;
            return kOk;
        case OpndConst:
        case OpndString:
            *out = Widen(value);
            return kOk;
        case OpndParam:
            *out = p_->paramValues[static_cast<std::size_t>(value)];
            return kOk;
        case OpndNode: {
            const ExprNode& n = p_->nodes[static_cast<std::size_t>(value)];
            if (n.op == NodeCall || n.op == NodeCallState)
                return Call(static_cast<int>(value), out, offset);
            double a = 0, b = 0;
            if (int s = Evaluate(p_->Kind(n, 0), p_->Value(n, 0), &a, offset)) return s;
            if (IsInvalid(a)) return *out = a, kOk;
            if (int s = Evaluate(p_->Kind(n, 1), p_->Value(n, 1), &b, offset)) return s;
            if (IsInvalid(b)) return *out = b, kOk;
            switch (n.op) {
                case NodeAdd:
                    *out = a + b;
                    break;
                case NodeSub:
                    *out = a - b;
                    break;
                case NodeMul:
                    *out = a * b;
                    break;
                case NodeDiv:
                    *out = std::fabs(b) <= kEps ? 0.0 : a / b;
                    break;
                case NodeAnd:
                    *out = (std::fabs(a) > kEps && std::fabs(b) > kEps) ? 1.0 : 0.0;
                    break;
                case NodeOr:
                    *out = (std::fabs(a) > kEps || std::fabs(b) > kEps) ? 1.0 : 0.0;
                    break;
                case NodeGt:
                    *out = a - b > kEps ? 1.0 : 0.0;
                    break;
                case NodeLt:
                    *out = b - a > kEps ? 1.0 : 0.0;
                    break;
                case NodeEq:
                    *out = std::fabs(a - b) <= kEps ? 1.0 : 0.0;
                    break;
                case NodeGe:
                    *out = (std::fabs(a - b) <= kEps || a - b > kEps) ? 1.0 : 0.0;
                    break;
                case NodeLe:
                    *out = (std::fabs(a - b) <= kEps || b - a > kEps) ? 1.0 : 0.0;
                    break;
                case NodeNe:
                    *out = std::fabs(a - b) > kEps ? 1.0 : 0.0;
                    break;
                default:
                    return kFail;
            }
            return kOk;
        }
        case OpndVar: {
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_->VarKey(value, draw_, &cat, &idx)) return kFail;
            if (cat == CatField) {
                const int code = p_->fieldIds[static_cast<std::size_t>(idx)];
                double v = 0;
                *out = src_->GetValue(code, bar, &v) ? v : Invalid();
                return kOk;
            }
            auto* buf = Buffer(cat, idx);
            if (IsNotComputed((*buf)[static_cast<std::size_t>(bar)])) {
                const int saved = current_;
                current_ = bar;
                ComputeAt(cat, idx);
                current_ = saved;
            }
            *out = (*buf)[static_cast<std::size_t>(bar)];
            return kOk;
        }
        default:
            return kFail;
    }
}

int PerBarReference::Call(int nodeIndex, double* out, int offset) {
    const ExprNode& n = p_->nodes[static_cast<std::size_t>(nodeIndex)];
    const int k = current_ - offset;
    *out = Invalid();
    if (k < 0 || k >= total_) return kOk;
    const int code = static_cast<int>(p_->Value(n, 0));
    auto arg = [&](int pos, int at, double* v) {
        return Evaluate(p_->Kind(n, pos), p_->Value(n, pos), v, offset + (k - at));
    };
    // Window state: [prevBar, prev..., lastBar, last...].
    auto block = [&](int v) {
        const int number = static_cast<int>(p_->Value(n, 1) & 0xFFFF);
        double* b = Block(number, 2 * (1 + v));
        if (b[1 + v] == k - 1)
            for (int i = 0; i <= v; ++i) b[i] = b[1 + v + i];
        return b;
    };
    double a = 0, b = 0, c = 0, x = 0, nn = 0;
    switch (code) {
        case 23: {
            // The calculator's own generator, drawn at every visit.
            if (int s = arg(1, k, &nn)) return s;
            if (IsInvalid(nn) || nn < 1) return kOk;
            // round(N) half away from zero (N is at least 1 here), then whole().
            const double half = std::min(nn + 0.5 + kEps, 2147483647.0);
            const int bound = Whole(static_cast<double>(static_cast<int>(half)));
            random_ = random_ * 1103515245u + 12345u;
            const int r = static_cast<int>((random_ / 65536u) % 32768u);
            *out = static_cast<double>(bound >= 32767 ? r : r % (bound + 1));
            return kOk;
        }
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22: {
            // One number from the arguments at the bar, read in order and
            // no further than the first invalid one.
            static const std::map<int, int> arity = {{2, 2}, {14, 2}, {18, 3}, {21, 2}};
            const auto it = arity.find(code);
            const int count = it == arity.end() ? 1 : it->second;
            if (n.count != count + 1) return kFail;
            double v[3];
            for (int i = 0; i < count; ++i) {
                if (int s = arg(1 + i, k, &v[i])) return s;
                if (IsInvalid(v[i])) return kOk;
            }
            *out = Math(code, v);
            return kOk;
        }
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
            // No implementation of their own: 1 at every bar, nothing read.
            *out = 1.0;
            return kOk;
        case 0:
        case 1:
            if (int s = arg(1, k, &a)) return s;
            if (IsInvalid(a)) return kOk;
            if (int s = arg(2, k, &b)) return s;
            if (IsInvalid(b)) return kOk;
            *out = code == 0 ? (b > a ? b : a) : (a > b ? b : a);
            return kOk;
        case 13:
        case 48:
            if (int s = arg(1, k, &a)) return s;
            if (IsInvalid(a)) return kOk;
            *out = code == 13 ? std::fabs(a) : (std::fabs(a) <= kEps ? 1.0 : 0.0);
            return kOk;
        case 70:
        case 71:
            if (int s = arg(1, k, &c)) return s;
            if (int s = arg(2, k, &a)) return s;
            if (int s = arg(3, k, &b)) return s;
            if (IsInvalid(c)) return kOk;
            *out = (code == 70 ? True(c) : std::fabs(c) <= kEps) ? a : b;
            return kOk;
        case 499: {
            // RGB: R, G, B each whole, none negative, each at most 255, packed
            // with red in the low byte and the top byte all ones.
            double rgb[3];
            for (int i = 0; i < 3; ++i) {
                if (int s = arg(1 + i, k, &rgb[i])) return s;
                if (IsInvalid(rgb[i])) return kOk;
            }
            int w[3] = {Whole(rgb[0]), Whole(rgb[1]), Whole(rgb[2])};
            if (w[0] < 0 || w[1] < 0 || w[2] < 0) return kOk;
            for (int& v : w) v = std::min(v, 255);
            *out = Widen(static_cast<long long>(
                0xFF000000u | static_cast<std::uint32_t>(w[2]) << 16 |
                static_cast<std::uint32_t>(w[1]) << 8 | static_cast<std::uint32_t>(w[0])));
            return kOk;
        }
        case 40: {
            double a0, b0, a1, b1, a2, b2;
            if (int s = arg(1, k, &a0)) return s;
            if (int s = arg(2, k, &b0)) return s;
            if (IsInvalid(a0) || IsInvalid(b0)) return kOk;
            if (!(a0 > b0)) return *out = 0.0, kOk;
            if (int s = arg(1, k - 1, &a1)) return s;
            if (int s = arg(2, k - 1, &b1)) return s;
            if (IsInvalid(a1) || IsInvalid(b1)) return kOk;
            if (a1 > b1) return *out = 0.0, kOk;
            if (a1 < b1) return *out = 1.0, kOk;
            if (int s = arg(1, k - 2, &a2)) return s;
            if (int s = arg(2, k - 2, &b2)) return s;
            if (IsInvalid(a2) || IsInvalid(b2)) return kOk;
            *out = a2 < b2 ? 1.0 : 0.0;
            return kOk;
        }
        case 41: {
            // LONGCROSS(A, B, N): below for up to N bars before, above now.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            // Read through the evaluation: a series before bar 0 is invalid
            // and passed over, a literal keeps its value there.
            for (int j = std::min(Whole(nn), k + 1); j >= 1; --j) {
                if (int s = arg(1, k - j, &a)) return s;
                if (int s = arg(2, k - j, &b)) return s;
                if (!IsNumber(a) || !IsNumber(b)) continue;
                if (!(b > a)) return *out = 0.0, kOk;
            }
            if (int s = arg(1, k, &a)) return s;
            if (int s = arg(2, k, &b)) return s;
            if (IsInvalid(a) || IsInvalid(b)) return kOk;
            *out = a > b ? 1.0 : 0.0;
            return kOk;
        }
        case 47: {
            // LAST(X, A, B): no valid zero of X from A bars ago to B bars ago.
            if (int s = arg(2, k, &a)) return s;
            if (IsInvalid(a)) return kOk;
            if (int s = arg(3, k, &b)) return s;
            if (IsInvalid(b) || Whole(a) <= 0 || Whole(b) <= 0) return kOk;
            const int from = std::min(Whole(a), k + 1), to = std::min(Whole(b), k + 1);
            if (from < to) return kOk;
            for (int j = to; j <= from; ++j) {
                if (k - j < 0) continue;
                if (int s = arg(1, k - j, &x)) return s;
                if (!IsInvalid(x) && std::fabs(x) <= kEps) return *out = 0.0, kOk;
            }
            *out = 1.0;
            return kOk;
        }
        case 46: {
            // EVERY(X, N): the run of bars, back from one where X is 1, with
            // no valid zero.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            const int need = std::min(Whole(nn), k + 1);
            double* st = block(1);
            if (int s = arg(2, k, &x)) return s;
            if (IsInvalid(x)) return kOk;
            int e = 0;
            if (std::fabs(x - 1) <= kEps) {
                if (st[0] == k - 1 && IsNumber(st[1])) {
                    e = Whole(st[1]) + 1;
                } else {
                    e = 1;
                    for (int i = 1; i <= k; ++i) {
                        if (int s = arg(2, k - i, &x)) return s;
                        if (!IsInvalid(x) && std::fabs(x) <= kEps) break;
                        ++e;
                    }
                }
                *out = e >= need ? 1.0 : 0.0;
            } else {
                *out = 0.0;
            }
            st[2] = k, st[3] = e;
            return kOk;
        }
        case 147: {
            // WMA(X, N): weights n for the newest bar down to 1 for the oldest.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn)) return kOk;
            const int w = Whole(nn);
            if (w <= 0) return kOk;
            if (w == 1) return arg(2, k, out);
            if (k + 1 < w) return arg(2, k, &x);
            double n1 = 0;
            if (int s = arg(3, k - 1, &n1)) return s;
            double* st = block(2);
            double S = 0, W = 0;
            if (st[0] == k - 1 && IsNumber(st[1]) && IsNumber(st[2]) && IsNumber(n1) &&
                std::min(Whole(n1), k) == w) {
                double old = 0;
                if (int s = arg(2, k, &x)) return s;
                if (int s = arg(2, k - w, &old)) return s;
                if (IsInvalid(x) || IsInvalid(old)) return kOk;
                W = w * x + st[2] - st[1];
                S = st[1] + x - old;
            } else {
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(2, k - i, &x)) return s;
                    if (IsInvalid(x)) return kOk;
                    S = S + x;
                    W = W + (w - i) * x;
                }
            }
            st[3] = k, st[4] = S, st[5] = W;
            *out = W / (static_cast<double>(w) * (w + 1) / 2);
            return kOk;
        }
        case 112: {
            // BARSCOUNT(X): bars since the first bar at which X has a value.
            double* st = block(1);
            double r = Invalid(), kept = Invalid();
            if (st[0] == k - 1 && IsNumber(st[1])) {
                r = Whole(st[1]);
                kept = r + 1;
            } else if (st[0] == k - 1 && IsInvalid(st[1])) {
                if (int s = arg(2, k, &x)) return s;
                if (IsNumber(x)) r = 0, kept = 1;
            } else {
                for (int d = k; d >= 0; --d) {
                    if (int s = arg(2, k - d, &x)) return s;
                    if (IsNumber(x)) {
                        r = d, kept = d + 1;
                        break;
                    }
                }
            }
            st[2] = k, st[3] = kept;
            *out = r;
            return kOk;
        }
        case 113: {
            // BARSLAST(X): bars since X was last true.
            double* st = block(1);
            double r = Invalid();
            if (int s = arg(2, k, &x)) return s;
            if (True(x)) {
                r = 0;
            } else if (st[0] == k - 1 && IsNumber(st[1])) {
                r = st[1] + 1;
            } else if (!(st[0] == k - 1 && IsInvalid(st[1]))) {
                for (int i = 0; i <= k; ++i) {
                    if (int s = arg(2, k - i, &x)) return s;
                    if (True(x)) {
                        r = i;
                        break;
                    }
                }
            }
            st[2] = k, st[3] = r;
            *out = r;
            return kOk;
        }
        case 116: {
            // BARSSINCE(X): bars since the first true bar.
            double* st = block(1);
            double r = Invalid();
            if (st[0] != k - 1 || IsNotComputed(st[1])) {
                for (int d = k; d >= 0; --d) {
                    if (int s = arg(2, k - d, &x)) return s;
                    if (True(x)) {
                        r = d;
                        break;
                    }
                }
            } else if (IsInvalid(st[1])) {
                if (int s = arg(2, k, &x)) return s;
                if (True(x)) r = 0;
            } else {
                r = st[1] + 1;
            }
            st[2] = k, st[3] = r;
            *out = r;
            return kOk;
        }
        case 118: {
            // BARSLASTCOUNT(X): the run of true bars ending now.
            double* st = block(1);
            double r = 0;
            if (st[0] == k - 1 && IsNumber(st[1])) {
                if (int s = arg(2, k, &x)) return s;
                r = True(x) ? st[1] + 1 : 0.0;
            } else {
                int i = 0;
                while (i <= k) {
                    if (int s = arg(2, k - i, &x)) return s;
                    if (!True(x)) break;
                    ++i;
                }
                r = i;
            }
            st[2] = k, st[3] = r;
            *out = r;
            return kOk;
        }
        case 115: {
            // BARSSINCEN(X, N): back to the earliest true bar of the window.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            if (Whole(nn) == 1) {
                if (int s = arg(2, k, &x)) return s;
                if (True(x)) *out = 0.0;
                return kOk;
            }
            const int w = std::min(Whole(nn), k + 1);
            double n1 = 0;
            if (int s = arg(3, k - 1, &n1)) return s;
            double* st = block(1);
            double r = Invalid();
            bool done = false;
            if (st[0] == k - 1 && !IsNotComputed(st[1]) && IsNumber(n1) &&
                std::min(Whole(n1), k) == w) {
                if (IsInvalid(st[1])) {
                    if (int s = arg(2, k, &x)) return s;
                    if (True(x)) r = 0;
                    done = true;
                } else if (Whole(st[1]) < w - 1) {
                    r = st[1] + 1;
                    done = true;
                }
            }
            for (int f = w - 1; !done && f >= 0; --f) {
                if (int s = arg(2, k - f, &x)) return s;
                if (True(x)) {
                    r = f;
                    done = true;
                }
            }
            st[2] = k, st[3] = r;
            *out = r;
            return kOk;
        }
        case 42:
        case 43: {
            // UPNDAY, DOWNNDAY(X, N): the run of strict rises (falls) up to now.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            const int need = std::min(Whole(nn), k);
            double* st = block(1);
            double x1 = 0, x0 = 0;
            if (int s = arg(2, k - 1, &x1)) return s;
            if (int s = arg(2, k, &x0)) return s;
            if (IsInvalid(x1) || IsInvalid(x0)) return kOk;
            auto step = [&](double before, double after) {
                return code == 42 ? after > before : after < before;
            };
            int e = 0;
            if (step(x1, x0)) {
                if (st[0] == k - 1 && IsNumber(st[1])) {
                    e = Whole(st[1]) + 1;
                } else {
                    e = 1;
                    double later = x1;
                    for (int i = 2; i <= k; ++i) {
                        double y = 0;
                        if (int s = arg(2, k - i, &y)) return s;
                        if (IsInvalid(y)) return kOk;
                        if (!step(y, later)) break;
                        ++e;
                        later = y;
                    }
                }
                *out = e >= need ? 1.0 : 0.0;
            } else {
                *out = 0.0;
            }
            st[2] = k, st[3] = e;
            return kOk;
        }
        case 44: {
            // NDAY(A, B, N): the run of bars with A above B up to now.
            if (int s = arg(4, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            const int need = std::min(Whole(nn), k + 1);
            double* st = block(1);
            if (int s = arg(2, k, &a)) return s;
            if (int s = arg(3, k, &b)) return s;
            if (IsInvalid(a) || IsInvalid(b)) return kOk;
            int e = 0;
            if (a > b) {
                if (st[0] == k - 1 && IsNumber(st[1])) {
                    e = Whole(st[1]) + 1;
                } else {
                    e = 1;
                    for (int i = 1; i <= k; ++i) {
                        if (int s = arg(2, k - i, &a)) return s;
                        if (int s = arg(3, k - i, &b)) return s;
                        if (IsInvalid(a) || IsInvalid(b)) return kOk;
                        if (!(a > b)) break;
                        ++e;
                    }
                }
                *out = e >= need ? 1.0 : 0.0;
            } else {
                *out = 0.0;
            }
            st[2] = k, st[3] = e;
            return kOk;
        }
        case 126: {
            if (int s = arg(2, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) < 0) return kOk;
            const int j = k - std::min(Whole(nn), k + 1);
            if (int s = arg(1, j, &x)) return s;
            if (!IsInvalid(x)) return *out = x, kOk;
            return arg(1, j + 1, out);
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
        case 185:
        case 184: {
            // Windowed functions with a state block at operand 1: X at 2, N at 3.
            if (int s = arg(3, k, &nn)) return s;
            if (IsInvalid(nn) || Whole(nn) <= 0) return kOk;
            int w = Whole(nn);
            const bool dev = code == 180 || code == 181;
            const bool stat = dev || code == 182 || code == 183 || code == 184 || code == 185;
            // Too few bars, or a window too short for the sample statistics.
            if (stat && (k + 1 < w || (w <= 1 && (code == 183 || code == 184)))) {
                if (int s = arg(2, k, &x)) return s;
                return kOk;
            }
            if (w == 1) {
                if (code == 117 || code == 45) {
                    if (int s = arg(2, k, &x)) return s;
                    return *out = True(x) ? 1.0 : 0.0, kOk;
                }
                if (code == 119 || code == 122) return arg(2, k, out);
                if (code == 120 || code == 123) return *out = 0.0, kOk;  // X not read
                if (code == 132) return arg(2, k, out);
                // One bar: X itself, with no sum kept, so an infinity comes
                // through as it is instead of cancelling to NaN.
                if (code == 140) return arg(2, k, out);
            }
            if (code == 140 && k + 1 < w) {
                if (int s = arg(2, k, &x)) return s;
                return kOk;
            }
            if (code != 140 && !stat) w = std::min(w, k + 1);
            double n1 = 0;
            if (int s = arg(3, k - 1, &n1)) return s;
            const int v = stat && !dev ? 2 : 1;
            double* st = block(v);
            const bool cached = st[0] == k - 1 && IsNumber(st[1]);
            if (code == 140) {
                const bool same = IsNumber(n1) && std::min(Whole(n1), k) == w;
                double sum = 0;
                if (cached && same) {
                    double xo = 0;
                    if (int s = arg(2, k, &x)) return s;
                    if (int s = arg(2, k - w, &xo)) return s;
                    if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                    sum = (st[1] - xo) + x;
                } else {
                    for (int i = 0; i < w; ++i) {
                        if (int s = arg(2, k - i, &x)) return s;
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
                    if (int s = arg(2, k, &x)) return s;
                    if (IsInvalid(x)) return kOk;
                    s0 = st[1] + x;
                    double xo = 0;
                    if (int s = arg(2, k - w, &xo)) return s;
                    if (!IsInvalid(xo)) s0 = s0 - xo;
                } else {
                    for (int j = k; j >= k - w + 1; --j) {
                        if (int s = arg(2, j, &x)) return s;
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
                    if (int s = arg(2, k, &x)) return s;
                    if (int s = arg(2, k - w, &xo)) return s;
                    cnt = Whole(st[1]) + (True(x) ? 1 : 0) - (True(xo) ? 1 : 0);
                } else {
                    for (int j = k - w + 1; j <= k; ++j) {
                        if (int s = arg(2, j, &x)) return s;
                        cnt += True(x) ? 1 : 0;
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
                    if (int s = arg(2, k, &x)) return s;
                    if (int s = arg(2, k - w, &xo)) return s;
                    if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                    S = st[1] + x - xo;
                } else {
                    for (int i = 0; i < w; ++i) {
                        if (int s = arg(2, k - i, &x)) return s;
                        if (IsInvalid(x)) return kOk;
                        S += x;
                    }
                }
                st[2] = k, st[3] = S;
                const double mean = S / w;
                double acc = 0;
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(2, k - i, &x)) return s;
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
                    if (int s = arg(2, k, &x)) return s;
                    if (int s = arg(2, k - w, &xo)) return s;
                    if (IsInvalid(x) || IsInvalid(xo)) return kOk;
                    S = st[1] + x - xo;
                    Q = st[2] + x * x - xo * xo;
                } else {
                    for (int i = 0; i < w; ++i) {
                        if (int s = arg(2, k - i, &x)) return s;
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
                if (int s = arg(2, k, &x)) return s;
                if (int s = arg(2, bb, &xb)) return s;
                if (!IsInvalid(x) && (IsInvalid(xb) || !(high ? xb > x : xb < x)))
                    at = k;
                else if (bb != k - w)
                    at = bb;
            }
            double best = high ? -1.7976931348623157e308 : 1.7976931348623157e308;
            if (at < 0) {
                for (int i = 0; i < w; ++i) {
                    if (int s = arg(2, k - i, &x)) return s;
                    if (IsInvalid(x)) continue;
                    if ((high ? x > best : x < best) || (at < 0 && x == best)) {
                        best = x;
                        at = k - i;
                    }
                }
            }
            st[2] = k;
            if (at < 0) return st[3] = Invalid(), kOk;
            st[3] = at;
            if (code == 120 || code == 123) return *out = k - at, kOk;  // bars since it
            return arg(2, at, out);
        }
        case 144:
        case 141:
        case 148: {
            // Own result at operand 1; X at 2; the period or factor at 3 (and M at 4).
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_->VarKey(p_->Value(n, 1), false, &cat, &idx)) return kFail;
            auto store = [&](double r) { (*Buffer(cat, idx))[static_cast<std::size_t>(k)] = r; };
            double p1 = 0, m = 0, y = 0;
            if (code == 141) {
                if (int s = arg(4, k, &m)) return s;
                if (int s = arg(3, k, &p1)) return s;
                if (IsInvalid(m) || IsInvalid(p1) || Whole(p1) <= 0) return kOk;
            } else {
                if (int s = arg(3, k, &p1)) return s;
                if (IsInvalid(p1) || (code == 144 && Whole(p1) <= 0)) return kOk;
            }
            if (int s = arg(2, k, &x)) return s;
            double r;
            if (k <= 0) {  // the seeding bar of a full calculation
                r = x;
            } else {
                if (code == 144 && IsInvalid(x)) {
                    r = Invalid();
                } else {
                    if (int s = Evaluate(OpndVar, p_->Value(n, 1), &y, offset + 1)) return s;
                    if (IsInvalid(x)) {
                        r = Invalid();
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
            }
            store(r);
            *out = r;
            return kOk;
        }
        case 142:
        case 143:
        case 145:
        case 146:
        case 72: {
            // Own result at operand 1; the user's arguments from operand 2.
            int cat = 0;
            std::int64_t idx = 0;
            if (!p_->VarKey(p_->Value(n, 1), false, &cat, &idx)) return kFail;
            auto store = [&](double r) {
                (*Buffer(cat, idx))[static_cast<std::size_t>(k)] = r;
                *out = r;
                return kOk;
            };
            double y = 0;
            auto before = [&]() { return Evaluate(OpndVar, p_->Value(n, 1), &y, offset + 1); };
            if (code == 72) {
                double cond = 0;
                if (int s = arg(2, k, &cond)) return s;
                if (int s = arg(3, k, &x)) return s;
                if (IsInvalid(cond)) return kOk;
                if (True(cond)) return store(x);
                if (k <= 0) return store(Invalid());
                if (int s = before()) return s;
                return store(y);
            }
            if (code == 142) {
                double a = 0, b = 0;
                if (int s = arg(3, k, &a)) return s;
                if (IsInvalid(a)) return kOk;
                if (int s = arg(4, k, &b)) return s;
                if (IsInvalid(b)) return kOk;
                a = std::max(std::min(a, 1.0), 0.0);
                b = std::max(std::min(b, 1.0), 0.0);
                if (int s = arg(2, k, &x)) return s;
                if (IsInvalid(x)) return kOk;
                if (k <= 0) return store(x);
                if (int s = before()) return s;
                if (!IsNumber(y)) y = x;
                return store(x * b + y * a);
            }
            double nv = 0;
            if (int s = arg(3, k, &nv)) return s;
            if (IsInvalid(nv)) return kOk;
            const int w = Whole(nv);
            if (w <= 0) return kOk;
            if (int s = arg(2, k, &x)) return s;
            if (IsInvalid(x)) return kOk;
            if (code == 145) {
                if (k <= 0) return store(x);
                if (int s = before()) return s;
                if (!IsNumber(y)) y = x;
                return store(((w - 1) * y + 2 * x) / (w + 1));
            }
            // Mean of X(k) ... X(k - w + 1); false when one is invalid.
            double mean = 0;
            auto simple = [&](bool* ok) {
                double sum = x, v = 0;  // X(k) as already read
                *ok = false;
                for (int i = 1; i < w; ++i) {
                    if (int s = arg(2, k - i, &v)) return s;
                    if (IsInvalid(v)) return kOk;
                    sum += v;
                }
                mean = sum / w;
                *ok = true;
                return kOk;
            };
            bool ok = false;
            const long long first = static_cast<long long>(w) - 1;
            if (code == 143) {
                if (k < first) return kOk;
                if (k == first) {
                    if (int s = simple(&ok)) return s;
                    return ok ? store(mean) : kOk;
                }
                if (int s = before()) return s;
                return store(IsNumber(y) ? ((w - 1) * y + x) / w : Invalid());
            }
            double outgoing = 0, last = 0;
            if (int s = arg(2, k - w, &outgoing)) return s;
            if (int s = arg(2, k - w + 1, &last)) return s;
            if (IsInvalid(last)) return kOk;
            if (IsInvalid(outgoing) || k <= first) {
                if (int s = simple(&ok)) return s;
                return ok ? store(mean) : kOk;
            }
            if (int s = before()) return s;
            return store(IsNumber(y) ? ((w - 1) * y + 2 * x) / (w + 1) : Invalid());
        }
        default:
            return kFail;
    }
}

}  // namespace vltest
