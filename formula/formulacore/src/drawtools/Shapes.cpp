// Drawing tools: the shared shape object, its anchor model and mouse
// protocol, and the geometry of every tool family.
#include <Formulacore/VLGraphShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <memory>
#include <new>
#include <numbers>
#include <sstream>

namespace {

using namespace VLDrawInfo;

constexpr float kFltEps = 1.1920929e-7f;

enum class Rule { None, Level, Plumb, WholeBars, AngleSnap, Ellipse, PriceMarker, TextMarker };

struct ToolInfo {
    VL_GRAPH_TYPE type;
    int anchors;
    Rule rule;
};

const ToolInfo kTools[] = {
    {1, 2, Rule::AngleSnap},     {2, 2, Rule::Level},          {3, 2, Rule::Plumb},
    {4, 2, Rule::AngleSnap},     {5, 2, Rule::AngleSnap},      {6, 3, Rule::None},
    {7, 2, Rule::WholeBars},     {8, 3, Rule::None},           {9, 1, Rule::AngleSnap},
    {20, 3, Rule::None},         {21, 2, Rule::None},          {22, 3, Rule::None},
    {23, 2, Rule::Level},        {24, 3, Rule::Ellipse},       {25, 3, Rule::None},
    {40, 4, Rule::AngleSnap},    {41, 6, Rule::AngleSnap},     {42, 9, Rule::AngleSnap},
    {43, 7, Rule::None},         {44, 5, Rule::AngleSnap},     {45, 4, Rule::AngleSnap},
    {46, 5, Rule::AngleSnap},    {47, 4, Rule::None},          {60, 2, Rule::None},
    {61, 2, Rule::None},         {62, 2, Rule::None},          {63, 3, Rule::None},
    {64, 2, Rule::None},         {65, 2, Rule::WholeBars},     {66, 2, Rule::None},
    {80, 2, Rule::None},         {81, 2, Rule::None},          {82, 2, Rule::None},
    {100, 2, Rule::None},        {101, 1, Rule::None},         {102, 1, Rule::None},
    {1000, 2, Rule::TextMarker}, {1010, 2, Rule::PriceMarker},
};

const ToolInfo& InfoOf(VL_GRAPH_TYPE type) {
    for (const auto& t : kTools)
        if (t.type == type) return t;
    return kTools[0];
}

VLPoint Pt(double value, double position) {
    return {value, static_cast<float>(position)};
}

// Numbers of labels are written in the C locale, whatever the process's.
std::string Number(double v, int fixedDecimals = -1) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    if (fixedDecimals >= 0) s << std::fixed << std::setprecision(fixedDecimals);
    s << v;
    return s.str();
}

class VLGraphShapeBase : public IVLGraphShapeBase {
public:
    explicit VLGraphShapeBase(const ToolInfo& info) : info_(info) {}

