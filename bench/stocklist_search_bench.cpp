// Keyword search per keystroke over 30,000 generated securities (code
// prefixes, pinyin initials and name prefixes typed one character at a
// time), against a bare SQLite LIKE query on the same file that returns the
// matching records' stored content. The debounce of the asynchronous search
// is not part of either side.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../data/src/stocklist/StockSearchThread.h"
#include "../data/src/stocklist/StockUpdateThread.h"
#include "TimeCollector.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSecurities = 30000;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

const char* const kSyllables[] = {"teng", "xun", "kong", "gu", "ping", "an", "yin", "hang",
                                  "zhong", "guo", "mei", "tuan", "xiao", "mi", "bai", "du"};

struct Database {
    std::string folder;
    std::string path;

    Database() {
        char pattern[] = "/tmp/vlstockbench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/stock.db";
        setenv("VL_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        std::filesystem::create_directory(folder + "/run");
        std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
        stocklist::CreateStockDbFileForTesting(path);
        std::vector<CNewStockDataPtr> items;
        unsigned seed = 12345;
        // The high bits: the low bits of this generator repeat with a short
        // period, which would pair every syllable with one follower.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < kSecurities; ++i) {
            VLCMD6515::CSStockItem item;
            item.set_stock_id(i + 1);
            item.set_sequence(i + 1);
            char code[16];
            if (i % 3 == 0)
                std::snprintf(code, sizeof code, "%05d", i / 3);
            else if (i % 3 == 1)
                std::snprintf(code, sizeof code, "6%05d", i / 3);
            else
                std::snprintf(code, sizeof code, "%c%c%c", 'A' + next() % 26, 'A' + next() % 26,
                              'A' + next() % 26);
            item.set_code(code);
            item.set_market_code(static_cast<std::uint32_t>(i % 3 + 1));
            item.set_instrument_type(i % 17 == 0 ? 5 : 3);
            std::string pinyin, initials;
            for (int s = 0; s < 4; ++s) {
                const std::string syllable = kSyllables[next() % 16];
                pinyin += syllable;
                initials += syllable[0];
            }
            item.set_pinyin(pinyin);
            item.set_short_pinyin(initials);
            item.set_sc_name(pinyin + " holdings");
            item.set_eng_name("Company " + std::to_string(i));
            items.push_back(std::make_shared<CNewStockData>(item));
        }
        auto writer = std::make_shared<stocklist::CStockUpdateThread>();
        writer->StartCommit(items, path, 1, 1, 1);
        writer->WaitForExit(600000);
    }
    ~Database() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Database& TheDatabase() {
    static Database db;
    return db;
}

// What a user types, one character at a time.
std::vector<std::u16string> Keystrokes() {
    std::vector<std::u16string> out;
    for (const std::u16string word : {u"00700", u"600123", u"txkg", u"tengxun", u"company 12"})
        for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
    return out;
}

std::string Lower(const std::u16string& w) {
    std::string out;
    for (char16_t c : w) out += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    return out;
}

void BM_SearchPerKeystroke(benchmark::State& state) {
    Database& data = TheDatabase();
    stocklist::SyncSearcher ours(data.path, true);
    sqlite3* base = nullptr;
    sqlite3_open_v2(data.path.c_str(), &base, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* like = nullptr;
    sqlite3_prepare_v2(base,
                       "select t.content from t_search s join t_stock t on t.stock_id=s.stock_id "
                       "where s.search_text like ? limit 2000;",
                       -1, &like, nullptr);
    if (!ours.IsOpen() || !like) {
        state.SkipWithError("the generated database did not open");
        return;
    }
    const auto keys = Keystrokes();
    std::size_t k = 0;
    vlbench::SideBySide sides;
    for (auto _ : state) {
        const std::u16string& key = keys[k++ % keys.size()];
        const auto t0 = Clock::now();
        auto list = ours.Search(key, 7, 1);
        benchmark::DoNotOptimize(list);
        const auto t1 = Clock::now();
        const std::string pattern = stocklist::ContainsPattern(Lower(key));
        sqlite3_reset(like);
        sqlite3_bind_text(like, 1, pattern.c_str(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
        std::size_t bytes = 0;
        while (sqlite3_step(like) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(like, 0));
        benchmark::DoNotOptimize(bytes);
        const auto t2 = Clock::now();
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    sides.Report(state, "search_ms", "like_ms", 1e3);
    sqlite3_finalize(like);
    sqlite3_close(base);
}

BENCHMARK(BM_SearchPerKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The search's time per keystroke over the bare query's, and its median in
// milliseconds against the goal of one millisecond per keystroke.
void AddRatios(vlbench::TimeCollector& times) {
    times.AddRatio("stocklist_search_per_keystroke",
                   times.Counter("BM_SearchPerKeystroke", "ratio"), 3.0);
    times.AddRatio("stocklist_search_ms_per_keystroke",
                   times.Counter("BM_SearchPerKeystroke", "search_ms"), 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    return vlbench::RunWithRatios(argc, argv, AddRatios);
}
