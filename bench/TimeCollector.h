// A console reporter that also keeps each benchmark's time per iteration and
// user counters, so a program can print its figures as ratios to a baseline
// measured in the same run.
//
// Every ratio a program checks ends its output as one line a script reads:
//   RATIO <name> <value> <limit>
// (`make bench` collects them and marks any above its limit). Programs call
// RunWithRatios from main, or AddRatio + PrintRatios themselves.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vlbench {

class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) counters[run.benchmark_name()][counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `name` over time of `baseline`; 0 when either is missing.
    double Ratio(const std::string& name, const std::string& baseline) const {
        const auto a = times.find(name);
        const auto b = times.find(baseline);
        if (a == times.end() || b == times.end() || b->second <= 0) return 0;
        return a->second / b->second;
    }

    // A user counter of one benchmark run, found by its name or by the name
    // before its options ("BM_X/64" finds "BM_X/64/iterations:9/real_time");
    // 0 when missing.
    double Counter(const std::string& name, const std::string& counter) const {
        auto run = counters.find(name);
        if (run == counters.end()) {
            run = counters.lower_bound(name + "/");
            if (run == counters.end() || run->first.compare(0, name.size() + 1, name + "/") != 0) return 0;
        }
        const auto c = run->second.find(counter);
        return c == run->second.end() ? 0 : static_cast<double>(c->second);
    }

    // A ratio checked against its limit. A ratio whose benchmark did not run
    // (filtered out, or failed) has value 0 and is left out, so a filtered
    // run never reports a figure it did not measure.
    void AddRatio(std::string name, double value, double limit) {
        if (value > 0) ratios.push_back({std::move(name), value, limit});
    }

    // The closing lines: one per ratio, nothing after them. They start on a
    // line of their own: the coloured table leaves its last reset code
    // after its final line break.
    void PrintRatios() const {
        if (!ratios.empty()) std::printf("\n");
        for (const RatioLine& r : ratios) std::printf("RATIO %s %.3f %.3f\n", r.name.c_str(), r.value, r.limit);
        std::fflush(stdout);
    }

    struct RatioLine {
        std::string name;
        double value;
        double limit;
    };

    // Adjusted real time per iteration, by benchmark name.
    std::map<std::string, double> times;
    std::map<std::string, std::map<std::string, benchmark::Counter>> counters;
    std::vector<RatioLine> ratios;
};

// Times of one benchmark's two sides, taken in turns within each iteration
// so that load from elsewhere on the machine falls on both alike. The ratio
// is the median of one side's times over the median of the other's: a stall
// on a shared machine lands on either side now and then and must not decide
// the figure.
class SideBySide {
public:
    void Add(double oursSeconds, double baseSeconds) {
        m_ours.push_back(oursSeconds);
        m_base.push_back(baseSeconds);
    }

    // Sets the counters `ours` and `base` (the medians, in seconds times
    // `scale`) and "ratio".
    void Report(benchmark::State& state, const char* ours, const char* base, double scale) const {
        const double a = Median(m_ours), b = Median(m_base);
        state.counters[ours] = a * scale;
        state.counters[base] = b * scale;
        state.counters["ratio"] = b > 0 ? a / b : 0;
    }

    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    }

private:
    std::vector<double> m_ours;
    std::vector<double> m_base;
};

// The whole main of a benchmark program with ratios: runs what the command
// line selects, lets `addRatios` compute them from the collected figures and
// ends the output with their RATIO lines.
inline int RunWithRatios(int argc, char** argv, const std::function<void(TimeCollector&)>& addRatios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    addRatios(reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vlbench
