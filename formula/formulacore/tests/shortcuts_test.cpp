// Shortcuts of the column evaluation give, to the bit, what the kernels give
// one call at a time: recursions computed side by side, and calls written
// twice computed once. Against the bar-by-bar rules from bar 0, and against
// the same calls split over separate lines at later starting bars.
#include <gtest/gtest.h>
#include <vltesting_formula/FormulaRun.h>
#include <vltesting_formula/PerBarReference.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

namespace {

std::vector<double> Close(int bars) {
    std::vector<double> close(static_cast<std::size_t>(bars));
    for (int i = 0; i < bars; ++i) close[i] = 10 + std::sin(i * 0.37) * 3 + (i % 7) * 0.31;
    return close;
}

// A recursion over a field or a variable, with literal periods.
std::string Recursion(std::mt19937& rng) {
    static const char* const kX[] = {"c", "o", "h", "l", "xv"};
    const std::string x = kX[rng() % 5], n = std::to_string(1 + rng() % 30);
    return rng() % 2 ? "ema(" + x + "," + n + ")"
                     : "sma(" + x + "," + n + "," + std::to_string(1 + rng() % 4) + ")";
}

void ExpectSameBits(const std::vector<double>& got, const std::vector<double>& want, int bars,
                    const std::string& what) {
    ASSERT_GE(got.size(), static_cast<std::size_t>(bars)) << what;
    ASSERT_GE(want.size(), static_cast<std::size_t>(bars)) << what;
    for (int t = 0; t < bars; ++t)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[t]), std::bit_cast<std::uint64_t>(want[t]))
            << what << " bar " << t << ": " << got[t] << " vs " << want[t];
}

TEST(FormulaPairedRecursions, MatchTheBarByBarRules) {
    std::mt19937 rng(77);
    // Clean data take the paired loop; gaps and a short data range do not.
    for (bool gaps : {false, true}) {
        auto source = vltest::SourceFromClose(Close(120));
        if (gaps) {
            for (int gap : {0, 9, 40, 41}) source.AddGap(gap);
            source.SetDataBars(110);
        }
        const int bars = gaps ? 110 : 120;
        for (int round = 0; round < 60; ++round) {
            static const char* const kOps[] = {"-", "+", "*", "/", ">"};
            const std::string formula = "xv:=c*2-o;a:" + Recursion(rng) + kOps[rng() % 5] +
                                        Recursion(rng) + ";b:" + Recursion(rng) + "-" +
                                        Recursion(rng) + "*2;";
            vltest::FormulaRun engine = vltest::RunFormula(formula, source);
            ASSERT_TRUE(engine.compiled) << formula << " code " << engine.error.code;
            IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
            ASSERT_TRUE(parser->Compile(formula, {}, {}));
            CCalculateInfo* info = nullptr;
            parser->GetCalculateInfo(&info);
            vltest::PerBarReference reference;
            ASSERT_TRUE(reference.Run(*info, source)) << formula;
            for (int line = 0; line < 2; ++line)
                ExpectSameBits(engine.lines[static_cast<std::size_t>(line)],
                               reference.LineValues(line), bars, formula);
            IndexObjCreator::ReleaseIndexParserObj(&parser);
            if (HasFatalFailure()) return;
        }
    }
}

// Seeding at a later first bar, and the same call written on both sides.
TEST(FormulaPairedRecursions, EqualTheRecursionsOnSeparateLines) {
    auto source = vltest::SourceFromClose(Close(200));
    const struct {
        const char *paired, *separate;
    } kCases[] = {
        {"a:ema(c,12)-ema(c,26);", "p:=ema(c,12);q:=ema(c,26);a:p-q;"},
        {"a:sma(h,9,2)/sma(l,5,1);", "p:=sma(h,9,2);q:=sma(l,5,1);a:p/q;"},
        {"a:ema(c,7)-ema(c,7);", "p:=ema(c,7);q:=ema(c,7);a:p-q;"},
        {"xv:=(c+o)/2;a:sma(xv,3,1)+ema(c,1);", "xv:=(c+o)/2;p:=sma(xv,3,1);q:=ema(c,1);a:p+q;"},
    };
    for (const auto& one : kCases)
        for (int from : {0, 1, 37, 199}) {
            const auto paired = vltest::RunFormula(one.paired, source, from);
            const auto separate = vltest::RunFormula(one.separate, source, from);
            ASSERT_TRUE(paired.calculated && separate.calculated) << one.paired;
            ExpectSameBits(paired.lines.back(), separate.lines.back(), 200,
                           std::string(one.paired) + " from " + std::to_string(from));
        }
}

