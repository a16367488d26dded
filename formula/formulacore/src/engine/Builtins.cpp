#include "engine/Builtins.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/BuiltinsImpl.h"
#include "engine/FunctionTable.h"

namespace fc {

int Kcall::Arg(int i, Column* c) const {
    const int pos = first + i;
    if (pos < 0 || pos >= node.count) return kEvalFail;
    const int s = ctx.Eval(ctx.program->Kind(node, pos), ctx.program->Value(node, pos), c);
    if (s == kEvalOk) NoteFailed(*c);
    return s;
}

int Kcall::Arg(int i, ArgColumn* c) const {
    const int pos = first + i;
    if (pos < 0 || pos >= node.count) return kEvalFail;
    const int s = ctx.EvalRef(ctx.program->Kind(node, pos), ctx.program->Value(node, pos), c);
    if (s == kEvalOk) NoteFailed(*c);
    return s;
}

void Kcall::NoteFailed(const Column& c) const {
    if (!ctx.anyFailed) return;
    for (std::size_t t = 0; t < c.size() && t < static_cast<std::size_t>(ctx.bars); ++t)
        if (IsFailed(c[t])) Fail(static_cast<int>(t));
}

double Kcall::ArgAt(int i, const Column& c, int j) const {
    if (j >= 0 && j < static_cast<int>(c.size())) return c[static_cast<std::size_t>(j)];
    const int pos = first + i;
    if (c.empty() || pos < 0 || pos >= node.count) return InvalidValue();
    const int kind = ctx.program->Kind(node, pos);
    const bool same =
        kind == OpndEmpty || kind == OpndConst || kind == OpndString || kind == OpndParam;
    return same ? c[0] : InvalidValue();
}

bool Kcall::ConstArg(int i, double* v) const {
    if (mask) return false;  // the constant-period paths step at every bar
    return ConstArgMasked(i, v);
}

bool Kcall::ConstArgMasked(int i, double* v) const {
    const int pos = first + i;
    if (pos < 0 || pos >= node.count) return false;
    const int kind = ctx.program->Kind(node, pos);
    const std::int64_t value = ctx.program->Value(node, pos);
    if (kind == OpndConst) {
        *v = PackWord(static_cast<std::uint32_t>(value));
        return true;
    }
    if (kind == OpndParam && value >= 0 &&
        value < static_cast<std::int64_t>(ctx.program->paramValues.size())) {
        *v = static_cast<double>(ctx.program->paramValues[static_cast<std::size_t>(value)]);
        return true;
    }
    return false;
}

void Kcall::StoreOwn(Column c) const {
    if (ownPos <= 0) return;
    int cat = 0;
    std::int64_t idx = 0;
    if (ctx.program->VarKey(ctx.program->Value(node, ownPos), false, &cat, &idx)) {
        if (ctx.memory) ctx.memory->own[{cat, idx}] = c;
        ctx.vars[{cat, idx}] = std::move(c);
    }
}

const Column* Kcall::KeptOwn() const {
    if (ownPos <= 0 || !ctx.memory) return nullptr;
    int cat = 0;
    std::int64_t idx = 0;
    if (!ctx.program->VarKey(ctx.program->Value(node, ownPos), false, &cat, &idx)) return nullptr;
    auto it = ctx.memory->own.find({cat, idx});
    if (it == ctx.memory->own.end() || it->second.size() < static_cast<std::size_t>(from))
        return nullptr;
    return &it->second;
}

int NextRandom(std::uint32_t* state) {
    *state = *state * 1103515245u + 12345u;
    return static_cast<int>((*state / 65536u) % 32768u);
}

namespace {

// ---- same-bar functions ----

template <typename F>
int Unary1(Kcall& k, F f) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    for (int t = k.from; t < k.Bars(); ++t) k.out[t] = IsInvalid(x[t]) ? InvalidValue() : f(x[t]);
    return kEvalOk;
}

template <typename F>
int Binary2(Kcall& k, F f, bool guarded = false) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn a, b;
    if (int s = k.Arg(0, &a)) return s;
    if (guarded) {
        if (int s = k.ctx.EvalGuarded(a, k.ctx.program->Kind(k.node, k.first + 1),
                                      k.ctx.program->Value(k.node, k.first + 1), &b))
            return s;
        if (k.ctx.anyFailed)
            for (int t = 0; t < k.Bars(); ++t)
                if (IsFailed(b[t]) && !IsInvalid(a[t]) && !IsFailed(a[t])) k.Fail(t);
    } else if (int s = k.Arg(1, &b)) {
        return s;
    }
    for (int t = k.from; t < k.Bars(); ++t)
        k.out[t] = (IsInvalid(a[t]) || IsInvalid(b[t])) ? InvalidValue() : f(a[t], b[t]);
    return kEvalOk;
}

// MAX and MIN do not look at their second argument where the first is invalid.
int KMax(Kcall& k) {
    return Binary2(
        k, [](double a, double b) { return b > a ? b : a; }, true);
}
int KMin(Kcall& k) {
    return Binary2(
        k, [](double a, double b) { return a > b ? b : a; }, true);
}
int KMod(Kcall& k) {
    return Binary2(k, [](double a, double b) {
        const int h = Whole(RoundHalfAway(b));
        if (h == 0) return InvalidValue();
        const int av = Whole(RoundHalfAway(a));
        if (h == -1) return 0.0;  // INT_MIN % -1 would trap
        return static_cast<double>(av % h);
    });
}
int KAcos(Kcall& k) {
    return Unary1(k, [](double x) { return (x < -1 || x > 1) ? InvalidValue() : std::acos(x); });
}
int KAsin(Kcall& k) {
    return Unary1(k, [](double x) { return (x < -1 || x > 1) ? InvalidValue() : std::asin(x); });
}
int KAtan(Kcall& k) {
    return Unary1(k, [](double x) { return std::atan(x); });
}
int KCos(Kcall& k) {
    return Unary1(k, [](double x) { return std::cos(x); });
}
int KSin(Kcall& k) {
    return Unary1(k, [](double x) { return std::sin(x); });
}
int KTan(Kcall& k) {
    return Unary1(k, [](double x) { return std::tan(x); });
}
int KExp(Kcall& k) {
    return Unary1(k, [](double x) { return std::exp(x); });
}
int KLn(Kcall& k) {
    return Unary1(k, [](double x) { return std::log(x); });
}
int KLog(Kcall& k) {
    return Unary1(k, [](double x) { return std::log10(x); });
}
int KSqrt(Kcall& k) {
    return Unary1(k, [](double x) { return x > 0 ? std::sqrt(x) : 0.0; });
}
int KAbs(Kcall& k) {
    return Unary1(k, [](double x) { return std::fabs(x); });
}
int KPow(Kcall& k) {
    return Binary2(k, [](double a, double b) { return std::pow(a, b); });
}
int KCeiling(Kcall& k) {
    return Unary1(k, [](double x) { return std::ceil(x); });
}
int KFloor(Kcall& k) {
    return Unary1(k, [](double x) { return std::floor(x); });
}
int KIntpart(Kcall& k) {
    return Unary1(k, [](double x) { return static_cast<double>(Whole(x)); });
}
int KFracpart(Kcall& k) {
    return Unary1(k, [](double x) { return x - Whole(x); });
}
int KRound(Kcall& k) {
    return Unary1(k, [](double x) { return static_cast<double>(RoundHalfAway(x)); });
}
int KSign(Kcall& k) {
    return Unary1(k, [](double x) { return (x > 0 && !IsZero(x)) ? 1.0 : 0.0; });
}
int KNot(Kcall& k) {
    return Unary1(k, [](double x) { return IsZero(x) ? 1.0 : 0.0; });
}

