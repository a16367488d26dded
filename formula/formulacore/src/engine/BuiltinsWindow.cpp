// Further moving averages, ranked extremes, bar status, statistics,
// turning points and the parabolic stop.
#include <cfloat>
#include <map>

#include "engine/BuiltinsImpl.h"

namespace fc {
namespace {

double Clamp01(double v) {
    if (v > 1) v = 1;
    if (v < 0) v = 0;
    return v;
}

// Source field of each bar; a bar the source cannot give reads as invalid.
Column Field(Kcall& k, int code) {
    Column c(static_cast<std::size_t>(k.Bars()), InvalidValue());
    if (!k.ctx.source) return c;
    for (int t = 0; t < k.Bars(); ++t) {
        double v = 0;
        if (k.ctx.source->GetValue(code, t, &v)) c[t] = v;
    }
    return c;
}

}  // namespace

// ---- recursive averages (own result at operand 1) ----

namespace {
int TmaAma(Kcall& k, bool tma) {
    if (k.UserCount() != (tma ? 3 : 2) || k.ownPos == 0) return kEvalFail;
    ArgColumn x, a, b;
    if (int s = k.Arg(0, &x)) return s;
    if (int s = k.Arg(1, &a)) return s;
    if (tma) {
        if (int s = k.Arg(2, &b)) return s;
    }
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(a[t]) || (tma && IsInvalid(b[t])) || IsInvalid(x[t])) continue;
        const double fa = Clamp01(a[t]);
        double r = x[t];
        if (t > k.ctx.rangeFrom) {
            const double y = IsReserved(own[t - 1]) ? x[t] : own[t - 1];
            r = tma ? x[t] * Clamp01(b[t]) + y * fa : (x[t] - y) * fa + y;
        }
        k.out[t] = own[t] = r;
    }
    k.StoreOwn(own);
    return kEvalOk;
}
}  // namespace

int KTma(Kcall& k) {
    return TmaAma(k, true);
}
int KAma(Kcall& k) {
    return TmaAma(k, false);
}

int KExpma(Kcall& k) {
    if (k.ownPos == 0) return kEvalFail;
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0 || IsInvalid(x[t])) continue;
        const int w = Whole(n[t]);
        double r = x[t];
        if (t > k.ctx.rangeFrom) {
            const double y = IsReserved(own[t - 1]) ? x[t] : own[t - 1];
            r = ((w - 1) * y + 2 * x[t]) / (w + 1);
        }
        k.out[t] = own[t] = r;
    }
    k.StoreOwn(own);
    return kEvalOk;
}

int KMema(Kcall& k) {
    if (k.ownPos == 0) return kEvalFail;
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    const int from = k.ctx.rangeFrom;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0 || IsInvalid(x[t])) continue;
        const int w = Whole(n[t]);
        if (t < from + w - 1) continue;
        double r;
        if (t == from + w - 1) {
            double sum = 0;
            if (!WindowSum(x.data(), t, w, &sum)) continue;
            r = sum / w;
        } else {
            const double y = At(own, t - 1);
            if (IsInvalid(y)) {
                k.out[t] = own[t] = InvalidValue();
                continue;
            }
            r = ((w - 1) * y + x[t]) / w;
        }
        k.out[t] = own[t] = r;
    }
    k.StoreOwn(own);
    return kEvalOk;
}

int KExpmema(Kcall& k) {
    if (k.ownPos == 0) return kEvalFail;
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    const int from = k.ctx.rangeFrom;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0 || IsInvalid(x[t])) continue;
        const int w = Whole(n[t]);
        if (t < from) {
            own[t] = InvalidValue();
            continue;
        }
        const double older = At(x, t - w), first = At(x, t - w + 1);
        if (IsInvalid(first)) continue;
        double r;
        if (IsInvalid(older) || t <= from + w - 1) {
            double sum = 0;
            if (!WindowSum(x.data(), t, w, &sum)) continue;
            r = sum / w;
        } else {
            const double y = At(own, t - 1);
            r = IsNumber(y) ? ((w - 1) * y + 2 * x[t]) / (w + 1) : InvalidValue();
        }
        k.out[t] = own[t] = r;
    }
    k.StoreOwn(own);
    return kEvalOk;
}