    void SetLineWidth(int width) override { lineWidth_ = width, dirty_ = true; }
    void SetLineStyle(int style) override { lineStyle_ = style, dirty_ = true; }
    void SetLineColor(VLColor c) override { lineColor_ = c, dirty_ = true; }
    void SetSecondColor(VLColor c) override { secondColor_ = c, dirty_ = true; }
    void SetThirdColor(VLColor c) override { thirdColor_ = c, dirty_ = true; }
    void SetLabelText(const std::string&) override {}
    void SetFontSize(int) override {}
    void SetTextStyle(int) override {}
    void SetTextColor(VLColor) override {}
    void SetBoxWidth(int) override {}
    void SetFontName(const std::string&) override {}
    void SetMarkerColor(VLColor) override {}
    void SetFlag1(bool v) override { flag1_ = v; }
    void SetSnapAngle(bool v) override { snapAngle_ = v; }
    void SetFlag3(bool v) override { flag3_ = v; }
    bool SetPoints(const std::vector<VLGraphPoint>& points) override {
        anchors_ = points;
        dirty_ = true;
        if (axis_) Normalize();
        return true;
    }
    void SetAxisTransform(IGraphAxisTransform* axis) override { axis_ = axis, dirty_ = true; }
    void SetToolSettings(const stFibTimeZoneSettings*) override {}
    void GetToolSettings(stFibTimeZoneSettings*) override {}
    VL_GRAPH_TYPE GetType() override { return info_.type; }
    int GetLineWidth() override { return lineWidth_; }
    int GetLineStyle() override { return lineStyle_; }
    LINE_STYLE GetPenStyle() override {
        switch (lineStyle_) {
            case 0:
                return 0;
            case 2:
                return 3;
            case 3:
                return 2;
            case 4:
                return 4;
            case 5:
                return 5;
            default:
                return 1;
        }
    }
    VLColor GetLineColor() override { return lineColor_; }
    VLColor GetSecondColor() override { return secondColor_; }
    VLColor GetThirdColor() override { return thirdColor_; }
    const std::string& GetLabelText() override { return empty_; }
    int GetFontSize() override { return 0; }
    int GetTextStyle() override { return 0; }
    VLColor GetTextColor() override { return GetDefaultColor(); }
    int GetBoxWidth() override { return 0; }
    const std::string& GetFontName() override { return empty_; }
    VLColor GetMarkerColor() override { return GetDefaultColor(); }
    bool GetFlag1() override { return flag1_; }
    bool GetSnapAngle() override { return snapAngle_; }
    bool GetFlag3() override { return flag3_; }
    void GetPoints(std::vector<VLGraphPoint>* out) override {
        if (out) *out = anchors_;
    }
    void GetDrawPoints(std::vector<VLPoint>* out) override {
        if (!out) return;
        out->clear();
        for (const auto& a : anchors_) out->push_back({a.value, a.position});
        if (static_cast<int>(anchors_.size()) < GetPointCount())
            out->push_back({pending_.value, pending_.position});
    }
    int GetSelected() override { return selected_; }
    bool HitTestPoint(float x, float y, int* index) override {
        for (std::size_t i = 0; i < anchors_.size(); ++i) {
            float px = 0, py = 0;
            if (!axis_ || !axis_->PositionToX(anchors_[i].position, &px) ||
                !axis_->ValueToY(anchors_[i].value, &py))
                continue;
            if (std::fabs(px - x) < 5 && std::fabs(py - y) < 5) {
                if (index) *index = static_cast<int>(i);
                return true;
            }
        }
        if (index) *index = -1;
        return false;
    }
    std::vector<GraphDrawInfo>& GetDrawInfo() override {
        if (dirty_) {
            drawings_.clear();
            std::vector<VLPoint> pts;
            GetDrawPoints(&pts);
            bool negative = false;
            for (const auto& p : pts) negative = negative || p.position < 0;
            if ((GetPointCount() == 1 || pts.size() >= 2) && !negative) {
                BuildDrawInfo(pts);
                dirty_ = false;
            }
        }
        return drawings_;
    }
    bool OnMouseMove(float x, float y) override {
        if (static_cast<int>(anchors_.size()) >= GetPointCount()) return true;
        VLGraphPoint p;
        if (!Convert(x, y, static_cast<int>(anchors_.size()), true, &p)) return false;
        pending_ = p;
        dirty_ = true;
        Normalize();
        return true;
    }
    bool OnMouseDown(float x, float y) override {
        if (static_cast<int>(anchors_.size()) < GetPointCount()) {
            selected_ = -1;
            VLGraphPoint p;
            if (Convert(x, y, static_cast<int>(anchors_.size()), true, &p)) {
                pending_ = p;
                dirty_ = true;
                anchors_.push_back(pending_);
                Normalize();
            }
            return static_cast<int>(anchors_.size()) >= GetPointCount();
        }
        HitTestPoint(x, y, &selected_);
        return true;
    }
    bool OnDrag(float x0, float y0, float x1, float y1) override {
        if (selected_ >= 0 && selected_ < static_cast<int>(anchors_.size())) {
            VLGraphPoint p;
            if (!Convert(x1, y1, selected_, true, &p)) return false;
            anchors_[static_cast<std::size_t>(selected_)] = p;
            Normalize();
            dirty_ = true;
            return true;
        }
        return MoveAll(x1 - x0, y1 - y0);
    }
    int GetPointCount() override { return info_.anchors; }
    void Normalize() override { ApplyRule(info_.rule); }

protected:
    // The mouse position as an anchor: the chart's snap first when asked,
    // else the shape's own conversion.
    bool Convert(float x, float y, int anchor, bool snap, VLGraphPoint* out) const {
        if (!axis_) return false;
        VLGraphPoint p{};
        if (snap && axis_->SnapPoint(x, y, info_.type, anchor, &p)) {
            *out = p;
            return true;
        }
        std::int32_t time = 0;
        if (!axis_->XToPosition(x, &p.position) || !axis_->YToValue(y, &p.value) ||
            !axis_->PositionToTime(p.position, &time))
            return false;
        p.time = static_cast<std::int64_t>(static_cast<std::uint32_t>(time));
        *out = p;
        return true;
    }
    bool MoveAll(float dx, float dy) {
        std::vector<VLGraphPoint> moved;
        for (const auto& a : anchors_) {
            float px = 0, py = 0;
            if (!axis_ || !axis_->PositionToX(a.position, &px) || !axis_->ValueToY(a.value, &py))
                return false;
            VLGraphPoint p;
            if (!Convert(px + dx, py + dy, 0, false, &p)) return false;
            moved.push_back(p);
        }
        SetPoints(moved);
        return true;
    }
    bool Px(const VLPoint& p, float* x, float* y) const {
        return axis_ && axis_->PositionToX(p.position, x) && axis_->ValueToY(p.value, y);
    }
    bool FromPx(float x, float y, VLPoint* out) const {
        float pos = 0;
        double v = 0;
        if (!axis_ || !axis_->XToPosition(x, &pos) || !axis_->YToValue(y, &v)) return false;
        *out = {v, pos};
        return true;
    }
    // D: the step from C to D equals the step from B to A (bars for the
    // position, pixels for the value).
    bool ParallelPoint(const VLPoint& a, const VLPoint& b, const VLPoint& c, VLPoint* d) const {
        float ya = 0, yb = 0, yc = 0;
        double v = 0;
        if (!axis_ || !axis_->ValueToY(a.value, &ya) || !axis_->ValueToY(b.value, &yb) ||
            !axis_->ValueToY(c.value, &yc) || !axis_->YToValue(yc - (yb - ya), &v))
            return false;
        *d = {v, c.position - (b.position - a.position)};
        return true;
    }
    void ApplyRule(Rule rule) {
        switch (rule) {
            case Rule::Level:
                if (!anchors_.empty()) {
                    pending_.value = anchors_[0].value;
                    if (anchors_.size() > 1) anchors_[1].value = anchors_[0].value;
                }
                break;
            case Rule::Plumb:
                if (!anchors_.empty()) {
                    auto lowHalf = [](std::int64_t& t, std::int64_t from) {
                        t = (t & ~static_cast<std::int64_t>(0xFFFFFFFF)) | (from & 0xFFFFFFFF);
                    };
                    pending_.position = anchors_[0].position;
                    lowHalf(pending_.time, anchors_[0].time);
                    if (anchors_.size() > 1) {
                        anchors_[1].position = anchors_[0].position;
                        lowHalf(anchors_[1].time, anchors_[0].time);
                    }
                }
                break;
            case Rule::WholeBars:
                for (auto& a : anchors_) a.position = std::floor(a.position + 0.5f);
                pending_.position = std::floor(pending_.position + 0.5f);
                break;
            case Rule::AngleSnap:
                if (snapAngle_) SnapAngle();
                break;
            default:
                break;
        }
    }
    void SnapAngle() {
        VLGraphPoint* moving = (selected_ >= 0 && selected_ < static_cast<int>(anchors_.size()))
                                   ? &anchors_[static_cast<std::size_t>(selected_)]
                                   : &pending_;
        float mx = 0, my = 0;
        if (!Px({moving->value, moving->position}, &mx, &my)) return;
        bool proposed = false;
        float nx = mx, ny = my;
        for (std::size_t i = 0; i < anchors_.size(); ++i) {
            if (&anchors_[i] == moving) continue;
            float ax = 0, ay = 0;
            if (!Px({anchors_[i].value, anchors_[i].position}, &ax, &ay)) continue;
            if (std::fabs(mx - ax) < kFltEps) continue;
            const double dx = mx - ax, dy = my - ay;
            const double len = std::hypot(dx, dy);
            const double q = std::numbers::pi / 4;
            const double angle = std::round(std::atan2(dy, dx) / q) * q;
            nx = static_cast<float>(ax + len * std::cos(angle));
            ny = static_cast<float>(ay + len * std::sin(angle));
            proposed = true;
        }
        if (!proposed) return;
        double v = 0;
        float pos = 0;
        if (axis_->YToValue(ny, &v) && axis_->XToPosition(nx, &pos)) {
            moving->value = v;
            moving->position = pos;
        }
    }

