#include <vltesting_formula/LinearAxisTransform.h>

#include <cmath>

namespace vltest {

bool LinearAxisTransform::YToValue(float y, double* value) {
    if (failAll || y < top || y > bottom) return false;
    *value = maxValue - static_cast<double>(y - top) / (bottom - top) * (maxValue - minValue);
    return true;
}

bool LinearAxisTransform::ValueToY(double value, float* y) {
    if (failAll) return false;
    *y = Y(value);
    return true;
}

bool LinearAxisTransform::XToPosition(float x, float* position) {
    if (failAll || x < left || x > left + bars * barWidth) return false;
    *position = (x - left) / barWidth - 0.5f;
    return true;
}

bool LinearAxisTransform::PositionToX(float position, float* x) {
    if (failAll || position < 0 || position > static_cast<float>(bars - 1)) return false;
    *x = X(position);
    return true;
}

bool LinearAxisTransform::PositionToTime(float position, std::int32_t* time) {
    if (failAll) return false;
    *time = firstTime +
            static_cast<std::int32_t>(std::lround(position * static_cast<float>(secondsPerBar)));
    return true;
}

bool LinearAxisTransform::TimeToPosition(std::int32_t time, float* position) {
    if (failAll) return false;
    *position = static_cast<float>(time - firstTime) / static_cast<float>(secondsPerBar);
    return true;
}

bool LinearAxisTransform::GetPlotBottom(float* y) {
    *y = bottom;
    return !failAll;
}

bool LinearAxisTransform::GetValueScale(double* scale) {
    if (!hasValueScale) return false;
    *scale = valueScale;
    return true;
}

bool LinearAxisTransform::GetBarWidth(float* width) {
    if (!reportBarWidth) return false;
    *width = barWidth;
    return true;
}

bool LinearAxisTransform::SnapPoint(float x, float y, VL_GRAPH_TYPE, int, VLGraphPoint* out) {
    if (!snapToBars) return false;
    float pos = 0;
    double v = 0;
    std::int32_t t = 0;
    if (!XToPosition(x, &pos) || !YToValue(y, &v)) return false;
    pos = std::floor(pos + 0.5f);
    PositionToTime(pos, &t);
    *out = VLGraphPoint{v, pos, static_cast<std::int64_t>(static_cast<std::uint32_t>(t))};
    return true;
}

}  // namespace vltest