int KWma(Kcall& k) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn x, n;
    if (int s = k.Arg(0, &x)) return s;
    double nv = 0;
    if (k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2) {
        // Constant period: the general walk's steps, with the window known
        // to be unchanged from bar w on.
        const int w = Whole(nv);
        const double div = static_cast<double>(w) * (w + 1) / 2;
        bool cached = false;
        double S = 0, W = 0;
        const int bars = k.Bars();
        if (bars >= w && NoNaN(x.data(), bars)) {
            // Numbers only: the first full window is summed, every later bar
            // slides, as the walk does when nothing is invalid.
            const double* px = x.data();
            double* po = k.out.data();
            for (int i = 0; i < w; ++i) {
                S += px[w - 1 - i];
                W += (w - i) * px[w - 1 - i];
            }
            po[w - 1] = W / div;
            for (int t = w; t < bars; ++t) {
                if (k.Stopped(t)) return kEvalFail;
                W = w * px[t] + W - S;
                S = S + px[t] - px[t - w];
                po[t] = W / div;
            }
            return kEvalOk;
        }
        for (int t = w - 1; t < k.Bars(); ++t) {
            if (k.Stopped(t)) return kEvalFail;
            if (cached && t >= w) {
                if (IsInvalid(x[t]) || IsInvalid(x[t - w])) {
                    cached = false;
                    continue;
                }
                W = w * x[t] + W - S;
                S = S + x[t] - x[t - w];
            } else {
                if (!WeightedWindowSums(x.data(), t, w, &S, &W)) {
                    cached = false;
                    continue;
                }
            }
            cached = IsNumber(S) && IsNumber(W);
            k.out[t] = W / div;
        }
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
        const bool same = SameWindow(n, t, w);
        ws.Advance(t);
        double S = 0, W = 0;
        if (ws.Cached2(t) && same) {
            if (IsInvalid(x[t]) || IsInvalid(x[t - w])) continue;
            W = w * x[t] + ws.prevValue2 - ws.prevValue;
            S = ws.prevValue + x[t] - x[t - w];
        } else if (!WeightedWindowSums(x.data(), t, w, &S, &W)) {
            continue;
        }
        ws.Store(t, S, W);
        k.out[t] = W / (static_cast<double>(w) * (w + 1) / 2);
    }
    return kEvalOk;
}

int KXma(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    double stored = NotComputedValue();
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        const int w = Whole(n[t]);
        if (w == 1) {
            k.out[t] = x[t];
            continue;
        }
        const bool same = t >= 1 && IsNumber(n[t - 1]) && w == std::min(Whole(n[t - 1]), t);
        const int start = std::max(t - w / 2, 0);
        const int end = std::min(t + (w - 1) / 2, k.ctx.dataBars - 1);
        const int count = end - start + 1;
        if (count < 1) continue;
        double sum;
        if (IsNumber(stored) && same) {
            sum = stored;
            const double in = At(x, t + (w - 1) / 2), out = At(x, t - 1 - w / 2);
            if (!IsInvalid(in)) sum += in;
            if (!IsInvalid(out)) sum -= out;
        } else {
            sum = 0;
            bool bad = false;
            for (int j = start; j <= end; ++j) {
                const double v = At(x, j);
                if (IsInvalid(v)) {
                    bad = true;
                    break;
                }
                sum += v;
            }
            if (bad) continue;
        }
        stored = sum;
        k.out[t] = sum / count;
    }
    return kEvalOk;
}

// ---- ranked extremes ----

