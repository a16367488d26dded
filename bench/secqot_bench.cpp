// Security quote store under a realistic load: sweeps that read the price,
// deal statistics and order book of 5,000 securities, alone and while a
// pusher thread keeps replacing prices and 10-level books. The same work runs
// against a plain std::map behind a std::mutex; ratios are printed at the end.
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TimeCollector.h"

namespace {

constexpr std::uint64_t kSecurities = 5000;
constexpr int kLevels = 10;

Qdt_Qot_SecQot_OrderBook MakeBook(std::uint64_t sec, std::int64_t tick) {
    Qdt_Qot_SecQot_OrderBook book;
    book.nBidFlag = book.nAskFlag = 1;
    book.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>();
    book.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>();
    const auto base = static_cast<std::int64_t>(sec * 1000) + tick;
    for (int i = 0; i < kLevels; ++i) {
        book.spBidList->push_back({base - i, 100 + i, 3, 0});
        book.spAskList->push_back({base + 1 + i, 200 + i, 4, 0});
    }
    return book;
}

Qdt_Qot_SecQot_Price MakePrice(std::uint64_t sec, std::int64_t tick) {
    Qdt_Qot_SecQot_Price price;
    price.nPriceNominal = static_cast<std::int64_t>(sec) * 1000 + tick;
    price.nServerTime = tick;
    return price;
}

// The store under test.
struct Store {
    static void Reset() {
        IQVData_Qot_SecQot::UnInit();
        IQVData_Qot_SecQot::Init();
    }
    static void Push(std::uint64_t sec, const Qdt_Qot_SecQot_Price& price, const Qdt_Qot_SecQot_OrderBook& book) {
        IQVData_Qot_SecQot::SetPrice(sec, &price);
        IQVData_Qot_SecQot::SetOrderBook(sec, &book);
    }
    static void SetStats(std::uint64_t sec, const Qdt_Qot_SecQot_DealStatistics& stats) {
        IQVData_Qot_SecQot::SetDealStatistics(sec, &stats);
    }
    static std::int64_t Read(std::uint64_t sec) {
        Qdt_Qot_SecQot_Price price;
        Qdt_Qot_SecQot_DealStatistics stats;
        Qdt_Qot_SecQot_OrderBook book;
        IQVData_Qot_SecQot::GetPrice(sec, &price);
        IQVData_Qot_SecQot::GetDealStatistics(sec, &stats);
        IQVData_Qot_SecQot::GetOrderBook(sec, &book);
        return price.nPriceNominal + stats.nVolume + (book.spBidList ? book.spBidList->front().nPrice : 0);
    }
};

// The plain baseline: the same records in maps behind one mutex, books
// deep-copied on set and shared on read.
struct Plain {
    static inline std::mutex mutex;
    static inline std::map<std::uint64_t, Qdt_Qot_SecQot_Price> prices;
    static inline std::map<std::uint64_t, Qdt_Qot_SecQot_DealStatistics> stats;
    static inline std::map<std::uint64_t, Qdt_Qot_SecQot_OrderBook> books;

    static void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        prices.clear();
        stats.clear();
        books.clear();
    }
    static void Push(std::uint64_t sec, const Qdt_Qot_SecQot_Price& price, const Qdt_Qot_SecQot_OrderBook& book) {
        Qdt_Qot_SecQot_OrderBook copy = book;
        copy.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>(*book.spBidList);
        copy.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>(*book.spAskList);
        std::lock_guard<std::mutex> lock(mutex);
        prices[sec] = price;
        books[sec] = std::move(copy);
    }
    static void SetStats(std::uint64_t sec, const Qdt_Qot_SecQot_DealStatistics& s) {
        std::lock_guard<std::mutex> lock(mutex);
        stats[sec] = s;
    }
    static std::int64_t Read(std::uint64_t sec) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto& book = books.at(sec);
        return prices.at(sec).nPriceNominal + stats.at(sec).nVolume + book.spBidList->front().nPrice;
    }
};

template <typename S>
void Fill() {
    S::Reset();
    Qdt_Qot_SecQot_DealStatistics stats;
    stats.nVolume = 1;
    for (std::uint64_t sec = 1; sec <= kSecurities; ++sec) {
        S::Push(sec, MakePrice(sec, 0), MakeBook(sec, 0));
        S::SetStats(sec, stats);
    }
}

// Replaces prices and books round-robin until told to stop.
template <typename S>
class Pusher {
public:
    explicit Pusher(bool run) {
        if (!run) return;
        m_thread = std::thread([this] {
            std::int64_t tick = 0;
            std::uint64_t sec = 1;
            while (!m_stop.load(std::memory_order_relaxed)) {
                ++tick;
                S::Push(sec, MakePrice(sec, tick), MakeBook(sec, tick));
                m_pushes.fetch_add(1, std::memory_order_relaxed);
                sec = sec % kSecurities + 1;
            }
        });
    }
    ~Pusher() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    std::uint64_t Pushes() const { return m_pushes.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_pushes{0};
    std::thread m_thread;
};

// One iteration reads price, statistics and book of every security once.
template <typename S>
void BM_Sweep(benchmark::State& state) {
    Fill<S>();
    std::uint64_t pushes = 0;
    {
        Pusher<S> pusher(state.range(0) != 0);
        for (auto _ : state) {
            std::int64_t sum = 0;
            for (std::uint64_t sec = 1; sec <= kSecurities; ++sec) sum += S::Read(sec);
            benchmark::DoNotOptimize(sum);
        }
        pushes = pusher.Pushes();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecurities));
    state.counters["pushes/s"] = benchmark::Counter(static_cast<double>(pushes), benchmark::Counter::kIsRate);
}

void BM_StoreSweep(benchmark::State& state) { BM_Sweep<Store>(state); }
void BM_PlainSweep(benchmark::State& state) { BM_Sweep<Plain>(state); }

BENCHMARK(BM_StoreSweep)->ArgName("pushing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainSweep)->ArgName("pushing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsweep of %llu securities, store / plain map (same work):\n",
                static_cast<unsigned long long>(kSecurities));
    for (const char* pushing : {"0", "1"}) {
        const double ratio =
            reporter.Ratio(std::string("BM_StoreSweep/pushing:") + pushing + "/real_time",
                           std::string("BM_PlainSweep/pushing:") + pushing + "/real_time");
        if (ratio <= 0) continue;
        std::printf("  %s  store/plain %6.2fx\n", *pushing == '1' ? "while pushing" : "quiet        ",
                    ratio);
    }
    IQVData_Qot_SecQot::UnInit();
    benchmark::Shutdown();
    return 0;
}
