// The user's notes on stocks, kept in the per-user database "note2.db".
// One store per process; every call goes to the database (no cache). Items
// and lists handed out belong to the caller, who gives them back through
// ReleaseItem, ReleaseList or ClearList.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <string>
#include <vector>

class LEDGERBANK_EXPORT CNoteItem {
public:
    std::int64_t m_nID = 0;
    std::u16string m_strTitle;
    std::int64_t m_nCreateTime = 0;
    std::int64_t m_nModifyTime = 0;  // the newer wins on a local save
    std::int64_t m_nStockID = 0;
    std::string m_strContent;       // the note panel's own bytes, stored as they are
    std::int64_t m_nUIValue = 0;    // not stored
    std::int64_t m_nSetedTime = 0;  // lists are sorted by it, newest first
};

class LEDGERBANK_EXPORT CNoteUserData {
public:
    // The store, made first when `create` is not 0 and there is none.
    static CNoteUserData* GetInstance(int create);
    static void Init();
    static void Uninit();

    // Local save: refuses a null item or empty content, and (unless forced)
    // an item older by modify time than the stored note of its id.
    bool SaveItem(const CNoteItem* item, bool force);
    // A note from the server: stored as it comes (empty content too).
    bool SaveItemByDownload(const CNoteItem* item);
    void DeleteItem(std::int64_t id);
    // The server names notes by their id times 1000.
    void DeleteByDownload(std::int64_t id);
    CNoteItem* GetItem(std::int64_t id);
    bool GetItem(std::int64_t id, CNoteItem** out);
    // Mode 2 with a stock id: that stock's notes; else every note. The vector
    // is handed out even when empty (result false).
    bool LoadList(std::vector<CNoteItem*>** out, std::int64_t stockId, int mode);
    void ClearList(std::vector<CNoteItem*>& list);
    void ReleaseList(std::vector<CNoteItem*>** list);
    void ReleaseItem(CNoteItem** item);

    ~CNoteUserData();
    CNoteUserData(const CNoteUserData&) = delete;
    CNoteUserData& operator=(const CNoteUserData&) = delete;

private:
    CNoteUserData();
    struct Impl;
    Impl* m_pImpl;
};
