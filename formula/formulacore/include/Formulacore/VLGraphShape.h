#pragma once
// Drawing tools: a few anchor points on the chart's data axes plus style
// settings, turned into draw-output records through the chart's axis
// transform. Shapes never store pixels. One chart thread drives a shape.
#include <Formulacore/FormulacoreExport.h>
#include <Formulacore/VLDrawInfo.h>

#include <cstdint>
#include <string>
#include <vector>

using VL_GRAPH_TYPE = std::int32_t;

struct VLGraphPoint {
    double value = 0;
    float position = 0;
    std::int64_t time = 0;  // low half: the 32-bit time of PositionToTime
};

class FORMULACORE_EXPORT VLGraphPointVec {
public:
    void SetPoint(const std::vector<VLGraphPoint>& points) { points_ = points; }
    const std::vector<VLGraphPoint>& GetPoint() const { return points_; }

private:
    std::vector<VLGraphPoint> points_;
};

// The chart's conversions between data axes and pixels. Each writes through
// its last argument and answers false outside the chart's data.
class IGraphAxisTransform {
public:
    virtual bool YToValue(float y, double* value) = 0;
    virtual bool ValueToY(double value, float* y) = 0;
    virtual bool XToPosition(float x, float* position) = 0;
    virtual bool PositionToX(float position, float* x) = 0;
    virtual bool PositionToTime(float position, std::int32_t* time) = 0;
    virtual bool TimeToPosition(std::int32_t time,
                                float* position) = 0;  // the shapes do not call it
    virtual bool GetPlotBottom(float* y) = 0;
    virtual bool GetValueScale(double* scale) = 0;
    virtual bool GetBarWidth(float* width) = 0;
    virtual bool SnapPoint(float x, float y, VL_GRAPH_TYPE type, int anchor, VLGraphPoint* out) = 0;

protected:
    ~IGraphAxisTransform() = default;  // owned by the chart
};

struct stSingleLineDrawParams {
    std::int32_t index = 0;
    std::int32_t option1 = 1;
    std::int32_t option2 = 1;
    VLDrawInfo::VLColor color;
    std::uint32_t level =
        0;  // the time zone reads an int32 multiple, the golden section a float ratio
};

enum enLineExtendDirection : std::int32_t {
    LineExtendNone = 0,
    LineExtendBoth = 1,
    LineExtendUp = 2,
    LineExtendDown = 3,
    LineExtendLeft = 4,
    LineExtendRight = 5,
};

class FORMULACORE_EXPORT stFibTimeZoneSettings {
public:
    virtual ~stFibTimeZoneSettings() = default;
    void SetLineParams(const std::vector<stSingleLineDrawParams>& p) { lineParams = p; }
    const std::vector<stSingleLineDrawParams>& GetLineParams() const { return lineParams; }
    void SetExtendDirection(std::int32_t d) { extendDirection = d; }
    std::int32_t GetExtendDirection() const { return extendDirection; }

    std::vector<stSingleLineDrawParams> lineParams;
    std::int32_t extendDirection = LineExtendBoth;
};

class FORMULACORE_EXPORT stGoldenSectionSettings : public stFibTimeZoneSettings {
public:
    void SetDisplayRatio(bool v) { displayRatio = v; }
    bool GetDispLayRatio() const { return displayRatio; }
    void SetDisplayPrice(bool v) { displayPrice = v; }
    bool GetDisplayPrice() const { return displayPrice; }

    bool displayRatio = true;
    bool displayPrice = true;
};

class IVLGraphShapeBase {
public:
    virtual void SetLineWidth(int width) = 0;
    virtual void SetLineStyle(int style) = 0;
    virtual void SetLineColor(VLDrawInfo::VLColor c) = 0;
    virtual void SetSecondColor(VLDrawInfo::VLColor c) = 0;
    virtual void SetThirdColor(VLDrawInfo::VLColor c) = 0;
    virtual void SetLabelText(const std::string& text) = 0;
    virtual void SetFontSize(int size) = 0;
    virtual void SetTextStyle(int style) = 0;
    virtual void SetTextColor(VLDrawInfo::VLColor c) = 0;
    virtual void SetBoxWidth(int width) = 0;
    virtual void SetFontName(const std::string& name) = 0;
    virtual void SetMarkerColor(VLDrawInfo::VLColor c) = 0;
    virtual void SetFlag1(bool v) = 0;
    virtual void SetSnapAngle(bool v) = 0;
    virtual void SetFlag3(bool v) = 0;
    virtual bool SetPoints(const std::vector<VLGraphPoint>& points) = 0;
    virtual void SetAxisTransform(IGraphAxisTransform* axis) = 0;
    // The Fibonacci time zone takes a stFibTimeZoneSettings, the golden
    // section a stGoldenSectionSettings; other tools ignore both.
    virtual void SetToolSettings(const stFibTimeZoneSettings* settings) = 0;
    virtual void GetToolSettings(stFibTimeZoneSettings* settings) = 0;
    virtual VL_GRAPH_TYPE GetType() = 0;
    virtual int GetLineWidth() = 0;
    virtual int GetLineStyle() = 0;
    virtual VLDrawInfo::LINE_STYLE GetPenStyle() = 0;
    virtual VLDrawInfo::VLColor GetLineColor() = 0;
    virtual VLDrawInfo::VLColor GetSecondColor() = 0;
    virtual VLDrawInfo::VLColor GetThirdColor() = 0;
    virtual const std::string& GetLabelText() = 0;
    virtual int GetFontSize() = 0;
    virtual int GetTextStyle() = 0;
    virtual VLDrawInfo::VLColor GetTextColor() = 0;
    virtual int GetBoxWidth() = 0;
    virtual const std::string& GetFontName() = 0;
    virtual VLDrawInfo::VLColor GetMarkerColor() = 0;
    virtual bool GetFlag1() = 0;
    virtual bool GetSnapAngle() = 0;
    virtual bool GetFlag3() = 0;
    virtual void GetPoints(std::vector<VLGraphPoint>* out) = 0;
    virtual void GetDrawPoints(std::vector<VLDrawInfo::VLPoint>* out) = 0;
    virtual int GetSelected() = 0;
    virtual bool HitTestPoint(float x, float y, int* index) = 0;
    virtual std::vector<VLDrawInfo::GraphDrawInfo>& GetDrawInfo() = 0;
    virtual bool OnMouseDown(float x, float y) = 0;
    virtual bool OnMouseMove(float x, float y) = 0;
    virtual bool OnDrag(float x0, float y0, float x1, float y1) = 0;
    virtual ~IVLGraphShapeBase() = default;
    virtual int GetPointCount() = 0;
    virtual void BuildDrawInfo(std::vector<VLDrawInfo::VLPoint> points) = 0;
    virtual void Normalize() = 0;
};

class FORMULACORE_EXPORT VLGraphInterface {
public:
    // A type outside the tool table yields a line segment (type 1).
    static IVLGraphShapeBase* CreateGraphShape(VL_GRAPH_TYPE type);
    static void ReleaseGraphShape(IVLGraphShapeBase* shape);
};
