#include "engine/Generators.h"

#include <cstdio>
#include <map>

#include "engine/BuiltinsImpl.h"

namespace fc {

using namespace VLDrawInfo;

std::uint32_t ConstantWord(const CCalculateInfo& p, const ExprNode& n, int pos) {
    if (pos < 0 || pos >= n.count) return 0;
    const int kind = p.Kind(n, pos);
    if (kind == OpndConst || kind == OpndString) return static_cast<std::uint32_t>(p.Value(n, pos));
    return 0;  // evaluated without a store or a program, anything else reads as 0.0
}

namespace {

// CITCIRCLE (0x1000001) and CLTSTICK (0x1000001) are the defaults of their switches.
constexpr std::uint32_t kCitPoint = 0x1000000, kCitCross = 0x1000002, kCitDotLine = 0x1000003,
                        kCitSar = 0x1000004;
constexpr std::uint32_t kCltVolStick = 0x1000000, kCltLineStick = 0x1000002,
                        kCltColorStick = 0x1000003, kCltRtVolStick = 0x1000004;
constexpr std::uint32_t kPloyDotLine = 0x1000006;

const VLColor kRise{7, 0, false}, kFall{8, 0, false}, kLevel{9, 0, false};

bool Valid(double v) {
    return !IsReserved(v) && !IsFailed(v);
}
bool Holds(double v) {
    return Valid(v) && std::fabs(v) > kEps;
}
bool IsOne(double v) {
    return Valid(v) && std::fabs(v - 1) <= kEps;
}
VLPoint Pt(double v, int b) {
    return {v, static_cast<float>(b)};
}

struct Ctx {
    const GenInput& in;
    VLColor color;
    int w;
    bool Sampled(int b) const { return b % (std::max(in.step, 0) + 1) == 0; }
    double S(const Column* c, int b) const {
        return (c && b >= 0 && b < static_cast<int>(c->size())) ? (*c)[b] : InvalidValue();
    }
};

void Curveline(Ctx& c, GraphDrawInfo& g) {
    const Column* v = c.in.series(1);
    if (!v) return;
    DrawInfoBuilder b(&g);
    const int id = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), 1));
    std::vector<VLPoint> run;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (!c.Sampled(t)) continue;
        const double x = c.S(v, t);
        if (Valid(x)) {
            run.push_back(Pt(x, t));
        } else if (!run.empty()) {
            b.AddCurvePath(id, run, false, false);
            run.clear();
        }
    }
    if (!run.empty()) b.AddCurvePath(id, run, false, false);
}

void Circular(Ctx& c, GraphDrawInfo& g) {
    const Column* v = c.in.series(2);
    if (!v) return;
    std::uint32_t style = ConstantWord(*c.in.program, *c.in.node, 1);
    DrawInfoBuilder b(&g);
    const int frame = b.AddEllipse(GetElipseFrame(c.color, 1.0f, 1));
    const int fill = b.AddEllipse(GetElipseFill(c.color, 1));
    const int cross = b.AddCross(GetCross(c.color, 1.0f, 1));
    const int dotted = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), 2));
    const int riseF = b.AddEllipse(GetElipseFrame(kRise, 1.0f, 1));
    const int fallF = b.AddEllipse(GetElipseFrame(kFall, 1.0f, 1));
    const int levelF = b.AddEllipse(GetElipseFrame(kLevel, 1.0f, 1));
    const float small = std::min(0.035f * c.w + 0.1f, 0.45f);
    const float large = std::min(0.03f * c.w + 0.15f, 0.45f);
    std::vector<VLPoint> run;
    int prev = 0;  // 0 none, 1 rise, 2 fall
    const PriceCache* pc = c.in.prices;
    if (style == kCitSar && pc && c.in.from > 0) {
        const int p = c.in.from - 1;
        const double pv = c.S(v, p);
        if (Valid(pv) && p < static_cast<int>(pc->close.size()) && PriceCache::Has(pc->close[p]))
            prev = pv <= pc->close[p] ? 1 : 2;
    }
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (!c.Sampled(t)) continue;
        const double x = c.S(v, t);
        if (!Valid(x)) {
            if (style == kCitDotLine && !run.empty()) {
                b.AddCurvePath(dotted, run, false, false);
                run.clear();
            }
            continue;
        }
        switch (style) {
            case kCitPoint:
                b.AddCircle(fill, small, Pt(x, t));
                break;
            case kCitCross:
                b.AddCrossMark(cross, Pt(x, t), large);
                break;
            case kCitDotLine:
                run.push_back(Pt(x, t));
                break;
            case kCitSar: {
                if (!pc || t >= static_cast<int>(pc->high.size()) ||
                    !PriceCache::Has(pc->high[t]) || !PriceCache::Has(pc->low[t]))
                    break;
                const double hi = pc->high[t], lo = pc->low[t];
                int colour = (x >= hi || std::fabs(x - hi) <= 1e-7)   ? 2
                             : (x <= lo || std::fabs(x - lo) <= 1e-7) ? 1
                                                                      : 2;
                int id = colour == 1 ? riseF : fallF;
                if ((prev != 0 && prev != colour) || (prev == 0 && t > c.in.from)) id = levelF;
                prev = colour;
                b.AddCircle(id, large, Pt(x, t));
                break;
            }
            default:
                b.AddCircle(frame, large, Pt(x, t));
                break;  // CITCIRCLE and unknown styles
        }
    }
    if (!run.empty()) b.AddCurvePath(dotted, run, false, false);
}

