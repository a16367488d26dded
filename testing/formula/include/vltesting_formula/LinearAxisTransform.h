#pragma once
// A chart axis for the drawing tools' tests: bars `barWidth` pixels wide from
// `left` (a whole position at the centre of its bar), values linear from
// `maxValue` at `top` down to `minValue` at `bottom`, one time step per bar.
// Conversions fail outside the plot (and everywhere with `failAll`); an
// optional snap puts points on whole bars.
#include <Formulacore/VLGraphShape.h>

namespace vltest {

class LinearAxisTransform final : public IGraphAxisTransform {
public:
    virtual ~LinearAxisTransform() = default;

    float left = 0;
    float barWidth = 10;
    int bars = 100;
    float top = 0;
    float bottom = 400;
    double maxValue = 100;
    double minValue = 0;
    std::int32_t firstTime = 1700000000;
    std::int32_t secondsPerBar = 86400;
    bool hasValueScale = false;
    double valueScale = 1;
    bool snapToBars = false;  // SnapPoint answers with the position rounded to a whole bar
    bool failAll = false;
    bool reportBarWidth = true;

    bool YToValue(float y, double* value) override;
    bool ValueToY(double value, float* y) override;
    bool XToPosition(float x, float* position) override;
    bool PositionToX(float position, float* x) override;
    bool PositionToTime(float position, std::int32_t* time) override;
    bool TimeToPosition(std::int32_t time, float* position) override;
    bool GetPlotBottom(float* y) override;
    bool GetValueScale(double* scale) override;
    bool GetBarWidth(float* width) override;
    bool SnapPoint(float x, float y, VL_GRAPH_TYPE type, int anchor, VLGraphPoint* out) override;

    // Pixels of a data point (no failure checks), for tests to aim the mouse.
    float X(double position) const {
        return left + static_cast<float>((position + 0.5) * barWidth);
    }
    float Y(double value) const {
        return top +
               static_cast<float>((maxValue - value) / (maxValue - minValue) * (bottom - top));
    }
};

}  // namespace vltest
