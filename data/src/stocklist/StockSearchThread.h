// Keyword search over the stock database: an asynchronous search on one
// worker where only the newest request counts, and a synchronous search on
// the caller's connection. Both share one candidate query and one ranking.
#pragma once

#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/MiniThread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "StockDb.h"

namespace stocklist {

using StockList = std::vector<CNewStockDataPtr>;
using StockListPtr = std::shared_ptr<StockList>;

// One candidate row of t_search.
struct SearchStockData {
    std::string code;
    std::string short_pinyin;
    std::string eng_name;
    std::string tc_name;
    std::string sc_name;
    std::string search_text;
    std::uint32_t hot_degree = 0;
    std::uint32_t cs_market = 0;
    std::uint64_t stock_id = 0;
    int score = 0;
};

// The score of one candidate for the lower-cased UTF-8 keyword, with the
// popularity and home-market adjustments.
LEDGERBANK_EXPORT int ScoreCandidate(const SearchStockData& candidate, const std::string& keyword);

// A LIKE pattern that finds `text` anywhere, its wildcards taken literally
// (escape character '\').
LEDGERBANK_EXPORT std::string ContainsPattern(const std::string& text);

// Which rows of t_search a search may take.
struct SearchFilter {
    bool anyMarket = true;
    std::vector<std::uint32_t> markets;  // ascending; used unless anyMarket
    bool warrantsOnly = false;
    bool withWarrants = false;
};

// t_search and the stored records of one database file in memory, so that a
// keystroke reads no file. It reloads when another connection has committed
// since (SQLite's data_version) or when asked on another connection, and
// yields the candidates of the two search queries, in their order, and
// their ranking. One search at a time: the candidates of the running search
// and the parsed records live in the index, so one index serves one thread.
class SearchIndex {
public:
    // Throws SqliteError when the file cannot be read.
    void Refresh(ledgerbank::sqlite::Database& db);
    // Forgets the candidates of the previous search.
    void Begin();
    // Adds the rows of one query that no earlier query of this search took.
    void Collect(bool exactCode, const std::string& keyword, const SearchFilter& filter);
    // The stored records of the candidates, best first; null when there is
    // no candidate, or when `cancelled` says so.
    StockListPtr Rank(const std::string& keyword, const std::function<bool()>& cancelled, int mode);

private:
    struct Span {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    // Kept small and flat: a keystroke walks many of them.
    struct Row {
        std::uint64_t stockId = 0;
        Span code, pinyin, sc, tc, text;  // the stored texts, in m_arena
        Span lowerCode;                    // in m_lowerCodes
        std::uint32_t codeOrder = 0;       // equal codes equal, lower codes lower
        std::uint32_t hot = 0;
        std::uint32_t market = 0;
        std::uint32_t instrumentType = 0;
        std::uint32_t hasWarrnt = 0;
        bool codeNull = true;
        bool textNull = true;
    };
    struct Stored {
        bool present = false;  // t_stock has a row for the stock
        std::string bytes;
        CNewStockDataPtr record;
    };
    std::string_view View(Span s) const { return {m_arena.data() + s.at, s.size}; }
    bool Passes(const Row& r, const SearchFilter& filter) const;
    void IndexPairs();
    std::string_view FoldedText(std::uint32_t row) const {
        return {m_texts.data() + m_starts[row], m_rows[row].text.size};
    }
    // The stored record, parsed on first use and then shared by every later
    // result (records are never changed by their holders); null when the
    // stock has none or it does not parse.
    const CNewStockDataPtr& RecordAt(std::uint32_t row);

    std::vector<Row> m_rows;                 // in the queries' order
    std::string m_arena;                     // every row's stored texts
    std::string m_lowerCodes;                // every row's code, ASCII case folded
    std::vector<std::uint32_t> m_byCode;     // rows with a code, by folded code, then row
    std::string m_texts;                     // every row's folded text, each followed by '\n'
    std::vector<std::uint32_t> m_starts;     // where each row's text begins in m_texts
    // For each pair of bytes, the rows whose folded text holds it, in row
    // order: rows of m_gramRows from m_gramStart[pair] to m_gramStart[pair + 1].
    std::vector<std::uint32_t> m_gramStart;
    std::vector<std::uint32_t> m_gramRows;
    std::vector<Stored> m_stored;            // by row
    // The running search: the rows taken, in the order first taken, each
    // row stamped with the search's generation when it is taken.
    std::vector<std::uint32_t> m_taken;
    std::vector<std::uint32_t> m_stamp;
    std::uint32_t m_generation = 0;
    struct Ranked {
        int score;
        std::uint32_t warrant;  // 1 when moved last
        std::uint32_t order;    // first taken first among equals
        std::uint32_t row;
        std::uint32_t code;  // the row's codeOrder
    };
    std::vector<Ranked> m_ranked;
    std::uint64_t m_connection = 0;  // the open serial of the connection read
    std::int64_t m_version = -1;
};

class LEDGERBANK_EXPORT CStockSearchThread : public minilib::CThread {
public:
    CStockSearchThread();
    ~CStockSearchThread() override;

    void SetDBPath(const std::string& primary, const std::string& backup);
    int StartSearch(const std::u16string& keyword, e_country_type country, unsigned serial,
                    unsigned value1, unsigned value2);
    StockListPtr GetSearchResult(unsigned& serial);
    int Stop() override;
    // Drops the pending request when it is still `serial` (0 drops any).
    void Cancel(unsigned serial);
    unsigned Serial();
    // The wake-up a request's start leaves behind when it lands after the
    // worker already took that request.
    LEDGERBANK_TEST_ONLY void WakeForTesting();

    // Runs on the caller's thread over its connection; never null when the
    // keyword is not empty. `error` is -1 when the database failed.
    // With an index, the index of `db` answers instead of the two queries.
    static StockListPtr SyncSearch(const std::u16string& keyword, e_country_type country,
                                   ledgerbank::sqlite::Database& db, int& error, int mode,
                                   SearchIndex* index = nullptr);

protected:
    void OnRunning() override;

private:
    int RunSearch(ledgerbank::sqlite::Database& db, SearchIndex* index);

    HANDLE m_hStartEvent = nullptr;
    std::mutex m_lock;
    std::string m_primary;
    std::string m_backup;
    StockList m_result;
    unsigned m_serial = 0;
    std::u16string m_keyword;
    e_country_type m_country = kCountryAll;
    unsigned m_value1 = 0;
    unsigned m_value2 = 0;
    // The worker's own: its connection to the primary file stays open
    // between requests (closed when the loop ends) with the index over it.
    Connection m_workerDb;
    SearchIndex m_index;
};

// A synchronous search on a connection of its own (benchmarks and tools).
class LEDGERBANK_EXPORT SyncSearcher {
public:
    // `useIndex`: answer from the in-memory index instead of the queries.
    SyncSearcher(const std::string& path, bool useIndex);
    ~SyncSearcher();
    SyncSearcher(const SyncSearcher&) = delete;
    SyncSearcher& operator=(const SyncSearcher&) = delete;
    bool IsOpen() const;
    StockListPtr Search(const std::u16string& keyword, e_country_type country, int mode);

private:
    std::unique_ptr<Connection> m_db;
    std::unique_ptr<SearchIndex> m_index;
};

}  // namespace stocklist
