// Dispatch of the control center's bound server commands: a reply handed to
// the connection facade reaches its plain-function handler through the
// facade's bindings, against a bare array indexed by command.
#include <Common/IMessageDispatch.h>
#include <Linkhouse/ICS_ProtocolInterface.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "TimeCollector.h"

namespace {

// The answer commands of the binding table on the Quote connection.
constexpr std::uint16_t kCommands[] = {
    5221, 5220, 6607, 6603, 6517, 6781, 6621, 6911, 6912, 6608, 6822, 6823, 7901,
    6379, 6370, 6372, 6375, 6968, 6371, 6785, 6374, 6389, 6380, 6365, 6366, 7902,
    6806, 6807, 6956, 6957, 6518, 7912, 7034, 6325, 9070, 9031, 9033, 6383};

std::uint64_t g_calls = 0;

void Handler(std::uint32_t session, int error, const char* body, std::uint32_t length) {
    g_calls += session + std::uint32_t(error) + length + (body ? 1 : 0);
}

void BM_BoundCommandDispatch(benchmark::State& state) {
    qv_common::IMessageDispatch::Init();
    ICS_QuoteProtocolInterface::GetInstance();
    std::array<void (*)(std::uint32_t, int, const char*, std::uint32_t), 65536> table{};
    for (const std::uint16_t cmd : kCommands) {
        ICS_QuoteProtocolInterface::AddCallBack_Answer(cmd, &Handler);
        table[cmd] = &Handler;
    }
    const char body[64] = {};
    constexpr int kRounds = 50;
    vlbench::SideBySide sides;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (const std::uint16_t cmd : kCommands)
                ICS_QuoteProtocolInterface::OnCmdCallback(0, cmd, 1, 0, body, sizeof body);
        const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (const std::uint16_t cmd : kCommands) {
                auto* volatile fn = table[cmd];
                switch (cmd) {
                default:
                    if (fn) fn(0, 0, body, sizeof body);
                }
            }
        const double base = std::chrono::duration<double>(Clock::now() - t0).count();
        sides.Add(ours, base);
        benchmark::DoNotOptimize(g_calls);
    }
    sides.Report(state, "ours_us", "base_us", 1e6);
    ICS_QuoteProtocolInterface::ResetForTesting();
    qv_common::IMessageDispatch::UnInit();
}

}  // namespace

BENCHMARK(BM_BoundCommandDispatch)->Iterations(200)->UseRealTime();

int main(int argc, char** argv) {
    return vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& times) {
        times.AddRatio("conductor_bound_dispatch", times.Counter("BM_BoundCommandDispatch", "ratio"),
                       100);
    });
}
