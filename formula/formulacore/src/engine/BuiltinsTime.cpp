// Date, time and bar-position kernels.
#include <ctime>

#include "engine/BuiltinsImpl.h"

namespace fc {
namespace {

constexpr std::int64_t kReferenceInstant = 661536000;  // 1990-12-19 00:00 at UTC+8

// Calendar fields of each bar's time in the process's local zone; a bar
// whose time the source cannot give fails alone.
template <typename F>
int BarField(Kcall& k, F f) {
    if (k.UserCount() != 0) return kEvalFail;
    if (!k.ctx.source) return kEvalFail;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        std::int64_t time = 0;
        std::tm tm{};
        if (!k.ctx.source->GetBarTime(t, &time)) {
            k.Fail(t);
            continue;
        }
        const std::time_t when = static_cast<std::time_t>(time);
        if (!localtime_r(&when, &tm)) {
            k.Fail(t);
            continue;
        }
        k.out[t] = f(tm);
    }
    return kEvalOk;
}

bool CalendarDate(int year, int month, int day) {
    if (year < 1990 || year > 2034 || month < 1 || month > 12 || day < 1) return false;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = len[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
    return day <= days;
}

}  // namespace

int KDatetoday(Kcall& k) {
    ArgColumn d;
    if (int s = Args(k, d)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(d[t])) continue;
        const int v = Whole(d[t]);
        std::tm tm{};
        tm.tm_year = v / 10000;
        tm.tm_mon = (v / 100) % 100 - 1;
        tm.tm_mday = v % 100;
        tm.tm_isdst = 0;
        const std::time_t secs = std::mktime(&tm);
        if (secs == static_cast<std::time_t>(-1) || secs < kReferenceInstant) continue;
        k.out[t] =
            static_cast<double>((static_cast<std::int64_t>(secs) - kReferenceInstant) / 86400);
    }
    return kEvalOk;
}

int KDaytodate(Kcall& k) {
    ArgColumn n;
    if (int s = Args(k, n)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        // 64-bit seconds: day numbers after 2059 stay exact.
        const std::time_t secs = static_cast<std::time_t>(
            static_cast<std::int64_t>(Whole(n[t])) * 86400 + kReferenceInstant);
        std::tm tm{};
        if (!localtime_r(&secs, &tm)) {
            k.Fail(t);
            continue;
        }
        // Years far ahead (a day count of millions) overflow 32 bits here.
        k.out[t] = static_cast<double>(static_cast<std::int64_t>(tm.tm_year) * 10000 +
                                       (tm.tm_mon + 1) * 100 + tm.tm_mday);
    }
    return kEvalOk;
}

int KTimetosec(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(x[t])) continue;
        const int e = Whole(x[t]);
        if (e > 0 && e / 10000 <= 23 && (e / 100) % 100 <= 59 && e % 100 <= 59)
            k.out[t] = e % 100 + ((e / 100) % 100) * 60 + (e / 10000) * 3600;
    }
    return kEvalOk;
}

int KSectotime(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(x[t])) continue;
        const int s = Whole(x[t]);
        if (s > 0 && s / 3600 < 24) k.out[t] = (s / 3600) * 10000 + ((s / 60) % 60) * 100 + s % 60;
    }
    return kEvalOk;
}

int KPeriod(Kcall& k) {
    if (k.UserCount() != 0) return kEvalFail;
    const int type = k.ctx.periodType, m = k.ctx.periodMultiple;
    int code;
    switch (type) {
        case 1:
            code = m == 1 ? 0 : m == 5 ? 1 : m == 15 ? 2 : m == 30 ? 3 : m == 60 ? 4 : 8;
            break;
        case 3:
            code = m == 1 ? 5 : 9;
            break;
        case 4:
            code = 6;
            break;
        case 5:
            code = 7;
            break;
        case 6:
            code = 10;
            break;
        case 7:
            code = 11;
            break;
        case 0:
            code = m == 5 ? 12 : 13;
            break;
        default:
            code = 14;
            break;
    }
    std::fill(k.out.begin(), k.out.end(), static_cast<double>(code));
    return kEvalOk;
}