namespace {
int Ranked(Kcall& k, bool high, bool bars) {
    ArgColumn v, nn, mm, tt;
    if (int s = Args(k, v, nn, mm, tt)) return s;
    std::vector<std::pair<double, int>> kept;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(nn[t]) || IsInvalid(mm[t]) || IsInvalid(tt[t])) continue;
        const int n = Whole(nn[t]), m = Whole(mm[t]), r = Whole(tt[t]);
        if (n < 0 || m <= 0 || r <= 0) continue;
        const int n2 = std::min(n, t + 1), m2 = std::min(m, t + 1), r2 = std::min(r, t + 1);
        kept.clear();
        for (int i = 0; i < m2; ++i) {
            const double x = At(v, t - n2 - i);
            if (IsReserved(x)) continue;
            kept.push_back({x, i});
        }
        const int c = static_cast<int>(kept.size());
        if (c == 0) continue;
        // Stable by reading order (newest first) among equal values.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (!bars) {
            if (high) {
                if (c - r2 >= 0) k.out[t] = kept[c - r2].first;
            } else if (r2 - 1 < c) {
                k.out[t] = kept[r2 - 1].first;
            }
            continue;
        }
        if (c < r2) continue;
        // From the top, equal values meet the one read last (the oldest) first.
        const auto& e = high ? kept[c - r2] : kept[r2 - 1];
        k.out[t] = n2 + e.second;
    }
    return kEvalOk;
}
}  // namespace

int KFindhigh(Kcall& k) {
    return Ranked(k, true, false);
}
int KFindhighbars(Kcall& k) {
    return Ranked(k, true, true);
}
int KFindlow(Kcall& k) {
    return Ranked(k, false, false);
}
int KFindlowbars(Kcall& k) {
    return Ranked(k, false, true);
}

// ---- bar status, true range, limit prices ----

namespace {
int Limit(Kcall& k, bool up) {
    if (k.UserCount() != 2) return kEvalFail;
    ArgColumn p, r;
    if (int s = k.Arg(1, &r)) return s;
    if (int s = k.Arg(0, &p)) return s;
    for (int t = 0; t < k.Bars(); ++t)
        if (!IsInvalid(p[t]) && !IsInvalid(r[t])) k.out[t] = (up ? 1 + r[t] : 1 - r[t]) * p[t];
    return kEvalOk;
}
}  // namespace

int KZtprice(Kcall& k) {
    return Limit(k, true);
}
int KDtprice(Kcall& k) {
    return Limit(k, false);
}
int KDrawnull(Kcall& k) {
    return k.UserCount() == 0 ? kEvalOk : kEvalFail;
}

int KBarstatus(Kcall& k) {
    if (k.UserCount() != 0) return kEvalFail;
    for (int t = 0; t < k.Bars(); ++t)
        k.out[t] = t == 0 ? 1.0 : t == k.ctx.dataBars - 1 ? 2.0 : 0.0;
    return kEvalOk;
}
int KCurrbarscount(Kcall& k) {
    if (k.UserCount() != 0) return kEvalFail;
    for (int t = 0; t < k.Bars(); ++t) k.out[t] = k.ctx.dataBars - t;
    return kEvalOk;
}
int KTotalbarscount(Kcall& k) {
    if (k.UserCount() != 0) return kEvalFail;
    std::fill(k.out.begin(), k.out.end(), static_cast<double>(k.ctx.dataBars));
    return kEvalOk;
}
int KIslastbar(Kcall& k) {
    if (k.UserCount() != 0) return kEvalFail;
    for (int t = 0; t < k.Bars(); ++t) k.out[t] = t == k.ctx.dataBars - 1 ? 1.0 : 0.0;
    return kEvalOk;
}

int KTr(Kcall& k) {
    if (k.UserCount() != 0 || !k.ctx.source) return kEvalFail;
    IDataSource* src = k.ctx.source;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        double lo = 0, hi = 0, pc = 0;
        if (!src->GetValue(3, t, &lo) || !src->GetValue(1, t, &hi)) continue;
        const double range = std::fabs(hi - lo);
        if (t < 1 || !src->GetValue(4, t - 1, &pc)) {
            k.out[t] = range;
            continue;
        }
        k.out[t] = std::max({range, std::fabs(hi - pc), std::fabs(lo - pc)});
    }
    return kEvalOk;
}

