#pragma once
// Compiles a formula and runs it through a calculator over a table source:
// the columns of its output lines, with the reserved patterns as they are.
#include <Formulacore/IndexCalculator.h>
#include <vltesting_formula/TableDataSource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

inline constexpr int kFieldHigh = 1, kFieldOpen = 2, kFieldLow = 3, kFieldClose = 4, kFieldVol = 6;

double FormulaInvalid();
bool IsFormulaInvalid(double v);
bool IsFormulaNotComputed(double v);

struct FormulaRun {
    bool compiled = false;
    bool calculated = false;
    IndexParseError error{};
    std::vector<std::vector<double>>
        lines;  // per output line, per bar (not valid: the stored pattern)
    std::vector<std::vector<bool>> valid;
};

// Runs `formula` over `source` for bars [from, to] (to < 0: the last bar).
FormulaRun RunFormula(const std::string& formula, TableDataSource& source, int from = 0,
                      int to = -1);

// A source whose close is `close`; open, high and low follow from it.
TableDataSource SourceFromClose(const std::vector<double>& close);

}  // namespace vltest