int KBetween(Kcall& k) {
    ArgColumn a, b, c;
    if (int s = Args(k, a, b, c)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(a[t]) || IsInvalid(b[t]) || IsInvalid(c[t])) continue;
        k.out[t] = (a[t] > b[t] && a[t] < c[t]) ? 1.0 : 0.0;
    }
    return kEvalOk;
}

int KRound2(Kcall& k) {
    return Binary2(k, [](double a, double n) {
        int d = Whole(n);
        if (d < 0) d = 0;
        // In doubles: a digit count near INT_MAX must not overflow.
        double v = std::fabs(a) + 5.0 / std::pow(10.0, d + 1.0);
        // 10^d by repeated squaring.
        double p = 1.0, base = 10.0;
        for (int e = d; e > 0; e >>= 1) {
            if (e & 1) p *= base;
            base *= base;
        }
        v = std::floor(v * p + 1e-7);
        v /= p;
        return a < 0 ? -v : v;
    });
}

int KRand(Kcall& k) {
    ArgColumn n;
    if (int s = Args(k, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || n[t] < 1) continue;
        const int bound = Whole(RoundHalfAway(n[t]));
        const int r = NextRandom(k.ctx.randomState);
        k.out[t] = static_cast<double>(bound >= 32767 ? r : r % (bound + 1));
    }
    return kEvalOk;
}

int KRgb(Kcall& k) {
    ArgColumn r, g, b;
    if (int s = Args(k, r, g, b)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(r[t]) || IsInvalid(g[t]) || IsInvalid(b[t])) continue;
        int c[3] = {Whole(r[t]), Whole(g[t]), Whole(b[t])};
        if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
        for (int& v : c) v = std::min(v, 255);
        const std::uint32_t word = 0xFF000000u | static_cast<std::uint32_t>(c[2]) << 16 |
                                   static_cast<std::uint32_t>(c[1]) << 8 |
                                   static_cast<std::uint32_t>(c[0]);
        k.out[t] = WordToValue(word);
    }
    return kEvalOk;
}

int KFiller(Kcall& k) {
    std::fill(k.out.begin(), k.out.end(), 1.0);
    return kEvalOk;
}

// ---- conditions and counting ----

int KCross(Kcall& k) {
    ArgColumn a, b;
    if (int s = Args(k, a, b)) return s;
    const int bars = k.Bars();
    int to = bars;  // bars left to the general walk below
    const int start = std::max(2, k.from);
    if (!k.mask && bars > start) {
        // From bar 2 on, the comparisons without branches, and whether every
        // value read was a number, in the same pass: a column is read once.
        // Where one was not, those bars go the general way after all.
        const double* pa = a.data();
        const double* pb = b.data();
        double* po = k.out.data();
        std::uint64_t carry = NotFiniteCarry(pa[start - 2]) | NotFiniteCarry(pa[start - 1]) |
                              NotFiniteCarry(pb[start - 2]) | NotFiniteCarry(pb[start - 1]);
        for (int t = start; t < bars; ++t) {
            const bool up = pa[t] > pb[t], above = pa[t - 1] > pb[t - 1],
                       below = pa[t - 1] < pb[t - 1], belowBefore = pa[t - 2] < pb[t - 2];
            carry |= NotFiniteCarry(pa[t]) | NotFiniteCarry(pb[t]);
            po[t] = (up & !above & (below | belowBefore)) ? 1.0 : 0.0;
        }
        if (IsFiniteCarry(carry))
            to = std::min(2, bars);
        else
            std::fill(k.out.begin() + start, k.out.end(), InvalidValue());
    }
    k.Prefill(k.from, to);
    for (int t = k.from; t < to; ++t) {
        if (!k.On(t)) continue;
        const double a0 = a[t], b0 = b[t];
        if (IsInvalid(a0) || IsInvalid(b0)) continue;
        if (!(a0 > b0)) {
            k.out[t] = 0.0;
            continue;
        }
        const double a1 = k.ArgAt(0, a, t - 1), b1 = k.ArgAt(1, b, t - 1);
        if (IsInvalid(a1) || IsInvalid(b1)) continue;
        if (a1 > b1)
            k.out[t] = 0.0;
        else if (a1 < b1)
            k.out[t] = 1.0;
        else {
            const double a2 = k.ArgAt(0, a, t - 2), b2 = k.ArgAt(1, b, t - 2);
            if (IsInvalid(a2) || IsInvalid(b2)) continue;
            k.out[t] = a2 < b2 ? 1.0 : 0.0;
        }
    }
    return kEvalOk;
}

