// The column engine against the bar-by-bar interpreter of the evaluation
// rules, on random formulas over a series with gaps: every bar of every line
// equal to the bit.
#include <gtest/gtest.h>
#include <vltesting_formula/FormulaRun.h>
#include <vltesting_formula/PerBarReference.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/PerBarEval.h"

namespace {

// Random formulas in which every intermediate is a windowed or recursive
// call drawn as an output before anything else reads it. With `inlineCalls`
// the output lines also hold such calls inline, under operators, MAX, MIN,
// ABS, NOT and IF: behind an invalid left operand or an invalid first
// argument of MAX or MIN the rules skip them at that bar, and their
// recursions and window states restart after it.
class FormulaMaker {
public:
    explicit FormulaMaker(unsigned seed, bool inlineCalls = false, bool anywhere = false,
                          bool math = false)
        : rng_(seed), inlineCalls_(inlineCalls || anywhere), anywhere_(anywhere), math_(math) {}
    // `inl`: a windowed call may stand here (the rules read this operand at
    // the current bar only).
    std::string Plain(int depth, bool inl = false) {
        // `anywhere_`: windowed calls and RAND also inside REF, CROSS and
        // windows, where the rules visit them at several bars per bar.
        if (anywhere_) inl = true;
        if (math_ && depth > 0 && rng_() % 3 == 0) return Math(depth);
        const int kinds = depth > 0 ? (inl && inlineCalls_ ? (anywhere_ ? 18 : 17) : 14) : 5;
        const int pick = static_cast<int>(rng_() % kinds);
        auto P = [&] { return Plain(depth - 1, inl); };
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
                return "(" + P() + Op() + P() + ")";
            case 7:
                return "max(" + P() + "," + P() + ")";
            case 8:
                return "min(" + P() + "," + P() + ")";
            case 9:
                return "abs(" + P() + ")";
            case 10:
                return "if(" + P() + ">" + P() + "," + P() + "," + P() + ")";
            case 11:
                return "cross(" + Plain(depth - 1) + "," + Plain(depth - 1) + ")";
            case 12:
                return "ref(" + Plain(depth - 1) + "," + Period() + ")";
            case 13:
                return "not(" + P() + ")";
            case 14:
                // Invalid at the first bars and in gaps: a left operand that skips.
                return "(ref(c," + std::to_string(rng_() % 4) + ")" + Op() + Windowed() + ")";
            case 17:
                return "rand(" + std::to_string(1 + rng_() % 40) + ")";
            default:
                return Windowed();
        }
    }
    std::string Windowed() {
        const std::string x = Plain(anywhere_ ? 1 : 2), p = Period();
        if (math_ && rng_() % 2) return Counting(x, p);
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
        for (int i = 0; i < outputs; ++i) f += "a" + std::to_string(i) + ":" + Plain(3, true) + ";";
        return f;
    }
    // Undrawn intermediates that several lines read, each anywhere in it.
    std::string SharedLines() {
        vars_.clear();
        std::string f;
        const int intermediates = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < intermediates; ++i) {
            const std::string name = "x" + std::to_string(i);
            f += name + ":=" + (i > 0 && rng_() % 2 ? Plain(2, true) : Windowed()) + ";";
            vars_.push_back(name);
        }
        const int lines = 2 + static_cast<int>(rng_() % 2);
        for (int i = 0; i < lines; ++i) f += "a" + std::to_string(i) + ":" + Plain(3, true) + ";";
        return f;
    }
    // Intermediates that only one drawing line reads, anywhere in it.
    std::string OneLine() {
        vars_.clear();
        std::string f;
        const int intermediates = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < intermediates; ++i) {
            const std::string name = "x" + std::to_string(i);
            // Later intermediates may read earlier ones.
            f += name + ":=" + (i > 0 && rng_() % 2 ? Plain(2, true) : Windowed()) + ";";
            vars_.push_back(name);
        }
        if (rng_() % 2) return f + "a:" + Plain(3, true) + ";";
        // Invalid at the first bars: the variable is first reached after them.
        return f + "a:max(ma(c," + std::to_string(2 + rng_() % 6) + ")," + vars_.back() + ")+" +
               Plain(2, true) + ";";
    }

    // Variables holding state that lines read through CROSS, REF and
    // comparisons behind AND or OR with an operand that is invalid at some
    // bars: the rules first reach such a variable at a bar after the one
    // skipped, then at the skipped bar, and several lines share them.
    std::string SkippedState() {
        vars_.clear();
        std::string f;
        const int stepping = 2 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < stepping; ++i) {
            const std::string name = "v" + std::to_string(i);
            std::string def;
            if (i > 0 && rng_() % 2) {
                const std::string from = vars_[rng_() % vars_.size()];
                const std::string p = std::to_string(2 + rng_() % 5);
                switch (rng_() % 5) {
                    case 0:
                        def = "ema(" + from + "," + p + ")";
                        break;
                    case 1:
                        def = "sma(" + from + "," + p + ",1)";
                        break;
                    case 2:
                        def = "ma(" + from + "," + p + ")";
                        break;
                    case 3:
                        def = "3*" + from + "-2*sma(" + from + "," + p + ",1)";
                        break;
                    default:
                        def = "sum(" + from + "," + p + ")/" + p;
                        break;
                }
            } else {
                def = Windowed();
            }
            f += name + ":=" + def + ";";
            vars_.push_back(name);
        }
        auto V = [&] { return vars_[rng_() % vars_.size()]; };
        auto reader = [&]() -> std::string {
            switch (rng_() % 6) {
                case 0:
                case 1:
                    return "cross(" + V() + "," + V() + ")";
                case 2:
                    return "ref(" + V() + "," + std::to_string(rng_() % 3) + ")>c";
                case 3:
                    return V() + ">" + V();
                case 4:
                    return "cross(" + V() + ",ma(c,3))";
                default:
                    return "max(ref(c,2)," + V() + ")";
            }
        };
        auto guard = [&]() -> std::string {
            switch (rng_() % 4) {
                case 0:
                    return "cross(ma(c,3),ma(c,5))";
                case 1:
                    return "(ref(c," + std::to_string(rng_() % 4) + ")>o)";
                case 2:
                    return "cross(" + V() + ",ref(c,1))";
                default:
                    return "(ref(c,2)-c)";
            }
        };
        const int lines = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < lines; ++i) {
            if (rng_() % 4 == 0) {
                // A drawing line: its arguments are walked one after another.
                f += "stickline(" + guard() + " and " + reader() + "," + V() + "," + V() + ",1,0);";
                continue;
            }
            f += "s" + std::to_string(i) + ":" + guard();
            const int terms = 1 + static_cast<int>(rng_() % 3);
            for (int t = 0; t < terms; ++t) f += (rng_() % 3 ? " and " : " or ") + reader();
            f += ";";
        }
        return f;
    }

    // Conditions over the last bars, most carrying a run or a count from
    // the bar before.
    std::string Counting(const std::string& x, const std::string& p) {
        switch (rng_() % 20) {
            case 18:
                return "avedev(" + x + "," + p + ")";
            case 19:
                return "devsq(" + x + "," + p + ")";
            case 15:
                return "stdp(" + x + "," + p + ")";
            case 16:
                return "var(" + x + "," + p + ")";
            case 17:
                return "varp(" + x + "," + p + ")";
            case 14:
                return "wma(" + x + "," + p + ")";
            case 12:
                return "hhvbars(" + x + "," + p + ")";
            case 13:
                return "llvbars(" + x + "," + p + ")";
            case 7:
                return "barscount(" + x + ")";
            case 8:
                return "barslast(" + x + ">" + Plain(1) + ")";
            case 9:
                return "barssince(" + x + ">" + Plain(1) + ")";
            case 10:
                return "barslastcount(" + x + ">" + Plain(1) + ")";
            case 11:
                return "barssincen(" + x + ">" + Plain(1) + "," + p + ")";
            case 0:
                return "exist(" + x + ">" + Plain(1) + "," + p + ")";
            case 1:
                return "every(" + x + ">" + Plain(1) + "," + p + ")";
            case 2:
                return "upnday(" + x + "," + p + ")";
            case 3:
                return "downnday(" + x + "," + p + ")";
            case 4:
                return "nday(" + x + "," + Plain(1) + "," + p + ")";
            case 5:
                return "longcross(" + x + "," + Plain(1) + "," + p + ")";
            default:
                return "last(" + x + ">" + Plain(1) + "," + p + "," + std::to_string(rng_() % 3) +
                       ")";
        }
    }

    // A function of one number from its arguments at the bar; later
    // arguments are read only where the earlier ones are valid.
    std::string Math(int depth) {
        auto P = [&] { return Plain(depth - 1, true); };
        switch (rng_() % 16) {
            case 0:
                return "mod(" + P() + "," + P() + ")";
            case 1:
                return "sqrt(" + P() + "-10)";
            case 2:
                return "pow(" + P() + ",2)";
            case 3:
                return "intpart(" + P() + ")";
            case 4:
                return "fracpart(" + P() + ")";
            case 5:
                return "round(" + P() + ")";
            case 6:
                return "round2(" + P() + "," + P() + ")";
            case 7:
                return "sign(" + P() + "-10)";
            case 8:
                return "between(" + P() + "," + P() + "," + P() + ")";
            case 9:
                return "ln(" + P() + ")";
            case 10:
                return "exp(" + P() + "/10)";
            case 11:
                return "ceiling(" + P() + ")";
            case 12:
                return "floor(" + P() + ")";
            case 13:
                return "atan(" + P() + ")+asin(" + P() + "/20)";
            case 14:
                return "cos(" + P() + ")*sin(" + P() + ")";
            default:
                return "acos(" + P() + "/20)+log(" + P() + ")";
        }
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
    bool inlineCalls_;
    bool anywhere_;
    bool math_;
    std::vector<std::string> vars_;
};

