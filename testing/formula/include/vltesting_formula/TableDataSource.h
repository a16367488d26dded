#pragma once
// A price series held in columns, for tests, fuzzing and benchmarks.
// Fields not set are refused; a bar listed as a gap holds no data and ends
// a segment; bars at or past the data-bar count hold no data either.
#include <Formulacore/IndexCalculator.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace vltest {

class TableDataSource final : public IDataSource, public IDataSourceColumns {
public:
    explicit TableDataSource(int bars) : bars_(bars), dataBars_(bars) {}
    virtual ~TableDataSource() = default;

    void SetField(int code, std::vector<double> values) { fields_[code] = std::move(values); }
    void SetStockValue(int code, double v) { stock_[code] = v; }
    void SetDataBars(int n) { dataBars_ = n; }
    void AddGap(int bar) { gaps_.insert(bar); }
    void SetPeriod(int type, int multiple) { periodType_ = type, periodMultiple_ = multiple; }
    void SetTimes(std::vector<std::int64_t> t) { times_ = std::move(t); }
    // Answers of GetBarCount/GetDataBarCount fail when set.
    bool failCounts = false;

    bool GetBarCount(int* count) override;
    bool GetDataBarCount(int* count) override;
    bool GetValue(int code, int bar, double* value) override;
    bool GetStockValue(int code, double* value) override;
    bool GetSegmentBound(int bar, bool forward, int* bound) override;
    bool GetPeriod(int* type, int* multiple) override;
    bool GetBarTime(int bar, std::int64_t* time) override;
    bool FindBarByTime(std::int64_t time, int* bar) override;
    bool DateToTime(std::int64_t date, std::int64_t* time) override;
    bool GetColumn(int code, int from, int count, double* values, unsigned char* has) override;
    bool bulkReads = true;  // false: refuse GetColumn, so the calculator reads bar by bar

private:
    int bars_;
    int dataBars_;
    std::map<int, std::vector<double>> fields_;
    std::map<int, double> stock_;
    std::set<int> gaps_;
    int periodType_ = 3, periodMultiple_ = 1;
    std::vector<std::int64_t> times_;
};

}  // namespace vltest
