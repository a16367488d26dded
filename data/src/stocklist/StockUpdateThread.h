// The worker that writes a downloaded stock list into the stock database and
// checks the file at start-up, one job per run, inside one transaction and
// under the machine-wide write mutex that serialises every writer process.
#pragma once

#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/MiniThread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "StockDb.h"

namespace stocklist {

// The bus channels of the stock list.
constexpr unsigned kChannelCommit = 310;
constexpr unsigned kChannelSearch = 311;
constexpr unsigned kChannelProblem = 312;
constexpr unsigned kChannelRebuilt = 313;
// Raised in every process of the group after a commit.
constexpr unsigned kEventStockListCommitted = 25129;

// The search text of an item: "#" + code + "#", the code's forms without
// leading zeros (HK and A-share codes), then each non-empty text field and
// "#", lower-cased; empty when nothing was added.
LEDGERBANK_EXPORT std::string ComposeSearchText(CNewStockData& item);

class LEDGERBANK_EXPORT CStockUpdateThread : public minilib::CThread {
public:
    CStockUpdateThread();
    ~CStockUpdateThread() override;

    int CheckDb(const std::string& path);
    int StartCommit(const std::vector<CNewStockDataPtr>& items, const std::string& path,
                    std::uint64_t checkSumId, std::uint64_t checkSumSeq, std::uint64_t listSeq);
    bool CreateMutexLock();
    void CloseDb();
    // True once, after a start-up check found the file to rebuild: the
    // verdict is set before the check lets go of the write mutex, so whoever
    // takes it first (the store's bus handler or its next commit) rebuilds,
    // and a commit never lands in a file that is about to be replaced.
    bool TakeRebuildVerdict() { return m_rebuild.exchange(false); }

    // Wrapping sums of `stock_id` and `sequence` over t_stock (the server
    // adds them as unsigned 64-bit numbers, which SQLite's sum refuses).
    static bool SumTable(ledgerbank::sqlite::Database& db, std::uint64_t& ids,
                         std::uint64_t& seqs);

protected:
    void OnRunning() override;

private:
    // What a check found: a sound file, one to rebuild, or one it could not
    // read (busy), which is never taken for a damaged one.
    enum class Verdict { kFine, kBad, kUnknown };
    Verdict CheckStockDbIsFine();
    Verdict CalcCheckSumForDb(bool report);
    bool CommitStockList(const std::vector<CNewStockDataPtr>& items, std::uint64_t listSeq);
    bool CommitStock(CNewStockData& item, std::uint64_t listSeq);
    bool CommitSearchStock(CNewStockData& item);
    bool CommitSearchStockHasWarrnt(std::uint64_t owner);
    bool CommitGlobalSeq(std::uint64_t checkSumId, std::uint64_t checkSumSeq, std::uint64_t listSeq);
    void ReleaseWriteMutex();

    std::vector<CNewStockDataPtr> m_items;
    Connection m_db;
    HANDLE m_hWriteMutex = nullptr;
    bool m_bCheck = false;
    std::atomic<bool> m_rebuild{false};
    std::string m_path;
    std::uint64_t m_checkSumId = 0;
    std::uint64_t m_checkSumSeq = 0;
    std::uint64_t m_listSeq = 0;
};

}  // namespace stocklist
