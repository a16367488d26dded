// Built-in functions: the cases their rules fix, bar by bar.
#include <gtest/gtest.h>
#include <vltesting_formula/FormulaRun.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

namespace {

using vltest::FormulaRun;
const double X = vltest::FormulaInvalid();  // expected: no valid value

struct Case {
    const char* formula;
    std::vector<double> close;
    std::vector<double> expected;  // per bar; X: not valid
};

void Check(const Case& c) {
    auto source = vltest::SourceFromClose(c.close);
    FormulaRun r = vltest::RunFormula(c.formula, source);
    ASSERT_TRUE(r.compiled) << c.formula << " code " << r.error.code;
    ASSERT_TRUE(r.calculated) << c.formula;
    ASSERT_FALSE(r.lines.empty()) << c.formula;
    for (std::size_t t = 0; t < c.expected.size(); ++t) {
        if (vltest::IsFormulaInvalid(c.expected[t])) {
            EXPECT_FALSE(r.valid[0][t]) << c.formula << " bar " << t << " = " << r.lines[0][t];
        } else {
            EXPECT_TRUE(r.valid[0][t]) << c.formula << " bar " << t;
            EXPECT_NEAR(r.lines[0][t], c.expected[t], 1e-9) << c.formula << " bar " << t;
        }
    }
}

TEST(FormulaBuiltins, SameBarFunctions) {
    const std::vector<double> one = {1};
    const Case cases[] = {
        {"a:max(3,3)+min(3,3)", one, {6}},
        {"a:mod(5,0.4)", one, {X}},
        {"a:mod(5,0.5)", one, {0}},
        {"a:mod(0-5,3)", one, {-2}},
        {"a:mod(7.5,2)", one, {0}},
        {"a:sqrt(0)+sqrt(0-4)", one, {0}},
        {"a:intpart(2.9999998)", one, {2}},
        {"a:intpart(0-1.5)", one, {-1}},
        {"a:fracpart(0-1.5)", one, {-0.5}},
        {"a:round(2.5)", one, {3}},
        {"a:round(0-2.5)", one, {-3}},
        {"a:round2(2.345,2)", one, {2.35}},
        {"a:round2(0-2.345,2)", one, {-2.35}},
        {"a:round2(5.5,0-1)", one, {6}},
        {"a:sign(0-3)", one, {0}},
        {"a:sign(0.5)", one, {1}},
        {"a:between(5,5,10)", one, {0}},
        {"a:between(5,10,1)", one, {0}},
        {"a:between(6,5,10)", one, {1}},
        {"a:not(0.00000005)", one, {1}},
        {"a:acos(2)", one, {X}},
        {"a:rand(0.5)", one, {X}},
        {"a:ztprice(10,0.1)", one, {11.000000014901161}},
        {"a:dtprice(10,0.1)", one, {8.999999985098839}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(FormulaBuiltins, RgbPacksIntoFloatBits) {
    auto source = vltest::SourceFromClose({1});
    FormulaRun r = vltest::RunFormula("a:rgb(300,0-0.00000001,0);b:rgb(0,0-1,0)", source);
    ASSERT_TRUE(r.compiled);
    float f = static_cast<float>(r.lines[0][0]);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0xFF0000FFu);
    EXPECT_FALSE(r.valid[1][0]);
}

TEST(FormulaBuiltins, ConditionsAndCounting) {
    const Case cases[] = {
        {"a:cross(c,2)", {3, 1, 3}, {X, 0, 1}},
        {"a:cross(c,2)", {1}, {0}},
        {"a:cross(c,2)", {1, 1, 2, 3}, {0, 0, 0, 1}},
        {"a:cross(c,2)", {2, 2, 2, 3}, {0, 0, 0, 0}},
        // An invalid value past bar 2 sends the column the general way after all.
        {"a:cross(c,2)", {1, 1, 3, X, 3, 1, 3}, {0, 0, 1, X, X, 0, 1}},
        // Literals keep their value before bar 0, where a field has none.
        {"a:cross(5,0)", {1, 1, 1}, {0, 0, 0}},
        {"a:cross(5,c)", {1, 1}, {X, 0}},
        {"a:longcross(5,0,2)", {1, 1}, {0, 0}},
        {"a:upnday(c,3)", {1, 2, 3, 4, 3}, {X, 1, 1, 1, 0}},
        {"a:nday(c,0,5)", {1, 2}, {1, 1}},
        {"a:count(c>1,3)", {1, 2, 2, 2, 0, 0, 0}, {0, 1, 2, 3, 2, 1, 0}},
        {"a:count(c,0)", {1}, {X}},
        {"a:exist(c>5,2)", {1, 6, 1, 1}, {0, 1, 1, 0}},
        {"a:every(c,2)", {1, 1, 2}, {1, 1, 0}},
        {"a:last(c,3,1)", {0}, {1}},
        {"a:last(c,1,3)", {1, 1}, {1, X}},
        {"a:last(c,5,0)", {1}, {X}},
        {"a:if(c>1,c,0-c)", {1, 2}, {-1, 2}},
        {"a:ifn(c>1,c,0-c)", {1, 2}, {1, -2}},
        {"a:longcross(c,2,3)", {1, 3}, {0, 1}},
        {"a:barslastcount(c)", {1, 1, 0, 1, 1, 1}, {1, 2, 0, 1, 2, 3}},
        {"a:barslast(c>2)", {1, 3, 1, 1, 1}, {X, 0, 1, 2, 3}},
        {"a:barslast(c>2)", {3, 1, 1, 3, 3, 1}, {0, 1, 2, 0, 0, 1}},
        {"a:barssince(c>2)", {1, 3, 1, 3, 1}, {X, 0, 1, 2, 3}},
        {"a:barsnext(c>2)", {1, 1, 1, 1, 3, 1, 1, 1, 1, 3, 1}, {4, 3, 2, 1, 0, 4, 3, 2, 1, 0, X}},
        {"a:filter(c,3)", {0, 1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 1, 0}},
        {"a:filter(c,0)", {5}, {5}},
        {"a:filter(0.5,3)", {1, 1}, {0, 0}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(FormulaBuiltins, WindowsAndReferences) {
    const Case cases[] = {
        {"a:sum(c,0)", {1, 2}, {X, X}},
        {"a:sum(c,1)", {1, 2}, {1, 2}},
        {"a:sum(c,5)", {1, 2, 3, 4, 5, 6, 7}, {1, 3, 6, 10, 15, 20, 25}},
        {"a:mular(c,3)", {1, 2, 0, 3, 4, 5}, {1, 2, 0, 0, 0, 60}},
        {"a:ref(c,3)", {5, 6, 7, 8}, {5, 5, 5, 5}},
        {"a:ref(c,0)", {5, 6}, {5, 6}},
        {"a:refv(c,3)", {5, 6, 7}, {X, X, X}},
        {"a:refv(c,0-1)", {5}, {X}},
        {"a:refx(c,1)", {5, 6, 7}, {6, 7, X}},
        {"a:hhv(c,3)", {5, 7, 6, 4, 3}, {5, 7, 7, 7, 6}},
        {"a:hhvbars(c,3)", {5, 5, 5}, {0, 0, 0}},
        {"a:llv(c,10)", {5, 4, 6}, {5, 4, 4}},
        {"a:hod(c,3)", {4, 6, 5}, {1, 1, 2}},
        {"a:hod(c,3)", {5, 5, 5}, {1, 1, 1}},
        {"a:sumbars(c,1000)", {100, 1500, 600, 600}, {X, 1, 2, 2}},
        {"a:toprange(c)", {1, 2, 3, 3}, {0, 1, 2, 0}},
        {"a:findhigh(c,2,10,3)", {1, 5, 3, 4, 2, 0, 0}, {X, X, X, X, 1, 3, 3}},
        {"a:findhigh(c,0,5,1)", {1, 5, 3}, {1, 5, 5}},
        {"a:barscount(c)", {1, 2, 3}, {0, 1, 2}},
        {"a:const(c)", {1, 2, 9}, {9, 9, 9}},
        {"a:alignright(if(c>2,c,drawnull))", {3, 1, 4}, {X, 3, 4}},
        {"a:backset(c>2,3)", {1, 1, 1, 1, 5}, {0, 0, 1, 1, 1}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(FormulaBuiltins, AveragesAndStatistics) {
    const std::vector<double> five = {1, 2, 3, 4, 5};
    const Case cases[] = {
        {"a:ma(c,5)", five, {X, X, X, X, 3}},
        {"a:ma(c,0)", five, {X, X, X, X, X}},
        {"a:wma(c,3)", {1, 2, 3}, {X, X, 14.0 / 6}},
        {"a:std(c,5)", five, {X, X, X, X, std::sqrt(2.5)}},
        {"a:stdp(c,5)", five, {X, X, X, X, std::sqrt(2.0)}},
        {"a:var(c,5)", five, {X, X, X, X, 2.5}},
        {"a:varp(c,5)", five, {X, X, X, X, 2}},
        {"a:std(c,1)", five, {X, X, X, X, X}},
        {"a:stdp(c,1)", five, {0, 0, 0, 0, 0}},
        {"a:avedev(c,5)", five, {X, X, X, X, 1.2}},
        {"a:devsq(c,5)", five, {X, X, X, X, 10}},
        {"a:slope(c,5)", five, {X, X, X, X, 1}},
        {"a:forcast(c,5)", five, {X, X, X, X, 5}},
        {"a:covar(c,c,5)", five, {X, X, X, X, 2.5}},
        {"a:relate(c,c,5)", five, {X, X, X, X, 1}},
        {"a:relate(c,0-c,5)", five, {X, X, X, X, -1}},
        {"a:relate(c,c,3)", {2, 2, 2}, {X, X, X}},
        {"a:volat(c,2)", five, {X, 0, 0, 0, 0}},
        {"a:mema(c,3)", {3, 6, 9, 12}, {X, X, 6, 8}},
        // The first full window averages, later bars recur: (2 * 6 + 2 * 12) / 4.
        {"a:expmema(c,3)", {3, 6, 9, 12}, {X, X, 6, 9}},
        {"a:wma(c,3)", {1, 2, 3, 4}, {X, X, 14.0 / 6, 20.0 / 6}},
        {"a:expma(c,3)", {2, 4}, {2, 3}},
        {"a:tma(c,2,0-1)", {5, 6, 7}, {5, 5, 5}},
        {"a:dma(c,0)", {5, 6, 7}, {5, 5, 5}},
        {"a:sma(c,3,5)", {5, 6, 7}, {5, 6, 7}},
        {"a:xma(c,5)", {1, 2, 3, 4, 5, 6}, {2, 2.5, 3, 4, 4.5, 5}},
        {"a:xma(c,4)", {1, 2, 3, 4, 5}, {1.5, 2, 2.5, 3.5, 4}},
        {"a:valuewhen(c>2,c)", {1, 3, 1, 4, 1}, {X, 3, 3, 4, 4}},
        {"a:zig(3,10)", {10, 11, 12, 10, 9, 10, 11.5}, {10, 11, 12, 10.5, 9, 10.25, 11.5}},
        {"a:zig(c,10)", {10, 11, 12, 10, 9, 10, 11.5}, {10, 11, 12, 10.5, 9, 10.25, 11.5}},
        {"a:zig(4,10)", {10, 11}, {X, X}},
        {"a:peak(3,10,1)", {10, 11, 12, 10, 9, 10, 11.5}, {X, X, 12, 12, 12, 12, 12}},
        {"a:peakbars(3,10,1)", {10, 11, 12, 10, 9, 10, 11.5}, {X, X, 0, 1, 2, 3, 4}},
        {"a:peak(3,10,2)", {10, 11, 12, 10, 9, 10, 11.5}, {X, X, X, X, X, X, X}},
        {"a:trough(3,10,1)", {10, 11, 12, 10, 9, 10, 11.5}, {X, X, X, X, 9, 9, 9}},
        {"a:sar(10,20,10)", {1, 2}, {X, X}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(FormulaBuiltins, BarStatusAndCounts) {
    const Case cases[] = {
        {"a:barstatus", {1}, {1}},
        {"a:barstatus", {1, 1, 1, 1}, {1, 0, 0, 2}},
        {"a:currbarscount", {1, 1, 1}, {3, 2, 1}},
        {"a:totalbarscount", {1, 1, 1}, {3, 3, 3}},
        {"a:islastbar", {1, 1}, {0, 1}},
        {"a:drawnull", {1, 1}, {X, X}},
    };
    for (const auto& c : cases) Check(c);
}

TEST(FormulaBuiltins, TrueRangeReadsTheSource) {
    vltest::TableDataSource s(2);
    s.SetField(vltest::kFieldHigh, {11, 12});
    s.SetField(vltest::kFieldLow, {9, 11});
    s.SetField(vltest::kFieldClose, {10, 11.5});
    FormulaRun r = vltest::RunFormula("a:tr", s);
    ASSERT_TRUE(r.compiled);
    EXPECT_EQ(r.lines[0][0], 2);  // no bar before: high minus low
    EXPECT_EQ(r.lines[0][1], 2);  // gap up from a close of 10
}

TEST(FormulaBuiltins, StatusFourBarsStayNotComputed) {
    // The source has times for two of three bars: the third bar's DATE fails
    // alone and its value is never valid; the others compute.
    vltest::TableDataSource s(3);
    s.SetField(vltest::kFieldClose, {1, 2, 3});
    s.SetTimes({1710469800, 1710556200});
    FormulaRun r = vltest::RunFormula("a:date+c*0;b:c", s);
    ASSERT_TRUE(r.compiled);
    EXPECT_TRUE(r.valid[0][0]);
    EXPECT_FALSE(r.valid[0][2]);
    EXPECT_TRUE(vltest::IsFormulaNotComputed(r.lines[0][2]));
    EXPECT_TRUE(r.valid[1][2]);
    // An invalid left operand decides alone, also where the right one fails.
    FormulaRun s2 = vltest::RunFormula("a:drawnull+date", s);
    EXPECT_TRUE(vltest::IsFormulaInvalid(s2.lines[0][2]));
}

class FormulaDates : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(FormulaDates, ConversionsInUtcPlus8) {
    const std::vector<double> one = {1};
    const Case cases[] = {
        {"a:datetoday(901219)", one, {0}},
        {"a:datetoday(901220)", one, {1}},
        {"a:datetoday(901218)", one, {X}},
        {"a:daytodate(1)", one, {901220}},
        {"a:daytodate(0)", one, {X}},
        {"a:daytodate(datetoday(1240315))", one, {1240315}},
        {"a:datetoday(1240230)-datetoday(1240301)", one, {0}},
        {"a:daytodate(30000)", one, {1730206}},  // past 2059: 64-bit seconds
        {"a:timetosec(93000)", one, {34200}},
        {"a:timetosec(236000)", one, {X}},
        {"a:timetosec(0)", one, {X}},
        {"a:sectotime(34200)", one, {93000}},
        {"a:sectotime(86400)", one, {X}},
        {"a:sectotime(86399)", one, {235959}},
    };
    for (const auto& c : cases) Check(c);
}

TEST_F(FormulaDates, BarFieldsAndPeriods) {
    vltest::TableDataSource s(1);
    s.SetField(vltest::kFieldClose, {1});
    s.SetTimes({1710469800});  // 2024-03-15 10:30 at UTC+8
    FormulaRun r = vltest::RunFormula(
        "o1:date;o2:time;o3:time2;o4:year;o5:month;o6:day;o7:hour;o8:minute;o9:weekday", s);
    ASSERT_TRUE(r.compiled);
    const double expected[] = {1240315, 1030, 103000, 2024, 3, 15, 10, 30, 5};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.lines[i][0], expected[i]) << i;
    for (auto [type, mult, code] :
         {std::tuple{1, 3, 8}, {4, 1, 6}, {0, 5, 12}, {3, 1, 5}, {1, 60, 4}}) {
        s.SetPeriod(type, mult);
        FormulaRun p = vltest::RunFormula("a:period", s);
        EXPECT_EQ(p.lines[0][0], code) << type << "/" << mult;
    }
}

TEST_F(FormulaDates, RefdateFindsTheDatedBar) {
    vltest::TableDataSource s(3);
    s.SetField(vltest::kFieldClose, {7, 8, 9});
    std::int64_t feb29 = 0;
    s.DateToTime(20240229, &feb29);
    s.SetTimes({feb29 - 86400, feb29, feb29 + 86400});
    FormulaRun r =
        vltest::RunFormula("a:refdate(c,1240229);b:refdate(c,1230229);d:refdate(c,891231)", s);
    ASSERT_TRUE(r.compiled);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(r.lines[0][t], 8);
        EXPECT_FALSE(r.valid[1][t]);
        EXPECT_FALSE(r.valid[2][t]);
    }
}

}  // namespace

namespace {

// A period written as a literal takes the kernels' constant-period path; the
// same period computed per bar takes the general walk. Both must agree to
// the bit, on a series with gaps and on one without (the fast paths for
// columns of numbers only).
TEST(FormulaBuiltins, ConstantPeriodPathsMatchTheGeneralWalk) {
    std::vector<double> close(400);
    for (int i = 0; i < 400; ++i) close[i] = 10 + std::sin(i * 0.3) * 4 + (i % 11) * 0.1;
    for (bool gaps : {true, false}) {
        auto source = vltest::SourceFromClose(close);
        if (gaps)
            for (int gap : {37, 38, 120, 250}) source.AddGap(gap);
        for (const char* fn :
             {"ma", "sum", "count", "exist", "hhv", "llv", "std", "wma", "ref", "ema", "sma"}) {
            const std::string arg =
                std::string(fn) == "count" || std::string(fn) == "exist" ? "c>10" : "c";
            const std::string weight = std::string(fn) == "sma" ? ",2" : "";
            const std::string formula = std::string("a:") + fn + "(" + arg + ",7" + weight +
                                        ");b:" + fn + "(" + arg + ",7+c*0" + weight + ")";
            FormulaRun r = vltest::RunFormula(formula, source);
            ASSERT_TRUE(r.compiled) << formula;
            for (int t = 0; t < 400; ++t) {
                // Bars where c itself is missing make the per-bar period invalid.
                if (t == 37 || t == 38 || t == 120 || t == 250) continue;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(r.lines[0][t]),
                          std::bit_cast<std::uint64_t>(r.lines[1][t]))
                    << fn << " bar " << t << (gaps ? " with gaps" : "");
            }
        }
    }
}

// The constant-window extremes over a column holding infinities, the largest
// doubles, ties and gaps: the same values as the walk with a per-bar period.
TEST(FormulaBuiltins, ConstantExtremesMatchTheWalkAtTheEdgesOfTheDoubles) {
    const double inf = HUGE_VAL, big = 1.7976931348623157e308;
    struct Series {
        std::vector<double> close;
        int gap;  // -1: none
    };
    const Series series[] = {
        {{-inf, -big, 3, inf, 3, -inf, 2, 2, -big, 7, -inf, -inf, -inf, big, inf, 1, 1, 0, -0.0, 0},
         8},
        // Numbers only (the path without stand-ins): ties of signed zeros
        // show which bar's value a tie keeps.
        {{0, -0.0, 1, 1, -0.0, 0, -big, big, 2, 2, 0, -0.0, -0.0, 0, -1, -1}, -1},
    };
    for (const Series& s : series) {
        vltest::TableDataSource source(static_cast<int>(s.close.size()));
        source.SetField(vltest::kFieldClose, s.close);
        source.SetField(vltest::kFieldVol, std::vector<double>(s.close.size(), 100));
        if (s.gap >= 0) source.AddGap(s.gap);
        for (const char* fn : {"hhv", "llv"})
            for (int n : {2, 3, 5}) {
                const std::string w = std::to_string(n);
                const std::string formula =
                    std::string("a:") + fn + "(c," + w + ");b:" + fn + "(c," + w + "+v*0)";
                FormulaRun r = vltest::RunFormula(formula, source);
                ASSERT_TRUE(r.compiled) << formula;
                for (int t = 0; t < static_cast<int>(s.close.size()); ++t) {
                    if (t == s.gap) continue;  // the gap: the per-bar period is missing there
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.lines[0][t]),
                              std::bit_cast<std::uint64_t>(r.lines[1][t]))
                        << formula << " bar " << t;
                }
            }
    }
}

}  // namespace