int KLongcross(Kcall& k) {
    ArgColumn a, b, n;
    if (int s = Args(k, a, b, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int c = std::min(Whole(n[t]), t + 1);
        bool zero = false;
        for (int j = c; j >= 1; --j) {
            const double av = k.ArgAt(0, a, t - j), bv = k.ArgAt(1, b, t - j);
            if (IsReserved(av) || IsReserved(bv)) continue;
            if (!(bv > av)) {
                zero = true;
                break;
            }
        }
        if (IsInvalid(a[t]) || IsInvalid(b[t])) {
            if (!zero) continue;
        }
        if (zero) {
            k.out[t] = 0.0;
            continue;
        }
        k.out[t] = a[t] > b[t] ? 1.0 : 0.0;
    }
    return kEvalOk;
}

int KUpDownNday(Kcall& k, bool up) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    WindowState ws;
    auto rises = [&](double from, double to) { return up ? to > from : to < from; };
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int r = std::min(Whole(n[t]), t);
        ws.Advance(t);
        const double x1 = At(x, t - 1), x0 = x[t];
        if (IsInvalid(x1) || IsInvalid(x0)) continue;
        if (!rises(x1, x0)) {
            k.out[t] = 0.0;
            ws.Store(t, 0.0);
            continue;
        }
        int e;
        if (ws.Cached(t)) {
            e = Whole(ws.prevValue) + 1;
        } else {
            e = 1;
            bool bad = false;
            for (int i = 2; i <= t; ++i) {
                const double y = x[t - i];
                if (IsInvalid(y)) {
                    bad = true;
                    break;
                }
                if (!rises(y, x[t - i + 1])) break;
                ++e;
            }
            if (bad) continue;
        }
        k.out[t] = e >= r ? 1.0 : 0.0;
        ws.Store(t, e);
    }
    return kEvalOk;
}
int KUpnday(Kcall& k) {
    return KUpDownNday(k, true);
}
int KDownnday(Kcall& k) {
    return KUpDownNday(k, false);
}

int KNday(Kcall& k) {
    ArgColumn a, b, n;
    if (int s = Args(k, a, b, n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int r = std::min(Whole(n[t]), t + 1);
        ws.Advance(t);
        if (IsInvalid(a[t]) || IsInvalid(b[t])) continue;
        if (!(a[t] > b[t])) {
            k.out[t] = 0.0;
            ws.Store(t, 0.0);
            continue;
        }
        int e;
        if (ws.Cached(t)) {
            e = Whole(ws.prevValue) + 1;
        } else {
            e = 1;
            bool bad = false;
            for (int i = 1; i <= t; ++i) {
                if (IsInvalid(a[t - i]) || IsInvalid(b[t - i])) {
                    bad = true;
                    break;
                }
                if (!(a[t - i] > b[t - i])) break;
                ++e;
            }
            if (bad) continue;
        }
        k.out[t] = e >= r ? 1.0 : 0.0;
        ws.Store(t, e);
    }
    return kEvalOk;
}

int KCountExist(Kcall& k, bool exist) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2) {
        // Constant window: full counts while it grows, then slide.
        const int w0 = Whole(nv);
        const int bars = k.Bars();
        const double* px = x.data();
        double* po = k.out.data();
        // Straight loops the compiler widens: the truth of each bar (into
        // the result column), the change of the count at each bar, then the
        // running count (one integer add per bar on the chain) and the
        // widening. The window grows for the first w0 bars, then slides.
        thread_local std::vector<int> counts;
        if (counts.size() < static_cast<std::size_t>(bars))
            counts.resize(static_cast<std::size_t>(bars));
        int* pc = counts.data();
        for (int t = 0; t < bars; ++t) po[t] = IsTrue(px[t]) ? 1.0 : 0.0;
        const int grow = std::min(w0, bars);
        for (int t = 0; t < grow; ++t) pc[t] = static_cast<int>(po[t]);
        for (int t = grow; t < bars; ++t)
            pc[t] = static_cast<int>(po[t]) - static_cast<int>(po[t - w0]);
        int c = 0;
        for (int lo = 0; lo < bars; lo += kStopChunk) {
            if (k.StopRequested()) return kEvalFail;
            const int hi = std::min(lo + kStopChunk, bars);
            if (exist)
                for (int t = lo; t < hi; ++t) po[t] = (c += pc[t]) > 0 ? 1.0 : 0.0;
            else
                for (int t = lo; t < hi; ++t) po[t] = static_cast<double>(c += pc[t]);
        }
        return kEvalOk;
    }
    if (int s = k.Arg(1, &n)) return s;
    k.Prefill();
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        int c;
        if (Whole(n[t]) == 1) {
            c = IsTrue(x[t]) ? 1 : 0;
        } else {
            const int w = Window(n[t], t);
            const bool same = SameWindow(n, t, w);
            ws.Advance(t);
            if (ws.Cached(t) && same) {
                c = Whole(ws.prevValue) + (IsTrue(x[t]) ? 1 : 0) - (IsTrue(At(x, t - w)) ? 1 : 0);
            } else {
                c = 0;
                for (int j = t - w + 1; j <= t; ++j) c += IsTrue(x[j]) ? 1 : 0;
            }
            ws.Store(t, c);
        }
        k.out[t] = exist ? (c > 0 ? 1.0 : 0.0) : static_cast<double>(c);
    }
    return kEvalOk;
}
int KCount(Kcall& k) {
    return KCountExist(k, false);
}
int KExist(Kcall& k) {
    return KCountExist(k, true);
}

int KEvery(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int r = std::min(Whole(n[t]), t + 1);
        ws.Advance(t);
        if (IsInvalid(x[t])) continue;
        if (!(std::fabs(x[t] - 1) <= kEps)) {
            k.out[t] = 0.0;
            ws.Store(t, 0.0);
            continue;
        }
        int e;
        if (ws.Cached(t)) {
            e = Whole(ws.prevValue) + 1;
        } else {
            e = 1;
            for (int i = 1; i <= t; ++i) {
                const double v = x[t - i];
                if (!IsInvalid(v) && IsZero(v)) break;
                ++e;
            }
        }
        k.out[t] = e >= r ? 1.0 : 0.0;
        ws.Store(t, e);
    }
    return kEvalOk;
}

int KLast(Kcall& k) {
    ArgColumn x, a, b;
    if (int s = Args(k, x, a, b)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(a[t]) || IsInvalid(b[t]) || Whole(a[t]) <= 0 || Whole(b[t]) <= 0) continue;
        const int m = t + 1;
        const int from = std::min(Whole(a[t]), m), to = std::min(Whole(b[t]), m);
        if (from < to) continue;
        double r = 1.0;
        for (int j = to; j <= from; ++j) {
            const double v = At(x, t - j);
            if (!IsInvalid(v) && IsZero(v)) {
                r = 0.0;
                break;
            }
        }
        k.out[t] = r;
    }
    return kEvalOk;
}