    const ToolInfo& info_;
    VLGraphPoint pending_{};
    std::vector<VLGraphPoint> anchors_;
    std::vector<GraphDrawInfo> drawings_;
    IGraphAxisTransform* axis_ = nullptr;
    int lineWidth_ = 1;
    int lineStyle_ = 1;
    VLColor lineColor_{1, 0, false};
    VLColor secondColor_{4, 0, false};
    VLColor thirdColor_{4, 0, false};
    bool dirty_ = false;
    bool flag1_ = false;
    bool snapAngle_ = false;
    bool flag3_ = false;
    int selected_ = -1;
    std::string empty_;
};

// ---- line tools ----

class LineTool : public VLGraphShapeBase {
public:
    using VLGraphShapeBase::VLGraphShapeBase;
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        const int id =
            b.AddCurve(GetCurve(lineColor_, static_cast<float>(lineWidth_), GetPenStyle()));
        const VL_GRAPH_TYPE t = info_.type;
        if (t == 9 || (t == 5 && p.size() == 1)) {
            if (!p.empty())
                b.AddCurvePath(id, {p[0], Pt(p[0].value, p[0].position + 1.0)}, true, true);
        } else if (t == 6 || t == 8) {
            b.AddCurvePath(id, {p[0], p[1]}, true, true);
            VLPoint d;
            if (p.size() >= 3 && ParallelPoint(p[0], p[1], p[2], &d)) {
                b.AddCurvePath(id, {p[2], d}, true, true);
                float ya = 0, yb = 0, yd = 0;
                double va = 0, vb = 0;
                if (t == 8 && axis_->ValueToY(p[0].value, &ya) &&
                    axis_->ValueToY(p[1].value, &yb) && axis_->ValueToY(d.value, &yd) &&
                    axis_->YToValue(2 * yd - ya, &va) && axis_->YToValue(2 * yd - yb, &vb))
                    b.AddCurvePath(id,
                                   {Pt(va, 2.0 * d.position - p[0].position),
                                    Pt(vb, 2.0 * d.position - p[1].position)},
                                   true, true);
            }
        } else if (t == 7) {
            const double e = static_cast<double>(p[1].position) - p[0].position;
            for (int i = 0; i < 20; ++i)
                b.AddCurvePath(id,
                               {Pt(p[0].value, p[0].position + i * e),
                                Pt(p[0].value + 1.0, p[0].position + i * e)},
                               true, true);
        } else {
            b.AddCurvePath(id, p, t == 5, t == 4 || t == 5);
        }
        drawings_.push_back(std::move(g));
    }
};

// ---- shape tools ----

class ShapeTool : public VLGraphShapeBase {
public:
    using VLGraphShapeBase::VLGraphShapeBase;
    void Normalize() override {
        if (info_.type != 24) return VLGraphShapeBase::Normalize();
        if (anchors_.size() == 1) pending_.value = anchors_[0].value;
        if (anchors_.size() >= 2) {
            anchors_[1].value = anchors_[0].value;
            const float m = (anchors_[0].position + anchors_[1].position) / 2;
            if (anchors_.size() == 2)
                pending_.position = m;
            else
                anchors_[2].position = m;
        }
    }
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        const VL_GRAPH_TYPE t = info_.type;
        if (t == 23 || t == 24) {
            const int id = b.AddEllipse(
                GetElipseFrame(lineColor_, static_cast<float>(lineWidth_), GetPenStyle()));
            if (t == 23) {
                b.AddEllipseShape(id, {p[0], p[1]});
            } else {
                if (p.size() == 2)
                    p.push_back(Pt(p[0].value, (p[0].position + p[1].position) / 2.0));
                b.AddEllipseShape(id, {p[0], p[1], p[2]});
            }
        } else {
            const int id =
                b.AddCurve(GetCurve(lineColor_, static_cast<float>(lineWidth_), GetPenStyle()));
            if (t == 21 || t == 25) {
                const VLPoint a = p[0], c = p[1];
                b.AddCurvePath(id, {a, {c.value, a.position}, c, {a.value, c.position}, a}, false,
                               false);
            } else if (t == 22) {
                VLPoint d;
                if (p.size() >= 3 && ParallelPoint(p[0], p[1], p[2], &d))
                    b.AddCurvePath(id, {p[0], p[1], p[2], d, p[0]}, false, false);
                else
                    b.AddCurvePath(id, {p[0], p[1]}, false, false);
            } else {  // triangle
                std::vector<VLPoint> path(p.begin(),
                                          p.begin() + std::min<std::size_t>(p.size(), 3));
                path.push_back(p[0]);
                b.AddCurvePath(id, path, false, false);
            }
        }
        drawings_.push_back(std::move(g));
    }
};

// ---- Fibonacci, Gann and ratio tools ----