void ExpectSameAsReference(const std::string& formula, vltest::TableDataSource& source) {
    vltest::FormulaRun engine = vltest::RunFormula(formula, source);
    ASSERT_TRUE(engine.compiled) << formula << " code " << engine.error.code;
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    ASSERT_TRUE(parser->Compile(formula, {}, {}));
    CCalculateInfo* info = nullptr;
    parser->GetCalculateInfo(&info);
    vltest::PerBarReference reference;
    ASSERT_TRUE(reference.Run(*info, source)) << formula;
    int bars = 0;
    source.GetDataBarCount(&bars);
    for (std::size_t line = 0; line < engine.lines.size(); ++line) {
        const auto want = reference.LineValues(static_cast<int>(line));
        if (want.empty()) continue;  // a drawing line without values
        ASSERT_EQ(want.size(), static_cast<std::size_t>(bars));
        for (int t = 0; t < bars; ++t)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(engine.lines[line][t]),
                      std::bit_cast<std::uint64_t>(want[t]))
                << formula << " line " << line << " bar " << t << ": " << engine.lines[line][t]
                << " vs " << want[t];
    }
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

vltest::TableDataSource GappedSource() {
    std::vector<double> close(90);
    for (int i = 0; i < 90; ++i) close[i] = 10 + std::sin(i * 0.4) * 3 + (i % 5) * 0.25;
    auto source = vltest::SourceFromClose(close);
    for (int gap : {7, 30, 31, 60}) source.AddGap(gap);
    source.SetDataBars(86);
    return source;
}

