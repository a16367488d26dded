// A console reporter that also keeps each benchmark's time per iteration, so
// a program can print its figures as ratios to a baseline measured in the
// same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vlbench {

class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `name` over time of `baseline`; 0 when either is missing.
    double Ratio(const std::string& name, const std::string& baseline) const {
        const auto a = times.find(name);
        const auto b = times.find(baseline);
        if (a == times.end() || b == times.end() || b->second <= 0) return 0;
        return a->second / b->second;
    }

    // Adjusted real time per iteration, by benchmark name.
    std::map<std::string, double> times;
};

}  // namespace vlbench
