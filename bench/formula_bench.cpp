// Formula engine throughput: built-ins through a calculator over 1,000 and
// 100,000 bars beside a hand loop over the same array, and a MACD + KDJ +
// cross screen over 3,700 stocks of 1,000 bars on one core beside a hand
// loop of the same formula. Ratios are printed at the end.
#include <Formulacore/IndexCalculator.h>
#include <benchmark/benchmark.h>
#include <vltesting_formula/FormulaRun.h>
#include <vltesting_formula/TableDataSource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TimeCollector.h"

namespace {

std::vector<double> Series(int n, int seed) {
    std::vector<double> v(static_cast<std::size_t>(n));
    double x = 20 + seed % 13;
    std::uint32_t r = 12345u + static_cast<std::uint32_t>(seed) * 7919u;
    for (int i = 0; i < n; ++i) {
        r = r * 1103515245u + 12345u;
        x *= 1 + (static_cast<double>((r >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.04;
        v[i] = x;
    }
    return v;
}

struct Fn {
    const char* name;
    const char* formula;
};
const Fn kFns[] = {
    {"MA", "a:ma(c,20)"},   {"EMA", "a:ema(c,20)"},       {"SMA", "a:sma(c,20,2)"},
    {"SUM", "a:sum(c,20)"}, {"HHV", "a:hhv(h,20)"},       {"LLV", "a:llv(l,20)"},
    {"REF", "a:ref(c,5)"},  {"CROSS", "a:cross(c,o)"},    {"STD", "a:std(c,20)"},
    {"WMA", "a:wma(c,20)"}, {"COUNT", "a:count(c>o,20)"}, {"BARSLAST", "a:barslast(c>o)"},
};

// Hand loops: the plain computation of each function over the arrays.
void Hand(int which, const std::vector<double>& c, const std::vector<double>& o,
          const std::vector<double>& h, const std::vector<double>& l, std::vector<double>& out) {
    const int n = static_cast<int>(c.size());
    const int w = 20;
    switch (which) {
        case 0:
        case 3: {
            double s = 0;
            for (int t = 0; t < n; ++t) {
                s += c[t];
                if (t >= w) s -= c[t - w];
                out[t] = which == 0 ? (t + 1 >= w ? s / w : NAN) : s;
            }
            break;
        }
        case 1:
        case 2: {
            double y = c[0];
            for (int t = 0; t < n; ++t) {
                y = which == 1 ? ((w - 1) * y + 2 * c[t]) / (w + 1) : ((w - 2) * y + 2 * c[t]) / w;
                out[t] = y;
            }
            break;
        }
        case 4:
        case 5: {
            const auto& x = which == 4 ? h : l;
            for (int t = 0; t < n; ++t) {
                double e = x[t];
                for (int i = 1; i < w && i <= t; ++i)
                    e = which == 4 ? std::max(e, x[t - i]) : std::min(e, x[t - i]);
                out[t] = e;
            }
            break;
        }
        case 6:
            for (int t = 0; t < n; ++t) out[t] = c[std::max(t - 5, 0)];
            break;
        case 7:
            for (int t = 0; t < n; ++t) out[t] = t > 0 && c[t] > o[t] && c[t - 1] < o[t - 1];
            break;
        case 8: {
            double s = 0, q = 0;
            for (int t = 0; t < n; ++t) {
                s += c[t];
                q += c[t] * c[t];
                if (t >= w) {
                    s -= c[t - w];
                    q -= c[t - w] * c[t - w];
                }
                out[t] = t + 1 >= w ? std::sqrt(std::max(0.0, (q - s * s / w) / (w - 1))) : NAN;
            }
            break;
        }
        case 9: {
            double s = 0, ws = 0;
            for (int t = 0; t < n; ++t) {
                if (t >= w) {
                    ws = w * c[t] + ws - s;
                    s = s + c[t] - c[t - w];
                } else {
                    s += c[t];
                    ws += (t + 1) * c[t];
                }
                out[t] = ws / (w * (w + 1) / 2.0);
            }
            break;
        }
        case 10: {
            int k = 0;
            for (int t = 0; t < n; ++t) {
                k += c[t] > o[t];
                if (t >= w) k -= c[t - w] > o[t - w];
                out[t] = k;
            }
            break;
        }
        default: {
            int last = -1;
            for (int t = 0; t < n; ++t) {
                if (c[t] > o[t]) last = t;
                out[t] = last < 0 ? NAN : t - last;
            }
            break;
        }
    }
}

struct Data {
    vltest::TableDataSource source;
    std::vector<double> c, o, h, l;
    explicit Data(int n) : source(vltest::SourceFromClose(Series(n, 1))) {
        c = Series(n, 1);
        o.resize(c.size());
        h.resize(c.size());
        l.resize(c.size());
        for (std::size_t i = 0; i < c.size(); ++i) {
            o[i] = i ? c[i - 1] : c[i];
            h[i] = std::max(o[i], c[i]) + 0.5;
            l[i] = std::min(o[i], c[i]) - 0.5;
        }
    }
};

void BM_Formula(benchmark::State& state, int which) {
    const int n = static_cast<int>(state.range(0));
    Data d(n);
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    parser->Compile(kFns[which].formula, {}, {});
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    calc->SetParser(parser);
    calc->SetDataSource(&d.source);
    for (auto _ : state) {
        calc->Calculate(0, n - 1, false);  // the full range starts afresh every time
        benchmark::ClobberMemory();
    }
    state.counters["Mbars/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

void BM_Hand(benchmark::State& state, int which) {
    const int n = static_cast<int>(state.range(0));
    Data d(n);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        Hand(which, d.c, d.o, d.h, d.l, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mbars/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

// ---- the screen ----

constexpr int kStocks = 3700, kBars = 1000;
const char* kScreen =
    "dif:=ema(c,12)-ema(c,26);dea:=ema(dif,9);macd:=(dif-dea)*2;"
    "rsv:=(c-llv(l,9))/(hhv(h,9)-llv(l,9))*100;k:=sma(rsv,3,1);d:=sma(k,3,1);j:=3*k-2*d;"
    "x1:=cross(dif,dea);x2:=cross(k,d);sig:x1 and x2 and macd>0 and j>0";

std::vector<std::unique_ptr<Data>>& Stocks() {
    static auto* s = [] {
        auto* v = new std::vector<std::unique_ptr<Data>>;
        for (int i = 0; i < kStocks; ++i) {
            auto d = std::make_unique<Data>(kBars);
            d->c = Series(kBars, i);
            d->source = vltest::SourceFromClose(d->c);
            for (int t = 0; t < kBars; ++t) {
                d->o[t] = t ? d->c[t - 1] : d->c[t];
                d->h[t] = std::max(d->o[t], d->c[t]) + 0.5;
                d->l[t] = std::min(d->o[t], d->c[t]) - 0.5;
            }
            v->push_back(std::move(d));
        }
        return v;
    }();
    return *s;
}

void BM_ScreenFormula(benchmark::State& state) {
    auto& stocks = Stocks();
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    parser->Compile(kScreen, {}, {});
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    calc->SetParser(parser);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto& s : stocks) {
            calc->SetDataSource(&s->source);
            calc->Calculate(0, kBars - 1, false);
            double v = 0;
            hits += calc->GetValue(0, kBars - 1, &v) && v > 0.5;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

// The screen over one stock: the whole series, and the newest bar asked for
// again after its data changed (the columns before it are kept).
void BM_ScreenWholeSeries(benchmark::State& state) {
    auto& stock = *Stocks().front();
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    parser->Compile(kScreen, {}, {});
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    calc->SetParser(parser);
    calc->SetDataSource(&stock.source);
    for (auto _ : state) {
        calc->Calculate(0, kBars - 1, false);
        benchmark::ClobberMemory();
    }
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

void BM_ScreenNewestBar(benchmark::State& state) {
    auto& stock = *Stocks().front();
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    parser->Compile(kScreen, {}, {});
    IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
    calc->SetParser(parser);
    calc->SetDataSource(&stock.source);
    calc->Calculate(0, kBars - 1, false);
    for (auto _ : state) {
        calc->Calculate(kBars - 1, kBars - 1, true);
        benchmark::ClobberMemory();
    }
    IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
}

void Ema(const std::vector<double>& x, int n, std::vector<double>& y) {
    y[0] = x[0];
    for (std::size_t t = 1; t < x.size(); ++t) y[t] = ((n - 1) * y[t - 1] + 2 * x[t]) / (n + 1);
}
void Sma(const std::vector<double>& x, int n, int m, std::vector<double>& y) {
    y[0] = x[0];
    for (std::size_t t = 1; t < x.size(); ++t) y[t] = ((n - m) * y[t - 1] + m * x[t]) / n;
}

void BM_ScreenHand(benchmark::State& state) {
    auto& stocks = Stocks();
    std::vector<double> e12(kBars), e26(kBars), dif(kBars), dea(kBars), rsv(kBars), k(kBars),
        d(kBars);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto& s : stocks) {
            Ema(s->c, 12, e12);
            Ema(s->c, 26, e26);
            for (int t = 0; t < kBars; ++t) dif[t] = e12[t] - e26[t];
            Ema(dif, 9, dea);
            for (int t = 0; t < kBars; ++t) {
                double hh = s->h[t], ll = s->l[t];
                for (int i = 1; i < 9 && i <= t; ++i) {
                    hh = std::max(hh, s->h[t - i]);
                    ll = std::min(ll, s->l[t - i]);
                }
                rsv[t] = hh - ll == 0 ? 0 : (s->c[t] - ll) / (hh - ll) * 100;
            }
            Sma(rsv, 3, 1, k);
            Sma(k, 3, 1, d);
            const int t = kBars - 1;
            const double macd = (dif[t] - dea[t]) * 2, j = 3 * k[t] - 2 * d[t];
            const bool x1 = dif[t] > dea[t] && dif[t - 1] < dea[t - 1];
            const bool x2 = k[t] > d[t] && k[t - 1] < d[t - 1];
            hits += x1 && x2 && macd > 0 && j > 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void Register() {
    for (int i = 0; i < static_cast<int>(std::size(kFns)); ++i) {
        benchmark::RegisterBenchmark((std::string("BM_Formula_") + kFns[i].name).c_str(),
                                     BM_Formula, i)
            ->Arg(1000)
            ->Arg(100000);
        benchmark::RegisterBenchmark((std::string("BM_Hand_") + kFns[i].name).c_str(), BM_Hand, i)
            ->Arg(1000)
            ->Arg(100000);
    }
    benchmark::RegisterBenchmark("BM_ScreenFormula", BM_ScreenFormula)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_ScreenWholeSeries", BM_ScreenWholeSeries);
    benchmark::RegisterBenchmark("BM_ScreenNewestBar", BM_ScreenNewestBar);
    benchmark::RegisterBenchmark("BM_ScreenHand", BM_ScreenHand)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& f : kFns)
        for (const char* n : {"1000", "100000"}) {
            const std::string a = std::string("BM_Formula_") + f.name + "/" + n;
            const std::string b = std::string("BM_Hand_") + f.name + "/" + n;
            std::printf("RATIO formula_%s_%s %.2f 2\n", f.name, n, reporter.Ratio(a, b));
        }
    const auto it = reporter.times.find("BM_ScreenFormula/iterations:3");
    if (it != reporter.times.end())
        std::printf("RATIO formula_screen_seconds %.3f 0.1\n", it->second / 1e3);
    std::printf("RATIO formula_screen_to_hand %.2f 2\n",
                reporter.Ratio("BM_ScreenFormula/iterations:3", "BM_ScreenHand/iterations:3"));
    std::printf("RATIO formula_newest_bar_to_whole_series %.2f 0.5\n",
                reporter.Ratio("BM_ScreenNewestBar", "BM_ScreenWholeSeries"));
    benchmark::Shutdown();
    return 0;
}