// ---- window statistics ----

namespace {

enum Stat { Avedev, Devsq, Stdp, Var, Std, Varp };

int Statistic(Kcall& k, Stat which) {
    ArgColumn x, nn;
    if (int s = Args(k, x, nn)) return s;
    const bool twoSums = which != Avedev && which != Devsq;
    double nv = 0;
    const int bars = k.Bars();
    if (twoSums && k.ConstArg(1, &nv) && !IsInvalid(nv) && Whole(nv) >= 2 && bars >= Whole(nv) &&
        NoNaN(x.data(), bars)) {
        // A constant window over numbers only: one full sum at the first
        // whole window, then the walk's sliding steps at every bar.
        const int n = Whole(nv);
        const double* px = x.data();
        double* po = k.out.data();
        double S = 0, Q = 0;
        for (int i = 0; i < n; ++i) {
            const double v = px[n - 1 - i];
            S += v;
            Q += v * v;
        }
        for (int t = n - 1; t < bars; ++t) {
            if (k.Stopped(t)) return kEvalFail;
            if (t >= n) {
                const double in = px[t], out = px[t - n];
                S = S + in - out;
                Q = Q + in * in - out * out;
            }
            const double mean = S / n;
            const double ss = Q - n * mean * mean;
            switch (which) {
                case Std:
                    po[t] = ss > 0 ? std::sqrt(ss / (n - 1)) : 0.0;
                    break;
                case Stdp:
                    po[t] = ss > 0 ? std::sqrt(ss / n) : 0.0;
                    break;
                case Var:
                    po[t] = (n * Q - S * S) / static_cast<double>(n * (n - 1));
                    break;
                default:
                    po[t] = (n * Q - S * S) / static_cast<double>(n * n);
                    break;
            }
        }
        return kEvalOk;
    }
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(nn[t]) || Whole(nn[t]) <= 0) continue;
        const int n = Whole(nn[t]);
        if (t + 1 < n || ((which == Std || which == Var) && n <= 1)) continue;
        const bool same = SameWindow(nn, t, n);
        ws.Advance(t);
        double S = 0, Q = 0;
        if ((twoSums ? ws.Cached2(t) : ws.Cached(t)) && same) {
            const double in = x[t], out = At(x, t - n);
            if (IsInvalid(in) || IsInvalid(out)) continue;
            S = ws.prevValue + in - out;
            if (twoSums) Q = ws.prevValue2 + in * in - out * out;
        } else {
            bool bad = false;
            for (int i = 0; i < n; ++i) {
                const double v = x[t - i];
                if (IsInvalid(v)) {
                    bad = true;
                    break;
                }
                S += v;
                Q += v * v;
            }
            if (bad) continue;
        }
        ws.Store(t, S, twoSums ? Q : NotComputedValue());
        const double mean = S / n;
        if (which == Avedev || which == Devsq) {
            double acc = 0;
            bool bad = false;
            for (int i = 0; i < n; ++i) {
                const double v = x[t - i];
                if (IsInvalid(v)) {
                    bad = true;
                    break;
                }
                acc += which == Avedev ? std::fabs(v - mean) : (v - mean) * (v - mean);
            }
            if (!bad) k.out[t] = which == Avedev ? acc / n : acc;
            continue;
        }
        const double ss = Q - n * mean * mean;
        switch (which) {
            case Std:
                k.out[t] = ss > 0 ? std::sqrt(ss / (n - 1)) : 0.0;
                break;
            case Stdp:
                k.out[t] = ss > 0 ? std::sqrt(ss / n) : 0.0;
                break;
            case Var:
                k.out[t] = (n * Q - S * S) / static_cast<double>(n * (n - 1));
                break;
            case Varp:
                k.out[t] = (n * Q - S * S) / static_cast<double>(n * n);
                break;
            default:
                break;
        }
    }
    return kEvalOk;
}

