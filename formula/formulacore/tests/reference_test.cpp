// The column engine against the bar-by-bar interpreter of the evaluation
// rules, on random formulas over a series with gaps: every bar of every line
// equal to the bit.
#include <gtest/gtest.h>
#include <vltesting_formula/FormulaRun.h>
#include <vltesting_formula/PerBarReference.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

namespace {

// Random formulas in which every windowed or recursive call is the whole
// expression of an intermediate, and every intermediate is drawn as an
// output before anything else reads it: the bar-by-bar visits then reach each
// call site at every bar in ascending order, where the rules and the column
// engine must agree. (Inline calls that the bar-by-bar visits skip at some
// bars, behind a short-circuit or read at several offsets, restart their
// recursions and window states there; see the architecture notes.)
class FormulaMaker {
public:
    explicit FormulaMaker(unsigned seed) : rng_(seed) {}
    std::string Plain(int depth) {
        const int pick = static_cast<int>(rng_() % (depth > 0 ? 14 : 5));
        switch (pick) {
            case 0:
                return "c";
            case 1:
                return "o";
            case 2:
                return "h";
            case 3:
                return "l";
            case 4:
                return vars_.empty() ? "c" : vars_[rng_() % vars_.size()];
            case 5:
            case 6:
                return "(" + Plain(depth - 1) + Op() + Plain(depth - 1) + ")";
            case 7:
                return "max(" + Plain(depth - 1) + "," + Plain(depth - 1) + ")";
            case 8:
                return "min(" + Plain(depth - 1) + "," + Plain(depth - 1) + ")";
            case 9:
                return "abs(" + Plain(depth - 1) + ")";
            case 10:
                return "if(" + Plain(depth - 1) + ">" + Plain(depth - 1) + "," + Plain(depth - 1) +
                       "," + Plain(depth - 1) + ")";
            case 11:
                return "cross(" + Plain(depth - 1) + "," + Plain(depth - 1) + ")";
            case 12:
                return "ref(" + Plain(depth - 1) + "," + Period() + ")";
            default:
                return "not(" + Plain(depth - 1) + ")";
        }
    }
    std::string Windowed() {
        const std::string x = Plain(2), p = Period();
        switch (rng_() % 9) {
            case 0:
                return "sum(" + x + "," + p + ")";
            case 1:
                return "ma(" + x + "," + p + ")";
            case 2:
                return "ema(" + x + "," + p + ")";
            case 3:
                return "sma(" + x + "," + p + ",2)";
            case 4:
                return "dma(" + x + ",0.3)";
            case 5:
                return "hhv(" + x + "," + p + ")";
            case 6:
                return "llv(" + x + "," + p + ")";
            case 7:
                return "count(" + x + ">" + Plain(1) + "," + p + ")";
            default:
                return "std(" + x + "," + p + ")";
        }
    }
    std::string Formula() {
        vars_.clear();
        std::string f, draws;
        const int intermediates = 1 + static_cast<int>(rng_() % 4);
        for (int i = 0; i < intermediates; ++i) {
            const std::string name = "x" + std::to_string(i);
            f += name + ":=" + Windowed() + ";";
            draws += "o" + std::to_string(i) + ":" + name + ";";
            vars_.push_back(name);
        }
        f += draws;
        const int outputs = static_cast<int>(rng_() % 3);
        for (int i = 0; i < outputs; ++i) f += "a" + std::to_string(i) + ":" + Plain(3) + ";";
        return f;
    }

private:
    std::string Op() {
        static const char* ops[] = {"+", "-", "*", "/", ">", "<", "=", " and ", " or "};
        return ops[rng_() % std::size(ops)];
    }
    std::string Period() {
        const int n = 1 + static_cast<int>(rng_() % 6);
        // Sometimes a period that is computed per bar (and invalid in gaps).
        return rng_() % 4 == 0 ? "(" + std::to_string(n) + "+c*0)" : std::to_string(n);
    }
    std::mt19937 rng_;
    std::vector<std::string> vars_;
};

TEST(FormulaReference, ColumnsMatchTheBarByBarRules) {
    std::vector<double> close(90);
    for (int i = 0; i < 90; ++i) close[i] = 10 + std::sin(i * 0.4) * 3 + (i % 5) * 0.25;
    auto source = vltest::SourceFromClose(close);
    for (int gap : {7, 30, 31, 60}) source.AddGap(gap);
    source.SetDataBars(86);
    FormulaMaker maker(2024);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string formula = maker.Formula();
        vltest::FormulaRun engine = vltest::RunFormula(formula, source);
        ASSERT_TRUE(engine.compiled) << formula << " code " << engine.error.code;
        IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
        ASSERT_TRUE(parser->Compile(formula, {}, {}));
        CCalculateInfo* info = nullptr;
        parser->GetCalculateInfo(&info);
        vltest::PerBarReference reference;
        ASSERT_TRUE(reference.Run(*info, source)) << formula;
        for (std::size_t line = 0; line < engine.lines.size(); ++line) {
            const auto want = reference.LineValues(static_cast<int>(line));
            ASSERT_EQ(want.size(), 86u);
            for (int t = 0; t < 86; ++t)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(engine.lines[line][t]),
                          std::bit_cast<std::uint64_t>(want[t]))
                    << formula << " line " << line << " bar " << t << ": " << engine.lines[line][t]
                    << " vs " << want[t];
        }
        ++compared;
        IndexObjCreator::ReleaseIndexParserObj(&parser);
    }
    EXPECT_EQ(compared, 400);
}

}  // namespace