// Direction of a volume stick from the price cache: 1 rise, 2 fall, 0 no column.
int VolDirection(const PriceCache& pc, int t, int from, std::map<int, int>& drawn) {
    auto has = [&](int i) {
        return i >= 0 && i < static_cast<int>(pc.close.size()) && PriceCache::Has(pc.close[i]) &&
               PriceCache::Has(pc.open[i]);
    };
    if (!has(t)) return 0;
    const double cl = pc.close[t], op = pc.open[t];
    if (std::fabs(cl - op) > kEps) return cl > op ? 1 : 2;
    if (t == 0 || !(t - 1 < static_cast<int>(pc.close.size())) || !PriceCache::Has(pc.close[t - 1]))
        return 1;
    const double pcl = pc.close[t - 1];
    if (pcl < cl) return 1;
    if (pcl > cl) return 2;
    if (t - 1 >= from) return drawn.count(t - 1) ? drawn[t - 1] : 1;
    for (int i = t - 1; i >= 0; --i)
        if (has(i) && std::fabs(pc.close[i] - pc.open[i]) > kEps)
            return pc.close[i] > pc.open[i] ? 1 : 2;
    return 2;
}

void ColumnLine(Ctx& c, GraphDrawInfo& g) {
    const Column* v = c.in.series(3);
    if (!v) return;
    std::uint32_t style = ConstantWord(*c.in.program, *c.in.node, 1);
    DrawInfoBuilder b(&g);
    const int lineRect = b.AddRectangle(GetRectangleFill(c.color, 1, 0));
    const int riseCurve = b.AddCurve(GetCurve(kRise, static_cast<float>(c.w), 1));
    const int fallCurve = b.AddCurve(GetCurve(kFall, static_cast<float>(c.w), 1));
    const int polyCurve = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), 1));
    const int stickCurve = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), 1));
    const int riseRect = b.AddRectangle(GetRectangleFill(kRise, 1, 1));
    const int fallRect = b.AddRectangle(GetRectangleFill(kFall, 1, 1));
    const int levelRect = b.AddRectangle(GetRectangleFill(kLevel, 1, 1));
    const double h = (0.04 * c.w + 0.4) / 2;
    std::vector<VLPoint> run;
    std::map<int, int> drawn;
    const PriceCache* pc = c.in.prices;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (!c.Sampled(t)) continue;
        const double x = c.S(v, t);
        if (!Valid(x)) {
            if (style == kCltLineStick && !run.empty()) {
                b.AddCurvePath(polyCurve, run, false, false);
                run.clear();
            }
            continue;
        }
        const double top = std::max(x, 0.0), bottom = std::min(x, 0.0);
        const VLPoint c1{top, static_cast<float>(t - h)}, c2{bottom, static_cast<float>(t + h)};
        const std::vector<VLPoint> stick{Pt(top, t), Pt(bottom, t)};
        if (style != kCltLineStick && std::fabs(top - bottom) <= kEps) continue;
        switch (style) {
            case kCltVolStick: {
                if (!pc) break;
                const int d = VolDirection(*pc, t, c.in.from, drawn);
                if (d == 0) break;
                drawn[t] = d;
                b.AddRectCorners(d == 1 ? riseRect : fallRect, c1, c2);
                break;
            }
            case kCltLineStick:
                run.push_back(Pt(x, t));
                b.AddCurvePath(stickCurve, stick, false, false);
                break;
            case kCltColorStick:
                b.AddCurvePath(x > 0 ? riseCurve : fallCurve, stick, false, false);
                break;
            case kCltRtVolStick: {
                if (!pc || t >= static_cast<int>(pc->close.size()) ||
                    !PriceCache::Has(pc->close[t]))
                    break;
                const float prev = t > 0 ? pc->close[t - 1] : pc->preClose[0];
                if (!PriceCache::Has(prev)) break;
                auto cut = [](double p) {
                    return static_cast<double>(std::trunc(p * 1000)) / 1000;
                };
                const double a = cut(pc->close[t]), p = cut(prev);
                b.AddRectCorners(std::fabs(a - p) <= kEps ? levelRect
                                 : a > p                  ? riseRect
                                                          : fallRect,
                                 c1, c2);
                break;
            }
            default:
                b.AddRectCorners(lineRect, c1, c2);
                break;  // CLTSTICK
        }
    }
    if (!run.empty()) b.AddCurvePath(polyCurve, run, false, false);
}