int Regression(Kcall& k, bool slope) {
    ArgColumn x, nn;
    if (int s = Args(k, x, nn)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(nn[t]) || Whole(nn[t]) <= 0) continue;
        const int n = Whole(nn[t]);
        if (t + 1 < n) continue;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        bool bad = false;
        for (int j = t - n + 1; j <= t; ++j) {
            const double y = x[j];
            if (IsInvalid(y)) {
                bad = true;
                break;
            }
            const double px = j + 1;
            sx += px;
            sy += y;
            sxx += px * px;
            sxy += px * y;
        }
        if (bad) continue;
        const double d = n * sxx - sx * sx;
        if (d == 0) {
            k.Fail(t);  // the bar's evaluation fails
            continue;
        }
        const double b = (n * sxy - sx * sy) / d;
        k.out[t] = slope ? b : b * (t + 1) + (sy * sxx - sxy * sx) / d;
    }
    return kEvalOk;
}

int Pair(Kcall& k, bool relate) {
    ArgColumn x, y, nn;
    if (int s = Args(k, x, y, nn)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(nn[t]) || Whole(nn[t]) <= 0) continue;
        const int n = Whole(nn[t]);
        if (t + 1 < n || n <= 1) continue;
        const bool same = SameWindow(nn, t, n);
        ws.Advance(t);
        double sx = 0, sy = 0;
        if (ws.Cached2(t) && same) {
            const double xi = x[t], xo = At(x, t - n), yi = y[t], yo = At(y, t - n);
            if (IsInvalid(xi) || IsInvalid(xo) || IsInvalid(yi) || IsInvalid(yo)) continue;
            sx = ws.prevValue + xi - xo;
            sy = ws.prevValue2 + yi - yo;
        } else {
            bool bad = false;
            for (int i = 0; i < n; ++i) {
                if (IsInvalid(x[t - i]) || IsInvalid(y[t - i])) {
                    bad = true;
                    break;
                }
                sx += x[t - i];
                sy += y[t - i];
            }
            if (bad) continue;
        }
        ws.Store(t, sx, sy);
        const double mx = sx / n, my = sy / n;
        double sxy = 0, sxx = 0, syy = 0;
        bool bad = false;
        for (int j = t; j > t - n; --j) {
            if (IsInvalid(x[j]) || IsInvalid(y[j])) {
                bad = true;
                break;
            }
            sxy += (x[j] - mx) * (y[j] - my);
            sxx += (x[j] - mx) * (x[j] - mx);
            syy += (y[j] - my) * (y[j] - my);
        }
        if (bad) continue;
        if (!relate) {
            k.out[t] = sxy / (n - 1);
        } else if (sxx * syy != 0) {
            k.out[t] = sxy / std::sqrt(sxx * syy);
        }
    }
    return kEvalOk;
}

}  // namespace

int KAvedev(Kcall& k) {
    return Statistic(k, Avedev);
}
int KDevsq(Kcall& k) {
    return Statistic(k, Devsq);
}
int KStdp(Kcall& k) {
    return Statistic(k, Stdp);
}
int KVar(Kcall& k) {
    return Statistic(k, Var);
}
int KStd(Kcall& k) {
    return Statistic(k, Std);
}
int KVarp(Kcall& k) {
    return Statistic(k, Varp);
}
int KForcast(Kcall& k) {
    return Regression(k, false);
}
int KSlope(Kcall& k) {
    return Regression(k, true);
}
int KCovar(Kcall& k) {
    return Pair(k, false);
}
int KRelate(Kcall& k) {
    return Pair(k, true);
}

