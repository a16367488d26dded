// Cost of the protocol center's per-request work against the least any
// router must do: making request keys, and routing a reply to the handler
// registered for its command, each measured beside a bare
// std::unordered_map lookup of the command (and the call of what it finds)
// in the same run.
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "TimeCollector.h"

namespace {

long g_nHandled = 0;

void Handler(unsigned, unsigned nSerialNo, QV_ProtoRet, const char*, int nLen) {
    g_nHandled += nSerialNo + static_cast<unsigned>(nLen);
}

// About as many commands as the protocol modules register, spread like
// theirs (quote 6xxx, HK/US trade 47xx, A-share 26xx).
std::vector<unsigned> Commands() {
    std::vector<unsigned> cmds;
    for (unsigned c = 2600; c < 2650; ++c) cmds.push_back(c);
    for (unsigned c = 4700; c < 4730; ++c) cmds.push_back(c);
    for (unsigned c = 6100; c < 6900; c += 40) cmds.push_back(c);
    return cmds;
}

const std::vector<unsigned>& TheCommands() {
    static const std::vector<unsigned> cmds = [] {
        std::vector<unsigned> c = Commands();
        for (unsigned cmd : c) IProtoforge::RegisterCallBack_OnReply(cmd, &Handler);
        return c;
    }();
    return cmds;
}

const char kBody[64] = {1};

void BM_MapLookup(benchmark::State& state) {
    const std::vector<unsigned>& cmds = TheCommands();
    std::unordered_map<unsigned, QVProto_OnReplyFunc> map;
    for (unsigned cmd : cmds) map.emplace(cmd, &Handler);
    std::size_t i = 0;
    unsigned nSerialNo = 0;
    for (auto _ : state) {
        const auto it = map.find(cmds[i]);
        if (it != map.end()) it->second(3, ++nSerialNo, QV_ProtoRet_SvrReply, kBody, sizeof kBody);
        if (++i == cmds.size()) i = 0;
    }
    benchmark::DoNotOptimize(g_nHandled);
}
BENCHMARK(BM_MapLookup);

void BM_OnRecvReply(benchmark::State& state) {
    const std::vector<unsigned>& cmds = TheCommands();
    std::size_t i = 0;
    unsigned nSerialNo = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IProtoforge::OnRecvReply(
            cmds[i], 3, ++nSerialNo, QV_ProtoRet_SvrReply, kBody, sizeof kBody, 0));
        if (++i == cmds.size()) i = 0;
    }
    benchmark::DoNotOptimize(g_nHandled);
}
BENCHMARK(BM_OnRecvReply);

void BM_CreateLocalReqkey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IProtoforge::CreateLocalReqkey());
}
BENCHMARK(BM_CreateLocalReqkey);

// The key a module builds from what a send reports.
void BM_MakeReqKey(benchmark::State& state) {
    unsigned nSerialNo = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVProto_MakeReqKey(3, ++nSerialNo | 1u));
    }
}
BENCHMARK(BM_MakeReqKey);

void BM_CreateReqID(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IProtoforge::CreateReqID(1234567));
}
BENCHMARK(BM_CreateReqID);

void PrintRatio(const vlbench::TimeCollector& times, const char* name, const char* bench,
                double limit) {
    std::printf("RATIO %s %.2f %.0f\n", name, times.Ratio(bench, "BM_MapLookup"), limit);
}

}  // namespace

int main(int argc, char** argv) {
    OM::OMRandomInit();
    OM::SetSvrTimeStamp(1'700'000'000);
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Routing adds an uncontended re-entrant lock and an ordered-map search
    // of ~100 commands to the bare lookup: about 25 ns against 4 (6-7x).
    // The limit leaves room for a busy machine; beyond 15x something heavier
    // (a copy of the body, a second lock, a list walk) has crept into the
    // path every reply takes.
    PrintRatio(reporter, "protoforge_reply_route_vs_map", "BM_OnRecvReply", 15);
    // A local key is one lock and an increment (about 4x).
    PrintRatio(reporter, "protoforge_local_key_vs_map", "BM_CreateLocalReqkey", 10);
    // A request id formats and hashes a text, draws a random value and a
    // unique id and encodes 24 bytes (about 75x, a few hundred nanoseconds):
    // taken once per trade request, so only a gross slip matters.
    PrintRatio(reporter, "protoforge_request_id_vs_map", "BM_CreateReqID", 200);
    benchmark::Shutdown();
    return 0;
}
