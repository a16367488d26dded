#pragma once
// Price series and formula calculator.
//
// Threads: a calculator's Calculate and PublishResult run on one calculation
// thread at a time; Stop may be called from any thread. Readers (GetValue,
// GetValues, GetMinMax, GetArgValue) take only the display lock once a
// result is published, so painting never waits for a running calculation.
#include <Formulacore/FormulacoreExport.h>
#include <Formulacore/IndexParser.h>
#include <Formulacore/VLDrawInfo.h>

#include <cstdint>
#include <set>
#include <vector>

// Reserved value patterns.
inline constexpr std::uint64_t kFormulaInvalidBits = 0xFFFFFFFEFFFFFFFFull;
inline constexpr std::uint64_t kFormulaNotComputedBits = 0xFFFFFFFFFFFFFFFFull;

class IDataSource {
public:
    virtual bool GetBarCount(int* count) = 0;
    virtual bool GetDataBarCount(int* count) = 0;
    virtual bool GetValue(int code, int bar, double* value) = 0;
    virtual bool GetStockValue(int code, double* value) = 0;
    virtual bool GetSegmentBound(int bar, bool forward, int* bound) = 0;
    virtual bool GetPeriod(int* type, int* multiple) = 0;
    virtual bool GetBarTime(int bar, std::int64_t* time) = 0;
    virtual bool FindBarByTime(std::int64_t time, int* bar) = 0;
    virtual bool DateToTime(std::int64_t date, std::int64_t* time) = 0;

protected:
    ~IDataSource() = default;  // owned by the host
};

// Optional beside IDataSource: a source that can hand out a whole field at
// once implements this too, and the calculator reads fields column by column.
class IDataSourceColumns {
public:
    // Values of per-bar field `code` for bars [from, from + count); has[i] is 0
    // where GetValue would answer false. False: the field is refused.
    virtual bool GetColumn(int code, int from, int count, double* values, unsigned char* has) = 0;

protected:
    ~IDataSourceColumns() = default;
};

class IIndexCalculator {
public:
    virtual bool SetParser(IIndexParser* parser) = 0;
    virtual bool SetDataSource(IDataSource* source) = 0;
    virtual bool Calculate(int from, int to, bool force) = 0;
    virtual bool Stop() = 0;
    virtual bool PublishResult() = 0;
    virtual bool FreeResult() = 0;
    virtual bool GetCalcRange(int* from, int* to) = 0;
    virtual bool GetValue(int line, int bar, double* value) = 0;
    virtual bool GetValues(int line, int from, int to, double* values, bool* valid) = 0;
    virtual bool GetMinMax(int from, int to, const std::set<int>& excludedLines, double* min,
                           double* max) = 0;
    virtual bool GetArgValue(int line, int argument, int bar, double* value) = 0;
    virtual bool GetDrawInfo(int from, int to, int step, const std::set<int>& excludedLines,
                             VLDrawInfo::GraphDrawInfoVec* out) = 0;
    virtual bool FreeDrawInfo(VLDrawInfo::GraphDrawInfoVec* out) = 0;

protected:
    ~IIndexCalculator() = default;  // released only through IndexObjCreator
};