int KIf(Kcall& k, bool whenTrue) {
    ArgColumn c, a, b;
    if (int s = Args(k, c, a, b)) return s;
    for (int t = k.from; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(c[t])) continue;
        const bool pick = whenTrue ? IsTrue(c[t]) : IsZero(c[t]);
        k.out[t] = pick ? a[t] : b[t];
    }
    return kEvalOk;
}
int KIfT(Kcall& k) {
    return KIf(k, true);
}
int KIfn(Kcall& k) {
    return KIf(k, false);
}

int KValuewhen(Kcall& k) {
    if (k.ownPos == 0) return kEvalFail;
    ArgColumn c, x;
    if (int s = Args(k, c, x)) return s;
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(c[t])) continue;  // nothing stored
        double r;
        if (IsTrue(c[t]))
            r = x[t];
        else if (k.ctx.rangeFrom < t)
            r = own[t - 1];
        else
            r = InvalidValue();
        k.out[t] = r;
        own[t] = r;
    }
    k.StoreOwn(own);
    return kEvalOk;
}

// ---- window sums and references ----

int KRef(Kcall& k) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 0) {
        const int back = Whole(nv);
        const int bars = k.Bars();
        if (k.from == 0 && bars > 0 && NoNaN(x.data(), bars)) {
            // Nothing invalid to step over: a shifted copy, bar 0 before the start.
            const int head = std::min(back, bars);
            std::fill(k.out.begin(), k.out.begin() + head, x[0]);
            if (bars > head) std::copy(x.begin(), x.end() - head, k.out.begin() + head);
            return kEvalOk;
        }
        for (int t = k.from; t < bars; ++t) {
            const int j = t - std::min(back, t + 1);
            const double v = j >= 0 ? x[j] : InvalidValue();
            k.out[t] = IsInvalid(v) ? At(x, j + 1) : v;
        }
        return kEvalOk;
    }
    if (int s = k.Arg(1, &n)) return s;
    for (int t = k.from; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) < 0) continue;
        const int j = t - std::min(Whole(n[t]), t + 1);
        const double v = At(x, j);
        k.out[t] = IsInvalid(v) ? AtNext(k, x, j + 1) : v;
    }
    return kEvalOk;
}

// SUM with a constant period: full sums while the window grows, then the
// same incremental steps as the general walk.
void SumConstant(Kcall& k, const Column& x, int n) {
    const int bars = k.Bars();
    double* out = k.out.data();
    const double* px = x.data();
    bool prevOk = false;
    double acc = 0;
    if (NoNaN(px, bars)) {
        // Numbers only: full sums while the window grows, then every bar slides.
        if (k.StopRequested()) return;
        const int grow = std::min(n, bars);
        for (int t = 0; t < grow; ++t) {
            acc = 0.0;
            for (int j = t; j >= 0; --j) acc += px[j];
            out[t] = acc;
        }
        for (int lo = grow; lo < bars; lo += kStopChunk) {
            if (k.StopRequested()) return;
            const int hi = std::min(lo + kStopChunk, bars);
            for (int t = lo; t < hi; ++t) {
                acc = acc + px[t];
                acc = acc - px[t - n];
                out[t] = acc;
            }
        }
        return;
    }
    for (int t = 0; t < bars; ++t) {
        if (k.Stopped(t)) return;
        const int w = std::min(n, t + 1);
        if (prevOk && t >= n) {
            const double in = px[t];
            if (!(in == in) && IsInvalid(in)) {
                prevOk = false;
                continue;
            }
            acc = acc + in;
            const double old = px[t - w];
            if (!IsInvalid(old)) acc = acc - old;
        } else {
            acc = 0.0;
            for (int j = t; j >= t - w + 1; --j)
                if (!IsInvalid(px[j])) acc += px[j];
            prevOk = true;
        }
        out[t] = acc;
    }
}

int KSumMular(Kcall& k, bool product) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (!product && k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2) {
        SumConstant(k, x, Whole(nv));
        return kEvalOk;
    }
    if (int s = k.Arg(1, &n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        if (Whole(n[t]) == 1) {
            k.out[t] = x[t];
            continue;
        }
        const int w = std::min(Whole(n[t]), t + 1);
        const bool same = t >= 1 && IsNumber(n[t - 1]) && w == std::min(Whole(n[t - 1]), t);
        ws.Advance(t);
        double acc;
        bool full = true;
        if (ws.Cached(t) && same) {
            if (IsInvalid(x[t])) continue;  // state unchanged
            const double leaving = At(x, t - w);
            if (!product) {
                acc = ws.prevValue + x[t];
                if (!IsInvalid(leaving)) acc = acc - leaving;
                full = false;
            } else if (IsInvalid(leaving) || !IsZero(leaving)) {
                acc = ws.prevValue * x[t];
                if (!IsInvalid(leaving)) acc = acc / leaving;
                full = false;
            }
        }
        if (full) {
            acc = product ? 1.0 : 0.0;
            for (int j = t; j >= t - w + 1; --j) {
                const double v = x[j];
                if (IsInvalid(v)) continue;
                if (!product) {
                    acc += v;
                } else if (IsZero(v)) {
                    acc = 0.0;
                    break;
                } else {
                    acc *= v;
                }
            }
        }
        ws.Store(t, acc);
        k.out[t] = acc;
    }
    return kEvalOk;
}
int KSum(Kcall& k) {
    return KSumMular(k, false);
}
int KMular(Kcall& k) {
    return KSumMular(k, true);
}

int KFilter(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t])) continue;
        const int w = Whole(n[t]);
        if (w == 0) {
            k.out[t] = x[t];
            continue;
        }
        ws.Advance(t);
        if (ws.prevBar == t - 1 && IsNumber(ws.prevValue) && t - Whole(ws.prevValue) <= w) {
            k.out[t] = 0.0;
            ws.Store(t, ws.prevValue);
            continue;
        }
        const bool signal = IsInvalid(x[t]) || Whole(x[t]) != 0;
        k.out[t] = signal ? 1.0 : 0.0;
        ws.Store(t, signal ? static_cast<double>(t) : InvalidValue());
    }
    return kEvalOk;
}

int KPlaceholder(Kcall& k) {
    // FILTERX reads its last operand and passes its failure on; all three yield invalid.
    const int code = static_cast<int>(k.ctx.program->Value(k.node, 0));
    const int want = code == 135 ? 4 : code == 137 ? 5 : 7;
    if (k.node.count != want) return kEvalFail;
    if (code == 135) {
        Column c;
        if (int s = k.ctx.Eval(k.ctx.program->Kind(k.node, 3), k.ctx.program->Value(k.node, 3), &c))
            return s;
    }
    return kEvalOk;
}

