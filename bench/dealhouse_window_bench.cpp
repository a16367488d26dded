// A chart user applying the answer to its latest request (the answer merged
// into its private copy, then its window computed) at 1,000 and 100,000
// points, beside a plain std::vector taking the same points by value and
// finding the same window, as RATIO lines at the end.
#include <Bedrock/OMLog.h>
#include <Bedrock/OMTime.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/QVData_Quote_Kline.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TimeCollector.h"

namespace {

constexpr std::uint64_t kFirst = 1'600'000'000;
constexpr std::uint64_t kKey = 42;
constexpr unsigned kShown = 200;  // points the chart shows

Qdt_Quote_KlineDataIdentifier Id() {
    return Qdt_Quote_KlineDataIdentifier(700, QV_Quote_KlineType_1Min, QV_Quote_KlineExRightType_None, false,
                                         QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
}

Qdt_Quote_KlinePoint MakePoint(std::size_t i) {
    Qdt_Quote_KlinePoint p(kFirst + 60 * i, 8);
    p.bBlank = false;
    p.fOpen = p.fHigh = p.fLow = 10;
    p.fClose = 10 + static_cast<double>(i % 7);
    p.fLastClose = 10;
    p.fVolume = 100;
    return p;
}

Qdt_Quote_KlineReqPacket LatestRequest() {
    return Qdt_Quote_KlineReqPacket(Id(), Qdt_Quote_KlineReqRange(kShown, QV_KLINE_TIME_ALL_ONES, 0));
}

// The server's answer to the latest request: n points, newest last.
std::unique_ptr<Qdt_Quote_KlineRspPacket> Answer(std::size_t n) {
    auto* points = new Qdt_Quote_KlinePointVector();
    for (std::size_t i = 0; i < n; ++i) points->push_back(new Qdt_Quote_KlinePoint(MakePoint(i)));
    Qdt_Quote_KlineReqPacket request = LatestRequest();
    request.SetReqKey(kKey);
    return std::make_unique<Qdt_Quote_KlineRspPacket>(Id(), true, QV_Quote_KlineResponseResult_Success, "", request,
                                                      true, points);
}

// A user as the scheduler leaves it after sending the latest request.
class WaitingUser : public QVBusiness_Quote_Kline_User {
public:
    WaitingUser() : QVBusiness_Quote_Kline_User(Id(), 1) {
        CreateData();
        SetCurrentReqPacketForCache(new Qdt_Quote_KlineReqPacket(LatestRequest()));
        SetCurrentReqKey(kKey, QV_Kline_RequestResult_Sent);
    }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_LatestAnswer(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto answer = Answer(n);
    std::vector<Qdt_Quote_KlinePoint> plain;
    for (const Qdt_Quote_KlinePoint* p : *answer->pVectPoints) plain.push_back(*p);
    const auto byTime = [](const Qdt_Quote_KlinePoint& p, std::uint64_t t) { return p.GetTime() < t; };
    vlbench::SideBySide sides;
    std::pair<int, int> ours{-1, -1};
    std::pair<int, int> base{-1, -1};
    for (auto _ : state) {
        auto user = std::make_unique<WaitingUser>();
        std::vector<Qdt_Quote_KlinePoint> cache;
        bool bPhase2 = false;
        Qdt_Quote_KlineTimeRange changed;
        const auto t0 = Clock::now();
        const auto type = user->OnResponseKlineLatest(QV_Kline_RequestResult_Sent, answer.get(), bPhase2, changed);
        user->GetCacheKlinePoints(ours.first, ours.second);
        benchmark::DoNotOptimize(type);
        const auto t1 = Clock::now();
        cache.insert(cache.end(), plain.begin(), plain.end());
        const auto end = std::lower_bound(cache.begin(), cache.end(), cache.back().GetTime(), byTime) - cache.begin();
        base = {static_cast<int>(std::max<std::ptrdiff_t>(end - kShown, 0)), static_cast<int>(end)};
        benchmark::DoNotOptimize(cache.data());
        const auto t2 = Clock::now();
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
        // Both copies are freed outside the timed parts.
        state.PauseTiming();
        user.reset();
        cache = {};
        state.ResumeTiming();
    }
    // Both sides did the same work only if they show the same window.
    if (ours != base) state.SkipWithError("the user and the vector show different windows");
    sides.Report(state, "user_ns", "vector_ns", 1e9 / static_cast<double>(n));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

BENCHMARK(BM_LatestAnswer)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void AddRatios(vlbench::TimeCollector& times) {
    const auto counter = [&times](const char* n, const char* name) {
        return times.Counter(std::string("BM_LatestAnswer/") + n + "/manual_time", name);
    };
    times.AddRatio("kline_user_latest_answer_100000", counter("100000", "ratio"), 4.0);
    // Time per point at 100,000 over time per point at 1,000, against the
    // same growth of the plain vector (cache misses grow both alike).
    const double ours = counter("1000", "user_ns") > 0 ? counter("100000", "user_ns") / counter("1000", "user_ns") : 0;
    const double base =
        counter("1000", "vector_ns") > 0 ? counter("100000", "vector_ns") / counter("1000", "vector_ns") : 0;
    times.AddRatio("kline_user_latest_answer_growth_vs_vector", base > 0 ? ours / base : 0, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    OM::SetSvrTimeStamp(1'700'000'000);
    // The user's lines are built but not written: the measure is the merge
    // and the window, not the disk.
    OMLog_Init(3);
    for (unsigned i = 0; i < 3; ++i) OMLog_Enable(i, false);
    IQVData_Quote_Kline::Init();
    const int nRet = vlbench::RunWithRatios(argc, argv, AddRatios);
    IQVData_Quote_Kline::UnInit();
    OMLog_UnInit();
    return nRet;
}
