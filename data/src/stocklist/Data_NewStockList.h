// The store behind IData_NewStockList: the stock database files, the caches
// of records, the download being collected and the workers that write and
// search the database. Used on the user-interface thread only.
#pragma once

#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewStockList.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../stores/HotStockThread.h"
#include "StockDb.h"
#include "StockSearchThread.h"
#include "StockUpdateThread.h"

class Data_NewStockList {
public:
    Data_NewStockList();
    ~Data_NewStockList();

    void Create(bool force);
    bool ReplaceNewDb(bool force);
    void RemoveIncompatibleDb();
    static bool IsCompatibleVersion(const std::string& path);
    void StopThreads();

    void UpdateStocks(const char* data, int length, unsigned download);
    bool Commit(std::uint64_t checkSumId, std::uint64_t checkSumSeq, std::uint64_t listSeq,
                unsigned download, StockCommitCallback callback);
    void ResetCommit();
    void CancelCommit();
    void AddToCache(const CNewStockDataPtr& record);
    void RemoveFromCache(const CNewStockDataPtr& record);

    CNewStockDataPtr GetStock(std::uint64_t stockId);
    CNewStockDataPtr GetStockByCode(const std::u16string& code, e_country_type country,
                                    e_stock_trade_type tradeType);
    CNewStockDataPtr GetStockByCode(const std::u16string& code, e_cs_market market);
    std::uint64_t GetArrayMaxSequence();
    std::uint64_t GetHotStockSequence();
    bool UpdateHotStocks(const char* data, int length);
    std::uint64_t GetWarrntCount(std::uint64_t ownerId, e_warrnt_type type);
    std::shared_ptr<std::vector<std::uint64_t>> GetAllWarrntNormalStockIds();
    bool MatchBrowseStock(std::uint64_t stockId, bool forward, std::uint64_t* nextId);

    unsigned AsynSearch(const std::u16string& keyword, e_country_type country,
                        StockSearchCallback callback, unsigned value1, unsigned value2);
    CNewStockDataListPtr SyncSearch(const WCHAR* keyword, e_country_type country, int mode,
                                    bool needText);
    void CancelSearch(unsigned serial);

    void LogDbFileSize();

    static void SetFoldersForTesting(const std::u16string& common, const std::u16string& seed);

private:
    void StartUp();
    void OnStockListMsg(unsigned channel, unsigned code, qv_common::MsgBodyPtr body);
    // Replaces the file the start-up check found damaged and says so.
    void Rebuild();
    void OnSearchMsg(unsigned channel, unsigned code, qv_common::MsgBodyPtr body);
    // Runs `query` on the primary file, then on the backup one; the backup is
    // rebuilt from the seed when SQLite finds it damaged.
    template <typename Query>
    CNewStockDataPtr GetStockFromDb(const char* what, std::uint64_t stockId, Query query);
    CNewStockDataPtr FindCachedByCode(const std::u16string& code, e_country_type country,
                                      e_stock_trade_type tradeType);
    CNewStockDataPtr FindCachedByCodeAndMarket(const std::u16string& code, e_cs_market market);
    void RepairBackup();

    std::vector<CNewStockDataPtr> m_pending;
    std::map<std::uint64_t, CNewStockDataPtr> m_byId;
    std::multimap<std::u16string, CNewStockDataPtr> m_byCode;
    std::map<std::uint64_t, DWORD> m_misses;
    stocklist::Connection m_primary;
    stocklist::Connection m_backup;
    std::string m_commonFolder;
    std::string m_primaryPath;
    std::string m_backupPath;
    std::string m_seedPath;
    unsigned m_download = 0;
    // Shared with their own runs: a worker given up on finishes on its own.
    std::shared_ptr<stocklist::CStockUpdateThread> m_update;
    StockCommitCallback m_commitCallback;
    unsigned m_searchSerial = 0;
    std::shared_ptr<stocklist::CStockSearchThread> m_search;
    std::shared_ptr<HotStockThread> m_hot;
    StockSearchCallback m_searchCallback;
    std::u16string m_searchKeyword;
    // The synchronous searches' index over the primary connection; it serves
    // one search at a time, whichever thread asks.
    std::mutex m_indexLock;
    stocklist::SearchIndex m_index;
    bool m_missesCleared = false;
    // Last member, destroyed first: no bus message reaches a half-gone store.
    qv_common::MsgReceiver<Data_NewStockList> m_receiver{this};
};