int KSumbars(Kcall& k) {
    ArgColumn x, a;
    if (int s = Args(k, x, a)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(a[t]) || IsInvalid(x[t])) continue;
        if (x[t] >= a[t]) {
            k.out[t] = 1.0;
            continue;
        }
        double sum = 0.0;
        int count = 0;
        for (int j = t; j >= 0; --j) {
            if (IsInvalid(x[j])) break;
            sum += x[j];
            ++count;
            if (sum >= a[t]) {
                k.out[t] = count;
                break;
            }
        }
    }
    return kEvalOk;
}

int KConst(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    double v = NotComputedValue();
    for (int j = std::max(k.ctx.rangeFrom, 0); j < k.ctx.dataBars; ++j) v = AtNext(k, x, j);
    std::fill(k.out.begin(), k.out.end(), v);
    return kEvalOk;
}

int KTopLowRange(Kcall& k, bool top) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    auto beyond = [top](double a, double b) { return top ? a > b : a < b; };
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        ws.Advance(t);
        const double v0 = x[t];
        if (IsInvalid(v0)) continue;
        int d = 1;
        if (ws.prevBar == t - 1 && IsNumber(ws.prevValue)) {
            const double p = At(x, t - 1);
            if (!IsInvalid(p)) {
                if (!beyond(v0, p)) {
                    k.out[t] = 0.0;
                    ws.Store(t, 1.0);
                    continue;
                }
                d = Whole(ws.prevValue);
            }
        }
        while (d < t + 1) {
            const double v = x[t - d];
            if (!IsInvalid(v) && !beyond(v0, v)) break;
            ++d;
        }
        ws.Store(t, d);
        k.out[t] = d - 1;
    }
    return kEvalOk;
}
int KToprange(Kcall& k) {
    return KTopLowRange(k, true);
}
int KLowrange(Kcall& k) {
    return KTopLowRange(k, false);
}

// ---- window extremes ----

// HHV, LLV and their bar forms. A tie always moves the extreme to the newest
// bar, on the cached path and in the scan alike.
// The extreme's bar of the window [t - w + 1, t], newest first on ties; -1
// when the window holds no valid value.
template <bool High>
int ScanExtreme(const double* x, int t, int w) {
    int at = -1;
    double best = High ? -DBL_MAX : DBL_MAX;
    for (int i = 0; i < w; ++i) {
        const double v = x[t - i];
        // Selects rather than branches: on prices the comparison is a coin toss.
        const bool take = !IsInvalid(v) && ((High ? v > best : v < best) || (at < 0 && v == best));
        best = take ? v : best;
        at = take ? t - i : at;
    }
    return at;
}

// HHV and its family with a constant period: the same steps as the general
// walk (the window is unchanged from bar n on, and every bar stores).
// The extreme values themselves over a window of constant length n (cut at
// bar 0), by block prefix and suffix extremes. An invalid value, and an
// infinity on the wrong side, is never the extreme bar by bar; both stand in
// as that infinity here, and a window of nothing else stays invalid. Needs
// a column whose only NaN is the invalid value.
// `Finite`: every value is a number, so none needs standing in for.
template <bool High, bool Finite>
void SlidingExtreme(const double* x, int bars, int n, double* out) {
    constexpr double kNone = High ? -HUGE_VAL : HUGE_VAL;
    // On a tie the newer value wins, as the walk moves its extreme to the
    // newest bar (only a zero's sign can tell the two apart).
    auto newer = [](double older, double newer) {
        return (High ? older > newer : older < newer) ? older : newer;
    };
    thread_local std::vector<double> pre, suf;
    if (pre.size() < static_cast<std::size_t>(bars)) {
        pre.resize(static_cast<std::size_t>(bars));
        suf.resize(static_cast<std::size_t>(bars));
    }
    for (int b0 = 0; b0 < bars; b0 += n) {
        const int b1 = std::min(b0 + n, bars);
        double run = kNone;
        for (int t = b0; t < b1; ++t) {
            const double v = Finite || !IsInvalid(x[t]) ? x[t] : kNone;
            run = newer(run, v);
            pre[static_cast<std::size_t>(t)] = run;
        }
        run = kNone;
        for (int t = b1 - 1; t >= b0; --t) {
            const double v = Finite || !IsInvalid(x[t]) ? x[t] : kNone;
            run = newer(v, run);
            suf[static_cast<std::size_t>(t)] = run;
        }
    }
    const double* pp = pre.data();
    const double* ps = suf.data();
    const int head = std::min(n, bars);
    for (int t = 0; t < head; ++t) out[t] = Finite || pp[t] != kNone ? pp[t] : InvalidValue();
    for (int t = head; t < bars; ++t) {
        const double e = newer(ps[t - n + 1], pp[t]);
        out[t] = Finite || e != kNone ? e : InvalidValue();
    }
}

template <bool High>
void ExtremeConstant(Kcall& k, const Column& col, int n, bool bars) {
    const double* x = col.data();
    if (!bars) {
        const bool finite = AllFinite(x, static_cast<std::size_t>(k.Bars()));
        bool clean = finite;
        if (!clean) {
            clean = true;
            for (int t = 0; t < k.Bars(); ++t) clean &= (x[t] == x[t]) | IsInvalid(x[t]);
        }
        if (clean && k.from > 0) {
            // Starting late: each window on its own, the same exact extreme.
            constexpr double kNone = High ? -HUGE_VAL : HUGE_VAL;
            for (int t = k.from; t < k.Bars(); ++t) {
                double e = kNone;
                for (int j = std::max(0, t - n + 1); j <= t; ++j)
                    if (!IsInvalid(x[j]) && !(High ? e > x[j] : e < x[j])) e = x[j];
                k.out[t] = e == kNone ? InvalidValue() : e;
            }
            return;
        }
        if (finite) return SlidingExtreme<High, true>(x, k.Bars(), n, k.out.data());
        if (clean) return SlidingExtreme<High, false>(x, k.Bars(), n, k.out.data());
    }
    k.StartAtZero();
    int prevAt = -1;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return;
        const int w = std::min(n, t + 1);
        int at = -1;
        if (t >= n && prevAt >= 0) {
            const double xt = x[t], xb = x[prevAt];
            if (!IsInvalid(xt) && (IsInvalid(xb) || !(High ? xb > xt : xb < xt)))
                at = t;
            else if (prevAt != t - w)
                at = prevAt;
        }
        if (at < 0) at = ScanExtreme<High>(x, t, w);
        prevAt = at;
        if (at >= 0) k.out[t] = bars ? static_cast<double>(t - at) : x[at];
    }
}

