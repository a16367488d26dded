// Calculator: values against per-bar references written from the rules of
// each function, ranges, publishing and stopping.
#include <Formulacore/IndexCalculator.h>
#include <gtest/gtest.h>
#include <vltesting_formula/TableDataSource.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

namespace {

constexpr int kClose = 4, kOpen = 2;
const double kInvalid = std::bit_cast<double>(0xFFFFFFFEFFFFFFFFull);
bool Invalid(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0xFFFFFFFEFFFFFFFFull;
}

struct Rig {
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    vltest::TableDataSource source;
    explicit Rig(const std::string& formula, int bars, const std::vector<double>& close)
        : source(bars) {
        source.SetField(kClose, close);
        std::vector<double> open(close.size());
        for (std::size_t i = 0; i < close.size(); ++i) open[i] = close[i] - 1;
        source.SetField(kOpen, open);
        EXPECT_TRUE(parser->Compile(formula, {}, {})) << formula;
        EXPECT_TRUE(calc->SetParser(parser));
        EXPECT_TRUE(calc->SetDataSource(&source));
    }
    ~Rig() {
        IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
        IndexObjCreator::ReleaseIndexParserObj(&parser);
    }
    // Value of line 0 at bar: the value, or invalid when the calculator has none.
    double At(int bar, int line = 0) {
        double v = 0;
        return calc->GetValue(line, bar, &v) ? v : kInvalid;
    }
};

std::vector<double> Ramp(int n, double base = 10) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = base + std::sin(i * 0.37) * 3 + i * 0.01;
    return v;
}

// Per-bar references.
double RefMa(const std::vector<double>& x, int n, int t) {
    if (n <= 0 || t + 1 < n) return kInvalid;
    double s = 0;
    for (int i = 0; i < n; ++i) {
        if (Invalid(x[t - i])) return kInvalid;
        s += x[t - i];
    }
    return s / n;
}
std::vector<double> RefEma(const std::vector<double>& x, int n, int seed) {
    std::vector<double> y(x.size(), kInvalid);
    for (int t = 0; t < static_cast<int>(x.size()); ++t) {
        if (t <= seed)
            y[t] = x[t];
        else if (Invalid(x[t]))
            y[t] = kInvalid;
        else {
            double p = Invalid(y[t - 1]) ? x[t] : y[t - 1];
            y[t] = ((n - 1) * p + 2 * x[t]) / (n + 1);
        }
    }
    return y;
}

TEST(FormulaCalculator, MovingAveragesMatchTheirReferences) {
    auto close = Ramp(300);
    close[100] = kInvalid;  // a bar without data
    Rig rig("a:ma(c,5);b:ema(c,12);d:sma(c,5,1);e:dma(c,0.5);f:ma(c,1);g:ma(c,0)", 300, close);
    rig.source.AddGap(100);
    ASSERT_TRUE(rig.calc->Calculate(0, 299, false));
    const auto ema = RefEma(close, 12, 0);
    double smaPrev = 0, dmaPrev = 0;
    for (int t = 0; t < 300; ++t) {
        const double ma = RefMa(close, 5, t);
        if (Invalid(ma)) {
            EXPECT_TRUE(Invalid(rig.At(t, 0))) << t;
        } else {
            EXPECT_NEAR(rig.At(t, 0), ma, 1e-9) << t;
        }
        if (Invalid(ema[t])) {
            EXPECT_TRUE(Invalid(rig.At(t, 1))) << t;
        } else {
            EXPECT_DOUBLE_EQ(rig.At(t, 1), ema[t]) << t;
        }
        double sma = t == 0 ? close[t]
                     : Invalid(close[t])
                         ? kInvalid
                         : (4 * (Invalid(smaPrev) ? close[t] : smaPrev) + close[t]) / 5;
        double dma = t == 0 ? close[t]
                     : Invalid(close[t])
                         ? kInvalid
                         : 0.5 * (Invalid(dmaPrev) ? close[t] : dmaPrev) + 0.5 * close[t];
        if (Invalid(sma)) {
            EXPECT_TRUE(Invalid(rig.At(t, 2))) << t;
        } else {
            EXPECT_DOUBLE_EQ(rig.At(t, 2), sma) << t;
        }
        if (!Invalid(dma)) {
            EXPECT_NEAR(rig.At(t, 3), dma, 1e-12) << t;
        }
        smaPrev = sma;
        dmaPrev = dma;
        if (!Invalid(close[t])) {
            EXPECT_EQ(rig.At(t, 4), close[t]);
        }
        EXPECT_TRUE(Invalid(rig.At(t, 5)));
    }
    // MA(C,5) is invalid on the five bars that hold the gap, valid again after.
    EXPECT_TRUE(Invalid(rig.At(104)));
    EXPECT_FALSE(Invalid(rig.At(105)));
}

