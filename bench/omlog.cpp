// The cost of one log line to the caller, against formatting the same line
// with snprintf into a stack buffer (what a caller would pay with no channel
// at all), measured in the same run. After the usual table it prints each
// line's ratio to that baseline.
#include <Bedrock/OMLog.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "TimeCollector.h"

namespace {

void IgnoreLine(unsigned int, int, const char* text) { benchmark::DoNotOptimize(text); }

void Baseline_Snprintf(benchmark::State& state) {
    char buf[256];
    long long id = 0;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "SvrReplyErr Ret=%d cmd=%u key=%lld", -10000, 6160u, ++id);
        benchmark::DoNotOptimize(buf);
    }
}

// Channel 0 hands each line to a callback that replaces the output, as the
// main program sets it up.
void Line_CallbackOnly(benchmark::State& state) {
    long long id = 0;
    for (auto _ : state)
        OMLog_Begin(0, 2) << "SvrReplyErr Ret=" << -10000 << " cmd=" << 6160u << " key=" << ++id
                          << OMLog_End;
}

// Channel 1 queues each line to its thread, which writes it to a file.
void Line_QueuedToFile(benchmark::State& state) {
    long long id = 0;
    for (auto _ : state)
        OMLog_Begin(1, 2) << "SvrReplyErr Ret=" << -10000 << " cmd=" << 6160u << " key=" << ++id
                          << OMLog_End;
}

}  // namespace

int main(int argc, char** argv) {
    OMLog_Init(2);
    OMLog_SetCallBack(0, IgnoreLine, true);
    OMLog_SetFilePath(1, u"/dev/null");
    benchmark::RegisterBenchmark("Baseline_Snprintf", Baseline_Snprintf);
    benchmark::RegisterBenchmark("Line_CallbackOnly", Line_CallbackOnly);
    benchmark::RegisterBenchmark("Line_QueuedToFile", Line_QueuedToFile);
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio line / snprintf baseline\n");
    for (const auto& [name, time] : reporter.times)
        if (name.rfind("Line_", 0) == 0)
            std::printf("  %-24s %6.2f\n", name.c_str(), reporter.Ratio(name, "Baseline_Snprintf"));
    benchmark::Shutdown();
    OMLog_UnInit();
    return 0;
}