int KVolat(Kcall& k) {
    ArgColumn x, nn;
    if (int s = Args(k, x, nn)) return s;
    static const double kPerYear[] = {21600000, 360000, 6000, 250, 50, 12, 4, 1};
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(nn[t]) || Whole(nn[t]) <= 0) continue;
        const int n = Whole(nn[t]);
        if (t + 1 < n || n < 2) continue;
        const bool same = SameWindow(nn, t, n);
        ws.Advance(t);
        double sum = 0;
        if (ws.Cached(t) && same) {
            const double a = x[t], b = At(x, t - 1), c = At(x, t - n + 1), d = At(x, t - n);
            if (IsInvalid(a) || IsInvalid(b) || IsInvalid(c) || IsInvalid(d)) continue;
            sum = ws.prevValue + std::log(a / b) - std::log(c / d);
        } else {
            bool bad = false;
            for (int j = t; j > t - n + 1; --j) {
                if (IsInvalid(x[j]) || IsInvalid(x[j - 1])) {
                    bad = true;
                    break;
                }
                sum += std::log(x[j] / x[j - 1]);
            }
            if (bad || IsInvalid(x[t - n + 1])) continue;
        }
        ws.Store(t, std::isfinite(sum) ? sum : InvalidValue());
        const double mean = sum / (n - 1);
        if (k.ctx.periodMultiple < 1) {
            k.Fail(t);
            continue;
        }
        const int type = k.ctx.periodType;
        if (type < 0 || type > 7) continue;
        const double f = std::sqrt(kPerYear[type] / k.ctx.periodMultiple);
        double dev = 0;
        for (int j = t; j > t - n + 1; --j) {
            const double r = std::log(x[j] / x[j - 1]) - mean;
            dev += r * r;
        }
        k.out[t] = std::sqrt(dev / (n - 1)) * f;
    }
    return kEvalOk;
}

// ---- turning points ----