void Kline(Ctx& c, GraphDrawInfo& g) {
    const Column *hi = c.in.series(1), *op = c.in.series(2), *lo = c.in.series(3),
                 *cl = c.in.series(4);
    if (!hi || !op || !lo || !cl) return;
    DrawInfoBuilder b(&g);
    const int fallFill = b.AddRectangle(GetRectangleFill(kFall, 1, 1));
    const int riseFrame = b.AddRectangle(GetRectangleFrame(kRise, 1.0f, 1, 1));
    const int fallCurve = b.AddCurve(GetCurve(kFall, 1.0f, 1));
    const int riseCurve = b.AddCurve(GetCurve(kRise, 1.0f, 1));
    const PriceCache* pc = c.in.prices;
    auto cached = [&](const std::vector<float>& v, int i, double* out) {
        if (!pc || i < 0 || i >= static_cast<int>(v.size()) || !PriceCache::Has(v[i])) return false;
        *out = v[i];
        return true;
    };
    bool lastRise = true;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (!c.Sampled(t)) continue;
        const double H = c.S(hi, t), O = c.S(op, t), L = c.S(lo, t), C = c.S(cl, t);
        if (!Valid(H) || !Valid(O) || !Valid(L) || !Valid(C)) continue;
        bool rise;
        if (O < C)
            rise = true;
        else if (O > C)
            rise = false;
        else {
            double prevClose = 0;
            if (!cached(pc ? pc->close : std::vector<float>{}, t - 1, &prevClose))
                rise = true;
            else if (std::fabs(C - prevClose) > kEps)
                rise = C > prevClose;
            else if (t - 1 < c.in.from) {
                rise = true;
                for (int i = t - 1; i >= 0; --i) {
                    double o = 0, k = 0;
                    if (cached(pc->open, i, &o) && cached(pc->close, i, &k) &&
                        std::fabs(o - k) > kEps) {
                        rise = o < k;
                        break;
                    }
                }
            } else {
                rise = lastRise;
            }
        }
        lastRise = rise;
        const double top = std::max(O, C), bottom = std::min(O, C);
        b.AddRectCorners(rise ? riseFrame : fallFill, {top, static_cast<float>(t - 0.35)},
                         {bottom, static_cast<float>(t + 0.35)});
        const int curve = rise ? riseCurve : fallCurve;
        b.AddCurvePath(curve, {Pt(H, t), Pt(top, t)}, false, false);
        b.AddCurvePath(curve, {Pt(bottom, t), Pt(L, t)}, false, false);
    }
}