// Calls that keep state, skipped at some bars by the rules: they restart
// after a skipped bar.
TEST(FormulaReference, SkippedCallsRestartTheirState) {
    auto source = GappedSource();
    for (const char* formula : {
             "a0:=ref(c,3);a:max(a0,dma(sum(c,6),0.3));",
             "a:min(ref(c,2),ema(c,5));",
             "a:ref(c,1)+sma(c,4,1);",
             "a:(c>o) and ref(c,3)*0+ma(c,3);",
             "a:max(ref(c,2),hhv(c,4))+min(ref(h,1),std(c,3));",
             "a:(ref(c,2)-count(c>o,3))*(ref(c,1)/sum(c,2));",
             "a:abs(max(ref(c,1),max(ref(c,3),ema(c,2))));",
         })
        ExpectSameAsReference(formula, source);
}

// A variable holding state that is read only where the rules may skip it is
// computed at those bars alone.
TEST(FormulaReference, VariablesReadBehindSkipsRestartTheirState) {
    auto source = GappedSource();
    for (const char* formula : {
             "p:=ema(c,5);a:max(ma(c,4),p);",
             "p:=sum(c,3);q:=p*2;a:min(hhv(c,5),q)+ma(c,3);",
             "p:=dma(c,0.4);u:=sma(p,3,1);a:ma(c,6)*0+u;b:c;",
             "p:=ema(c,3);a:(ma(c,5)>ma(c,8)) and ma(c,2)*0+p>10;",
         })
        ExpectSameAsReference(formula, source);
}

TEST(FormulaReference, VariablesOfOneLineMatchTheBarByBarRules) {
    auto source = GappedSource();
    FormulaMaker maker(913, true);
    for (int round = 0; round < 400; ++round) {
        ExpectSameAsReference(maker.OneLine(), source);
        if (HasFatalFailure()) return;
    }
}

TEST(FormulaReference, InlineCallsBehindSkipsMatchTheBarByBarRules) {
    auto source = GappedSource();
    FormulaMaker maker(77, true);
    for (int round = 0; round < 300; ++round) {
        ExpectSameAsReference(maker.Formula(), source);
        if (HasFatalFailure()) return;
    }
}

// Calls that keep state inside REF, CROSS and windows, RAND at several
// places, variables holding state that several lines reach at different
// bars: the rules visit them in their own order, and the engine follows it.
TEST(FormulaReference, StateVisitedAtSeveralBarsMatchesTheBarByBarRules) {
    auto source = GappedSource();
    for (const char* formula : {
             "a:ref(ma(c,3),1);",
             "a:ref(ema(c,4),2)+ref(hhv(c,3),1);",
             "a:cross(ma(c,3),ma(c,6));",
             "a:sum(ma(c,3),4);",
             "a:std(sum(c,3),4)+hhv(ema(c,3),5);",
             "a:rand(10);b:rand(20);",
             "a:rand(100)+rand(100)*1000;",
             "a:ref(rand(50),1);",
             "x:=ma(c,4);a:max(ref(c,5),x);b:x;",
             "x:=sum(c,3);a:if(ref(c,9)>10,x,0);b:ref(x,2);",
         })
        ExpectSameAsReference(formula, source);
    FormulaMaker maker(1357, true, true);
    int walked = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string formula = round % 2 ? maker.Formula() : maker.SharedLines();
        IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
        ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
        CCalculateInfo* info = nullptr;
        parser->GetCalculateInfo(&info);
        walked += fc::NeedsBarWalk(*info) ? 1 : 0;
        IndexObjCreator::ReleaseIndexParserObj(&parser);
        ExpectSameAsReference(formula, source);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(walked, 100);  // the shapes of interest are most of what is made
}