class RatioTool : public VLGraphShapeBase {
public:
    explicit RatioTool(const ToolInfo& info) : VLGraphShapeBase(info) {
        if (info.type == 66)
            settings_ = std::make_unique<stGoldenSectionSettings>();
        else
            settings_ = std::make_unique<stFibTimeZoneSettings>();
    }
    void SetToolSettings(const stFibTimeZoneSettings* s) override {
        if (!s || (info_.type != 65 && info_.type != 66)) return;
        if (info_.type == 66) {
            auto* g = dynamic_cast<const stGoldenSectionSettings*>(s);
            if (g)
                *static_cast<stGoldenSectionSettings*>(settings_.get()) = *g;
            else
                static_cast<stFibTimeZoneSettings&>(*settings_) = *s;
        } else {
            static_cast<stFibTimeZoneSettings&>(*settings_) = *s;
        }
        dirty_ = true;
    }
    void GetToolSettings(stFibTimeZoneSettings* s) override {
        if (!s || (info_.type != 65 && info_.type != 66)) return;
        auto* g = dynamic_cast<stGoldenSectionSettings*>(s);
        if (info_.type == 66 && g)
            *g = *static_cast<stGoldenSectionSettings*>(settings_.get());
        else
            static_cast<stFibTimeZoneSettings&>(*s) =
                static_cast<stFibTimeZoneSettings&>(*settings_);
    }
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        if (p.size() < 2) return;
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        const VLPoint A = p[0], B = p[1];
        const float w = static_cast<float>(lineWidth_);
        switch (info_.type) {
            case 60: {
                const int solid = b.AddCurve(GetCurve(lineColor_, w, 1));
                b.AddCurvePath(solid, {A, B}, false, true);
                const int dashed = b.AddCurve(GetCurve(lineColor_, w, 2));
                b.AddCurvePath(dashed, {A, Pt(B.value - (B.value - A.value) * 0.667, B.position)},
                               false, true);
                b.AddCurvePath(dashed, {A, Pt(B.value - (B.value - A.value) * 0.333, B.position)},
                               false, true);
                break;
            }
            case 61:
                GannBox(b, A, B, w);
                break;
            case 62:
                GannFan(b, A, B, w);
                break;
            case 63: {
                const int id = b.AddCurve(GetCurve(lineColor_, w, GetPenStyle()));
                b.AddCurvePath(id, {A, B}, true, true);
                if (p.size() >= 3) {
                    const double s = std::trunc(static_cast<double>(p[2].position) - A.position);
                    const double v = p[2].value - A.value;
                    for (int i = -15; i <= 14; ++i)
                        b.AddCurvePath(id,
                                       {Pt(A.value + i * v, A.position + i * s),
                                        Pt(B.value + i * v, B.position + i * s)},
                                       true, true);
                }
                break;
            }
            case 64: {
                float xa = 0, ya = 0, xb = 0, yb = 0;
                if (!Px(A, &xa, &ya) || !Px(B, &xb, &yb)) return;
                const double k1 = 1 / std::tan(5.497625), k2 = 1 / std::tan(4.450458333333334);
                const double X = (xb * k2 + xa * k1 + ya - yb) / (k1 + k2);
                const double Y = (yb * k2 + ya * k1 + xb - xa) / (k1 + k2);
                VLPoint P;
                if (!FromPx(static_cast<float>(X), static_cast<float>(Y), &P)) return;
                const int solid = b.AddCurve(GetCurve(lineColor_, w, 1));
                b.AddCurvePath(solid, {A, B}, false, false);
                const int dashed = b.AddCurve(GetCurve(lineColor_, w, 2));
                b.AddCurvePath(dashed, {A, P}, false, false);
                b.AddCurvePath(dashed, {B, P}, false, false);
                break;
            }
            case 65:
                if (!TimeZone(b, A, B, w)) return;
                break;
            case 66:
                if (!Golden(b, A, B, w)) return;
                break;
            default:
                return;
        }
        drawings_.push_back(std::move(g));
    }

