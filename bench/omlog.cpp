// The cost of one log line to the caller. A line queued to a file channel is
// measured beside a bare spdlog asynchronous logger writing the same line to
// the same file (one writer thread, a pattern of the text alone), in blocks
// taken in turns so that load from elsewhere falls on both alike. Formatting
// with snprintf into a stack buffer and a callback-only channel are shown for
// scale.
#include <Bedrock/OMLog.h>

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "TimeCollector.h"

namespace {

constexpr const char* kFile = "/dev/null";
constexpr int kBlock = 512;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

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
        OMLog_Begin(0, 2) << "SvrReplyErr Ret=" << -10000 << " cmd=" << 6160u << " key=" << ++id << OMLog_End;
}

// Channel 1 queues each line to its thread, which writes it to a file; the
// spdlog logger queues the same line to its one worker thread, which writes
// it to the same file.
void Line_QueuedToFile(benchmark::State& state) {
    auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(kFile);
    sink->set_pattern("%v");
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
    logger->set_level(spdlog::level::info);

    long long id = 0;
    vlbench::SideBySide sides;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            OMLog_Begin(1, 2) << "SvrReplyErr Ret=" << -10000 << " cmd=" << 6160u << " key=" << ++id << OMLog_End;
        const auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i) logger->info("SvrReplyErr Ret={} cmd={} key={}", -10000, 6160u, ++id);
        const auto t2 = Clock::now();
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    sides.Report(state, "ours_ns", "spdlog_ns", 1e9 / kBlock);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
    logger->flush();
}

}  // namespace

int main(int argc, char** argv) {
    OMLog_Init(2);
    OMLog_SetCallBack(0, IgnoreLine, true);
    OMLog_SetFilePath(1, u"/dev/null");
    benchmark::RegisterBenchmark("Baseline_Snprintf", Baseline_Snprintf);
    benchmark::RegisterBenchmark("Line_CallbackOnly", Line_CallbackOnly);
    benchmark::RegisterBenchmark("Line_QueuedToFile", Line_QueuedToFile)->UseManualTime();
    const int rc = vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& times) {
        times.AddRatio("log_line_queued_to_file", times.Counter("Line_QueuedToFile/manual_time", "ratio"), 1.5);
    });
    OMLog_UnInit();
    return rc;
}
