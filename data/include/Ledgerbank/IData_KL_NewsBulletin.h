// The K-line chart's marks of a stock's news, announcements and research
// reports: per kind and stock a list ordered by time, at most ten stocks per
// kind in memory, each stock's list kept in a small protected file of the
// common folder (written by the main process only). User-interface thread
// only: nothing here takes a lock.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <vector>

enum enBulletinType : std::int32_t {
    enBulletinType_Announcement = 1,
    enBulletinType_News = 2,
    enBulletinType_Report = 3,
};

struct BulletinItem {
    std::int64_t news_id = 0;
    std::int64_t stock_id = 0;
    std::uint32_t reserved = 0;
    std::uint32_t time = 0;  // the order of the lists; the "sequence" of the getters
    std::int32_t type = enBulletinType_News;
    WCHAR title[128] = {};  // zero-terminated
    WCHAR url[256] = {};    // zero-terminated
    std::int32_t flag = 0;
};

using BulletinItemList = std::vector<std::shared_ptr<BulletinItem>>;

// Told when the stock's list it read from is discarded.
class ISoloStockNewsNotify {
public:
    virtual void OnNewsCleared() = 0;
    virtual ~ISoloStockNewsNotify() = default;
};

class Data_KL_StockNewsInfo;

class LEDGERBANK_EXPORT IData_KL_NewsBulletin {
public:
    virtual ~IData_KL_NewsBulletin();

    static constexpr int kStocksPerKind = 10;

    static void Init();
    static void UnInit();
    static Data_KL_StockNewsInfo* GetInfoImpl(enBulletinType type);
    static void ClearAll();
    // Drops the stock's lists of all three kinds.
    static void ClearSolo(std::int64_t stock);
    static void SetMktDataDirty(std::uint8_t market);
    static std::int32_t IsNewsUpdated(std::int64_t stock, enBulletinType type);
    static void SetNewsDataDirty(std::int64_t stock, enBulletinType type);
    // The time of the first and last cached item (0 and 0 when none).
    static bool GetCacheNewsSeq(std::int64_t stock, std::uint32_t& first, std::uint32_t& last,
                                enBulletinType type);
    // Merges a page of the stock's items of that kind; the number that were new.
    static std::int32_t UpdateNewsData2(std::int64_t stock, const BulletinItem* items,
                                        std::int32_t count, std::int32_t reset, enBulletinType type,
                                        std::int32_t updated);
    // Items with a time in [from, to) (low 32 bits of each); *firstType the
    // type of the first of them.
    static std::int32_t QueryNewsCount(std::int64_t stock, std::int64_t from, std::int64_t to,
                                       std::int32_t* firstType, enBulletinType type);
    // The items between the two bounds (either order, both included; 0 and
    // -1 select all), shared with the cache. A listener is told when the
    // list goes.
    static void GetNewsPtrData(ISoloStockNewsNotify* listener, std::int64_t stock,
                               std::int64_t from, std::int64_t to,
                               std::shared_ptr<BulletinItemList>& result, enBulletinType type);
    static std::int32_t GetNewsCount(std::int64_t& stock, enBulletinType type);
    static void ReleseNotify(ISoloStockNewsNotify* listener, std::int64_t stock,
                             enBulletinType type);

private:
    friend class ILedgerbank;
    static Data_KL_StockNewsInfo* ms_pNewsImpl;
    static Data_KL_StockNewsInfo* ms_pAnnounceImpl;
    static Data_KL_StockNewsInfo* ms_pReportImpl;
};