// The same shapes through the functions of one number at the bar (their
// arguments are read in order and no further than the first invalid one, so
// RAND inside them draws only where the rules reach it, in bar order) and
// through the conditions that carry a run or a count from bar to bar.
TEST(FormulaReference, SameBarFunctionsInTheWalkMatchTheBarByBarRules) {
    auto source = GappedSource();
    for (const char* formula : {
             "a:sqrt(rand(100))+rand(50);",
             "a:mod(ref(c,3),rand(7))+rand(90);",
             "a:round2(rand(1000)/7,rand(3));b:rand(10);",
             // A digit count past the largest int.
             "a:round2(c,3000000000)+round2(c,2147483647);",
             "a:between(ref(c,2),rand(20),rand(30)+5);",
             "a:ref(intpart(ma(c,3)*3),1)+ref(pow(sum(c,2),2),2);",
             "a:cross(fracpart(ema(c,3)),0.5);",
             "a:acos(rand(40)/20-1)+tan(rand(5));",
             // Runs and counts read at several bars, restarting after skips.
             "a:ref(every(c>ref(c,1),3),1)+ref(exist(c>11,4),2);",
             "a:sum(upnday(c,2),3)+ref(downnday(c,3),1);",
             "a:cross(nday(c,ma(c,3),2),0.5);b:ref(nday(c,o,3),2);",
             "a:ref(longcross(c,ma(c,5),3),1)+last(ref(c,1)>10,4,1);",
             "a:if(ref(c,2)>10,every(c>10,2),0)+rand(3)+rand(4);",
             "a:ref(barslast(c>11),2)+ref(barscount(ref(c,3)),1);",
             "a:sum(barssince(c>12),3)+ref(barslastcount(c>10),1);",
             "a:ref(barssincen(c>11,4),1)+barssincen(c>11,(3+c*0));",
             "a:ref(hhvbars(ma(c,2),4),1)+llvbars(ref(ema(c,3),1),(3+c*0));",
             "a:ref(wma(c,4),1)+wma(ref(c,1),(3+c*0));b:sum(wma(c,3),2);",
             "a:ref(var(c,4),1)+stdp(ref(c,1),(3+c*0));b:sum(varp(c,3),2)+ref(stdp(c,1),1);",
             "a:ref(avedev(c,4),1)+devsq(ref(c,1),(3+c*0));b:sum(devsq(c,3),2);",
             // Own-series averages read at bars behind the one computed,
             // seeded at the range start, clamped factors, gapped inputs.
             "a:ref(tma(c,0.5,0.5),1)+tma(ref(c,1),2,-1);b:cross(tma(c,0.3,0.7),c);",
             "a:ref(expma(c,3),2)+expma(ref(c,1),(3+c*0));b:cross(c,expma(c,4));",
             "a:ref(mema(c,3),1)+mema(ref(c,2),(2+c*0));b:sum(mema(c,4),2);",
             "a:ref(expmema(ma(c,3),4),1)+expmema(ref(c,1),3);b:cross(c,expmema(c,2));",
             "a:ref(valuewhen(c>11,h),1)+valuewhen(ref(c,1)>o,l);b:cross(c,valuewhen(c>h-1,o));",
             // ACOS beyond 1 is invalid and keeps a LOG(0) infinity from
             // reaching the sum; MA over one bar passes it on unchanged.
             "x0:=longcross(abs(l),c,(4+c*0));x1:=dma(rand(1),0.3);x2:=sma(if(x1>c,x0,c),5,2);"
             "x3:=ma(acos(l/20)+log(x0),(1+c*0));o0:x0;o1:x1;o2:x2;o3:x3;"
             "a0:ref(not(acos(l/20)+log(h)),4);a1:sign(h-10);",
             // Conditions behind guards whose order is settled on the first
             // bars, then carried over the whole series.
             "x0:=nday((ref(c,0)>hhvbars(abs(c),(1+c*0))),(ref(c,3)>count(every(cross(o,c)>not(c),5)"
             ">min(c,l),1)),4);x1:=between(round(h),c,(ref(c,3)=downnday(count(sma(not(h),6,2)"
             ">exp(o/10),(4+c*0)),2)));x2:=downnday(between(c,o,o),2);a0:ceiling(ceiling(min(c,o)));"
             "a1:atan(h)+asin((ref(c,2)=ema(sqrt(l-10),2))/20);",
         })
        ExpectSameAsReference(formula, source);
    // Seeds whose draws once set the walk and the rules apart.
    for (unsigned seed : {2468u, 62u, 73u}) {
        SCOPED_TRACE(seed);
        FormulaMaker maker(seed, true, true, true);
        int walked = 0;
        for (int round = 0; round < 300; ++round) {
            const std::string formula = round % 2 ? maker.Formula() : maker.SharedLines();
            IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
            ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
            CCalculateInfo* info = nullptr;
            parser->GetCalculateInfo(&info);
            walked += fc::NeedsBarWalk(*info) ? 1 : 0;
            IndexObjCreator::ReleaseIndexParserObj(&parser);
            ExpectSameAsReference(formula, source);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(walked, 50);
    }
}

// Variables holding state first reached out of bar order: at a bar after one
// whose read was skipped, the recursions and window sums start afresh, and
// the skipped bar, when a CROSS then reads it, continues from the bar before.
TEST(FormulaReference, StateFirstReachedOutOfBarOrderMatchesTheBarByBarRules) {
    auto source = GappedSource();
    for (const char* formula : {
             // The screen: x2 is skipped where x1 is invalid, then CROSS
             // reaches k and d at the bar after before the skipped bar.
             "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;"
             "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:=sma(rsv,3,1);d:=sma(k,3,1);"
             "j:=3*k-2*d;x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0 and j>0;",
             "k:=sma(c,3,1);d:=ma(k,2);s:ref(c,2)>o and cross(k,d);",
             "k:=sum(c,4);d:=ema(k,3);s:cross(ma(c,3),ma(c,5)) and cross(k,d);t:k;",
             "k:=ma(c,3);s:(ref(c,3)-c) or ref(k,1)>c;u:cross(k,o);",
         })
        ExpectSameAsReference(formula, source);
    // A rising start: the MACD cross is invalid at bar 1 (it reaches before
    // bar 0), so the KDJ cross is first evaluated at bar 2.
    std::vector<double> rising(60);
    for (int i = 0; i < 60; ++i) rising[i] = 10 + i * 0.05 + std::sin(i * 0.7);
    auto risingSource = vltest::SourceFromClose(rising);
    const std::string screen =
        "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;"
        "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:=sma(rsv,3,1);d:=sma(k,3,1);"
        "j:=3*k-2*d;x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0 and j>0;";
    for (const std::string& formula : {screen, screen + "kk:k;dd:d;", screen + "jj:j+ref(k,1);"})
        ExpectSameAsReference(formula, risingSource);
    // RAND draws where the rules reach it, and a skip it decides.
    for (const char* formula : {
             "x0:=dma(rand(25),0.3);a:max(ma(c,4),x0)+not((c+x0));",
             "x0:=dma(h,0.3);a:max(if(abs(h)>rand(35),l,cross(c,o)),x0);",
         }) {
        ExpectSameAsReference(formula, risingSource);
        ExpectSameAsReference(formula, source);
    }
    // A long series skipped at its start only: the order is settled on the
    // first bars, then the whole series is computed once in it.
    std::vector<double> longer(240);
    for (int i = 0; i < 240; ++i) longer[i] = 10 + i * 0.01 + std::sin(i * 0.5) * 2;
    auto longSource = vltest::SourceFromClose(longer);
    longSource.AddGap(4);
    for (const std::string& formula : {screen, screen + "kk:k;dd:d;"})
        ExpectSameAsReference(formula, longSource);
    // Drawing lines walk their arguments one after another, each over every
    // bar: a variable one argument reaches behind a skip, another at every bar.
    for (const char* formula : {
             "k:=sma(c,3,1);d:=ma(k,2);drawtext(ref(c,2)>o and cross(k,d),l,'x');a:k+d;",
             "k:=sma(c,3,1);d:=ema(k,2);stickline(ref(c,3)>o and cross(k,d),k,d,1,0);a:d;b:k;",
             "k:=sum(c,3);d:=dma(k,0.4);drawicon((ref(c,1)-c) or cross(d,k),d,1);"
             "a:max(ref(c,4),d);",
         }) {
        ExpectSameAsReference(formula, source);
        ExpectSameAsReference(formula, longSource);
    }
    FormulaMaker maker(4242);
    for (int round = 0; round < 600; ++round) {
        ExpectSameAsReference(maker.SkippedState(), round % 3 == 0   ? source
                                                    : round % 3 == 1 ? risingSource
                                                                     : longSource);
        if (HasFatalFailure()) return;
    }
}

// Series long enough that the order is settled on their first bars before
// the whole series is computed: skipped at the start only, skipped late too
// (the later steps are then not ordinary and the order is told over the
// whole series), and never skipped.
TEST(FormulaReference, StateOutOfOrderOnLongSeriesMatchesTheBarByBarRules) {
    constexpr int kLong = 400;
    std::vector<double> close(kLong);
    for (int i = 0; i < kLong; ++i) close[i] = 10 + i * 0.01 + std::sin(i * 0.5) * 2;
    auto startOnly = vltest::SourceFromClose(close);
    startOnly.AddGap(4);
    auto late = vltest::SourceFromClose(close);
    for (int gap : {4, 150, 151, 330}) late.AddGap(gap);
    auto clean = vltest::SourceFromClose(close);
    // Skips decided past the first bars by the data alone (a cross late in
    // the series), not by gaps.
    std::vector<double> turning(close);
    for (int i = 200; i < kLong; ++i) turning[i] = turning[199] - (i - 199) * 0.3;
    auto turn = vltest::SourceFromClose(turning);
    const std::string screen =
        "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;"
        "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:=sma(rsv,3,1);d:=sma(k,3,1);"
        "j:=3*k-2*d;x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0 and j>0;";
    vltest::TableDataSource* sources[] = {&startOnly, &late, &clean, &turn};
    for (vltest::TableDataSource* source : sources)
        for (const std::string& formula : {
                 screen,
                 screen + "kk:k;dd:d;",
                 std::string("k:=sma(c,3,1);d:=ema(k,2);s:ref(c,2)>o and cross(k,d);t:d;"),
                 std::string("k:=sma(c,3,1);d:=ma(k,2);s:cross(ma(c,3),ma(c,5)) and cross(k,d);"),
                 std::string("k:=sum(c,3);d:=dma(k,0.4);s:(ref(c,1)-c) or cross(d,k);"),
             }) {
            ExpectSameAsReference(formula, *source);
            if (HasFatalFailure()) return;
        }
    FormulaMaker maker(777);
    for (int round = 0; round < 160; ++round) {
        ExpectSameAsReference(maker.SkippedState(), *sources[round % 4]);
        if (HasFatalFailure()) return;
    }
}

// The screen's shape (variables holding state read by CROSS, the rest behind
// AND) stays on columns.
TEST(FormulaReference, CrossOfVariablesStaysOnColumns) {
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    ASSERT_TRUE(parser->Compile(
        "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;k:=sma(c,3,1);d:=sma(k,3,1);"
        "x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0",
        {}, {}));
    CCalculateInfo* info = nullptr;
    parser->GetCalculateInfo(&info);
    EXPECT_FALSE(fc::NeedsBarWalk(*info));
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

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

// A calculation asked again for the newest bar only (its data changed, or
// one bar was appended) keeps the bars before it and must give, bar for
// bar, what a calculation of the whole series over the new data gives.
std::vector<double> IncrementalClose(int bars, double last) {
    std::vector<double> close(static_cast<std::size_t>(bars));
    for (int i = 0; i < bars; ++i) close[i] = 10 + std::sin(i * 0.4) * 3 + (i % 5) * 0.25;
    close[static_cast<std::size_t>(bars) - 11] = last;  // the newest data bar
    return close;
}

vltest::TableDataSource IncrementalSource(double last, int dataBars) {
    auto source = vltest::SourceFromClose(IncrementalClose(90, last));
    for (int gap : {7, 30, 31, 60}) source.AddGap(gap);
    source.SetDataBars(dataBars);
    return source;
}

void ExpectLinesEqual(IIndexCalculator* a, IIndexCalculator* b, int lines, int bars,
                      const std::string& formula, const char* how) {
    std::vector<double> va(static_cast<std::size_t>(bars)), vb(va.size());
    std::unique_ptr<bool[]> oka(new bool[va.size()]), okb(new bool[va.size()]);
    for (int line = 0; line < lines; ++line) {
        const bool ga = a->GetValues(line, 0, bars - 1, va.data(), oka.get());
        const bool gb = b->GetValues(line, 0, bars - 1, vb.data(), okb.get());
        ASSERT_EQ(ga, gb) << formula;
        if (!ga) continue;
        for (int t = 0; t < bars; ++t)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(va[t]), std::bit_cast<std::uint64_t>(vb[t]))
                << how << ": " << formula << " line " << line << " bar " << t << ": " << va[t]
                << " vs " << vb[t];
    }
}

TEST(FormulaIncremental, NewestBarAgainEqualsAWholeCalculation) {
    FormulaMaker maker(4242, true);
    for (int round = 0; round < 240; ++round) {
        const std::string formula = round % 2 ? maker.Formula() : maker.OneLine();
        IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
        ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
        CCalculateInfo* info = nullptr;
        parser->GetCalculateInfo(&info);
        const int lines = static_cast<int>(info->outputs.size());

        // The newest bar's data changes: the same request with force.
        auto moving = IncrementalSource(10, 80);
        IIndexCalculator* inc = IndexObjCreator::CreateIndexCalculatorObj();
        inc->SetParser(parser);
        inc->SetDataSource(&moving);
        ASSERT_TRUE(inc->Calculate(0, 89, false));
        // Tick after tick: the first request keeps the columns, the later ones
        // start from them.
        for (double tick : {11.0, 12.25, 13.5}) {
            moving = IncrementalSource(tick, 80);
            ASSERT_TRUE(inc->Calculate(79, 79, true));
        }
        auto settled = IncrementalSource(13.5, 80);
        IIndexCalculator* whole = IndexObjCreator::CreateIndexCalculatorObj();
        whole->SetParser(parser);
        whole->SetDataSource(&settled);
        ASSERT_TRUE(whole->Calculate(0, 89, false));
        ExpectLinesEqual(inc, whole, lines, 80, formula, "changed newest bar");
        if (HasFatalFailure()) return;

        // One bar appended: the request for it alone.
        auto growing = IncrementalSource(13.5, 79);
        inc->SetDataSource(&growing);
        ASSERT_TRUE(inc->Calculate(0, 89, false));
        ASSERT_TRUE(inc->Calculate(78, 78, true));
        growing.SetDataBars(80);
        ASSERT_TRUE(inc->Calculate(79, 79, false));
        ExpectLinesEqual(inc, whole, lines, 80, formula, "appended bar");
        if (HasFatalFailure()) return;

        // The newest bar is a gap, then a bar is appended after it: what
        // reads the bar before and what steps over the gap continue from the
        // gap's own values.
        auto afterGap = IncrementalSource(13.5, 79);
        afterGap.AddGap(78);
        inc->SetDataSource(&afterGap);
        ASSERT_TRUE(inc->Calculate(0, 89, false));
        ASSERT_TRUE(inc->Calculate(78, 78, true));
        afterGap.SetDataBars(80);
        ASSERT_TRUE(inc->Calculate(79, 79, false));
        auto wholeAfterGap = IncrementalSource(13.5, 80);
        wholeAfterGap.AddGap(78);
        whole->SetDataSource(&wholeAfterGap);
        ASSERT_TRUE(whole->Calculate(0, 89, false));
        ExpectLinesEqual(inc, whole, lines, 80, formula, "appended bar after a gap");
        if (HasFatalFailure()) return;

        IndexObjCreator::ReleaseIndexCalculatorObj(&inc);
        IndexObjCreator::ReleaseIndexCalculatorObj(&whole);
        IndexObjCreator::ReleaseIndexParserObj(&parser);
    }
}

// Shortcuts of the columns give, to the bit, what the kernels give one call
// at a time: recursions computed side by side, calls written twice computed
// once. Against the rules from bar 0, on clean data (the shortcuts taken)
// and with gaps (not taken); and against the same calls spread over lines
// that read the fields through variables (never shortcut) at later first
// bars, where the recursions seed.
std::vector<double> ShortcutClose(int bars) {
    std::vector<double> close(static_cast<std::size_t>(bars));
    for (int i = 0; i < bars; ++i) close[i] = 10 + std::sin(i * 0.37) * 3 + (i % 7) * 0.31;
    return close;
}

void ExpectShortcutsMatchReference(const std::function<std::string()>& make) {
    for (bool gaps : {false, true}) {
        auto source = vltest::SourceFromClose(ShortcutClose(120));
        if (gaps) {
            for (int gap : {0, 9, 40, 41}) source.AddGap(gap);
            source.SetDataBars(110);
        }
        for (int round = 0; round < 60; ++round) {
            ExpectSameAsReference(make(), source);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

void ExpectSameLastLine(const char* shortcut, const char* spread) {
    auto source = vltest::SourceFromClose(ShortcutClose(200));
    source.AddGap(70);
    for (int from : {0, 1, 37, 199}) {
        const auto a = vltest::RunFormula(shortcut, source, from);
        const auto b = vltest::RunFormula(spread, source, from);
        ASSERT_TRUE(a.calculated && b.calculated) << shortcut;
        for (int t = 0; t < 200; ++t)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a.lines.back()[t]),
                      std::bit_cast<std::uint64_t>(b.lines.back()[t]))
                << shortcut << " from " << from << " bar " << t;
    }
}

TEST(FormulaShortcuts, PairedRecursionsMatchTheBarByBarRules) {
    std::mt19937 rng(77);
    auto recursion = [&] {
        static const char* const kX[] = {"c", "o", "h", "l", "xv"};
        const std::string x = kX[rng() % 5], n = std::to_string(1 + rng() % 30);
        return rng() % 2 ? "ema(" + x + "," + n + ")"
                         : "sma(" + x + "," + n + "," + std::to_string(1 + rng() % 4) + ")";
    };
    ExpectShortcutsMatchReference([&] {
        static const char* const kOps[] = {"-", "+", "*", "/", ">"};
        return "xv:=c*2-o;a:" + recursion() + kOps[rng() % 5] + recursion() + ";b:" + recursion() +
               "-" + recursion() + "*2;";
    });
}

TEST(FormulaShortcuts, RepeatedCallsMatchTheBarByBarRules) {
    std::mt19937 rng(5);
    auto call = [&] {
        static const char* const kF[] = {"hhv", "llv", "ma", "sum", "std", "ref"};
        static const char* const kX[] = {"c", "o", "h", "l"};
        return std::string(kF[rng() % 6]) + "(" + kX[rng() % 4] + "," +
               std::to_string(1 + rng() % 12) + ")";
    };
    ExpectShortcutsMatchReference([&] {
        const std::string w = call(), other = call();
        // Also behind a left operand that is invalid at the first bars.
        return "a:(c-" + w + ")/(" + other + "-" + w + ")*100;b:" + w + "+ref(c,3)*" + w +
               ";d:max(" + w + "," + other + ");";
    });
}

TEST(FormulaShortcuts, EqualTheCallsSpreadOverLines) {
    const struct {
        const char *shortcut, *spread;
    } kCases[] = {
        {"a:ema(c,12)-ema(c,26);", "p:=ema(c,12);q:=ema(c,26);a:p-q;"},
        {"a:sma(h,9,2)/sma(l,5,1);", "p:=sma(h,9,2);q:=sma(l,5,1);a:p/q;"},
        {"a:ema(c,7)-ema(c,7);", "p:=ema(c,7);q:=ema(c,7);a:p-q;"},
        {"xv:=(c+o)/2;a:sma(xv,3,1)+ema(c,1);", "xv:=(c+o)/2;p:=sma(xv,3,1);q:=ema(c,1);a:p+q;"},
        {"a:(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;",
         "lv:=l;hv:=h;p:=llv(lv,9);q:=llv(lv,9);a:(c-p)/(hhv(hv,9)-q)*100;"},
        {"a:sum(o,5)+sum(o,5)+ma(c,4)*ma(c,4);",
         "ov:=o;cv:=c;p:=sum(ov,5);q:=sum(ov,5);r:=ma(cv,4);s:=ma(cv,4);a:p+q+r*s;"},
        // Periods or fields differ: nothing is shared.
        {"a:hhv(h,9)-hhv(h,8)+llv(h,3)/llv(l,3);",
         "hv:=h;lv:=l;p:=hhv(hv,9);q:=hhv(hv,8);a:p-q+llv(hv,3)/llv(lv,3);"},
    };
    for (const auto& one : kCases) {
        ExpectSameLastLine(one.shortcut, one.spread);
        if (HasFatalFailure()) return;
    }
}

// The same over a series long enough that the order of stepping variables is
// settled on its first bars: the newest bar moves, becomes a gap (a skip past
// the settled start, so the order is told anew) and comes back.
TEST(FormulaIncremental, NewestBarOfALongSeriesEqualsAWholeCalculation) {
    constexpr int kLong = 400, kGap = 389;
    std::vector<double> close(kLong);
    for (int i = 0; i < kLong; ++i) close[i] = 10 + i * 0.01 + std::sin(i * 0.5) * 2;
    // The series with `data` bars, bar kGap a gap or not.
    auto source = [&close](bool gap, int data) {
        auto s = vltest::SourceFromClose(close);
        s.AddGap(4);
        if (gap) s.AddGap(kGap);
        s.SetDataBars(data);
        return s;
    };
    const std::string screen =
        "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;"
        "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:=sma(rsv,3,1);d:=sma(k,3,1);"
        "j:=3*k-2*d;x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0 and j>0;";
    std::vector<std::string> formulas = {
        screen, screen + "kk:k;dd:d;",
        "k:=sma(c,3,1);d:=ma(k,2);s:cross(ma(c,3),ma(c,5)) and cross(k,d);t:d;",
        "k:=sum(c,3);d:=dma(k,0.4);s:(ref(c,1)-c) or cross(d,k);",
        // The recursion's own values on the line, one bar late, skipped
        // where the close is 12 (a window of 0 bars).
        "k:=sma(c,3,1);s:ma(c,c>12.0001 or c<11.9999)*0+ref(k,1);",
        "k:=ema(c,3);d:=sma(k,3,1);s:ma(c,c>12.0001 or c<11.9999)*0+ref(d,1)+cross(k,d);",
        "k:=ema(c,4);d:=sma(k,3,1);s:(ref(c,1)*0)+ref(d,1)+cross(k,d);",
        "k:=ema(c,4);d:=sma(ref(c,0),3,1);s:(ref(c,1)*0)+ref(d,1)+cross(k,d);"};
    FormulaMaker maker(99);
    for (int i = 0; i < 40; ++i) formulas.push_back(maker.SkippedState());
    struct Step {
        double last;  // the newest bar's close
        bool gap;
        int data, from;
        bool force;  // the newest bar's data changed (else a bar was appended)
    };
    // Ticks on the newest bar; a newest bar where the lines skip (past the
    // settled start); bars appended after it; a gap behind the newest bar;
    // a gap as the newest bar.
    const Step steps[] = {{11.0, false, 390, 389, true},  {30.0, false, 390, 389, true},
                          {12.0, false, 390, 389, true},  {12.5, false, 391, 390, false},
                          {9.0, false, 392, 391, false},  {13.0, true, 392, 389, true},
                          {14.0, true, 393, 392, false}, {10.0, false, 393, 389, true},
                          // The gap is the newest bar, then a bar comes after it.
                          {11.5, true, 390, 389, true},  {12.5, true, 391, 390, false}};
    for (const std::string& formula : formulas) {
        for (int i = 0; i < kLong; ++i) close[i] = 10 + i * 0.01 + std::sin(i * 0.5) * 2;
        IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
        ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
        CCalculateInfo* info = nullptr;
        parser->GetCalculateInfo(&info);
        const int lines = static_cast<int>(info->outputs.size());
        auto moving = source(false, 390);
        IIndexCalculator* inc = IndexObjCreator::CreateIndexCalculatorObj();
        inc->SetParser(parser);
        inc->SetDataSource(&moving);
        ASSERT_TRUE(inc->Calculate(0, kLong - 1, false));
        for (const Step& step : steps) {
            close[static_cast<std::size_t>(step.data) - 1] = step.last;
            moving = source(step.gap, step.data);
            ASSERT_TRUE(inc->Calculate(step.from, kLong - 1, step.force));
            auto now = source(step.gap, step.data);
            IIndexCalculator* whole = IndexObjCreator::CreateIndexCalculatorObj();
            whole->SetParser(parser);
            whole->SetDataSource(&now);
            ASSERT_TRUE(whole->Calculate(0, kLong - 1, false));
            ExpectLinesEqual(inc, whole, lines, step.data, formula,
                             ("step to bar " + std::to_string(step.data - 1)).c_str());
            IndexObjCreator::ReleaseIndexCalculatorObj(&whole);
            if (HasFatalFailure()) return;
        }
        IndexObjCreator::ReleaseIndexCalculatorObj(&inc);
        IndexObjCreator::ReleaseIndexParserObj(&parser);
    }
}


// The newest bar is a gap, then the next bar is appended and asked for
// alone. A reference over an invalid bar reads the bar after it, so what the
// gap bar reads (and every line built on it) changes with the appended bar.
TEST(FormulaIncremental, AppendedBarAfterANewestGapEqualsAWholeCalculation) {
    constexpr int kLong = 400;
    std::vector<double> close(kLong);
    for (int i = 0; i < kLong; ++i) close[i] = 10 + i * 0.01 + std::sin(i * 0.5) * 2;
    close[390] = 12.5;
    auto source = [&close](int data) {
        auto s = vltest::SourceFromClose(close);
        s.AddGap(4);
        s.AddGap(389);
        s.SetDataBars(data);
        return s;
    };
    const char* const kFormulas[] = {
        "k:=ema(c,4);d:=sma(k,3,1);s:(ref(c,1)*0)+ref(d,1)+cross(k,d);",
        "k:=ema(c,4);s:ref(c,0)+cross(c,k);",
        "k:=ema(c,4);d:=sma(ref(c,0),3,1);s:cross(k,d);t:ref(d,1);",
        // References of references: each reaches one bar further back.
        "r:=ref(ref(c,0),0);s:cross(r,ema(c,3));",
        "s:ref(c,c*0)+ref(o,1);",
        // The gap bar's own line value comes from the appended bar.
        "s:ref(c,0);t:ref(c,0)+ref(c,2);",
    };
    for (const char* formula : kFormulas) {
        IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
        ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
        CCalculateInfo* info = nullptr;
        parser->GetCalculateInfo(&info);
        const int lines = static_cast<int>(info->outputs.size());
        auto moving = source(390);
        IIndexCalculator* inc = IndexObjCreator::CreateIndexCalculatorObj();
        inc->SetParser(parser);
        inc->SetDataSource(&moving);
        ASSERT_TRUE(inc->Calculate(0, kLong - 1, false));
        ASSERT_TRUE(inc->Calculate(389, kLong - 1, true));
        ASSERT_TRUE(inc->PublishResult());
        moving = source(391);
        ASSERT_TRUE(inc->Calculate(390, kLong - 1, false));
        // What readers see: the bars computed again are published too.
        ASSERT_TRUE(inc->PublishResult());
        auto now = source(391);
        IIndexCalculator* whole = IndexObjCreator::CreateIndexCalculatorObj();
        whole->SetParser(parser);
        whole->SetDataSource(&now);
        ASSERT_TRUE(whole->Calculate(0, kLong - 1, false));
        ExpectLinesEqual(inc, whole, lines, 391, formula, "bar 390 appended");
        IndexObjCreator::ReleaseIndexCalculatorObj(&whole);
        IndexObjCreator::ReleaseIndexCalculatorObj(&inc);
        IndexObjCreator::ReleaseIndexParserObj(&parser);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
