#include <vltesting_formula/TableDataSource.h>

#include <algorithm>

namespace vltest {

bool TableDataSource::GetBarCount(int* count) {
    if (failCounts || !count) return false;
    *count = bars_;
    return true;
}

bool TableDataSource::GetDataBarCount(int* count) {
    if (failCounts || !count) return false;
    *count = dataBars_;
    return true;
}

bool TableDataSource::GetValue(int code, int bar, double* value) {
    auto it = fields_.find(code);
    if (it == fields_.end() || bar < 0 || bar >= dataBars_ || gaps_.count(bar)) return false;
    if (bar >= static_cast<int>(it->second.size())) return false;
    *value = it->second[bar];
    return true;
}

bool TableDataSource::GetColumn(int code, int from, int count, double* values, unsigned char* has) {
    auto it = fields_.find(code);
    if (!bulkReads || it == fields_.end()) return false;
    // Bars [lo, hi) hold data; the gaps are marked after one straight copy.
    const int lo = std::clamp(-from, 0, count);
    const int hi =
        std::clamp(std::min(dataBars_, static_cast<int>(it->second.size())) - from, lo, count);
    std::fill(values, values + lo, 0.0);
    std::fill(has, has + lo, 0);
    if (hi > lo)
        std::copy(it->second.begin() + (from + lo), it->second.begin() + (from + hi), values + lo);
    std::fill(has + lo, has + hi, 1);
    std::fill(values + hi, values + count, 0.0);
    std::fill(has + hi, has + count, 0);
    for (auto g = gaps_.lower_bound(from + lo); g != gaps_.end() && *g < from + hi; ++g) {
        has[*g - from] = 0;
        values[*g - from] = 0.0;
    }
    return true;
}

bool TableDataSource::GetStockValue(int code, double* value) {
    auto it = stock_.find(code);
    if (it == stock_.end()) return false;
    *value = it->second;
    return true;
}

bool TableDataSource::GetSegmentBound(int bar, bool forward, int* bound) {
    if (bar < 0 || bar >= bars_) return false;
    if (gaps_.count(bar)) return *bound = bar, true;
    int b = bar;
    if (forward) {
        while (b + 1 < bars_ && !gaps_.count(b + 1)) ++b;
    } else {
        while (b > 0 && !gaps_.count(b - 1)) --b;
    }
    *bound = b;
    return true;
}

bool TableDataSource::GetPeriod(int* type, int* multiple) {
    *type = periodType_;
    *multiple = periodMultiple_;
    return true;
}

bool TableDataSource::GetBarTime(int bar, std::int64_t* time) {
    if (bar < 0 || bar >= static_cast<int>(times_.size())) return false;
    *time = times_[bar];
    return true;
}

bool TableDataSource::FindBarByTime(std::int64_t time, int* bar) {
    for (std::size_t i = 0; i < times_.size(); ++i)
        if (times_[i] == time) return *bar = static_cast<int>(i), true;
    return false;
}

bool TableDataSource::DateToTime(std::int64_t date, std::int64_t* time) {
    // Days from civil date, UTC midnight.
    const int y0 = static_cast<int>(date / 10000), m = static_cast<int>(date / 100 % 100),
              d = static_cast<int>(date % 100);
    const int y = y0 - (m <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    *time = (static_cast<std::int64_t>(era) * 146097 + doe - 719468) * 86400;
    return true;
}

}  // namespace vltest