int KExtreme(Kcall& k, bool high, bool bars) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2) {
        if (high)
            ExtremeConstant<true>(k, x, Whole(nv), bars);
        else
            ExtremeConstant<false>(k, x, Whole(nv), bars);
        return kEvalOk;
    }
    k.StartAtZero();
    if (int s = k.Arg(1, &n)) return s;
    auto better = [high](double a, double b) { return high ? a > b : a < b; };
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        if (Whole(n[t]) == 1) {
            k.out[t] = bars ? 0.0 : x[t];
            continue;
        }
        const int w = Window(n[t], t);
        const bool same = SameWindow(n, t, w);
        ws.Advance(t);
        int at = -1;
        if (ws.Cached(t) && same) {
            const int b = Whole(ws.prevValue);
            const double xt = x[t], xb = At(x, b);
            if (!IsInvalid(xt) && (IsInvalid(xb) || !better(xb, xt)))
                at = t;
            else if (b != t - w)
                at = b;
        }
        if (at < 0) {
            double best = high ? -DBL_MAX : DBL_MAX;
            for (int i = 0; i < w; ++i) {
                const double v = x[t - i];
                if (IsInvalid(v)) continue;
                if (better(v, best) || (at < 0 && v == best)) {
                    best = v;
                    at = t - i;
                }
            }
        }
        if (at < 0) {
            ws.Store(t, InvalidValue());
            continue;
        }
        ws.Store(t, at);
        k.out[t] = bars ? static_cast<double>(t - at) : x[at];
    }
    return kEvalOk;
}
int KHhv(Kcall& k) {
    return KExtreme(k, true, false);
}
int KLlv(Kcall& k) {
    return KExtreme(k, false, false);
}
int KHhvbars(Kcall& k) {
    return KExtreme(k, true, true);
}
int KLlvbars(Kcall& k) {
    return KExtreme(k, false, true);
}

int KPlace(Kcall& k, bool top) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        if (Whole(n[t]) == 1) {
            k.out[t] = 1.0;
            continue;
        }
        if (IsInvalid(x[t])) continue;
        const int w = Window(n[t], t);
        int place = 1;
        bool bad = false;
        for (int i = 1; i < w; ++i) {
            const double v = x[t - i];
            if (IsInvalid(v)) {
                bad = true;
                break;
            }
            if (top ? v > x[t] : v < x[t]) ++place;
        }
        if (!bad) k.out[t] = place;
    }
    return kEvalOk;
}
int KHod(Kcall& k) {
    return KPlace(k, true);
}
int KLod(Kcall& k) {
    return KPlace(k, false);
}

int KRefv(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) < 0) continue;
        k.out[t] = At(x, t - Whole(n[t]));
    }
    return kEvalOk;
}

int KRefx(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) < 0) continue;
        const std::int64_t j = static_cast<std::int64_t>(t) + Whole(n[t]);
        k.out[t] = j < k.ctx.totalBars ? AtNext(k, x, static_cast<int>(j)) : InvalidValue();
    }
    return kEvalOk;
}

int KRefxv(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) < 0) continue;
        const std::int64_t b =
            std::min<std::int64_t>(static_cast<std::int64_t>(t) + Whole(n[t]), k.ctx.dataBars - 1);
        double v = AtNext(k, x, static_cast<int>(b));
        if (IsInvalid(v)) v = x[t];
        k.out[t] = v;
    }
    return kEvalOk;
}

// ---- moving averages and recursions ----

// MA with a constant period: the same steps as the general walk below (the
// window never changes length once full), without re-reading the period.
void MaConstant(Kcall& k, const Column& x, int w) {
    const int bars = k.Bars();
    double* out = k.out.data();
    const double* px = x.data();
    bool prevOk = false;
    double sum = 0;
    if (bars >= w && NoNaN(px, bars)) {
        // Numbers only: the first full window is summed, every later bar
        // slides, as the walk does when nothing is invalid.
        WindowSum(px, w - 1, w, &sum);
        out[w - 1] = sum / w;
        for (int lo = w; lo < bars; lo += kStopChunk) {
            if (k.StopRequested()) return;
            const int hi = std::min(lo + kStopChunk, bars);
            for (int t = lo; t < hi; ++t) {
                sum = (sum - px[t - w]) + px[t];
                out[t] = sum / w;
            }
        }
        return;
    }
    for (int t = w - 1; t < bars; ++t) {
        if (k.Stopped(t)) return;
        if (prevOk) {
            const double in = px[t], old = px[t - w];
            if (!(in == in && old == old) && (IsInvalid(in) || IsInvalid(old))) {
                prevOk = false;
                continue;
            }
            sum = (sum - old) + in;
        } else {
            if (!WindowSum(px, t, w, &sum)) continue;
            prevOk = true;
        }
        out[t] = sum / w;
    }
}

int KMa(Kcall& k) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2) {
        MaConstant(k, x, Whole(nv));
        return kEvalOk;
    }
    if (int s = k.Arg(1, &n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int w = Whole(n[t]);
        if (w == 1) {
            k.out[t] = x[t];
            continue;
        }
        if (t + 1 < w) continue;
        const bool same = t >= 1 && !IsInvalid(n[t - 1]) && std::min(Whole(n[t - 1]), t) == w;
        ws.Advance(t);
        double sum;
        if (ws.Cached(t) && same) {
            if (IsInvalid(x[t]) || IsInvalid(x[t - w])) continue;
            sum = (ws.prevValue - x[t - w]) + x[t];
        } else {
            if (!WindowSum(x.data(), t, w, &sum)) continue;
        }
        ws.Store(t, sum);
        k.out[t] = sum / w;
    }
    return kEvalOk;
}