namespace {

enum ZigKind { KZigPct, KZigAbs, KPeakV, KPeakB, KTroughV, KTroughB };

bool ConstantOverRange(const Column& c, int from, int to) {
    if (IsInvalid(c[from])) return false;
    for (int i = from; i <= to; ++i)
        if (IsInvalid(c[i]) || std::fabs(c[i] - c[from]) > kEps) return false;
    return true;
}

int Turning(Kcall& k, ZigKind kind) {
    const bool zig = kind == KZigPct || kind == KZigAbs;
    if (k.UserCount() != (zig ? 2 : 3)) return kEvalFail;
    const int from = std::max(k.ctx.rangeFrom, 0);
    const int to = std::min(k.ctx.rangeTo, k.Bars() - 1);
    Column cache(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    auto finish = [&] {
        k.out = cache;
        return kEvalOk;
    };
    if (to < from) return finish();
    // Step A: the input.
    const CCalculateInfo& p = *k.ctx.program;
    const int kKind = p.Kind(k.node, k.first);
    Column input;
    if (kKind == OpndConst || kKind == OpndParam) {
        ArgColumn kc;
        if (int s = k.Arg(0, &kc)) return s;
        const double kv = kc[from];
        if (kv < -1 - kEps || std::fabs(kv + 1) <= kEps || kv > 4 + kEps ||
            std::fabs(kv - 4) <= kEps) {
            for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
            return finish();
        }
        const int index = (kv > -1 && kv < 0) ? 0 : Whole(kv);
        static const int codes[] = {2, 1, 3, 4};
        if (index < 0 || index > 3) {
            for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
            return finish();
        }
        input = Field(k, codes[index]);
    } else if (int s = k.Arg(0, &input)) {
        return s;
    }
    int first = -1, last = -1;
    Column v(static_cast<std::size_t>(k.Bars()), InvalidValue());
    for (int i = from; i <= to; ++i) {
        const double x = input[i];
        if (IsNotComputed(x)) continue;
        if (IsInvalid(x)) {
            if (first < 0) {
                cache[i] = x;
                continue;
            }
            for (int j = i; j <= to; ++j) cache[j] = InvalidValue();
            break;
        }
        if (first < 0) first = i;
        last = i;
        v[i] = x;
        cache[i] = x;
    }
    if (first < 0) first = last = 0;
    // Step B: the threshold.
    ArgColumn nc;
    if (int s = k.Arg(1, &nc)) return s;
    if (!ConstantOverRange(nc, from, to)) {
        for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
        return finish();
    }
    const double N = nc[from];
    const bool pct = kind != KZigAbs;
    const double up = 1 + N / 100, down = 1 - N / 100;
    auto rise = [&](int a, int b) {
        return pct ? v[b] - v[a] * up > kEps : v[b] - (v[a] + N) > kEps;
    };
    auto fall = [&](int a, int b) {
        return pct ? v[a] * down - v[b] > kEps : (v[a] - N) - v[b] > kEps;
    };
    // Step C: turning points.
    std::vector<int> pts{first};
    int dir = 0, c = -1;
    for (int j = first + 1; j <= last; ++j) {
        if (rise(first, j)) {
            dir = 1;
            c = j;
            break;
        }
        if (fall(first, j)) {
            dir = -1;
            c = j;
            break;
        }
    }
    bool turning = c >= 0;
    if (!turning) {
        pts.push_back(last);
    } else {
        while (true) {
            int j = c + 1;
            while (j <= last && !(dir > 0 ? v[j] - v[c] > kEps : v[c] - v[j] > kEps)) ++j;
            if (j > last) {
                pts.push_back(c);
                dir = -dir;
                const int pp = c;
                int q = pp + 1;
                while (q <= last && !(dir > 0 ? rise(pp, q) : fall(pp, q))) ++q;
                if (q <= last) {
                    c = q;
                    continue;
                }
                if (pp != last) pts.push_back(last);
                break;
            }
            int r = c + 1;
            while (r < j && !(dir > 0 ? fall(c, r) : rise(c, r))) ++r;
            if (r < j) {
                pts.push_back(c);
                dir = -dir;
                c = r;
            } else {
                c = j;
            }
        }
    }
    if (zig) {
        if (!turning && kind == KZigPct) {
            for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
            return finish();
        }
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const int b1 = pts[i], b2 = pts[i + 1];
            for (int m = 1; m < b2 - b1; ++m)
                cache[b1 + m] = v[b1] + m * (v[b2] - v[b1]) / (b2 - b1);
        }
        for (int i = last + 1; i <= to; ++i) cache[i] = InvalidValue();
        return finish();
    }
    if (!turning) {
        for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
        return finish();
    }
    // Step E: peaks and troughs.
    ArgColumn mc;
    if (int s = k.Arg(2, &mc)) return s;
    if (!ConstantOverRange(mc, from, to)) {
        for (int i = from; i <= to; ++i) cache[i] = InvalidValue();
        return finish();
    }
    const int a = std::max(Whole(mc[from]), 1);
    const bool peaks = kind == KPeakV || kind == KPeakB;
    const bool firstLegMatches =
        pts.size() > 1 && (peaks ? v[pts[1]] - v[pts[0]] > kEps : v[pts[0]] - v[pts[1]] > kEps);
    std::vector<int> q;
    for (std::size_t i = firstLegMatches ? 1 : 2; i + 1 < pts.size(); i += 2) q.push_back(pts[i]);
    const int d = static_cast<int>(q.size());
    for (int i = first; i <= last; ++i) cache[i] = InvalidValue();
    if (d >= a) {
        int m = -1;
        for (int i = q[a - 1]; i <= last; ++i) {
            while (m + 1 < d && q[m + 1] <= i) ++m;
            const int bar = q[m - a + 1];
            cache[i] = (kind == KPeakV || kind == KTroughV) ? v[bar] : static_cast<double>(i - bar);
        }
    }
    return finish();
}

}  // namespace