private:
    void PixelPath(DrawInfoBuilder& b, int id, const VLPoint& from, float x, float y,
                   bool after = false) {
        VLPoint to;
        if (FromPx(x, y, &to)) b.AddCurvePath(id, {from, to}, false, after);
    }
    void GannBox(DrawInfoBuilder& b, const VLPoint& A, const VLPoint& B, float w) {
        const int r1 = b.AddCurve(GetCurve(lineColor_, w, 1));
        const int r2 = b.AddCurve(GetCurve(lineColor_, w, 2));
        const VLPoint c = Pt(B.value, A.position);
        b.AddCurvePath(r1, {A, c, B, Pt(A.value, B.position), A}, false, false);
        b.AddCurvePath(r1, {A, B}, false, false);
        float xa = 0, ya = 0, xb = 0, yb = 0;
        const bool px = Px(A, &xa, &ya) && Px(B, &xb, &yb);
        if (px)
            for (int k = 1; k <= 2; ++k) PixelPath(b, r2, A, xa + (xb - xa) * 0.25f * k, yb);
        if (px)
            for (int k = 1; k <= 2; ++k) PixelPath(b, r2, A, xb, ya - (ya - yb) * 0.25f * k);
        b.AddCurvePath(r1, {c, Pt(A.value, B.position)}, false, false);
        if (px)
            for (int k = 1; k <= 2; ++k) PixelPath(b, r2, c, xa + (xb - xa) * 0.25f * k, ya);
        if (px)
            for (int k = 1; k <= 2; ++k) PixelPath(b, r2, c, xb, yb + (ya - yb) * 0.25f * k);
    }
    void GannFan(DrawInfoBuilder& b, const VLPoint& A, const VLPoint& B, float w) {
        const int id = b.AddCurve(GetCurve(lineColor_, w, GetPenStyle()));
        const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
        b.AddCurvePath(id, {A, B}, false, true);
        b.AddTextItem(text, B, "1/1", 0, VLPoint{});
        float xa = 0, ya = 0, xb = 0, yb = 0;
        if (!Px(A, &xa, &ya) || !Px(B, &xb, &yb)) return;
        const float ratios[] = {0.125f, 0.25f, 0.333f, 0.5f};
        const char* labels[] = {"1/8", "1/4", "1/3", "1/2"};
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 4; ++i) {
                VLPoint to;
                const float x = pass == 0 ? xa + (xb - xa) * ratios[i] : xb;
                const float y = pass == 0 ? yb : ya + (yb - ya) * ratios[i];
                if (!FromPx(x, y, &to)) continue;
                b.AddTextItem(text, to, labels[i], 0, VLPoint{});
                b.AddCurvePath(id, {A, to}, false, true);
            }
    }
    bool TimeZone(DrawInfoBuilder& b, const VLPoint& A, const VLPoint& B, float w) {
        auto& s = *settings_;
        if (s.lineParams.empty()) {
            const int fib[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55};
            for (int i = 0; i < 11; ++i) {
                stSingleLineDrawParams l;
                l.index = i;
                l.level = static_cast<std::uint32_t>(fib[i]);
                s.lineParams.push_back(l);
            }
        }
        const int dir = s.extendDirection;
        if (dir < 0 || dir > 3) return false;
        bool before = false, after = false;
        double nudge = 0;
        if (dir == 1) before = after = true;
        if (A.value == B.value) {
            if (dir == 1 || dir == 2) nudge = 1;
            if (dir == 3) nudge = -1;
            if (dir == 2 || dir == 3) after = true;
        } else if (dir == 2) {
            (A.value < B.value ? after : before) = true;
        } else if (dir == 3) {
            (A.value > B.value ? after : before) = true;
        }
        const int id = b.AddCurve(GetCurve(lineColor_, w, GetPenStyle()));
        const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
        const double d = std::trunc(static_cast<double>(B.position) - A.position);
        if (d >= 1) {
            for (const auto& l : s.lineParams) {
                const int level = static_cast<std::int32_t>(l.level);
                const double x = A.position + static_cast<double>(level) * d;
                b.AddCurvePath(id, {Pt(A.value, x), Pt(B.value + nudge, x)}, before, after);
                b.AddTextItem(text, Pt(A.value, x), std::to_string(level), 0, VLPoint{});
            }
        } else {
            b.AddCurvePath(id, {A, Pt(B.value + nudge, A.position)}, before, after);
        }
        return true;
    }
    bool Golden(DrawInfoBuilder& b, const VLPoint& A, const VLPoint& B, float w) {
        auto& s = static_cast<stGoldenSectionSettings&>(*settings_);
        if (s.lineParams.empty()) {
            const float ratios[] = {0,      0.236f, 0.382f, 0.5f, 0.618f, 1.0f,
                                    1.382f, 1.5f,   1.618f, 2.0f, 2.382f, 2.618f};
            for (int i = 0; i < 12; ++i) {
                stSingleLineDrawParams l;
                l.index = i;
                std::memcpy(&l.level, &ratios[i], 4);
                s.lineParams.push_back(l);
            }
        }
        const int dir = s.extendDirection;
        if (dir != 0 && dir != 1 && dir != 4 && dir != 5) return false;
        bool before = false, after = false;
        double nudge = 0;
        if (dir == 1) before = after = true;
        if (A.position == B.position) {
            if (dir == 1 || dir == 5) nudge = 1;
            if (dir == 4) nudge = -1;
            if (dir == 4 || dir == 5) after = true;
        } else if (dir == 4) {
            (A.position < B.position ? before : after) = true;
        } else if (dir == 5) {
            (A.position < B.position ? after : before) = true;
        }
        const int solid = b.AddCurve(GetCurve(lineColor_, w, 1));
        const int dashed = b.AddCurve(GetCurve(lineColor_, w, 2));
        const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
        const float dv = static_cast<float>(B.value - A.value);
        for (const auto& l : s.lineParams) {
            float r;
            std::memcpy(&r, &l.level, 4);
            const double y = A.value + static_cast<double>(r * dv);
            const bool main = std::fabs(r) < kFltEps || std::fabs(r - 1) < kFltEps;
            b.AddCurvePath(main ? solid : dashed, {Pt(y, A.position), Pt(y, B.position + nudge)},
                           before, after);
            std::string label;
            if (s.displayRatio && std::fabs(r) >= kFltEps) label += Number(r * 100.0f) + "% ";
            if (s.displayPrice) label += Number(y);
            float py = 0;
            double lv = 0;
            if (!label.empty() && axis_ && axis_->ValueToY(y, &py) && axis_->YToValue(py - 7, &lv))
                b.AddTextItem(text, Pt(lv, A.position), label, 0, VLPoint{});
        }
        return true;
    }
    std::unique_ptr<stFibTimeZoneSettings> settings_;
};

// ---- pattern tools ----

// Intersection of the lines p1-p2 and p3-p4 on values and bar positions.
bool Intersect(const VLPoint& p1, const VLPoint& p2, const VLPoint& p3, const VLPoint& p4,
               VLPoint* out) {
    const float d1 = p2.position - p1.position, d2 = p4.position - p3.position;
    const bool v1 = std::fabs(d1) < kFltEps, v2 = std::fabs(d2) < kFltEps;
    const float s1 = v1 ? 3.4028235e38f : static_cast<float>(p2.value - p1.value) / d1;
    const float s2 = v2 ? 3.4028235e38f : static_cast<float>(p4.value - p3.value) / d2;
    if (v1 && v2) return false;
    if (v1) {
        *out = Pt(p3.value + s2 * (p1.position - p3.position), p1.position);
        return true;
    }
    if (v2) {
        *out = Pt(p1.value + s1 * (p3.position - p1.position), p3.position);
        return true;
    }
    if (std::fabs(s1 - s2) < kFltEps) return false;
    const float c1 = static_cast<float>(p1.value) - s1 * p1.position;
    const float c2 = static_cast<float>(p3.value) - s2 * p3.position;
    const float x = (c2 - c1) / (s1 - s2);
    *out = Pt(s1 * x + c1, x);
    return true;
}