TEST(FormulaCalculator, OperatorRules) {
    std::vector<double> close = {5, 5.00000005, 1, 0, 2};
    Rig rig("a:c/0;b:c=5;d:c>5;e:0.1;f:c and 0.00000005;g:if(c>1,c,0-c)", 5, close);
    ASSERT_TRUE(rig.calc->Calculate(0, 4, false));
    EXPECT_EQ(rig.At(0, 0), 0.0);
    EXPECT_EQ(rig.At(1, 1), 1.0);
    EXPECT_EQ(rig.At(1, 2), 0.0);
    EXPECT_EQ(rig.At(0, 3), static_cast<double>(0.1f));
    EXPECT_EQ(rig.At(0, 4), 0.0);
    EXPECT_EQ(rig.At(2, 5), -1.0);
    EXPECT_EQ(rig.At(4, 5), 2.0);
}

TEST(FormulaCalculator, RangesFollowTheRequest) {
    auto close = Ramp(2000);
    Rig plain("a:ma(c,5)", 2000, close);
    ASSERT_TRUE(plain.calc->Calculate(1000, 1100, false));
    int from = 0, to = 0;
    plain.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, 500);
    EXPECT_EQ(to, 1100);
    ASSERT_TRUE(plain.calc->Calculate(1050, 1101, false));
    plain.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, 500);
    EXPECT_EQ(to, 1101);
    EXPECT_NEAR(plain.At(1101), RefMa(close, 5, 1101), 1e-9);

    Rig recursive("a:ema(c,5)", 2000, close);
    ASSERT_TRUE(recursive.calc->Calculate(1000, 1100, false));
    recursive.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, 0);

    // The recursion is seeded at the first bar of the calculated range.
    Rig seeded("a:ema(c,12)", 2000, close);
    seeded.source.AddGap(1500);
    ASSERT_TRUE(seeded.calc->Calculate(1600, 1700, false));
    seeded.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, 1100);  // at least 500 bars back for a recursive formula, past the gap
    auto gapped = close;
    gapped[1500] = kInvalid;
    const auto ema = RefEma(gapped, 12, from);
    for (int t = 1600; t <= 1700; ++t) EXPECT_DOUBLE_EQ(seeded.At(t), ema[t]) << t;
}

TEST(FormulaCalculator, PublishAndFree) {
    auto close = Ramp(50);
    Rig rig("a:c*2", 50, close);
    EXPECT_FALSE(rig.calc->GetValue(0, 3, nullptr));
    ASSERT_TRUE(rig.calc->Calculate(0, 49, false));
    EXPECT_EQ(rig.At(3), close[3] * 2);  // unpublished: the working values
    ASSERT_TRUE(rig.calc->PublishResult());
    EXPECT_EQ(rig.At(3), close[3] * 2);
    EXPECT_TRUE(rig.calc->FreeResult());
    EXPECT_TRUE(Invalid(rig.At(3)));  // freed: nothing until the next publish
    ASSERT_TRUE(rig.calc->PublishResult());
    EXPECT_EQ(rig.At(3), close[3] * 2);
    double mn = 0, mx = 0;
    EXPECT_TRUE(rig.calc->GetMinMax(0, 49, {}, &mn, &mx));
    EXPECT_FALSE(rig.calc->GetMinMax(0, 49, {0}, &mn, &mx));
    EXPECT_EQ(mn, 1.7976931348623157e308);
    EXPECT_EQ(mx, -1.7976931348623157e308);
}

TEST(FormulaCalculator, DataBarsBoundTheCalculation) {
    auto close = Ramp(20);
    Rig rig("a:c", 20, close);
    rig.source.SetDataBars(10);
    ASSERT_TRUE(rig.calc->Calculate(0, 19, false));
    EXPECT_EQ(rig.At(9), close[9]);
    EXPECT_TRUE(Invalid(rig.At(10)));
    rig.source.failCounts = true;
    EXPECT_FALSE(rig.calc->Calculate(0, 19, false));
}

