// Keyword search over the stock database: an asynchronous search on one
// worker where only the newest request counts, and a synchronous search on
// the caller's connection. Both share one candidate query and one ranking.
#pragma once

#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/MiniThread.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// t_search and the stored records of one database file in memory, so that a
// keystroke reads no file. It reloads when another connection has committed
// since (SQLite's data_version) or when asked on another connection, and
// yields the candidates of the two search queries, in their order.
class SearchIndex {
public:
    // Throws SqliteError when the file cannot be read.
    void Refresh(ledgerbank::sqlite::Database& db);
    void Collect(bool exactCode, const std::string& keyword, bool anyMarket,
                 const std::set<std::uint32_t>& markets, bool warrantsOnly, bool withWarrants,
                 std::vector<std::shared_ptr<SearchStockData>>& rows,
                 std::unordered_set<std::uint64_t>& seen) const;
    // The stored record, parsed on first use and then shared by every later
    // result (records are never changed by their holders); null when the
    // stock has none or it does not parse.
    CNewStockDataPtr Record(std::uint64_t id);

private:
    struct Row {
        std::shared_ptr<SearchStockData> shared;
        std::string lowerCode;
        std::string lowerText;
        bool codeNull = true;
        bool textNull = true;
        std::int64_t frequence = -1;  // NULL sorts after every value, descending
        std::int64_t hot = -1;
        std::uint32_t instrumentType = 0;
        std::uint32_t hasWarrnt = 0;
    };
    std::vector<Row> m_rows;  // in the queries' order
    std::string m_texts;               // every row's text, each followed by '\n'
    std::vector<std::size_t> m_starts;  // where each row's text begins in m_texts
    struct Stored {
        std::string bytes;
        CNewStockDataPtr record;
    };
    std::unordered_map<std::uint64_t, Stored> m_content;
    const void* m_connection = nullptr;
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
