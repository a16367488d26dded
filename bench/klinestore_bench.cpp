// K-line store under load: 10,000-point responses merged into series of
// 1,000 to 100,000 cached points, and a stream of pushed points, each beside
// a plain std::vector doing the same work, as RATIO lines at the end.
#include <Bedrock/OMTime.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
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

// Point i of a series (i may be negative: points older than the first).
std::uint64_t TimeAt(std::int64_t i) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(kFirst) + 60 * i); }

Qdt_Quote_KlinePoint MakePoint(std::int64_t i, double shift) {
    Qdt_Quote_KlinePoint p(TimeAt(i), 8);
    p.bBlank = false;
    p.fOpen = p.fHigh = p.fLow = 10 + shift;
    p.fClose = 10 + shift + static_cast<double>(i % 7);
    p.fVolume = 100;
    return p;
}

// A response for points [first, first + count) whose closes carry `shift`.
std::unique_ptr<Qdt_Quote_KlineRspPacket> Response(std::int64_t first, std::size_t count, double shift) {
    auto* points = new Qdt_Quote_KlinePointVector();
    for (std::int64_t i = first; i < first + static_cast<std::int64_t>(count); ++i)
        points->push_back(new Qdt_Quote_KlinePoint(MakePoint(i, shift)));
    const Qdt_Quote_KlineReqRange range(TimeAt(first), static_cast<std::uint32_t>(count));
    return std::make_unique<Qdt_Quote_KlineRspPacket>(Id(), true, QV_Quote_KlineResponseResult_Success, "",
                                                      Qdt_Quote_KlineReqPacket(Id(), range), true, points);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A store holding one series of n points.
void FillStore(std::size_t n) {
    IQVData_Quote_Kline::UnInit();
    IQVData_Quote_Kline::Init();
    IQVData_Quote_Kline::DeleteCopiedData(IQVData_Quote_Kline::CopyData(Id()));
    auto rsp = Response(0, n, 0);
    IQVData_Quote_Kline::UpdateWithResponsePacket(rsp.get(), QV_Quote_KlineDataUpdateStrategy_AlwaysReplace);
}

void FillVector(std::vector<Qdt_Quote_KlinePoint>& cache, std::size_t n) {
    cache.clear();
    for (std::size_t i = 0; i < n; ++i) cache.push_back(MakePoint(static_cast<std::int64_t>(i), 0));
}

// The plain merge: put the points older than the cache in front, overwrite
// the shared points that differ, append the rest.
void VectorMerge(std::vector<Qdt_Quote_KlinePoint>& cache, const std::vector<Qdt_Quote_KlinePoint>& source) {
    const auto byTime = [](const Qdt_Quote_KlinePoint& p, std::uint64_t t) { return p.GetTime() < t; };
    std::size_t s = 0;
    if (!cache.empty() && source.front().GetTime() < cache.front().GetTime()) {
        s = static_cast<std::size_t>(
            std::lower_bound(source.begin(), source.end(), cache.front().GetTime(), byTime) - source.begin());
        cache.insert(cache.begin(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(s));
    }
    auto at = std::lower_bound(cache.begin(), cache.end(), source[s].GetTime(), byTime);
    for (; at != cache.end() && s < source.size(); ++at, ++s) {
        if (*at != source[s]) *at = source[s];
    }
    cache.insert(cache.end(), source.begin() + static_cast<std::ptrdiff_t>(s), source.end());
}

// Each response overlaps the newest 5,000 cached points with new values and
// brings 5,000 new ones; the series grows by 5,000 points per merge, so both
// sides are refilled (untimed) every 8 merges before they drift far from n.
// The store merges the packet's points (held by pointer); the vector merges
// the same points held by value.
void BM_ResponseMerge(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Qdt_Quote_KlineRspPacket>> responses;
    std::vector<std::vector<Qdt_Quote_KlinePoint>> plain;
    for (std::size_t k = 0; k < 8; ++k) {
        responses.push_back(Response(static_cast<std::int64_t>(n + 5000 * k) - 5000, kResponsePoints, 1));
        plain.emplace_back();
        for (const Qdt_Quote_KlinePoint* p : *responses.back()->pVectPoints) plain.back().push_back(*p);
    }
    std::vector<Qdt_Quote_KlinePoint> cache;
    vlbench::SideBySide sides;
    std::size_t k = responses.size();
    for (auto _ : state) {
        if (k == responses.size()) {
            FillStore(n);
            FillVector(cache, n);
            k = 0;
        }
        const auto t0 = Clock::now();
        auto r = IQVData_Quote_Kline::UpdateWithResponsePacket(responses[k].get(),
                                                               QV_Quote_KlineDataUpdateStrategy_ReplaceIfNewer);
        benchmark::DoNotOptimize(r);
        const auto t1 = Clock::now();
        VectorMerge(cache, plain[k]);
        benchmark::DoNotOptimize(cache.data());
        const auto t2 = Clock::now();
        ++k;
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    // Both sides did the same work only if they hold the same series.
    auto* copy = dynamic_cast<QVData_Quote_Kline*>(IQVData_Quote_Kline::CopyData(Id()));
    bool same = copy && copy->GetAllKlinePoints().size() == cache.size();
    for (std::size_t i = 0; same && i < cache.size(); ++i) same = *copy->GetAllKlinePoints()[i] == cache[i];
    IQVData_Quote_Kline::DeleteCopiedData(copy);
    if (!same) state.SkipWithError("the store and the vector differ after the merges");
    sides.Report(state, "store_ns", "vector_ns", 1e9 / kResponsePoints);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kResponsePoints));
    IQVData_Quote_Kline::UnInit();
}

// Pushes to the newest point, each with a new close, in blocks of 256 per
// side. The store may be read by charts while the quote thread pushes and
// hands the merged point back, so the vector does the same: it sits behind
// a mutex (as the quote store benchmark's plain map does) and copies the
// merged point out.
void BM_PushStream(benchmark::State& state) {
    constexpr int kBlock = 256;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    FillStore(n);
    std::vector<Qdt_Quote_KlinePoint> cache;
    FillVector(cache, n);
    Qdt_Quote_KlinePoint push = MakePoint(static_cast<std::int64_t>(n) - 1, 0);
    Qdt_Quote_KlinePoint out;
    Qdt_Quote_KlinePoint plainOut;
    std::mutex cacheLock;
    const Qdt_Quote_KlineDataIdentifier id = Id();
    double close = 0;
    vlbench::SideBySide sides;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int b = 0; b < kBlock; ++b) {
            push.fClose = ++close;
            auto r = IQVData_Quote_Kline::UpdateWithPushItem(id, push, out);
            benchmark::DoNotOptimize(r);
        }
        const auto t1 = Clock::now();
        for (int b = 0; b < kBlock; ++b) {
            push.fClose = ++close;
            std::lock_guard<std::mutex> lock(cacheLock);
            auto at = std::lower_bound(cache.begin(), cache.end(), push.GetTime(),
                                       [](const Qdt_Quote_KlinePoint& p, std::uint64_t t) { return p.GetTime() < t; });
            if (at != cache.end() && *at != push) {
                *at = push;
                plainOut = *at;
            }
            benchmark::DoNotOptimize(plainOut);
        }
        const auto t2 = Clock::now();
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    sides.Report(state, "store_ns", "vector_ns", 1e9 / kBlock);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
    IQVData_Quote_Kline::UnInit();
}

BENCHMARK(BM_ResponseMerge)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushStream)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each ratio is the store's time over the vector's for the same work.
void AddRatios(vlbench::TimeCollector& times) {
    for (const char* n : {"1000", "10000", "100000"})
        times.AddRatio(std::string("kline_response_merge_") + n,
                       times.Counter(std::string("BM_ResponseMerge/") + n + "/manual_time", "ratio"), 3.0);
    for (const char* n : {"1000", "10000", "100000"})
        times.AddRatio(std::string("kline_push_stream_") + n,
                       times.Counter(std::string("BM_PushStream/") + n + "/manual_time", "ratio"), 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    OM::SetSvrTimeStamp(1'700'000'000);
    return vlbench::RunWithRatios(argc, argv, AddRatios);
}