VLPoint Mid(const VLPoint& a, const VLPoint& b) {
    return Pt((a.value + b.value) / 2, (a.position + b.position) / 2.0);
}

std::string Ratio(double a, double b) {
    return Number(std::fabs(a / b));
}

class PatternTool : public VLGraphShapeBase {
public:
    using VLGraphShapeBase::VLGraphShapeBase;
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        const float w = static_cast<float>(lineWidth_);
        const std::size_t n = p.size();
        switch (info_.type) {
            case 43: {
                const int zig = b.AddCurve(GetCurve(lineColor_, w, 1));
                const int fill = b.AddCurve(GetCurveFill(secondColor_, 1));
                if (n >= 6)
                    b.AddCurvePath(b.AddCurve(GetCurve(lineColor_, w, 2)), {p[2], p[4]}, false,
                                   false);
                VLPoint x;
                if (n >= 5) {
                    b.AddCurvePath(fill, {p[2], p[3], p[4]}, false, false);
                    if (Intersect(p[0], p[1], p[2], p[4], &x))
                        b.AddCurvePath(fill, {x, p[1], p[2]}, false, false);
                }
                if (n >= 7 && Intersect(p[2], p[4], p[5], p[6], &x))
                    b.AddCurvePath(fill, {x, p[4], p[5]}, false, false);
                b.AddCurvePath(zig, p, false, false);
                break;
            }
            case 45: {
                const int zig = b.AddCurve(GetCurve(lineColor_, w, 1));
                b.AddCurvePath(zig, p, false, false);
                const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
                b.AddTextItem(text, p[0], "A", 0, VLPoint{});
                if (n >= 3) {
                    b.AddTextItem(text, p[1], "B", 0, VLPoint{});
                    b.AddTextItem(text, p[2], "C", 0, VLPoint{});
                    const int dashed = b.AddCurve(GetCurve(lineColor_, w, 2));
                    b.AddCurvePath(dashed, {p[0], p[2]}, false, false);
                    b.AddTextItem(text, Mid(p[0], p[2]),
                                  Ratio(p[1].value - p[2].value, p[0].value - p[1].value), 0,
                                  VLPoint{});
                    if (n >= 4) {
                        b.AddTextItem(text, p[3], "D", 0, VLPoint{});
                        b.AddCurvePath(dashed, {p[1], p[3]}, false, false);
                        b.AddTextItem(text, Mid(p[1], p[3]),
                                      Ratio(p[2].value - p[3].value, p[1].value - p[2].value), 0,
                                      VLPoint{});
                    }
                }
                break;
            }
            case 46: {
                const int zig = b.AddCurve(GetCurve(lineColor_, w, 1));
                const int fill = b.AddCurve(GetCurveFill(secondColor_, 1));
                const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
                b.AddCurvePath(zig, p, false, false);
                b.AddTextItem(text, p[0], "X", 0, VLPoint{});
                if (n >= 3) {
                    b.AddTextItem(text, p[1], "A", 0, VLPoint{});
                    b.AddTextItem(text, p[2], "B", 0, VLPoint{});
                    const int dashed = b.AddCurve(GetCurve(lineColor_, w, 2));
                    b.AddCurvePath(dashed, {p[0], p[2]}, false, false);
                    b.AddCurvePath(fill, {p[0], p[1], p[2]}, false, false);
                    b.AddTextItem(text, Mid(p[0], p[2]),
                                  Ratio(p[1].value - p[2].value, p[0].value - p[1].value), 0,
                                  VLPoint{});
                    if (n >= 4) {
                        b.AddTextItem(text, p[3], "C", 0, VLPoint{});
                        b.AddCurvePath(dashed, {p[1], p[3]}, false, false);
                        b.AddTextItem(text, Mid(p[1], p[3]),
                                      Ratio(p[2].value - p[3].value, p[1].value - p[2].value), 0,
                                      VLPoint{});
                    }
                    if (n >= 5) {
                        b.AddTextItem(text, p[4], "D", 0, VLPoint{});
                        b.AddCurvePath(dashed, {p[2], p[4], p[0]}, false, false);
                        b.AddCurvePath(fill, {p[2], p[3], p[4]}, false, false);
                        b.AddTextItem(text, Mid(p[2], p[4]),
                                      Ratio(p[3].value - p[4].value, p[2].value - p[3].value), 0,
                                      VLPoint{});
                        b.AddTextItem(text, Mid(p[4], p[0]),
                                      Ratio(p[1].value - p[4].value, p[1].value - p[0].value), 0,
                                      VLPoint{});
                    }
                }
                break;
            }
            case 47: {
                VLPoint x, gPt;
                std::size_t far = 0;
                if (n >= 4) {
                    if (!Intersect(p[0], p[2], p[1], p[3], &x))
                        return;  // parallel trend lines: nothing at all
                    if (p[0].position > x.position) {
                        for (std::size_t i = 1; i < 4; ++i)
                            if (p[i].position > p[far].position) far = i;
                    } else if (p[0].position < x.position) {
                        for (std::size_t i = 1; i < 4; ++i)
                            if (p[i].position < p[far].position) far = i;
                    }
                    const VLPoint vertical = Pt(p[far].value + 1.0, p[far].position);
                    const bool ok = far % 2 == 0 ? Intersect(p[1], p[3], p[far], vertical, &gPt)
                                                 : Intersect(p[0], p[2], p[far], vertical, &gPt);
                    if (!ok) return;
                }
                const int text = b.AddText(GetText(lineColor_, 12.0f, 17, std::string(), 0));
                const char* letters[] = {"A", "B", "C", "D"};
                for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i)
                    b.AddTextItem(text, p[i], letters[i], 0, VLPoint{});
                const int zig = b.AddCurve(GetCurve(lineColor_, w, 1));
                const int fill = b.AddCurve(GetCurveFill(secondColor_, 1));
                b.AddCurvePath(zig, p, false, false);
                if (n >= 4) {
                    b.AddCurvePath(zig, {x, p[far], gPt, x}, false, false);
                    b.AddCurvePath(fill, {x, p[far], gPt, x}, false, false);
                }
                break;
            }
            default: {  // the wave tools draw the segment geometry
                const int id = b.AddCurve(GetCurve(lineColor_, w, GetPenStyle()));
                b.AddCurvePath(id, p, false, false);
                break;
            }
        }
        drawings_.push_back(std::move(g));
    }
};

