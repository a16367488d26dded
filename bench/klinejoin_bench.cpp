// Joining the pages of one K-line request (the moving merge, latest page
// first, as the K-line module does) against a plain std::vector append of the
// same point pointers, at 1,000 and 100,000 points in pages of 100.
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Quote/QVProto_QuoteKlineMerge.h"
#include "TimeCollector.h"

namespace {

constexpr std::size_t kPage = 100;

// Points of one series, oldest first; never freed by the runs below, which
// only move pointers.
const std::vector<Qdt_Quote_KlinePoint*>& Pool() {
    static const std::vector<Qdt_Quote_KlinePoint*> pool = [] {
        std::vector<Qdt_Quote_KlinePoint*> v;
        for (std::size_t i = 0; i < 100000; ++i) v.push_back(new Qdt_Quote_KlinePoint(1000 + i * 60, 8));
        return v;
    }();
    return pool;
}

// Pages in the order they were fetched: newest first for an end-count
// request (the chart's latest points), oldest first for a begin-count one.
std::vector<Qdt_Quote_KlinePointVector*> Pages(std::size_t nPoints, bool bNewestFirst) {
    std::vector<Qdt_Quote_KlinePointVector*> pages;
    const auto& pool = Pool();
    for (std::size_t p = 0; p < nPoints / kPage; ++p) {
        const std::size_t first = bNewestFirst ? nPoints - (p + 1) * kPage : p * kPage;
        pages.push_back(new Qdt_Quote_KlinePointVector(pool.begin() + static_cast<std::ptrdiff_t>(first),
                                                       pool.begin() + static_cast<std::ptrdiff_t>(first + kPage)));
    }
    return pages;
}

void Join(benchmark::State& state, bool bNewestFirst) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto pages = Pages(n, bNewestFirst);
        // Latest page first, as the module hands them over.
        std::vector<Qdt_Quote_KlinePointVector*> latestFirst(pages.rbegin(), pages.rend());
        Qdt_Quote_KlinePointVector* pTarget = nullptr;
        if (!QVProto_JoinPageVectors(latestFirst, &pTarget) || !pTarget) {
            state.SkipWithError("join failed");
            break;
        }
        benchmark::DoNotOptimize(pTarget->data());
        delete pTarget;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_JoinEndCount(benchmark::State& state) { Join(state, true); }
void BM_JoinBeginCount(benchmark::State& state) { Join(state, false); }

void BM_VectorAppend(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto pages = Pages(n, false);
        std::vector<Qdt_Quote_KlinePoint*> all;
        for (auto* page : pages) {
            all.insert(all.end(), page->begin(), page->end());
            delete page;
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(BM_JoinEndCount)->Arg(1000)->Arg(100000);
BENCHMARK(BM_JoinBeginCount)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorAppend)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    Pool();
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per point at 100,000 over time per point at 1,000, against the
    // same growth of the plain append (cache misses grow both alike).
    const auto growth = [&reporter](const char* name) {
        const double append = reporter.Ratio("BM_VectorAppend/100000", "BM_VectorAppend/1000");
        return append > 0 ? reporter.Ratio(std::string(name) + "/100000", std::string(name) + "/1000") / append : 0;
    };
    std::printf("RATIO kline_join_end_count_vs_append %.2f %.0f\n",
                reporter.Ratio("BM_JoinEndCount/100000", "BM_VectorAppend/100000"), 3.0);
    std::printf("RATIO kline_join_begin_count_vs_append %.2f %.0f\n",
                reporter.Ratio("BM_JoinBeginCount/100000", "BM_VectorAppend/100000"), 3.0);
    std::printf("RATIO kline_join_end_count_growth_vs_append %.2f %.0f\n", growth("BM_JoinEndCount"), 2.0);
    std::printf("RATIO kline_join_begin_count_growth_vs_append %.2f %.0f\n", growth("BM_JoinBeginCount"), 2.0);
    benchmark::Shutdown();
    return 0;
}