int KDate(Kcall& k) {
    return BarField(k, [](const std::tm& tm) {
        return double(static_cast<std::int64_t>(tm.tm_year) * 10000 + (tm.tm_mon + 1) * 100 +
                      tm.tm_mday);
    });
}
int KTime(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_hour * 100 + tm.tm_min); });
}
int KTime2(Kcall& k) {
    return BarField(k, [](const std::tm& tm) {
        return double(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec);
    });
}
int KYear(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_year + 1900); });
}
int KMonth(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_mon + 1); });
}
int KWeekofyear(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double((tm.tm_yday - tm.tm_wday + 6) / 7); });
}
int KWeekday(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_wday); });
}
int KDay(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_mday); });
}
int KHour(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_hour); });
}
int KMinute(Kcall& k) {
    return BarField(k, [](const std::tm& tm) { return double(tm.tm_min); });
}

int KRefdate(Kcall& k) {
    ArgColumn x, d;
    if (int s = Args(k, x, d)) return s;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (IsInvalid(d[t])) continue;
        const int v = Whole(d[t]);
        if (v <= 0) continue;
        const int day = v % 100, month = (v / 100) % 100, year = v / 10000 + 1900;
        if (!CalendarDate(year, month, day) || !k.ctx.source) continue;
        std::int64_t time = 0;
        int bar = -1;
        if (!k.ctx.source->DateToTime(static_cast<std::int64_t>(year) * 10000 + month * 100 + day,
                                      &time))
            continue;
        if (!k.ctx.source->FindBarByTime(time, &bar)) continue;
        k.out[t] = At(x, bar);
    }
    return kEvalOk;
}

// ---- bar positions ----

int KBackset(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    Column q(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    const int from = std::max(k.ctx.rangeFrom, 0);
    const int last = std::min(k.ctx.dataBars, k.Bars()) - 1;
    for (int b = from; b <= last; ++b) q[b] = 0.0;
    for (int i = last; i >= from; --i) {
        if (!IsTrue(x[i])) continue;
        if (IsInvalid(n[i])) continue;
        int c = Whole(n[i]);
        if (c < 1) c = 1;
        for (int j = i; j > i - c && j >= 0; --j) q[j] = 1.0;
    }
    k.out = q;
    return kEvalOk;
}

int KAlignright(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    Column q(static_cast<std::size_t>(k.Bars()), NotComputedValue());
    const int last = std::min(k.ctx.dataBars, k.Bars()) - 1;
    for (int b = 0; b <= last; ++b) q[b] = InvalidValue();
    int pos = last;
    for (int i = last; i >= 0; --i)
        if (!IsInvalid(x[i])) q[pos--] = x[i];
    k.out = q;
    return kEvalOk;
}

int KBarscount(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        ws.Advance(t);
        if (ws.Cached(t)) {
            const int c = Whole(ws.prevValue);
            k.out[t] = c;
            ws.Store(t, c + 1);
        } else if (ws.prevBar == t - 1 && IsInvalid(ws.prevValue)) {
            if (IsReserved(x[t])) {
                ws.Store(t, InvalidValue());
            } else {
                k.out[t] = 0.0;
                ws.Store(t, 1.0);
            }
        } else {
            int found = -1;
            for (int c = t; c >= 0; --c)
                if (!IsReserved(x[t - c])) {
                    found = c;
                    break;
                }
            if (found < 0) {
                ws.Store(t, InvalidValue());
            } else {
                k.out[t] = found;
                ws.Store(t, found + 1);
            }
        }
    }
    return kEvalOk;
}