void Ployline(Ctx& c, GraphDrawInfo& g) {
    const Column *cond = c.in.series(1), *price = c.in.series(2);
    if (!cond || !price) return;
    const bool dotted = ConstantWord(*c.in.program, *c.in.node, 5) == kPloyDotLine;
    DrawInfoBuilder b(&g);
    const int id = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), dotted ? 2 : 1));
    std::vector<VLPoint> path;
    auto add = [&](double v, int t) {
        if (!path.empty()) {
            const VLPoint last = path.back();
            const int lb = static_cast<int>(last.position);
            for (int m = lb + 1; m < t; ++m)
                path.push_back(Pt(last.value + (v - last.value) * (m - lb) / (t - lb), m));
        }
        path.push_back(Pt(v, t));
    };
    for (int t = c.in.from; t <= c.in.to; ++t) {
        const double k = c.S(cond, t);
        if (!Valid(k)) continue;
        if (Holds(k)) {
            const double p = c.S(price, t);
            if (!Valid(p)) {
                if (!path.empty()) b.AddCurvePath(id, path, false, false);
                path.clear();
                continue;
            }
            add(p, t);
            continue;
        }
        if (t == c.in.from) {
            for (int i = t - 1; i >= 0; --i) {
                const double ki = c.S(cond, i);
                if (IsNotComputed(ki)) break;
                if (IsOne(ki)) {
                    const double p = c.S(price, i);
                    if (Valid(p)) add(p, i);
                    break;
                }
            }
        }
        if (t == c.in.to) {
            for (int i = t + 1; i < c.in.totalBars; ++i) {
                if (IsOne(c.S(cond, i))) {
                    const double p = c.S(price, i);
                    if (Valid(p)) add(p, i);
                    break;
                }
            }
        }
    }
    if (!path.empty()) b.AddCurvePath(id, path, false, false);
}

void Band(Ctx& c, GraphDrawInfo& g) {
    const Column *v1 = c.in.series(1), *c1 = c.in.series(2), *v2 = c.in.series(3),
                 *c2 = c.in.series(4);
    if (!v1 || !c1 || !v2 || !c2) return;
    DrawInfoBuilder b(&g);
    std::map<std::uint32_t, int> fills;
    auto fillFor = [&](double colour) {
        const std::uint32_t word = 0xFF000000u | (UnpackWord(colour) & 0xFFFFFFu);
        auto it = fills.find(word);
        if (it != fills.end()) return it->second;
        const int id = b.AddCurve(GetCurveFill({0, static_cast<std::int32_t>(word), true}, 1));
        fills[word] = id;
        return id;
    };
    std::vector<int> used;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (!(c.Sampled(t) || t == c.in.from || t == c.in.to)) continue;
        if (Valid(c.S(v1, t)) && Valid(c.S(v2, t)) && Valid(c.S(c1, t)) && Valid(c.S(c2, t)))
            used.push_back(t);
    }
    if (used.empty()) return;
    auto rel = [&](int t) { return c.S(v1, t) - c.S(v2, t) >= -kEps; };
    auto colourAt = [&](int t) { return rel(t) ? c.S(c1, t) : c.S(c2, t); };
    std::vector<VLPoint> upper, lower;
    double regionColour = colourAt(used[0]);
    auto emit = [&] {
        if (upper.size() >= 2) {
            std::vector<VLPoint> poly = upper;
            poly.insert(poly.end(), lower.rbegin(), lower.rend());
            b.AddCurvePath(fillFor(regionColour), poly, false, false);
        }
        upper.clear();
        lower.clear();
    };
    for (std::size_t i = 0; i < used.size(); ++i) {
        const int t = used[i];
        upper.push_back(Pt(c.S(v1, t), t));
        lower.push_back(Pt(c.S(v2, t), t));
        if (i + 1 == used.size()) break;
        const int n = used[i + 1];
        if (rel(t) != rel(n)) {
            const double d0 = c.S(v1, t) - c.S(v2, t), d1 = c.S(v1, n) - c.S(v2, n);
            const double x = d0 == d1 ? t : t + (n - t) * d0 / (d0 - d1);
            const double y = c.S(v1, t) + (c.S(v1, n) - c.S(v1, t)) * (x - t) / (n - t);
            const VLPoint cross{y, static_cast<float>(x)};
            upper.push_back(cross);
            lower.push_back(cross);
            emit();
            upper.push_back(cross);
            lower.push_back(cross);
            regionColour = colourAt(n);
        } else if (UnpackWord(colourAt(n)) != UnpackWord(regionColour)) {
            emit();
            upper.push_back(Pt(c.S(v1, t), t));
            lower.push_back(Pt(c.S(v2, t), t));
            regionColour = colourAt(n);
        }
    }
    emit();
}