// EMA, SMA, DMA: seeded at rangeFrom; an invalid or not-computed own value
// of the bar before restarts the recursion from X.
int KRecursive(Kcall& k, int code) {
    const int userArgs = code == 141 ? 3 : 2;
    if (k.UserCount() != userArgs || k.ownPos == 0) return kEvalFail;
    ArgColumn x, p1, p2;
    if (int s = k.Arg(0, &x)) return s;
    Column own;
    if (k.from > 0) {
        // Starting late: the own results before `from` are those of the last pass.
        if (const Column* kept = k.KeptOwn()) {
            own = *kept;
            own.resize(static_cast<std::size_t>(k.Bars()));
            std::fill(own.begin() + k.from, own.end(), NotComputedValue());
        } else {
            k.StartAtZero();
        }
    }
    if (k.from == 0) own.assign(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    const int start = k.from;
    double c1 = 0, c2 = 0;
    if (k.mask && code != 148 && k.ConstArgMasked(1, &c1) && !IsInvalid(c1) && Whole(c1) > 0 &&
        (code == 144 || (k.ConstArgMasked(2, &c2) && !IsInvalid(c2)))) {
        // Constant periods under a mask: the general steps at the bars let
        // through, the factors formed once. Inside a run of bars let through
        // over numbers only the own value of the bar before stays in a
        // register, as on the unmasked path.
        const int w = Whole(c1);
        const double m = code == 144 ? 2.0 : (c2 > w ? w : c2);
        const double keep = code == 144 ? static_cast<double>(w - 1) : w - m;
        const double div = code == 144 ? static_cast<double>(w + 1) : static_cast<double>(w);
        const unsigned char* on = k.mask;
        double* po = k.out.data();
        double* py = own.data();
        const double* px = x.data();
        const int bars = k.Bars();
        const int seedTo = k.ctx.rangeFrom;
        auto step = [&](int t) {
            double r;
            if (t <= seedTo) {
                r = px[t];
            } else if (IsInvalid(px[t])) {
                r = InvalidValue();
            } else {
                const double yPrev = t >= 1 ? py[t - 1] : InvalidValue();
                r = (keep * (IsReserved(yPrev) ? px[t] : yPrev) + m * px[t]) / div;
            }
            po[t] = py[t] = r;
        };
        for (int t = start; t < bars;) {
            if (!on[t]) {
                ++t;
                continue;
            }
            int end = t + 1;
            while (end < bars && on[end]) ++end;
            // The run [t, end): its first bar and the seeded bars the general way.
            int a = t;
            for (; a < end && (a == t || a <= seedTo); ++a) step(a);
            if (a < end && py[a - 1] == py[a - 1] && NoNaN(px + a, end - a)) {
                double y = py[a - 1];
                for (; a < end; ++a) {
                    y = (keep * y + m * px[a]) / div;
                    po[a] = y;
                    py[a] = y;
                }
            }
            for (; a < end; ++a) step(a);
            t = end;
        }
        k.StoreOwn(std::move(own));
        return kEvalOk;
    }
    if (code != 148 && k.ConstArg(1, &c1) && !IsInvalid(c1) && Whole(c1) > 0 &&
        (code == 144 || (k.ConstArg(2, &c2) && !IsInvalid(c2)))) {
        // Constant periods: the same steps with the factors formed once.
        const int w = Whole(c1);
        const double m = code == 144 ? 2.0 : (c2 > w ? w : c2);
        const double keep = code == 144 ? static_cast<double>(w - 1) : w - m;
        const double div = code == 144 ? static_cast<double>(w + 1) : static_cast<double>(w);
        const int seedTo = std::min(k.ctx.rangeFrom, k.Bars() - 1);
        double* po = k.out.data();
        double* py = own.data();
        const double* px = x.data();
        for (int t = start; t <= seedTo; ++t) po[t] = py[t] = px[t];
        const int bars = k.Bars();
        const int first = std::max(seedTo + 1, start);
        if (seedTo >= 0 && first >= 1 && py[first - 1] == py[first - 1] &&
            NoNaN(px + first, bars - first)) {
            // Numbers only: no step meets a reserved value, so the own value
            // of the bar before stays in a register instead of being read back.
            double y = py[first - 1];
            for (int t = first; t < bars; ++t) {
                y = (keep * y + m * px[t]) / div;
                po[t] = y;
                py[t] = y;
            }
            k.StoreOwn(std::move(own));
            return kEvalOk;
        }
        for (int t = std::max(seedTo + 1, start); t < k.Bars(); ++t) {
            const double xt = px[t];
            double r;
            if (IsInvalid(xt)) {
                r = InvalidValue();
            } else {
                const double yPrev = t >= 1 ? py[t - 1] : InvalidValue();
                r = (keep * (IsReserved(yPrev) ? xt : yPrev) + m * xt) / div;
            }
            po[t] = py[t] = r;
        }
        k.StoreOwn(std::move(own));
        return kEvalOk;
    }
    if (int s = k.Arg(1, &p1)) return s;
    if (code == 141) {
        if (int s = k.Arg(2, &p2)) return s;
    }
    k.Prefill();
    for (int t = start; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        const double yPrev = t >= 1 ? own[t - 1] : InvalidValue();
        const bool seed = t <= k.ctx.rangeFrom;
        double r;
        if (code == 144) {
            if (IsInvalid(p1[t]) || Whole(p1[t]) <= 0) continue;
            const int w = Whole(p1[t]);
            if (seed)
                r = x[t];
            else if (IsInvalid(x[t]))
                r = InvalidValue();
            else
                r = ((w - 1) * (IsReserved(yPrev) ? x[t] : yPrev) + 2 * x[t]) / (w + 1);
        } else if (code == 141) {
            if (IsInvalid(p2[t]) || IsInvalid(p1[t])) continue;
            const int w = Whole(p1[t]);
            if (w <= 0) continue;
            const double m = p2[t] > w ? w : p2[t];
            if (seed)
                r = x[t];
            else if (IsInvalid(x[t]))
                r = InvalidValue();
            else
                r = ((w - m) * (IsReserved(yPrev) ? x[t] : yPrev) + m * x[t]) / w;
        } else {
            if (IsInvalid(p1[t])) continue;
            const double a = p1[t] > 0.999999 ? 1.0 : p1[t];
            if (seed)
                r = x[t];
            else if (IsInvalid(x[t]))
                r = InvalidValue();
            else
                r = (1 - a) * (IsReserved(yPrev) ? x[t] : yPrev) + a * x[t];
        }
        k.out[t] = r;
        own[t] = r;
    }
    k.StoreOwn(std::move(own));
    return kEvalOk;
}
int KEma(Kcall& k) {
    return KRecursive(k, 144);
}
int KSma(Kcall& k) {
    return KRecursive(k, 141);
}
int KDma(Kcall& k) {
    return KRecursive(k, 148);
}

}  // namespace