int KZig(Kcall& k) {
    return Turning(k, KZigPct);
}
int KZiga(Kcall& k) {
    return Turning(k, KZigAbs);
}
int KPeak(Kcall& k) {
    return Turning(k, KPeakV);
}
int KPeakbars(Kcall& k) {
    return Turning(k, KPeakB);
}
int KTrough(Kcall& k) {
    return Turning(k, KTroughV);
}
int KTroughbars(Kcall& k) {
    return Turning(k, KTroughB);
}

// ---- parabolic stop and reverse ----

namespace {
int Sar(Kcall& k, bool turn) {
    if (k.node.count != 6 || k.ownPos == 0 || k.statePos == 0) return kEvalFail;
    ArgColumn nn, ss, mm;
    if (int s = k.Arg(0, &nn)) return s;
    if (int s = k.Arg(1, &ss)) return s;
    if (int s = k.Arg(2, &mm)) return s;
    const Column hi = Field(k, 1), lo = Field(k, 3), op = Field(k, 2), cl = Field(k, 4);
    Column factor(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    Column own(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(mm[t]) || IsInvalid(ss[t])) continue;
        const double step = ss[t] / 100, mx = mm[t] / 100;
        if (step >= 1 || mx >= 1 || mx < step) continue;
        if (IsInvalid(nn[t])) continue;
        const int n = Whole(nn[t]);
        if (n < 1 || t < n - 1) continue;
        auto extreme = [&](const Column& c, int a, int b, bool highest, double* out) {
            double e = highest ? -DBL_MAX : DBL_MAX;
            for (int j = a; j >= b; --j) {
                const double x = At(c, j);
                if (IsInvalid(x)) return false;
                e = highest ? std::max(e, x) : std::min(e, x);
            }
            *out = e;
            return true;
        };
        double stop;
        double signal = 0;
        if (t == n - 1 || IsNotComputed(factor[t - 1])) {
            double sum = 0;
            bool bad = false;
            for (int j = t; j > t - n; --j) {
                if (IsInvalid(cl[j]) || IsInvalid(op[j])) {
                    bad = true;
                    break;
                }
                sum += cl[j] - op[j];
            }
            if (bad) continue;
            const bool longLine = sum >= 0;
            if (!extreme(longLine ? lo : hi, t, t - n + 1, !longLine, &stop)) continue;
            factor[t] = longLine ? step : -step;
            signal = longLine ? 1 : -1;
        } else {
            const double f = factor[t - 1];
            double af = std::fabs(f);
            const bool longLine = f > 0;
            factor[t] = f;
            const double y = own[t - 1];
            if (IsReserved(y)) continue;
            const double h = hi[t], l = lo[t];
            if (IsInvalid(h) || IsInvalid(l)) continue;
            const Column& side = longLine ? hi : lo;
            const double e0 = At(side, std::max(t - n, 0));
            if (IsInvalid(e0)) continue;
            double ex = longLine ? -DBL_MAX : DBL_MAX;
            if (n > 1 && !extreme(side, t - 1, t - n + 1, longLine, &ex)) continue;
            const double epPrev = longLine ? std::max(ex, e0) : std::min(ex, e0);
            const double epNew = longLine ? std::max(ex, h) : std::min(ex, l);
            stop = y + af * (epPrev - y);
            if ((longLine && epNew > epPrev) || (!longLine && epNew < epPrev)) af += step;
            af = std::min(af, mx);
            factor[t] = longLine ? af : -af;
            if ((longLine && l < stop) || (!longLine && h > stop)) {
                const bool toLong = !longLine;
                factor[t] = toLong ? step : -step;
                if (!extreme(toLong ? lo : hi, t, t - n + 1, !toLong, &stop)) continue;
                signal = toLong ? 1 : -1;
            }
        }
        own[t] = stop;
        k.out[t] = turn ? signal : stop;
    }
    k.StoreOwn(own);
    return kEvalOk;
}
}  // namespace

int KSar(Kcall& k) {
    return Sar(k, false);
}
int KSarturn(Kcall& k) {
    return Sar(k, true);
}

}  // namespace fc
