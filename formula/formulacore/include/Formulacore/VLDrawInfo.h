#pragma once
// Draw-output records: what indicators and drawing tools want painted, on
// the chart's two data axes (value, bar position). Plain value types; the
// chart maps them to pixels. Records are filled through DrawInfoBuilder,
// which keeps record ids and drawOrder consistent.
#include <Formulacore/FormulacoreExport.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VLDrawInfo {

using COLOR_TYPE = std::int32_t;
using LINE_STYLE = std::int32_t;  // 0 none, 1 solid, 2 short dashes, 3 long dashes, 4, 5 patterns
using FILL_STYLE = std::int32_t;  // 0 none, 1 solid
using RECTANGLE_TYPE = std::int32_t;  // 0 corners, 1 one bar body wide

struct VLColor {
    COLOR_TYPE colorId = 0;
    std::int32_t value = 0;
    bool byValue = false;
    bool operator==(const VLColor&) const = default;
};

struct VLPoint {
    double value = 0;
    float position = 0;
    bool operator==(const VLPoint&) const = default;
};

struct CurvePath {
    std::vector<VLPoint> points;
    bool extendBefore = false;
    bool extendAfter = false;
};

struct CurveDrawInfo {
    float width = 0;
    LINE_STYLE lineStyle = 0;
    FILL_STYLE fillStyle = 0;
    VLColor lineColor;
    VLColor fillColor;
    std::vector<CurvePath> paths;
};

struct RectangleCorners {
    VLPoint first;
    VLPoint second;
};

struct RectangleDrawInfo {
    float width = 0;
    LINE_STYLE lineStyle = 0;
    FILL_STYLE fillStyle = 0;
    VLColor lineColor;
    VLColor fillColor;
    RECTANGLE_TYPE rectType = 0;
    std::vector<RectangleCorners> rects;
};

struct ElipseDrawInfo {
    float width = 0;
    LINE_STYLE lineStyle = 0;
    FILL_STYLE fillStyle = 0;
    VLColor lineColor;
    VLColor fillColor;
    std::vector<std::vector<VLPoint>> shapes;
};

struct CrossMark {
    VLPoint point;
    float size = 0;
};

struct CrossDrawInfo {
    float width = 0;
    LINE_STYLE lineStyle = 0;
    VLColor color;
    std::vector<CrossMark> marks;
};

struct TextItem {
    VLPoint anchor;
    std::int32_t linked = 0;
    VLPoint linkPoint;
    std::string text;
};

struct TextDrawInfo {
    float fontSize = 0;
    std::int32_t textStyle = 0;
    VLColor textColor;
    std::string fontName;
    std::vector<TextItem> items;
    VLColor frameColor;
    VLColor backColor;
    std::int32_t boxWidth = 0;
    std::int32_t align = 0;
};

struct IconItem {
    VLPoint point;
    std::int32_t param = 0;
};

struct TDXIconDrawInfo {
    std::int32_t iconId = 0;
    std::vector<IconItem> icons;
};

struct GraphDrawInfo {
    std::vector<std::int64_t> drawOrder;
    std::vector<CurveDrawInfo> curves;
    std::vector<RectangleDrawInfo> rectangles;
    std::vector<ElipseDrawInfo> ellipses;
    std::vector<CrossDrawInfo> crosses;
    std::vector<TextDrawInfo> texts;
    std::vector<TDXIconDrawInfo> icons;
};

class FORMULACORE_EXPORT VLPointVec {
public:
    void SetPoint(const std::vector<VLPoint>& points) { points_ = points; }
    const std::vector<VLPoint>& GetPoint() const { return points_; }

private:
    std::vector<VLPoint> points_;
};

class FORMULACORE_EXPORT GraphDrawInfoVec {
public:
    const std::vector<GraphDrawInfo>& GetGraphDrawInfo() const { return items_; }
    std::vector<GraphDrawInfo>& Items() { return items_; }

private:
    std::vector<GraphDrawInfo> items_;
};