// ---- range and arrow tools ----

class RangeArrowTool : public VLGraphShapeBase {
public:
    using VLGraphShapeBase::VLGraphShapeBase;
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        if (info_.type >= 100) {
            const int id =
                b.AddCurve(GetCurve(lineColor_, static_cast<float>(lineWidth_), GetPenStyle()));
            if (info_.type == 100) {
                if (p.size() < 2) return;
                b.AddCurvePath(id, {p[0], p[1]}, false, false);
                Arrowhead(b, id, p[0], p[1]);
            } else {
                float x = 0, y = 0;
                double qv = 0;
                if (!Px(p[0], &x, &y) || !axis_->YToValue(y - 20, &qv)) return;
                const VLPoint q = Pt(qv, p[0].position);
                const VLPoint tail = info_.type == 101 ? p[0] : q,
                              tip = info_.type == 101 ? q : p[0];
                b.AddCurvePath(id, {tail, tip}, false, false);
                Arrowhead(b, id, tail, tip);
            }
            drawings_.push_back(std::move(g));
            return;
        }
        if (p.size() < 2) return;
        VLPoint A = p[0], B = p[1];
        A.position = std::floor(A.position + 0.5f);
        B.position = std::floor(B.position + 0.5f);
        const float w = static_cast<float>(lineWidth_);
        const int outline = b.AddCurve(GetCurve(lineColor_, w, 1));
        const int fill = b.AddCurve(GetCurveFill(secondColor_, 1));
        const int guide = b.AddCurve(GetCurve(lineColor_, w, 2));
        const VLPoint c1 = Pt(B.value, A.position), c2 = Pt(A.value, B.position);
        b.AddCurvePath(fill, {A, c1, B, c2}, false, false);
        const double m = (A.value + B.value) / 2;
        const double c = (A.position + B.position) / 2.0;
        std::string label;
        if (info_.type == 80) {
            b.AddCurvePath(outline, {A, c1}, false, false);
            b.AddCurvePath(outline, {B, c2}, false, false);
            Guide(b, guide, Pt(m, A.position), Pt(m, B.position));
            label = BarsLabel(A, B);
        } else if (info_.type == 81) {
            b.AddCurvePath(outline, {A, c2}, false, false);
            b.AddCurvePath(outline, {B, c1}, false, false);
            Guide(b, guide, Pt(A.value, c), Pt(B.value, c));
            label = ValueLabel(A, B);
        } else {
            b.AddCurvePath(outline, {A, c1, B, c2}, false, false);
            Guide(b, guide, Pt(m, A.position), Pt(m, B.position));
            Guide(b, guide, Pt(A.value, c), Pt(B.value, c));
            label = ValueLabel(A, B) + "\n" + BarsLabel(A, B);
        }
        float xa = 0, ya = 0, xb = 0, yb = 0;
        const bool px = Px(A, &xa, &ya) && Px(B, &xb, &yb);
        const int text = b.AddText(GetText(GetColorByID(6), thirdColor_, thirdColor_, 12.0f,
                                           px && yb < ya ? 34 : 10, std::string(), 0, 0));
        VLPoint at = B;
        if (px) FromPx(xb, yb, &at);
        b.AddTextItem(text, at, label, 0, VLPoint{});
        drawings_.push_back(std::move(g));
    }

private:
    void Guide(DrawInfoBuilder& b, int id, const VLPoint& from, const VLPoint& to) {
        b.AddCurvePath(id, {from, to}, false, false);
        Arrowhead(b, id, from, to);
    }
    void Arrowhead(DrawInfoBuilder& b, int id, const VLPoint& t, const VLPoint& p) {
        if (std::fabs(t.position - p.position) < kFltEps &&
            std::fabs(t.value - p.value) < 2.220446049250313e-16)
            return;
        float xt = 0, yt = 0, xp = 0, yp = 0;
        if (!Px(t, &xt, &yt) || !Px(p, &xp, &yp)) return;
        const double dx = xp - xt, dy = yp - yt;
        double a, s;
        if (std::fabs(dx) < kFltEps) {
            a = std::numbers::pi / 2;
            s = yp <= yt ? 1 : -1;
        } else {
            a = std::atan(dy / dx);
            s = xp <= xt ? 1 : -1;
        }
        for (double off : {std::numbers::pi / 6, -std::numbers::pi / 6}) {
            VLPoint end;
            if (FromPx(static_cast<float>(xp + 10 * s * std::cos(a + off)),
                       static_cast<float>(yp + 10 * s * std::sin(a + off)), &end))
                b.AddCurvePath(id, {p, end}, false, false);
        }
    }
    std::string ValueLabel(const VLPoint& A, const VLPoint& B) const {
        double scale = 1;
        if (!axis_ || !axis_->GetValueScale(&scale)) scale = 1;
        return Number((B.value - A.value) / scale, 3) + "(" +
               Number((B.value - A.value) / A.value * 100, 2) + "%)";
    }
    std::string BarsLabel(const VLPoint& A, const VLPoint& B) const {
        std::int32_t ta = 0, tb = 0;
        if (axis_) {
            axis_->PositionToTime(A.position, &ta);
            axis_->PositionToTime(B.position, &tb);
        }
        std::string s = std::to_string(static_cast<long long>(B.position - A.position)) + "bars,";
        long long d = static_cast<long long>(tb) - ta;
        if (d < 0) {
            s += "-";
            d = -d;
        }
        const long long days = d / 86400, hours = d % 86400 / 3600, minutes = d % 3600 / 60;
        if (days) s += std::to_string(days) + "d";
        if (hours) s += std::to_string(hours) + "h";
        if (minutes) s += std::to_string(minutes) + "m";
        return s;
    }
};