// A windowed call over fields and literals, written again further on.
TEST(FormulaRepeatedCalls, MatchTheBarByBarRules) {
    std::mt19937 rng(5);
    auto call = [&] {
        static const char* const kF[] = {"hhv", "llv", "ma", "sum", "std", "ref"};
        static const char* const kX[] = {"c", "o", "h", "l"};
        return std::string(kF[rng() % 6]) + "(" + kX[rng() % 4] + "," +
               std::to_string(1 + rng() % 12) + ")";
    };
    for (bool gaps : {false, true}) {
        auto source = vltest::SourceFromClose(Close(100));
        if (gaps) {
            for (int gap : {3, 20, 21, 50}) source.AddGap(gap);
            source.SetDataBars(95);
        }
        const int bars = gaps ? 95 : 100;
        for (int round = 0; round < 60; ++round) {
            const std::string w = call(), other = call();
            // Behind a left operand that is invalid at the first bars, too.
            const std::string formula = "a:(c-" + w + ")/(" + other + "-" + w + ")*100;b:" + w +
                                        "+ref(c,3)*" + w + ";d:max(" + w + "," + other + ");";
            vltest::FormulaRun engine = vltest::RunFormula(formula, source);
            ASSERT_TRUE(engine.compiled) << formula << " code " << engine.error.code;
            IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
            ASSERT_TRUE(parser->Compile(formula, {}, {}));
            CCalculateInfo* info = nullptr;
            parser->GetCalculateInfo(&info);
            vltest::PerBarReference reference;
            ASSERT_TRUE(reference.Run(*info, source)) << formula;
            for (int line = 0; line < 3; ++line)
                ExpectSameBits(engine.lines[static_cast<std::size_t>(line)],
                               reference.LineValues(line), bars, formula);
            IndexObjCreator::ReleaseIndexParserObj(&parser);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FormulaRepeatedCalls, EqualTheCallsOnSeparateLines) {
    auto source = vltest::SourceFromClose(Close(150));
    source.AddGap(70);
    const struct {
        const char *repeated, *separate;
    } kCases[] = {
        // The separate lines read the fields through variables, which are
        // never matched, so each of their calls is computed.
        {"a:(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;",
         "lv:=l;hv:=h;p:=llv(lv,9);q:=llv(lv,9);a:(c-p)/(hhv(hv,9)-q)*100;"},
        {"a:sum(o,5)+sum(o,5)+ma(c,4)*ma(c,4);",
         "ov:=o;cv:=c;p:=sum(ov,5);q:=sum(ov,5);r:=ma(cv,4);s:=ma(cv,4);a:p+q+r*s;"},
        // Periods or fields differ: nothing is shared.
        {"a:hhv(h,9)-hhv(h,8)+llv(h,3)/llv(l,3);",
         "hv:=h;lv:=l;p:=hhv(hv,9);q:=hhv(hv,8);a:p-q+llv(hv,3)/llv(lv,3);"},
    };
    for (const auto& one : kCases)
        for (int from : {0, 12, 149}) {
            const auto repeated = vltest::RunFormula(one.repeated, source, from);
            const auto separate = vltest::RunFormula(one.separate, source, from);
            ASSERT_TRUE(repeated.calculated && separate.calculated) << one.repeated;
            ExpectSameBits(repeated.lines.back(), separate.lines.back(), 150,
                           std::string(one.repeated) + " from " + std::to_string(from));
        }
}

}  // namespace