// The table: every code of the engine with its kernel; rows without a
// kernel refuse the call (status 4).
const DispatchRow* DispatchTable() {
    static const DispatchRow rows[kDispatchRows] = {
        {KMax, 0},
        {KMin, 1},
        {KMod, 2},
        {KAcos, 3},
        {KAsin, 4},
        {KAtan, 5},
        {KCos, 6},
        {KSin, 7},
        {KTan, 8},
        {KExp, 9},
        {KLn, 10},
        {KLog, 11},
        {KSqrt, 12},
        {KAbs, 13},
        {KPow, 14},
        {KCeiling, 15},
        {KFloor, 16},
        {KIntpart, 17},
        {KBetween, 18},
        {KFracpart, 19},
        {KRound, 20},
        {KRound2, 21},
        {KSign, 22},
        {KRand, 23},
        {KCross, 40},
        {KLongcross, 41},
        {KUpnday, 42},
        {KDownnday, 43},
        {KNday, 44},
        {KExist, 45},
        {KEvery, 46},
        {KLast, 47},
        {KNot, 48},
        {KIfT, 70},
        {KIfn, 71},
        {KValuewhen, 72},
        {KDatetoday, 90},
        {KDaytodate, 91},
        {KTimetosec, 92},
        {KSectotime, 93},
        {KPeriod, 94},
        {KDate, 95},
        {KTime, 96},
        {KTime2, 97},
        {KYear, 98},
        {KMonth, 99},
        {KWeekofyear, 100},
        {KWeekday, 101},
        {KDay, 102},
        {KHour, 103},
        {KMinute, 104},
        {KBackset, 110},
        {KAlignright, 111},
        {KBarscount, 112},
        {KBarslast, 113},
        {KBarsnext, 114},
        {KBarssincen, 115},
        {KBarssince, 116},
        {KCount, 117},
        {KBarslastcount, 118},
        {KHhv, 119},
        {KHhvbars, 120},
        {KHod, 121},
        {KLlv, 122},
        {KLlvbars, 123},
        {KLod, 124},
        {KRef, 126},
        {KRefv, 127},
        {KRefx, 128},
        {KRefxv, 129},
        {KRefdate, 130},
        {KFiller, 131},
        {KSum, 132},
        {KMular, 133},
        {KFilter, 134},
        {KPlaceholder, 135},
        {KFiller, 136},
        {KPlaceholder, 137},
        {KPlaceholder, 138},
        {KSumbars, 139},
        {KMa, 140},
        {KSma, 141},
        {KTma, 142},
        {KMema, 143},
        {KEma, 144},
        {KExpma, 145},
        {KExpmema, 146},
        {KWma, 147},
        {KDma, 148},
        {KAma, 149},
        {KXma, 150},
        {KConst, 151},
        {KToprange, 152},
        {KLowrange, 153},
        {KFindhigh, 154},
        {KFindhighbars, 155},
        {KFindlow, 156},
        {KFindlowbars, 157},
        {KZtprice, 158},
        {KDtprice, 159},
        {KDrawnull, 160},
        {KBarstatus, 161},
        {KCurrbarscount, 162},
        {KTotalbarscount, 163},
        {KIslastbar, 164},
        {KTr, 165},
        {KAvedev, 180},
        {KDevsq, 181},
        {KStdp, 182},
        {KVar, 183},
        {KStd, 184},
        {KVarp, 185},
        {KForcast, 186},
        {KSlope, 187},
        {KCovar, 188},
        {KRelate, 189},
        {KFiller, 190},
        {KFiller, 191},
        {KVolat, 192},
        {KFiller, 193},
        {KFiller, 210},
        {KPeak, 211},
        {KPeakbars, 212},
        {KSar, 213},
        {KSarturn, 214},
        {KTrough, 215},
        {KTroughbars, 216},
        {KFiller, 217},
        {KFiller, 218},
        {KFiller, 219},
        {KFiller, 220},
        {KFiller, 221},
        {KZig, 222},
        {KZiga, 223},
        {KFiller, 224},
        {KRgb, 499},
    };
    return rows;
}

namespace {

// Marks, per row, whether its kernel is one of `kernels` (and passes `also`).
template <typename Also>
std::array<bool, kDispatchRows> RowsOf(std::initializer_list<Kernel> kernels, Also also) {
    std::array<bool, kDispatchRows> r{};
    const DispatchRow* rows = DispatchTable();
    for (int i = 0; i < kDispatchRows; ++i)
        for (Kernel kernel : kernels)
            r[static_cast<std::size_t>(i)] |= rows[i].kernel == kernel && also(rows[i]);
    return r;
}
std::array<bool, kDispatchRows> RowsOf(std::initializer_list<Kernel> kernels) {
    return RowsOf(kernels, [](const DispatchRow&) { return true; });
}
bool RowIn(const std::array<bool, kDispatchRows>& rows, int row) {
    return row >= 0 && row < kDispatchRows && rows[static_cast<std::size_t>(row)];
}

}  // namespace

bool KernelResumes(int row) {
    static const auto resumes =
        RowsOf({KMax, KMin,  KAcos, KAsin,  KAtan,    KCos,   KSin,     KTan,      KExp,   KLn,
                KLog, KSqrt, KAbs,  KPow,   KCeiling, KFloor, KIntpart, KFracpart, KRound, KSign,
                KNot, KIfT,  KIfn,  KCross, KRef,     KHhv,   KLlv,     KEma,      KSma,   KDma});
    return RowIn(resumes, row);
}

bool KernelWritesEveryBar(int row) {
    static const auto writes = RowsOf({KCross, KCount, KExist, KBarslast, KEma, KSma, KDma});
    return RowIn(writes, row);
}

bool KernelIsPure(int row) {
    static const auto pure =
        RowsOf({KHhv, KLlv, KHhvbars, KLlvbars, KMa, KSum, KRef, KStd, KWma, KCount, KExist},
               [](const DispatchRow& r) { return !ReadsOwnResult(r.code); });
    return RowIn(pure, row);
}

int DispatchRowOf(int code) {
    static const std::array<int, 600> codeToRow = [] {
        std::array<int, 600> t;
        t.fill(-1);
        const DispatchRow* rows = DispatchTable();
        for (int r = 0; r < kDispatchRows; ++r)
            if (rows[r].code >= 0 && rows[r].code < 600) t[rows[r].code] = r;
        return t;
    }();
    return (code < 0 || code >= 600) ? -1 : codeToRow[code];
}

}  // namespace fc