void Stick(Ctx& c, GraphDrawInfo& g) {
    const Column *cond = c.in.series(1), *p1 = c.in.series(2), *p2 = c.in.series(3),
                 *wd = c.in.series(4), *empty = c.in.series(5);
    if (!cond || !p1 || !p2 || !wd || !empty) return;
    DrawInfoBuilder b(&g);
    const int fill = b.AddRectangle(GetRectangleFill(c.color, 1, 0));
    const int dashed = b.AddRectangle(GetRectangleFrame(c.color, 1.0f, 2, 0));
    const int solid = b.AddRectangle(GetRectangleFrame(c.color, 1.0f, 1, 0));
    for (int t = c.in.from; t <= c.in.to; ++t) {
        const double k = c.S(cond, t), a = c.S(p1, t), z = c.S(p2, t), w = c.S(wd, t),
                     e = c.S(empty, t);
        if (!Valid(a) || !Valid(z) || !Valid(w) || !Valid(e) || !Holds(k)) continue;
        const float half = ToFloat((w <= kEps ? 1.0 : w) * 0.5);
        const int flag = TruncInt(e);
        b.AddRectCorners(flag == -1  ? dashed
                         : flag != 0 ? solid
                                     : fill,
                         {std::max(a, z), static_cast<float>(t) - half},
                         {std::min(a, z), static_cast<float>(t) + half});
    }
}

void Icon(Ctx& c, GraphDrawInfo& g) {
    const Column *cond = c.in.series(1), *price = c.in.series(2), *icon = c.in.series(3);
    if (!cond || !price || !icon) return;
    DrawInfoBuilder b(&g);
    const int id = b.AddIcon(GetTDXIcon(c.w));
    for (int t = c.in.from; t <= c.in.to; ++t) {
        const double p = c.S(price, t), n = c.S(icon, t);
        if (Valid(p) && Valid(n) && Holds(c.S(cond, t))) b.AddIconItem(id, Pt(p, t), TruncInt(n));
    }
}

void Text(Ctx& c, GraphDrawInfo& g, bool number) {
    const Column *cond = c.in.series(1), *price = c.in.series(2), *txt = c.in.series(3);
    if (!cond || !price || !txt) return;
    DrawInfoBuilder b(&g);
    const int id = b.AddText(GetText(c.color, static_cast<float>(c.w + 9), 18, std::string(), 0));
    const auto& strings = c.in.program->strings;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        const double p = c.S(price, t), x = c.S(txt, t);
        if (!Valid(p) || !Valid(x) || !Holds(c.S(cond, t))) continue;
        std::string text;
        if (number) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%f", x);
            text = buf;
            if (text.find('.') != std::string::npos) {
                while (!text.empty() && text.back() == '0') text.pop_back();
                if (!text.empty() && text.back() == '.') text.pop_back();
            }
        } else {
            const std::uint32_t index = UnpackWord(x);
            if (index >= strings.size()) continue;
            text = strings[index];
        }
        b.AddTextItem(id, Pt(p, t), text, 0, VLPoint{});
    }
}

bool Drawline(Ctx& c, GraphDrawInfo& g) {
    const Column *c1 = c.in.series(1), *p1 = c.in.series(2), *c2 = c.in.series(3),
                 *p2 = c.in.series(4);
    if (!c1 || !p1 || !c2 || !p2) return false;
    int extension = 0;
    if (c.in.node->count >= 6) {
        const Column* e = c.in.series(5);
        const double v = c.S(e, 0);
        extension = Valid(v) ? TruncInt(v) : 0;
    }
    if (extension != 0 && extension != 1) return false;
    const bool dotted = ConstantWord(*c.in.program, *c.in.node, 8) == kPloyDotLine;
    DrawInfoBuilder b(&g);
    const int id = b.AddCurve(GetCurve(c.color, static_cast<float>(c.w), dotted ? 2 : 1));
    bool hasStart = false, hasEnd = false;
    VLPoint start, end;
    auto emit = [&] {
        if (hasStart && hasEnd) b.AddCurvePath(id, {start, end}, false, extension == 1);
        hasEnd = false;
    };
    for (int t = c.in.from; t <= c.in.to; ++t) {
        if (IsOne(c.S(c1, t))) {
            emit();
            const double p = c.S(p1, t);
            hasStart = Valid(p);
            if (hasStart) start = Pt(p, t);
        } else if (IsOne(c.S(c2, t))) {
            const double p = c.S(p2, t);
            if (hasStart && Valid(p)) {
                end = Pt(p, t);
                hasEnd = true;
            }
        }
    }
    emit();
    return true;
}