// ---- markers ----

class MarkerTool : public VLGraphShapeBase {
public:
    explicit MarkerTool(const ToolInfo& info) : VLGraphShapeBase(info) {
        lineColor_ = GetEmptyColor();
        secondColor_ = GetEmptyColor();
        dirty_ = true;
    }
    void SetLabelText(const std::string& t) override { text_ = t, dirty_ = true; }
    void SetFontSize(int s) override { fontSize_ = s, dirty_ = true; }
    void SetTextStyle(int s) override { textStyle_ = s, dirty_ = true; }
    void SetTextColor(VLColor c) override { textColor_ = c, dirty_ = true; }
    void SetBoxWidth(int w) override {
        if (info_.type == 1000) boxWidth_ = w, dirty_ = true;
    }
    void SetFontName(const std::string& n) override { fontName_ = n, dirty_ = true; }
    void SetMarkerColor(VLColor c) override { markerColor_ = c, dirty_ = true; }
    const std::string& GetLabelText() override { return text_; }
    int GetFontSize() override { return fontSize_; }
    int GetTextStyle() override { return textStyle_; }
    VLColor GetTextColor() override { return textColor_; }
    int GetBoxWidth() override { return info_.type == 1000 ? boxWidth_ : 0; }
    const std::string& GetFontName() override { return fontName_; }
    VLColor GetMarkerColor() override { return markerColor_; }

    void Normalize() override {
        if (!axis_) return;
        if (anchors_.size() == 1) {
            const VLGraphPoint& P = anchors_[0];
            float bw = 1;
            if (!axis_->GetBarWidth(&bw) || !(bw > 0)) bw = 1;
            VLGraphPoint L{};
            L.position = P.position + std::ceil(5 / bw);
            std::int32_t time = 0;
            axis_->PositionToTime(L.position, &time);
            L.time = static_cast<std::int64_t>(static_cast<std::uint32_t>(time));
            float y = 0, bottom = 0;
            axis_->ValueToY(P.value, &y);
            axis_->GetPlotBottom(&bottom);
            y = bottom - y > 60 ? y + 30 : y - 30;
            axis_->YToValue(y, &L.value);
            anchors_.push_back(L);
        }
        if (info_.type == 1010) {
            if (!anchors_.empty()) SetLabelText(Number(anchors_[0].value, 3));
            return;
        }
        if (anchors_.size() >= 2) {
            float bw = 1;
            if (!axis_->GetBarWidth(&bw) || !(bw > 0)) bw = 1;
            VLGraphPoint R{};
            R.position = anchors_[1].position + static_cast<float>(boxWidth_) / bw;
            R.value = anchors_[1].value;
            std::int32_t time = 0;
            if (!axis_->PositionToTime(R.position, &time)) return;
            R.time = static_cast<std::int64_t>(static_cast<std::uint32_t>(time));
            if (anchors_.size() >= 3)
                anchors_[2] = R;
            else
                anchors_.push_back(R);
        }
    }
    bool OnDrag(float x0, float y0, float x1, float y1) override {
        if (info_.type == 1000 && selected_ == 2 && anchors_.size() >= 3) {
            float rx = 0, ry = 0;
            if (axis_ && axis_->PositionToX(anchors_[2].position, &rx) &&
                axis_->ValueToY(anchors_[2].value, &ry)) {
                float lx = 0;
                if (!axis_->PositionToX(anchors_[1].position, &lx)) return true;
                boxWidth_ = std::max(40, static_cast<int>(x1 - lx));
                Normalize();
                dirty_ = true;
                return true;
            }
        }
        const int sel = selected_;
        const bool moved = VLGraphShapeBase::OnDrag(x0, y0, x1, y1);
        if (moved && sel >= 0 &&
            ((info_.type == 1010 && sel == 0) || (info_.type == 1000 && sel == 1)))
            Normalize();
        return moved;
    }
    void BuildDrawInfo(std::vector<VLPoint> p) override {
        if (info_.type == 1000 && (text_.empty() || p.size() < 3)) return;
        if (p.size() < 2) return;
        GraphDrawInfo g;
        DrawInfoBuilder b(&g);
        const VLColor frame = info_.type == 1000 ? lineColor_ : markerColor_;
        const int id =
            b.AddText(GetText(textColor_, frame, secondColor_, static_cast<float>(fontSize_), 17,
                              fontName_, textStyle_, info_.type == 1000 ? boxWidth_ : 0));
        b.AddTextItem(id, p[1], text_, 1, p[0]);
        drawings_.push_back(std::move(g));
    }

private:
    std::string fontName_;
    std::string text_;
    int fontSize_ = 12;
    int textStyle_ = 0;
    VLColor textColor_{};
    VLColor markerColor_{};
    int boxWidth_ = 0;
};

}  // namespace

IVLGraphShapeBase* VLGraphInterface::CreateGraphShape(VL_GRAPH_TYPE type) {
    const ToolInfo& info = InfoOf(type);
    const VL_GRAPH_TYPE t = info.type;
    if (t <= 9) return new (std::nothrow) LineTool(info);
    if (t <= 25) return new (std::nothrow) ShapeTool(info);
    if (t <= 47) {
        if (t == 40 || t == 41 || t == 42 || t == 44) return new (std::nothrow) LineTool(info);
        return new (std::nothrow) PatternTool(info);
    }
    if (t <= 66) return new (std::nothrow) RatioTool(info);
    if (t <= 102) return new (std::nothrow) RangeArrowTool(info);
    return new (std::nothrow) MarkerTool(info);
}

void VLGraphInterface::ReleaseGraphShape(IVLGraphShapeBase* shape) {
    delete shape;
}
