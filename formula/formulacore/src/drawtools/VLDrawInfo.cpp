#include <Formulacore/VLDrawInfo.h>

#include <algorithm>

namespace VLDrawInfo {

int MakeRGBVal(int r, int g, int b) {
    return MakeRGBAVal(r, g, b, 0xFF);
}
int MakeRGBAVal(int r, int g, int b, int a) {
    return static_cast<int>((static_cast<std::uint32_t>(a) & 0xFFu) << 24 |
                            (static_cast<std::uint32_t>(b) & 0xFFu) << 16 |
                            (static_cast<std::uint32_t>(g) & 0xFFu) << 8 |
                            (static_cast<std::uint32_t>(r) & 0xFFu));
}
int GetRVal(int c) {
    return static_cast<int>(static_cast<std::uint32_t>(c) & 0xFFu);
}
int GetGVal(int c) {
    return static_cast<int>((static_cast<std::uint32_t>(c) >> 8) & 0xFFu);
}
int GetBVal(int c) {
    return static_cast<int>((static_cast<std::uint32_t>(c) >> 16) & 0xFFu);
}
int GetAVal(int c) {
    return static_cast<int>((static_cast<std::uint32_t>(c) >> 24) & 0xFFu);
}
VLColor GetColorByID(COLOR_TYPE id) {
    return {id, 0, false};
}
VLColor GetColorByValue(int value) {
    return {0, value, true};
}
VLColor GetColorByARGB(int a, int r, int g, int b) {
    return {0, MakeRGBAVal(r, g, b, a), true};
}
VLColor GetEmptyColor() {
    return {0, 0, false};
}
VLColor GetDefaultColor() {
    return {0, static_cast<int>(0xFFFF8080u), true};
}

CurveDrawInfo GetCurve(VLColor c, float width, LINE_STYLE s) {
    return GetCurveFrame(c, width, s);
}
CurveDrawInfo GetCurveFrame(VLColor c, float width, LINE_STYLE s) {
    CurveDrawInfo r;
    r.width = width;
    r.lineStyle = s;
    r.lineColor = c;
    return r;
}
CurveDrawInfo GetCurveFill(VLColor c, FILL_STYLE f) {
    CurveDrawInfo r;
    r.width = 1.0f;
    r.fillStyle = f;
    r.fillColor = c;
    return r;
}
RectangleDrawInfo GetRectangleFill(VLColor c, FILL_STYLE f, RECTANGLE_TYPE t) {
    RectangleDrawInfo r;
    r.fillStyle = f;
    r.fillColor = c;
    r.rectType = t;
    return r;
}
RectangleDrawInfo GetRectangleFrame(VLColor c, float width, LINE_STYLE s, RECTANGLE_TYPE t) {
    RectangleDrawInfo r;
    r.width = width;
    r.lineStyle = s;
    r.lineColor = c;
    r.rectType = t;
    return r;
}
ElipseDrawInfo GetElipseFill(VLColor c, FILL_STYLE f) {
    ElipseDrawInfo r;
    r.fillStyle = f;
    r.fillColor = c;
    return r;
}
ElipseDrawInfo GetElipseFrame(VLColor c, float width, LINE_STYLE s) {
    ElipseDrawInfo r;
    r.width = width;
    r.lineStyle = s;
    r.lineColor = c;
    return r;
}
CrossDrawInfo GetCross(VLColor c, float width, LINE_STYLE s) {
    CrossDrawInfo r;
    r.width = width;
    r.lineStyle = s;
    r.color = c;
    return r;
}
TextDrawInfo GetText(VLColor text, VLColor frame, VLColor back, float size, int align,
                     const std::string& fontName, int textStyle, int boxWidth) {
    TextDrawInfo r;
    r.textColor = text;
    r.frameColor = frame;
    r.backColor = back;
    r.fontSize = size;
    r.align = align;
    r.fontName = fontName;
    r.textStyle = textStyle;
    r.boxWidth = boxWidth;
    return r;
}
TextDrawInfo GetText(VLColor text, float size, int align, const std::string& fontName,
                     int textStyle) {
    return GetText(text, {0, 0, true}, {0, 0, true}, size, align, fontName, textStyle, 0);
}
TDXIconDrawInfo GetTDXIcon(int iconId) {
    TDXIconDrawInfo r;
    r.iconId = iconId;
    return r;
}

}  // namespace VLDrawInfo

namespace {
constexpr int kMaxRecordIndex = 9999998;
}

int DrawInfoBuilder::Add(int base, std::size_t size) {
    const int id = base + static_cast<int>(std::min<std::size_t>(size, kMaxRecordIndex));
    if (ids_.count(id)) return -1;
    ids_[id] = 1;
    return id;
}