// Colours.
FORMULACORE_EXPORT int MakeRGBVal(int r, int g, int b);
FORMULACORE_EXPORT int MakeRGBAVal(int r, int g, int b, int a);
FORMULACORE_EXPORT int GetRVal(int c);
FORMULACORE_EXPORT int GetGVal(int c);
FORMULACORE_EXPORT int GetBVal(int c);
FORMULACORE_EXPORT int GetAVal(int c);
FORMULACORE_EXPORT VLColor GetColorByID(COLOR_TYPE id);
FORMULACORE_EXPORT VLColor GetColorByValue(int value);
FORMULACORE_EXPORT VLColor GetColorByARGB(int a, int r, int g, int b);
FORMULACORE_EXPORT VLColor GetEmptyColor();
FORMULACORE_EXPORT VLColor GetDefaultColor();

// Record builders (empty geometry).
FORMULACORE_EXPORT CurveDrawInfo GetCurve(VLColor c, float width, LINE_STYLE s);
FORMULACORE_EXPORT CurveDrawInfo GetCurveFrame(VLColor c, float width, LINE_STYLE s);
FORMULACORE_EXPORT CurveDrawInfo GetCurveFill(VLColor c, FILL_STYLE f);
FORMULACORE_EXPORT RectangleDrawInfo GetRectangleFill(VLColor c, FILL_STYLE f, RECTANGLE_TYPE t);
FORMULACORE_EXPORT RectangleDrawInfo GetRectangleFrame(VLColor c, float width, LINE_STYLE s,
                                                       RECTANGLE_TYPE t);
FORMULACORE_EXPORT ElipseDrawInfo GetElipseFill(VLColor c, FILL_STYLE f);
FORMULACORE_EXPORT ElipseDrawInfo GetElipseFrame(VLColor c, float width, LINE_STYLE s);
FORMULACORE_EXPORT CrossDrawInfo GetCross(VLColor c, float width, LINE_STYLE s);
FORMULACORE_EXPORT TextDrawInfo GetText(VLColor text, VLColor frame, VLColor back, float size,
                                        int align, const std::string& fontName, int textStyle,
                                        int boxWidth);
FORMULACORE_EXPORT TextDrawInfo GetText(VLColor text, float size, int align,
                                        const std::string& fontName, int textStyle);
FORMULACORE_EXPORT TDXIconDrawInfo GetTDXIcon(int iconId);

}  // namespace VLDrawInfo

// Fills one GraphDrawInfo: record ids are kind base + index, and every item
// appends its key to drawOrder in the order items are added. Lives for one
// drawing; ids are meaningful only to the builder that made them.
class FORMULACORE_EXPORT DrawInfoBuilder {
public:
    explicit DrawInfoBuilder(VLDrawInfo::GraphDrawInfo* target) : target_(target) {}

    static constexpr int kCurveBase = 10000000, kRectBase = 20000000, kEllipseBase = 30000000,
                         kCrossBase = 40000000, kTextBase = 50000000, kIconBase = 60000000;

    int AddCurve(const VLDrawInfo::CurveDrawInfo& r);
    int AddRectangle(const VLDrawInfo::RectangleDrawInfo& r);
    int AddEllipse(const VLDrawInfo::ElipseDrawInfo& r);
    int AddCross(const VLDrawInfo::CrossDrawInfo& r);
    int AddText(const VLDrawInfo::TextDrawInfo& r);
    int AddIcon(const VLDrawInfo::TDXIconDrawInfo& r);

    bool AddCurvePath(int id, const std::vector<VLDrawInfo::VLPoint>& points, bool extendBefore,
                      bool extendAfter);
    bool AddRectCorners(int id, const VLDrawInfo::VLPoint& first,
                        const VLDrawInfo::VLPoint& second);
    bool AddEllipseShape(int id, const std::vector<VLDrawInfo::VLPoint>& points);
    bool AddCircle(int id, float radius, VLDrawInfo::VLPoint centre);
    bool AddCrossMark(int id, VLDrawInfo::VLPoint point, float size);
    bool AddTextItem(int id, VLDrawInfo::VLPoint anchor, const std::string& text, int linked,
                     VLDrawInfo::VLPoint linkPoint);
    bool AddIconItem(int id, VLDrawInfo::VLPoint point, int param);

private:
    int Add(int base, std::size_t size);
    bool Slot(int id, int base, std::size_t size, std::size_t* index) const;
    void Order(int base, std::size_t index, std::size_t itemCount);

    VLDrawInfo::GraphDrawInfo* target_;
    std::map<int, int> ids_;
};
