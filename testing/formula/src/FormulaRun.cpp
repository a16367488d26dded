#include <vltesting_formula/FormulaRun.h>

#include <bit>
#include <cmath>

namespace vltest {

double FormulaInvalid() {
    return std::bit_cast<double>(kFormulaInvalidBits);
}
bool IsFormulaInvalid(double v) {
    return std::bit_cast<std::uint64_t>(v) == kFormulaInvalidBits;
}
bool IsFormulaNotComputed(double v) {
    return std::bit_cast<std::uint64_t>(v) == kFormulaNotComputedBits;
}

FormulaRun RunFormula(const std::string& formula, TableDataSource& source, int from, int to) {
    FormulaRun r;
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    r.compiled = parser->Compile(formula, {}, {});
    parser->GetLastError(&r.error);
    int bars = 0;
    source.GetBarCount(&bars);
    if (to < 0) to = bars - 1;
    if (r.compiled) {
        calc->SetParser(parser);
        calc->SetDataSource(&source);
        r.calculated = calc->Calculate(from, to, false);
        int lines = 0;
        parser->GetOutputLineCount(&lines);
        for (int line = 0; line < lines; ++line) {
            std::vector<double> values(static_cast<std::size_t>(bars));
            bool* ok = new bool[static_cast<std::size_t>(bars)];
            std::vector<bool> valid(static_cast<std::size_t>(bars), false);
            if (bars > 0 && calc->GetValues(line, 0, bars - 1, values.data(), ok))
                for (int t = 0; t < bars; ++t) valid[t] = ok[t];
            delete[] ok;
            r.lines.push_back(std::move(values));
            r.valid.push_back(std::move(valid));
        }
    }
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
    return r;
}

TableDataSource SourceFromClose(const std::vector<double>& close) {
    TableDataSource s(static_cast<int>(close.size()));
    std::vector<double> open(close.size()), high(close.size()), low(close.size()),
        vol(close.size());
    for (std::size_t i = 0; i < close.size(); ++i) {
        open[i] = i ? close[i - 1] : close[i];
        high[i] = std::max(open[i], close[i]) + 0.5;
        low[i] = std::min(open[i], close[i]) - 0.5;
        vol[i] = 1000 + static_cast<double>(i % 7) * 100;
    }
    s.SetField(kFieldClose, close);
    s.SetField(kFieldOpen, open);
    s.SetField(kFieldHigh, high);
    s.SetField(kFieldLow, low);
    s.SetField(kFieldVol, vol);
    return s;
}

}  // namespace vltest