#define FC_ADD_RECORD(Name, Type, field, base)             \
    int DrawInfoBuilder::Name(const VLDrawInfo::Type& r) { \
        if (!target_) return -1;                           \
        const int id = Add(base, target_->field.size());   \
        if (id >= 0) target_->field.push_back(r);          \
        return id;                                         \
    }
FC_ADD_RECORD(AddCurve, CurveDrawInfo, curves, kCurveBase)
FC_ADD_RECORD(AddRectangle, RectangleDrawInfo, rectangles, kRectBase)
FC_ADD_RECORD(AddEllipse, ElipseDrawInfo, ellipses, kEllipseBase)
FC_ADD_RECORD(AddCross, CrossDrawInfo, crosses, kCrossBase)
FC_ADD_RECORD(AddText, TextDrawInfo, texts, kTextBase)
FC_ADD_RECORD(AddIcon, TDXIconDrawInfo, icons, kIconBase)
#undef FC_ADD_RECORD

bool DrawInfoBuilder::Slot(int id, int base, std::size_t size, std::size_t* index) const {
    if (!target_ || id < 0 || !ids_.count(id) || id / 10000000 * 10000000 != base) return false;
    *index = static_cast<std::size_t>(id % 10000000);
    return *index < size;
}

void DrawInfoBuilder::Order(int base, std::size_t index, std::size_t itemCount) {
    target_->drawOrder.push_back((static_cast<std::int64_t>(index) + base) * 100000000LL +
                                 static_cast<std::int64_t>(itemCount) - 1);
}

bool DrawInfoBuilder::AddCurvePath(int id, const std::vector<VLDrawInfo::VLPoint>& points,
                                   bool extendBefore, bool extendAfter) {
    std::size_t i = 0;
    if (points.empty() || !Slot(id, kCurveBase, target_ ? target_->curves.size() : 0, &i))
        return false;
    auto& paths = target_->curves[i].paths;
    if (paths.size() >= 99999999u) return false;
    paths.push_back({points, extendBefore, extendAfter});
    Order(kCurveBase, i, paths.size());
    return true;
}

bool DrawInfoBuilder::AddRectCorners(int id, const VLDrawInfo::VLPoint& first,
                                     const VLDrawInfo::VLPoint& second) {
    std::size_t i = 0;
    if (!Slot(id, kRectBase, target_ ? target_->rectangles.size() : 0, &i)) return false;
    auto& rects = target_->rectangles[i].rects;
    rects.push_back({first, second});
    Order(kRectBase, i, rects.size());
    return true;
}

bool DrawInfoBuilder::AddEllipseShape(int id, const std::vector<VLDrawInfo::VLPoint>& points) {
    std::size_t i = 0;
    if ((points.size() != 2 && points.size() != 3) ||
        !Slot(id, kEllipseBase, target_ ? target_->ellipses.size() : 0, &i))
        return false;
    auto& shapes = target_->ellipses[i].shapes;
    if (shapes.size() >= 99999999u) return false;
    shapes.push_back(points);
    Order(kEllipseBase, i, shapes.size());
    return true;
}

bool DrawInfoBuilder::AddCircle(int id, float radius, VLDrawInfo::VLPoint centre) {
    return AddEllipseShape(
        id, {{centre.value, centre.position - radius}, {centre.value, centre.position + radius}});
}

bool DrawInfoBuilder::AddCrossMark(int id, VLDrawInfo::VLPoint point, float size) {
    std::size_t i = 0;
    if (!(size > 0) || !Slot(id, kCrossBase, target_ ? target_->crosses.size() : 0, &i))
        return false;
    auto& marks = target_->crosses[i].marks;
    if (marks.size() >= 99999999u) return false;
    marks.push_back({point, size});
    Order(kCrossBase, i, marks.size());
    return true;
}

bool DrawInfoBuilder::AddTextItem(int id, VLDrawInfo::VLPoint anchor, const std::string& text,
                                  int linked, VLDrawInfo::VLPoint linkPoint) {
    std::size_t i = 0;
    if (text.empty() || !Slot(id, kTextBase, target_ ? target_->texts.size() : 0, &i)) return false;
    auto& items = target_->texts[i].items;
    items.push_back({anchor, linked, linkPoint, text});
    Order(kTextBase, i, items.size());
    return true;
}

bool DrawInfoBuilder::AddIconItem(int id, VLDrawInfo::VLPoint point, int param) {
    std::size_t i = 0;
    if (!Slot(id, kIconBase, target_ ? target_->icons.size() : 0, &i)) return false;
    auto& icons = target_->icons[i].icons;
    if (icons.size() >= 134217728u) return false;
    icons.push_back({point, param});
    Order(kIconBase, i, icons.size());
    return true;
}
