// The quote page's news, announcements and research reports of each stock:
// the K-line caches' records and merge rules, in memory only, for every stock
// asked. User-interface thread only: nothing here takes a lock.
#pragma once

#include <Ledgerbank/IData_KL_NewsBulletin.h>
#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <memory>

class Data_QT_StockNews;

class LEDGERBANK_EXPORT IData_QT_NewsBulletin {
public:
    IData_QT_NewsBulletin();
    IData_QT_NewsBulletin(const IData_QT_NewsBulletin& other);
    virtual ~IData_QT_NewsBulletin();

    static void ClearAll();
    // Only makes the stores: every list stays.
    static void ClearSolo(std::int64_t stock);
    // Merges a page of the stock's items (of any kind); the number that were new.
    static std::int32_t UpdateQTNewsData(std::int64_t stock, const BulletinItem* items,
                                         std::int32_t count, std::int32_t reset,
                                         enBulletinType type, bool updated);
    static bool GetCacheQTNewsSeq(std::int64_t stock, std::uint32_t& first, std::uint32_t& last,
                                  enBulletinType type);
    // The items between the two bounds (either order, both included; 0 and
    // -1 select all) and the list's flag of the last merge.
    static void GetQTNewsPtrData(std::int64_t stock, std::int64_t from, std::int64_t to,
                                 std::shared_ptr<BulletinItemList>& result, bool& updated,
                                 enBulletinType type);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static Data_QT_StockNews* GetInfoImpl(enBulletinType type);
    static Data_QT_StockNews* ms_pNewsImpl;
    static Data_QT_StockNews* ms_pAnnounceImpl;
    static Data_QT_StockNews* ms_pReportImpl;
};