void Fillrgn(Ctx& c, GraphDrawInfo& g) {
    const Column *p1 = c.in.series(1), *p2 = c.in.series(2), *cond = c.in.series(3);
    if (!p1 || !p2 || !cond || c.in.to <= c.in.from) return;
    DrawInfoBuilder b(&g);
    const int id = b.AddCurve(GetCurveFill(c.color, 1));
    auto value = [&](const Column* s, int t, int near) {
        const double v = c.S(s, t);
        return Valid(v) ? v : c.S(s, near);
    };
    // Outline point i: 0 at from, i between bars from+i-1 and from+i, n at to.
    const int n = c.in.to - c.in.from + 1;
    auto outline = [&](const Column* s, int i) {
        if (i <= 0) return Pt(c.S(s, c.in.from), c.in.from);
        if (i >= n) return Pt(c.S(s, c.in.to), c.in.to);
        const int a = c.in.from + i - 1;
        return VLPoint{(value(s, a, a + 1) + value(s, a + 1, a)) / 2, static_cast<float>(a + 0.5)};
    };
    int runStart = -1;
    auto flush = [&](int runEnd) {
        if (runStart < 0) return;
        std::vector<VLPoint> poly;
        poly.push_back(outline(p1, runStart - c.in.from));
        for (int t = runStart; t <= runEnd; ++t) poly.push_back(Pt(c.S(p1, t), t));
        poly.push_back(outline(p1, runEnd - c.in.from + 1));
        std::vector<VLPoint> back;
        back.push_back(outline(p2, runStart - c.in.from));
        for (int t = runStart; t <= runEnd; ++t) back.push_back(Pt(c.S(p2, t), t));
        back.push_back(outline(p2, runEnd - c.in.from + 1));
        poly.insert(poly.end(), back.rbegin(), back.rend());
        b.AddCurvePath(id, poly, false, false);
        runStart = -1;
    };
    int last = -1;
    for (int t = c.in.from; t <= c.in.to; ++t) {
        const bool counts = Valid(c.S(p1, t)) && Valid(c.S(p2, t)) && Valid(c.S(cond, t));
        if (counts && Holds(c.S(cond, t))) {
            if (runStart < 0) runStart = t;
            last = t;
        } else if (runStart >= 0) {
            flush(last);
        }
    }
    flush(last);
}

}  // namespace

void GenerateLine(int code, const GenInput& in, GraphDrawInfoVec* out) {
    if (!out || !in.program || !in.node) return;
    int colour = 0;
    VLColor lineColour = GetDefaultColor();
    if (in.parser && in.parser->GetOutputColor(in.line, &colour)) lineColour = {0, colour, true};
    int thick = 1;
    if (!in.parser || !in.parser->GetOutputLineThick(in.line, &thick)) thick = 1;
    Ctx c{in, lineColour, std::clamp(thick, 1, 9)};
    GraphDrawInfo g;
    switch (code) {
        case 500:
            Curveline(c, g);
            break;
        case 501:
            Circular(c, g);
            break;
        case 502:
            ColumnLine(c, g);
            break;
        case 503:
            Kline(c, g);
            break;
        case 505:
            Ployline(c, g);
            break;
        case 506:
            Band(c, g);
            break;
        case 507:
            Stick(c, g);
            break;
        case 508:
            Icon(c, g);
            break;
        case 509:
            Text(c, g, false);
            break;
        case 511:
            Text(c, g, true);
            break;
        case 515:
            if (!Drawline(c, g)) return;
            break;
        case 516:
            Fillrgn(c, g);
            break;
        default:
            return;
    }
    out->Items().push_back(std::move(g));
}

}  // namespace fc