// A source that stops its calculator from inside a read, the way another
// thread's Stop lands in the middle of a pass.
TEST(FormulaCalculator, StopEndsALongCalculation) {
    const int bars = 200000;
    auto close = Ramp(bars);
    Rig rig("a:ma(c,20);b:ema(a,12);d:sma(b,9,2);e:ma(d,30)", bars, close);
    std::atomic<bool> running{true};
    std::thread stopper([&] {
        while (running.load()) rig.calc->Stop();
    });
    bool ok = rig.calc->Calculate(0, bars - 1, false);
    running = false;
    stopper.join();
    EXPECT_FALSE(ok);
    int from = 0, to = 0;
    rig.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, -1);
    EXPECT_EQ(to, -1);
    // A stop that came before the calculation has no effect on it.
    rig.calc->Stop();
    EXPECT_TRUE(rig.calc->Calculate(0, bars - 1, false));
}

TEST(FormulaCalculator, PublishedReadersDoNotWaitForACalculation) {
    const int bars = 200000;
    auto close = Ramp(bars);
    Rig rig("a:ma(c,20);b:ema(a,12);d:sma(b,9,2);e:ma(d,30)", bars, close);
    ASSERT_TRUE(rig.calc->Calculate(0, bars - 1, false));
    ASSERT_TRUE(rig.calc->PublishResult());
    const double before = rig.At(bars - 1);
    std::atomic<bool> started{false}, done{false};
    std::thread worker([&] {
        started = true;
        for (int i = 0; i < 3; ++i) rig.calc->Calculate(0, bars - 1, true);
        done = true;
    });
    while (!started) std::this_thread::yield();
    int reads = 0;
    while (!done) {
        EXPECT_EQ(rig.At(bars - 1), before);
        ++reads;
    }
    worker.join();
    EXPECT_GT(reads, 1);
}

}  // namespace

namespace {

TEST(FormulaCalculator, RequestsInsideTheRangeComputeNothingUnlessForced) {
    std::vector<double> close(50, 1.0);
    Rig rig("a:c", 50, close);
    ASSERT_TRUE(rig.calc->Calculate(10, 40, false));
    rig.source.SetField(kClose, std::vector<double>(50, 2.0));
    ASSERT_TRUE(rig.calc->Calculate(20, 30, false));
    EXPECT_EQ(rig.At(25), 1.0);  // nothing recomputed
    ASSERT_TRUE(rig.calc->Calculate(20, 30, true));
    EXPECT_EQ(rig.At(25), 2.0);
    // The full range always starts afresh.
    rig.source.SetField(kClose, std::vector<double>(50, 3.0));
    ASSERT_TRUE(rig.calc->Calculate(0, 49, false));
    EXPECT_EQ(rig.At(25), 3.0);
    int from = 0, to = 0;
    rig.calc->GetCalcRange(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 49);
}

TEST(FormulaCalculator, TheNewestBarRecomputedMatchesAFullPass) {
    auto close = Ramp(120);
    Rig rig("a:sum(c,5);b:ma(c,5);d:hhv(c,5);e:ema(c,5);f:std(c,5)", 120, close);
    ASSERT_TRUE(rig.calc->Calculate(0, 119, false));
    close[119] += 7.5;  // the newest bar updated in real time
    rig.source.SetField(kClose, close);
    ASSERT_TRUE(rig.calc->Calculate(119, 119, true));
    Rig fresh("a:sum(c,5);b:ma(c,5);d:hhv(c,5);e:ema(c,5);f:std(c,5)", 120, close);
    ASSERT_TRUE(fresh.calc->Calculate(0, 119, false));
    for (int line = 0; line < 5; ++line) EXPECT_EQ(rig.At(119, line), fresh.At(119, line)) << line;
}

TEST(FormulaCalculator, DrawInfoIsCutToTheDataBars) {
    std::vector<double> close(30, 5.0);
    Rig rig("a:c", 30, close);
    rig.source.SetDataBars(20);
    ASSERT_TRUE(rig.calc->Calculate(0, 29, false));
    ASSERT_TRUE(rig.calc->PublishResult());
    VLDrawInfo::GraphDrawInfoVec out;
    ASSERT_TRUE(rig.calc->GetDrawInfo(0, 29, 0, {}, &out));
    ASSERT_EQ(out.GetGraphDrawInfo().size(), 1u);
    EXPECT_EQ(out.GetGraphDrawInfo()[0].curves[0].paths[0].points.back().position, 19.0f);
    EXPECT_FALSE(rig.calc->GetDrawInfo(-5, -1, 0, {}, &out));
    rig.calc->FreeDrawInfo(&out);
    EXPECT_TRUE(out.GetGraphDrawInfo().empty());
}

}  // namespace
