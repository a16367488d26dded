// K-line store under load: 10,000-point responses merged into series of
// 1,000 to 100,000 cached points, and a stream of pushed points, each beside
// a plain std::vector doing the same work. Ratios are printed at the end.
#include <Bedrock/OMTime.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TimeCollector.h"

namespace {

constexpr std::uint64_t kFirst = 1'600'000'000;
constexpr std::size_t kResponsePoints = 10'000;

Qdt_Quote_KlineDataIdentifier Id() {
    return Qdt_Quote_KlineDataIdentifier(700, QV_Quote_KlineType_1Min, QV_Quote_KlineExRightType_None, false,
                                         QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
}

std::uint64_t TimeAt(std::size_t i) { return kFirst + 60 * i; }

Qdt_Quote_KlinePoint MakePoint(std::size_t i, double shift) {
    Qdt_Quote_KlinePoint p(TimeAt(i), 8);
    p.bBlank = false;
    p.fOpen = p.fHigh = p.fLow = 10 + shift;
    p.fClose = 10 + shift + static_cast<double>(i % 7);
    p.fVolume = 100;
    return p;
}

// A response for points [first, first + count) whose closes carry `shift`.
std::unique_ptr<Qdt_Quote_KlineRspPacket> Response(std::size_t first, std::size_t count, double shift) {
    auto* points = new Qdt_Quote_KlinePointVector();
    for (std::size_t i = first; i < first + count; ++i) points->push_back(new Qdt_Quote_KlinePoint(MakePoint(i, shift)));
    const Qdt_Quote_KlineReqRange range(TimeAt(first), static_cast<std::uint32_t>(count));
    return std::make_unique<Qdt_Quote_KlineRspPacket>(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                                      Qdt_Quote_KlineReqPacket(Id(), range), true, points);
}

// A store holding one series of n points.
void FillStore(std::size_t n) {
    IQVData_Quote_Kline::UnInit();
    IQVData_Quote_Kline::Init();
    IQVData_Quote_Kline::DeleteCopiedData(IQVData_Quote_Kline::CopyData(Id()));
    auto rsp = Response(0, n, 0);
    IQVData_Quote_Kline::UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
}

// Each response overlaps the newest 5,000 cached points with new values and
// brings 5,000 new ones; the series grows by 5,000 points per merge, so the
// store is refilled (untimed) before it drifts far from n.
void BM_StoreResponseMerge(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Qdt_Quote_KlineRspPacket>> responses;
    for (std::size_t k = 0; k < 8; ++k) responses.push_back(Response(n - 5000 + 5000 * k, kResponsePoints, 1));
    std::size_t k = responses.size();
    for (auto _ : state) {
        if (k == responses.size()) {
            state.PauseTiming();
            FillStore(n);
            k = 0;
            state.ResumeTiming();
        }
        auto r = IQVData_Quote_Kline::UpdateWithResponsePacket(responses[k++].get(),
                                                               QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kResponsePoints));
    IQVData_Quote_Kline::UnInit();
}

// The same merge on a plain sorted vector of points held by value.
void BM_VectorResponseMerge(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<Qdt_Quote_KlinePoint>> responses(8);
    for (std::size_t k = 0; k < responses.size(); ++k) {
        for (std::size_t i = 0; i < kResponsePoints; ++i) responses[k].push_back(MakePoint(n - 5000 + 5000 * k + i, 1));
    }
    std::vector<Qdt_Quote_KlinePoint> cache;
    std::size_t k = responses.size();
    for (auto _ : state) {
        if (k == responses.size()) {
            state.PauseTiming();
            cache.clear();
            for (std::size_t i = 0; i < n; ++i) cache.push_back(MakePoint(i, 0));
            k = 0;
            state.ResumeTiming();
        }
        const auto& source = responses[k++];
        auto at = std::lower_bound(cache.begin(), cache.end(), source.front().GetTime(),
                                   [](const Qdt_Quote_KlinePoint& p, std::uint64_t t) { return p.GetTime() < t; });
        std::size_t s = 0;
        for (; at != cache.end() && s < source.size(); ++at, ++s) {
            if (*at != source[s]) *at = source[s];
        }
        cache.insert(cache.end(), source.begin() + static_cast<std::ptrdiff_t>(s), source.end());
        benchmark::DoNotOptimize(cache.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kResponsePoints));
}

// Pushes to the newest point, each with a new close.
void BM_StorePushStream(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    FillStore(n);
    Qdt_Quote_KlinePoint push = MakePoint(n - 1, 0);
    Qdt_Quote_KlinePoint out;
    const Qdt_Quote_KlineDataIdentifier id = Id();
    double close = 0;
    for (auto _ : state) {
        push.fClose = ++close;
        auto r = IQVData_Quote_Kline::UpdateWithPushItem(id, push, out);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    IQVData_Quote_Kline::UnInit();
}

void BM_VectorPushStream(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<Qdt_Quote_KlinePoint> cache;
    for (std::size_t i = 0; i < n; ++i) cache.push_back(MakePoint(i, 0));
    Qdt_Quote_KlinePoint push = MakePoint(n - 1, 0);
    double close = 0;
    for (auto _ : state) {
        push.fClose = ++close;
        auto at = std::lower_bound(cache.begin(), cache.end(), push.GetTime(),
                                   [](const Qdt_Quote_KlinePoint& p, std::uint64_t t) { return p.GetTime() < t; });
        if (at != cache.end() && *at != push) *at = push;
        benchmark::DoNotOptimize(cache.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_StoreResponseMerge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorResponseMerge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StorePushStream)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_VectorPushStream)->Arg(1000)->Arg(10000)->Arg(100000);

void PrintRatios(const vlbench::TimeCollector& times) {
    std::printf("\nstore / std::vector (same work), and growth against 1,000 cached points:\n");
    for (const char* kind : {"ResponseMerge", "PushStream"}) {
        const std::string store = std::string("BM_Store") + kind + "/";
        const std::string vec = std::string("BM_Vector") + kind + "/";
        for (const char* n : {"1000", "10000", "100000"}) {
            const double ratio = times.Ratio(store + n, vec + n);
            const double growth = times.Ratio(store + n, store + "1000");
            if (ratio <= 0 || growth <= 0) continue;
            std::printf("  %-13s n=%-6s store/vector %7.2fx   store growth %6.2fx\n", kind, n, ratio,
                        growth);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    OM::SetSvrTimeStamp(1'700'000'000);
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
