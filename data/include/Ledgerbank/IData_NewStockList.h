// The stock list of all markets: the incremental download (UpdateStocks,
// Commit), lookups by id and code, display codes and names, warrant counts,
// browsing a market in code order and keyword search. Every member except
// UnInit, CancelCommit, CancelSearch and GetStockInfoByCodeAndLocalMkt makes
// the store when it is missing. Call them on the user-interface thread; the
// callbacks are called there too.
#pragma once

#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/StockListDefine.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Data_NewStockList;

using CNewStockDataList = std::vector<CNewStockDataPtr>;
using CNewStockDataListPtr = std::shared_ptr<CNewStockDataList>;
// The outcome of a commit: 0 written, 4 failed, 5 stopped; the list sequence.
using StockCommitCallback = std::function<void(int code, std::int64_t value)>;
using StockSearchCallback = std::function<void(int, const std::u16string& keyword,
                                               unsigned serial, CNewStockDataListPtr list)>;

class LEDGERBANK_EXPORT IData_NewStockList {
public:
    static void Init();
    static void UnInit();

    static void ResetCommit();
    static void UpdateStocks(const char* data, int length, unsigned download);
    static bool Commit(std::uint64_t checkSumId, std::uint64_t checkSumSeq, std::uint64_t listSeq,
                       unsigned download, StockCommitCallback callback);
    static void CancelCommit();
    static std::uint64_t GetArrayMaxSequence();
    static std::uint64_t GetHotStockSequence();
    // Hands a serialised hot-stock reply to the store's writer, which puts
    // it into the database's search weights on its own thread. False when
    // the store does not exist (it is not made for this) or the writer did
    // not take the list (busy, empty or unreadable).
    static bool UpdateHotStocks(const char* data, int length);

    static unsigned AsynSearchStockByKeyword(const WCHAR* keyword, e_country_type country,
                                             StockSearchCallback callback, unsigned value1,
                                             unsigned value2);
    static CNewStockDataListPtr SyncSearchStockByKeyword(const WCHAR* keyword,
                                                         e_country_type country, unsigned value1,
                                                         unsigned value2);
    static CNewStockDataListPtr SyncSearchWarrntByKeyword(const WCHAR* keyword, unsigned value1,
                                                          unsigned value2);
    static CNewStockDataListPtr SyncSearchWarrntNormalStockByKeyword(const WCHAR* keyword,
                                                                     unsigned value1,
                                                                     unsigned value2);
    static void CancelSearch(unsigned serial);

    static CNewStockDataPtr GetStock(std::uint64_t stockId);
    static CNewStockDataPtr GetStockByCode(const WCHAR* code, e_country_type country,
                                           e_stock_trade_type tradeType);
    static CNewStockDataPtr GetStockByCode(const WCHAR* code, e_cs_market market);
    static CNewStockDataPtr GetStockInfoByCodeAndLocalMkt(const WCHAR* code, unsigned localMarket);
    static std::u16string GetStockCodeByID(std::uint64_t stockId, e_add_code_suffix mode,
                                           bool usWithoutSuffix);
    static std::u16string GetStockNameByID(std::uint64_t stockId, e_fmt_add_type type,
                                           bool placeholderChoice);
    static std::u16string GetEmptyNameByID(std::uint64_t stockId, e_fmt_add_type type,
                                           bool placeholderChoice);
    static std::uint64_t GetWarrntCount(std::uint64_t ownerId, e_warrnt_type type);
    static std::shared_ptr<std::vector<std::uint64_t>> GetAllWarrntNormalStockIds();
    static bool MatchBrowseStock(std::uint64_t stockId, bool forward, std::uint64_t* nextId);

    // Where the files are looked for when the store is next made: the common
    // folder (stock.db, backup_stock.db) and the folder of the seed stock.db.
    // Empty restores the application-data folder and the program's folder.
    LEDGERBANK_TEST_ONLY static void SetFoldersForTesting(const std::u16string& commonFolder,
                                     const std::u16string& seedFolder);

    static plat::FacadeSlot<Data_NewStockList> ms_pImpl;
};
