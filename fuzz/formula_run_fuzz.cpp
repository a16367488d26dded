// Compiles arbitrary formulas and runs them over a short series with gaps.
// Reading fields in bulk and bar by bar must give bit-identical columns, a
// forced recalculation must repeat them, and drawing records must build.
// Where the bar-by-bar interpreter covers the formula, every line must equal
// its values to the bit, also where the rules visit calls that keep state in
// their own order (inside REF, CROSS and windows, RAND at several places,
// variables that several lines reach, variables first reached at a later bar
// than the one a skipping AND or OR left out).
#include <Formulacore/IndexCalculator.h>
#include <vltesting_formula/PerBarReference.h>
#include <vltesting_formula/TableDataSource.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 48;

vltest::TableDataSource MakeSource(bool bulk) {
    vltest::TableDataSource s(kBars);
    std::vector<double> c(kBars), o(kBars), h(kBars), l(kBars), v(kBars);
    for (int i = 0; i < kBars; ++i) {
        c[i] = 10 + std::sin(i * 0.7) * 3;
        o[i] = i ? c[i - 1] : c[i];
        h[i] = std::max(o[i], c[i]) + 0.25;
        l[i] = std::min(o[i], c[i]) - 0.25;
        v[i] = 100 + i;
    }
    s.SetField(4, c);
    s.SetField(2, o);
    s.SetField(1, h);
    s.SetField(3, l);
    s.SetField(6, v);
    s.AddGap(20);
    s.SetDataBars(kBars - 3);
    std::vector<std::int64_t> times;
    for (int i = 0; i < kBars; ++i) times.push_back(1700000000 + 86400LL * i);
    s.SetTimes(times);
    s.bulkReads = bulk;
    return s;
}

// The lines as the bar-by-bar rules give them, bar 0 to the last data bar;
// empty when the interpreter does not cover the formula.
using Lines = std::vector<std::vector<std::uint64_t>>;

// RAND goes on drawing from the calculator's sequence, so a forced
// recalculation gives new numbers.
bool DrawsRandom(IIndexParser* parser) {
    CCalculateInfo* info = nullptr;
    parser->GetCalculateInfo(&info);
    if (!info) return false;
    for (const ExprNode& n : info->nodes)
        if ((n.op == NodeCall || n.op == NodeCallState) && n.count > 0 &&
            info->Kind(n, 0) == OpndFunc && info->Value(n, 0) == 23)
            return true;
    return false;
}

// The lines as the bar-by-bar rules give them, bar 0 to the last data bar
// (empty for a line that is not a value line); none when the interpreter does
// not cover the formula.
Lines Reference(IIndexParser* parser) {
    CCalculateInfo* info = nullptr;
    parser->GetCalculateInfo(&info);
    if (!info) return {};
    auto source = MakeSource(false);
    vltest::PerBarReference reference;
    if (!reference.Run(*info, source)) return {};
    Lines lines;
    for (int line = 0; line < static_cast<int>(info->outputs.size()); ++line) {
        lines.emplace_back();
        for (double v : reference.LineValues(line))
            lines.back().push_back(std::bit_cast<std::uint64_t>(v));
    }
    return lines;
}

Lines Columns(IIndexParser* parser, IDataSource* source, bool force) {
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    calc->SetParser(parser);
    calc->SetDataSource(source);
    if (!calc->Calculate(0, kBars - 1, false)) std::abort();
    if (force && !calc->Calculate(0, kBars - 1, true)) std::abort();
    Lines bits;
    int lines = 0;
    parser->GetOutputLineCount(&lines);
    std::vector<double> values(kBars);
    bool valid[kBars];
    for (int line = 0; line < lines; ++line) {
        bits.emplace_back();
        if (calc->GetValues(line, 0, kBars - 1, values.data(), valid))
            for (double v : values) bits.back().push_back(std::bit_cast<std::uint64_t>(v));
    }
    calc->PublishResult();
    VLDrawInfo::GraphDrawInfoVec out;
    calc->GetDrawInfo(0, kBars - 1, 0, {}, &out);
    double mn = 0, mx = 0;
    calc->GetMinMax(0, kBars - 1, {}, &mn, &mx);
    calc->FreeDrawInfo(&out);
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    if (parser->Compile(text, {"n"}, {3.f})) {
        auto bulk = MakeSource(true);
        auto perBar = MakeSource(false);
        const auto a = Columns(parser, &bulk, false);
        const auto b = Columns(parser, &perBar, true);
        if (a != b && !DrawsRandom(parser)) std::abort();
        const Lines want = Reference(parser);
        for (std::size_t line = 0; line < want.size() && line < a.size(); ++line) {
            // The calculator's lines hold every bar; the reference stops at the data bars.
            if (want[line].empty() || a[line].size() < want[line].size()) continue;
            if (!std::equal(want[line].begin(), want[line].end(), a[line].begin())) std::abort();
        }
    }
    IndexObjCreator::ReleaseIndexParserObj(&parser);
    return 0;
}