int KBarslast(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    if (!k.mask) {
        // Every bar steps: the count runs on from the bar before, invalid
        // until the condition first holds (bar 0's scan is its own bar).
        const double* px = x.data();
        double* po = k.out.data();
        // The count runs in an integer (an add and a mask on the chain, not
        // a floating add and multiply); widening it is off the chain.
        int r = 0;
        bool counting = false;
        const int bars = k.Bars();
        for (int lo = 0; lo < bars; lo += kStopChunk) {
            if (k.StopRequested()) return kEvalFail;
            const int hi = std::min(lo + kStopChunk, bars);
            for (int t = lo; t < hi; ++t) {
                const bool now = IsTrue(px[t]);
                counting |= now;
                r = (r + 1) & (static_cast<int>(now) - 1);  // 0 where the condition holds
                po[t] = counting ? static_cast<double>(r) : InvalidValue();
            }
        }
        return kEvalOk;
    }
    k.Prefill();
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        ws.Advance(t);
        double r;
        if (IsTrue(x[t]))
            r = 0.0;
        else if (ws.Cached(t))
            r = ws.prevValue + 1;
        else if (ws.prevBar == t - 1 && IsInvalid(ws.prevValue))
            r = InvalidValue();
        else {
            r = InvalidValue();
            for (int i = 0; i <= t; ++i)
                if (IsTrue(x[t - i])) {
                    r = i;
                    break;
                }
        }
        k.out[t] = r;
        ws.Store(t, r);
    }
    return kEvalOk;
}

int KBarsnext(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    double s = NotComputedValue();
    const int last = k.ctx.dataBars - 1;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(s)) continue;
        if (!IsNotComputed(s) && s > 0) {
            s -= 1;
            k.out[t] = s;
            continue;
        }
        s = InvalidValue();
        for (int i = 0; t + i <= last; ++i)
            if (IsTrue(At(x, t + i))) {
                s = i;
                break;
            }
        k.out[t] = s;
    }
    return kEvalOk;
}

int KBarssincen(Kcall& k) {
    ArgColumn x, n;
    if (int s = Args(k, x, n)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        if (IsInvalid(n[t]) || Whole(n[t]) <= 0) continue;
        if (Whole(n[t]) == 1) {
            k.out[t] = IsTrue(x[t]) ? 0.0 : InvalidValue();
            continue;
        }
        const int w = Window(n[t], t);
        const bool same = SameWindow(n, t, w);
        ws.Advance(t);
        double r = InvalidValue();
        bool scan = true;
        if (ws.prevBar == t - 1 && !IsNotComputed(ws.prevValue) && same) {
            if (IsInvalid(ws.prevValue)) {
                r = IsTrue(x[t]) ? 0.0 : InvalidValue();
                scan = false;
            } else if (Whole(ws.prevValue) < w - 1) {
                r = ws.prevValue + 1;
                scan = false;
            }
        }
        if (scan)
            for (int f = w - 1; f >= 0; --f)
                if (IsTrue(x[t - f])) {
                    r = f;
                    break;
                }
        k.out[t] = r;
        ws.Store(t, r);
    }
    return kEvalOk;
}

int KBarssince(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        ws.Advance(t);
        double r = InvalidValue();
        if (ws.prevBar != t - 1 || IsNotComputed(ws.prevValue)) {
            for (int d = t; d >= 0; --d)
                if (IsTrue(x[t - d])) {
                    r = d;
                    break;
                }
        } else if (IsInvalid(ws.prevValue)) {
            r = IsTrue(x[t]) ? 0.0 : InvalidValue();
        } else {
            r = ws.prevValue + 1;
        }
        k.out[t] = r;
        ws.Store(t, r);
    }
    return kEvalOk;
}

int KBarslastcount(Kcall& k) {
    ArgColumn x;
    if (int s = Args(k, x)) return s;
    WindowState ws;
    for (int t = 0; t < k.Bars(); ++t) {
        if (!k.On(t)) continue;
        if (k.Stopped(t)) return kEvalFail;
        ws.Advance(t);
        double r;
        if (ws.Cached(t)) {
            r = (IsInvalid(x[t]) || IsZero(x[t])) ? 0.0 : ws.prevValue + 1;
        } else {
            int i = 0;
            while (i <= t && !IsInvalid(x[t - i]) && !IsZero(x[t - i])) ++i;
            r = i;
        }
        k.out[t] = r;
        ws.Store(t, r);
    }
    return kEvalOk;
}

}  // namespace fc
