#pragma once
// Shared pieces of the column kernels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Builtins.h"

namespace fc {

inline constexpr int kEvalOk = 0;
inline constexpr int kEvalFail = 4;

// Reads a call's user arguments, in order, into the columns given: the call
// must have exactly that many. Stops at the first that fails.
template <typename... Cols>
int Args(const Kcall& k, Cols&... cols) {
    if (k.UserCount() != static_cast<int>(sizeof...(cols))) return kEvalFail;
    int i = 0, s = kEvalOk;
    ((s = s == kEvalOk ? k.Arg(i++, &cols) : s), ...);
    return s;
}

inline bool IsZero(double v) {
    return std::fabs(v) <= kEps;
}
// True: valid and not zero (a NaN, such as a not-computed value, is not).
inline bool IsTrue(double v) {
    // The invalid value is a NaN, which no comparison holds for: one test
    // covers both, without a branch on data and in loops the compiler widens.
    return std::fabs(v) > kEps;
}
inline bool IsNumber(double v) {
    return !IsReserved(v) && !IsFailed(v);
}

// Whether n values are finite numbers (no reserved pattern, no failed bar):
// the kernels' fast paths then take the same steps without testing each value.
inline bool NoNaN(const double* x, int n) {
    return n <= 0 || AllFinite(x, static_cast<std::size_t>(n));
}

// Element j of a column; bars outside the column read as invalid.
inline double At(const Column& c, int j) {
    return (j < 0 || j >= static_cast<int>(c.size())) ? InvalidValue()
                                                      : c[static_cast<std::size_t>(j)];
}
inline double AtNext(const Kcall&, const Column& c, int j) {
    return At(c, j);
}

// The sum of the w values ending at bar t, taken newest first (the order
// the rules add them in); false, leaving *sum alone, when one of them is
// invalid or lies before bar 0.
inline bool WindowSum(const double* x, int t, int w, double* sum) {
    if (t - w + 1 < 0) return false;
    double s = 0.0;
    for (int i = 0; i < w; ++i) {
        const double v = x[t - i];
        if (IsInvalid(v)) return false;
        s += v;
    }
    *sum = s;
    return true;
}
// The same for WMA: the plain sum and the sum weighted w down to 1, newest
// first, both from 0.
inline bool WeightedWindowSums(const double* x, int t, int w, double* plain, double* weighted) {
    double s = 0, ws = 0;
    for (int i = 0; i < w; ++i) {
        const double v = x[t - i];
        if (IsInvalid(v)) return false;
        s += v;
        ws += (w - i) * v;
    }
    *plain = s;
    *weighted = ws;
    return true;
}

// Window of the last whole(N) bars ending at t, cut at bar 0.
inline int Window(double n, int t) {
    return std::min(Whole(n), t + 1);
}
// Whether the window had the same length at the bar before.
inline bool SameWindow(const Column& n, int t, int w) {
    return t >= 1 && IsNumber(n[t - 1]) && std::min(Whole(n[t - 1]), t) == w;
}

// The per-call-site incremental window state, walked bar by bar.
struct WindowState {
    int prevBar = -1000;
    double prevValue = NotComputedValue();
    double prevValue2 = NotComputedValue();
    int lastBar = -1000;
    double lastValue = NotComputedValue();
    double lastValue2 = NotComputedValue();
    void Advance(int t) {
        if (lastBar == t - 1) {
            prevBar = lastBar;
            prevValue = lastValue;
            prevValue2 = lastValue2;
        }
    }
    bool Cached(int t) const { return prevBar == t - 1 && IsNumber(prevValue); }
    bool Cached2(int t) const { return Cached(t) && IsNumber(prevValue2); }
    void Store(int t, double v, double v2 = NotComputedValue()) {
        lastBar = t;
        lastValue = v;
        lastValue2 = v2;
    }
};

inline double WordToValue(std::uint32_t word) {
    return PackWord(word);
}

// Kernels defined beside the table.
#define FC_KERNEL(name) int name(Kcall& k)
FC_KERNEL(KDatetoday);
FC_KERNEL(KDaytodate);
FC_KERNEL(KTimetosec);
FC_KERNEL(KSectotime);
FC_KERNEL(KPeriod);
FC_KERNEL(KDate);
FC_KERNEL(KTime);
FC_KERNEL(KTime2);
FC_KERNEL(KYear);
FC_KERNEL(KMonth);
FC_KERNEL(KWeekofyear);
FC_KERNEL(KWeekday);
FC_KERNEL(KDay);
FC_KERNEL(KHour);
FC_KERNEL(KMinute);
FC_KERNEL(KRefdate);
FC_KERNEL(KBackset);
FC_KERNEL(KAlignright);
FC_KERNEL(KBarscount);
FC_KERNEL(KBarslast);
FC_KERNEL(KBarsnext);
FC_KERNEL(KBarssincen);
FC_KERNEL(KBarssince);
FC_KERNEL(KBarslastcount);
FC_KERNEL(KTma);
FC_KERNEL(KMema);
FC_KERNEL(KExpma);
FC_KERNEL(KExpmema);
FC_KERNEL(KWma);
FC_KERNEL(KAma);
FC_KERNEL(KXma);
FC_KERNEL(KFindhigh);
FC_KERNEL(KFindhighbars);
FC_KERNEL(KFindlow);
FC_KERNEL(KFindlowbars);
FC_KERNEL(KZtprice);
FC_KERNEL(KDtprice);
FC_KERNEL(KDrawnull);
FC_KERNEL(KBarstatus);
FC_KERNEL(KCurrbarscount);
FC_KERNEL(KTotalbarscount);
FC_KERNEL(KIslastbar);
FC_KERNEL(KTr);
FC_KERNEL(KAvedev);
FC_KERNEL(KDevsq);
FC_KERNEL(KStdp);
FC_KERNEL(KVar);
FC_KERNEL(KStd);
FC_KERNEL(KVarp);
FC_KERNEL(KForcast);
FC_KERNEL(KSlope);
FC_KERNEL(KCovar);
FC_KERNEL(KRelate);
FC_KERNEL(KVolat);
FC_KERNEL(KPeak);
FC_KERNEL(KPeakbars);
FC_KERNEL(KTrough);
FC_KERNEL(KTroughbars);
FC_KERNEL(KZig);
FC_KERNEL(KZiga);
FC_KERNEL(KSar);
FC_KERNEL(KSarturn);
#undef FC_KERNEL

}  // namespace fc
