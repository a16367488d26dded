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
    static StockListPtr SyncSearch(const std::u16string& keyword, e_country_type country,
                                   ledgerbank::sqlite::Database& db, int& error, int mode);

protected:
    void OnRunning() override;

private:
    int RunSearch(ledgerbank::sqlite::Database& db);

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
};

}  // namespace stocklist
