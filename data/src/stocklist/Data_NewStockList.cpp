#include "Data_NewStockList.h"

#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Ledgerbank/IData_OptionList.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <platform/process.h>
#include <vlqv_msg.pb.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "../stores/PathText.h"
#include "StockText.h"

#define NSLOG(level)                   \
    if (Logbook::IsLevelEnable(level)) \
    Logbook(level, "QT", "Data_NewStockList", __func__, __LINE__)

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;
using stocklist::Connection;

namespace {

const WCHAR kStartUpMutex[] = u"VLQV_{30037EA5-466E-4DE9-8B1A-FCB34397A81D}";

struct TestFolders {
    std::mutex lock;
    std::u16string common;
    std::u16string seed;
};
TestFolders& Folders() {
    static auto* folders = new TestFolders;  // never destroyed: read by late callers
    return *folders;
}

std::string FsPath(const std::u16string& path) {
    return ledgerbank::ToFsPath(ledgerbank::NormalisePath(path)).string();
}

// The process-wide count of misses, which spreads the retry times.
std::uint32_t NextMissCount() {
    static std::atomic<std::uint32_t> count{0};
    return ++count;
}

bool PassesTradeType(std::uint32_t instrumentType, e_stock_trade_type tradeType) {
    switch (tradeType) {
    case e_stock_trade_type3:
        return instrumentType == 3;
    case e_stock_trade_tradable:
        return instrumentType != 6 && instrumentType != 7 && instrumentType != 9;
    default:
        return true;
    }
}

CNewStockDataPtr ParseRecord(const std::vector<std::uint8_t>& blob) {
    auto record = std::make_shared<CNewStockData>();
    if (!record->ParseFromArray(blob.data(), static_cast<int>(blob.size()))) return nullptr;
    return record;
}

void SendProblem(unsigned code, const std::string& text) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    if (!text.empty()) body->set_exparam(text);
    qv_common::IMessageDispatch::Send(stocklist::kChannelProblem, code, body, false);
}

}  // namespace

void Data_NewStockList::SetFoldersForTesting(const std::u16string& common,
                                             const std::u16string& seed) {
    std::lock_guard<std::mutex> guard(Folders().lock);
    Folders().common = common;
    Folders().seed = seed;
}

Data_NewStockList::Data_NewStockList()
    : m_update(std::make_shared<stocklist::CStockUpdateThread>()),
      m_search(std::make_shared<stocklist::CStockSearchThread>()),
      m_hot(std::make_shared<HotStockThread>()) {
    std::u16string common, seed;
    {
        std::lock_guard<std::mutex> guard(Folders().lock);
        common = Folders().common;
        seed = Folders().seed;
    }
    if (common.empty()) common = GetAppDataFolderPath() + u"VLQV/1.0/Common/";
    if (seed.empty()) seed = GetModuleFolderPath();
    if (!common.empty() && common.back() != u'/' && common.back() != u'\\') common += u'/';
    if (!seed.empty() && seed.back() != u'/' && seed.back() != u'\\') seed += u'/';
    m_commonFolder = FsPath(common);
    m_primaryPath = FsPath(common + u"stock.db");
    m_backupPath = FsPath(common + u"backup_stock.db");
    m_seedPath = FsPath(seed + u"stock.db");
    m_search->SetDBPath(m_primaryPath, m_backupPath);
    m_receiver.Bind(stocklist::kChannelSearch, &Data_NewStockList::OnSearchMsg);
    m_receiver.Bind(stocklist::kChannelCommit, &Data_NewStockList::OnStockListMsg);
    qv_common::IMessageDispatch::Asyn([this](qv_common::MsgBodyPtr) { StartUp(); }, this);
}

Data_NewStockList::~Data_NewStockList() {
    NSLOG(3) << "Data_NewStockList::~Data_NewStockList begin...";
    m_searchCallback = nullptr;
    m_commitCallback = nullptr;
    StopThreads();
    NSLOG(3) << "Data_NewStockList::~Data_NewStockList end...";
}

void Data_NewStockList::StartUp() {
    // Made with the files, not with the object: a store that never starts
    // (no message bus) leaves the disk alone.
    std::error_code ignored;
    std::filesystem::create_directories(m_commonFolder, ignored);
    if (ITabIPCMgr::IsTab()) {
        Create(false);
        return;
    }
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kStartUpMutex);
    bool owned = mutex != nullptr;
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance is replacing the file: give it a moment. The
        // mutex is ours only when the wait says so.
        NSLOG(3) << "Data_NewStockList::Data_NewStockList Wait to Create";
        const DWORD wait = WaitForSingleObject(mutex, 3000);
        owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0;
    }
    RemoveIncompatibleDb();
    Create(false);
    m_update->CheckDb(m_primaryPath);
    if (mutex) {
        if (owned) ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

bool Data_NewStockList::IsCompatibleVersion(const std::string& path) {
    if (!stocklist::FileExists(path)) return false;
    try {
        Connection db;
        db.Open(path, false);
        return db.Db().ScalarInt64("select count(*) from t_req where id = 6") > 0 &&
               db.Db().ScalarInt64("select count(*) from t_stock") > 9999;
    } catch (const SqliteError& e) {
        NSLOG(4) << "IsCompatibleVersion Error = " << e.what();
        return false;
    }
}

void Data_NewStockList::RemoveIncompatibleDb() {
    if (m_primaryPath.empty()) return;
    m_backup.Close();
    m_primary.Close();
    for (const std::string* path : {&m_primaryPath, &m_backupPath})
        if (!IsCompatibleVersion(*path)) stocklist::DeleteDbFile(*path);
}

void Data_NewStockList::StopThreads() {
    m_update->Stop();
    m_search->Stop();
    m_hot->Stop();
    if (!m_update->WaitForExit(2000)) {
        // Never killed, and its connection is left to it: the old worker
        // ends its run by itself and a fresh one takes the later work.
        OM_WARN();
        m_update->Terminate();
        m_update = std::make_shared<stocklist::CStockUpdateThread>();
    }
    if (!m_search->WaitForExit(5000)) {
        OM_WARN();
        m_search->Terminate();
        m_search = std::make_shared<stocklist::CStockSearchThread>();
        m_search->SetDBPath(m_primaryPath, m_backupPath);
    }
    if (!m_hot->WaitForExit(2000)) {
        // As with the update thread: the let-go worker keeps its own
        // connection until its run ends (its CloseDb leaves a live run's
        // connection alone), and a fresh one takes the next list.
        OM_WARN();
        m_hot->Terminate();
        m_hot->CloseDb();
        m_hot = std::make_shared<HotStockThread>();
    }
}

bool Data_NewStockList::ReplaceNewDb(bool force) {
    StopThreads();
    m_download = 0;
    m_pending.clear();
    m_primary.Close();
    m_backup.Close();
    if (force) stocklist::DeleteDbFile(m_primaryPath);
    if (stocklist::FileExists(m_seedPath)) {
        const bool copied = stocklist::CopyDbFile(m_seedPath, m_primaryPath, force);
        NSLOG(3) << "Data_NewStockList::ReplaceNewDb CopyFile 2 bRet = " << copied;
    }
    bool result = false;
    try {
        if (stocklist::FileExists(m_primaryPath)) {
            m_primary.Open(m_primaryPath, false);
            stocklist::SetWal(m_primary.Db());
            if (ITabIPCMgr::IsMain()) {
                // The backup is written through SQLite, so a reader of it in
                // another process never sees half a file.
                try {
                    Connection backup;
                    backup.Open(m_backupPath, true);
                    m_primary.Db().BackupTo(backup.Db());
                    NSLOG(3) << "Data_NewStockList CopyDbFile strExistFile = " << m_primaryPath
                             << " bRet = 1";
                } catch (const SqliteError& e) {
                    NSLOG(3) << "Data_NewStockList CopyDbFile strExistFile = " << m_primaryPath
                             << " bRet = 0 ErrorCode = " << e.what();
                    if (e.IsDamagedFile()) {
                        stocklist::DeleteDbFile(m_backupPath);
                        stocklist::CopyDbFile(m_primaryPath, m_backupPath, true);
                    }
                }
            }
            result = true;
        } else {
            NSLOG(4) << "Data_NewStockList::ReplaceNewDb Error 1";
        }
        if (stocklist::FileExists(m_backupPath))
            m_backup.Open(m_backupPath, false);
        else
            NSLOG(4) << "Data_NewStockList::ReplaceNewDb Error 2";
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::ReplaceNewDb 3 Error = " << e.what();
    }
    LogDbFileSize();
    return result;
}

void Data_NewStockList::Create(bool force) {
    if (ReplaceNewDb(force) || m_primary.IsOpen()) return;
    try {
        m_primary.Open(m_primaryPath, true);
        stocklist::CreateSchema(m_primary.Db());
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::Create Error 0 = " << e.what();
        m_primary.Close();
        SendProblem(2, e.what());
    }
}

void Data_NewStockList::LogDbFileSize() {
    NSLOG(3) << "Data_NewStockList::LogDbFileSize u64ConnDbSize = "
             << static_cast<unsigned long long>(stocklist::FileSize(m_primaryPath))
             << " u64ConnBackUpDbSize = "
             << static_cast<unsigned long long>(stocklist::FileSize(m_backupPath))
             << " u64OriginalDbSize = "
             << static_cast<unsigned long long>(stocklist::FileSize(m_seedPath));
}

void Data_NewStockList::UpdateStocks(const char* data, int length, unsigned download) {
    NSLOG(3) << "Data_NewStockList::UpdateStocks nSession = " << download;
    if (m_download != 0 && m_download != download) {
        OM_WARN();
        return;
    }
    m_download = download;
    if (!data || length <= 0) return;
    VLCMD6515::StockList_Rsp page;
    if (!page.ParseFromArray(data, length) || page.result() != 0) return;
    for (const auto& item : page.stock_list()) {
        auto record = std::make_shared<CNewStockData>(item);
        m_pending.push_back(record);
        if (record->has_delete_flag() && record->delete_flag() != 0)
            RemoveFromCache(record);
        else
            AddToCache(record);
    }
}

bool Data_NewStockList::Commit(std::uint64_t checkSumId, std::uint64_t checkSumSeq,
                               std::uint64_t listSeq, unsigned download,
                               StockCommitCallback callback) {
    NSLOG(3) << "Data_NewStockList::Commit nCheckSumID = " << checkSumId
             << " nCheckSumSeq = " << checkSumSeq << " nDataMaxSeq = " << listSeq
             << " nSession = " << download
             << " nCount = " << static_cast<unsigned long long>(m_pending.size());
    if (m_update->IsRunning() || m_update->IsAlive() || download != m_download ||
        m_pending.empty() || checkSumSeq == 0 || checkSumId == 0)
        return false;
    // The start-up check's verdict may still be on its way here: the file is
    // replaced first, or the rebuild would stop this commit or delete it.
    if (m_update->TakeRebuildVerdict()) {
        // The rebuild drops the download; this one goes into the new file.
        auto pending = std::move(m_pending);
        Rebuild();
        m_pending = std::move(pending);
    }
    const bool result =
        m_update->StartCommit(m_pending, m_primaryPath, checkSumId, checkSumSeq, listSeq) == 1;
    m_download = 0;
    m_commitCallback = std::move(callback);
    m_pending.clear();
    return result;
}

void Data_NewStockList::Rebuild() {
    Create(true);
    qv_common::IMessageDispatch::Send(stocklist::kChannelRebuilt, 0,
                                      std::make_shared<vlqv_msg::msg_body>(), false);
}

void Data_NewStockList::ResetCommit() {
    m_download = 0;
    m_pending.clear();
}

void Data_NewStockList::CancelCommit() {
    m_commitCallback = nullptr;
    m_update->Stop();
}

void Data_NewStockList::AddToCache(const CNewStockDataPtr& record) {
    const auto id = static_cast<std::uint64_t>(record->stock_id());
    // The stock leaves the code it was known under before, so a new code
    // for the same id never leaves the old one answering.
    if (const auto old = m_byId.find(id); old != m_byId.end()) {
        const CNewStockDataPtr previous = old->second;  // outlives its map entry
        RemoveFromCache(previous);
    }
    m_byId[id] = record;
    const std::u16string code = *record->GetCode();
    for (auto it = m_byCode.lower_bound(code); it != m_byCode.end() && it->first == code;)
        it = it->second->stock_id() == record->stock_id() ? m_byCode.erase(it) : std::next(it);
    m_byCode.emplace(code, record);
    m_misses.erase(id);
}

void Data_NewStockList::RemoveFromCache(const CNewStockDataPtr& record) {
    const auto id = static_cast<std::uint64_t>(record->stock_id());
    auto dropCode = [&](const std::u16string& code) {
        for (auto it = m_byCode.lower_bound(code); it != m_byCode.end() && it->first == code;)
            it = it->second->stock_id() == record->stock_id() ? m_byCode.erase(it) : std::next(it);
    };
    // A deletion may carry another code than the one the stock is cached under.
    if (const auto cached = m_byId.find(id); cached != m_byId.end()) {
        const CNewStockDataPtr previous = cached->second;
        m_byId.erase(cached);
        dropCode(*previous->GetCode());
    }
    dropCode(*record->GetCode());
}

void Data_NewStockList::OnStockListMsg(unsigned, unsigned code, qv_common::MsgBodyPtr body) {
    switch (code) {
    case 0:
        if (!m_missesCleared) {
            m_misses.clear();
            m_missesCleared = true;
        }
        IMgr_Event::NotifyEvent(stocklist::kEventStockListCommitted, 0, OMLParam(), true);
        break;
    case 1:
        // Already done when a commit came first.
        if (m_update->TakeRebuildVerdict()) Rebuild();
        return;
    case 4:
        qv_common::IMessageDispatch::Send(stocklist::kChannelProblem, 4, nullptr, false);
        break;
    default:
        break;
    }
    if (m_commitCallback) {
        const auto callback = m_commitCallback;  // the callback may commit again
        callback(static_cast<int>(code), body ? static_cast<std::int64_t>(body->p1()) : 0);
    }
}

void Data_NewStockList::OnSearchMsg(unsigned, unsigned code, qv_common::MsgBodyPtr) {
    if (code == 0 || code != m_searchSerial) return;
    unsigned threadSerial = 0;
    auto list = m_search->GetSearchResult(threadSerial);
    // Only the newest request's results are delivered; the store's serial
    // never goes back, so a late notice can never match a later request.
    if (threadSerial != m_searchSerial || !m_searchCallback) return;
    const auto callback = m_searchCallback;
    callback(0, m_searchKeyword, m_searchSerial, list);
}

void Data_NewStockList::RepairBackup() {
    m_backup.Close();
    stocklist::DeleteDbFile(m_backupPath);
    stocklist::CopyDbFile(m_seedPath, m_backupPath, true);
    try {
        if (stocklist::FileExists(m_backupPath)) m_backup.Open(m_backupPath, false);
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::RepairBackup Error = " << e.what();
    }
}

template <typename Query>
CNewStockDataPtr Data_NewStockList::GetStockFromDb(const char* what, std::uint64_t stockId,
                                                   Query query) {
    if (!m_primary.IsOpen() && !m_backup.IsOpen()) return nullptr;
    try {
        if (m_primary.IsOpen()) return query(m_primary.Db());
        throw SqliteError(1, "primary database not open");
    } catch (const SqliteError& e) {
        NSLOG(4) << what << " Error 0 = " << e.what() << " uStockId = "
                 << static_cast<unsigned long long>(stockId);
    }
    if (!m_backup.IsOpen()) return nullptr;
    try {
        return query(m_backup.Db());
    } catch (const SqliteError& e) {
        NSLOG(4) << what << " Error 1 = " << e.what() << " uStockId = "
                 << static_cast<unsigned long long>(stockId);
        if (e.IsDamagedFile()) RepairBackup();
    }
    return nullptr;
}

CNewStockDataPtr Data_NewStockList::GetStock(std::uint64_t stockId) {
    if (stockId == 0) return nullptr;
    if (const auto it = m_byId.find(stockId); it != m_byId.end()) return it->second;
    const auto miss = m_misses.find(stockId);
    if (miss != m_misses.end() && static_cast<std::int32_t>(GetTickCount() - miss->second) < 60000)
        return nullptr;
    CNewStockDataPtr record;
    if (stockId >= 20000001 && stockId <= 49999999) {
        if (auto info = IData_OptionList::GetItem(stockId)) {
            record = std::make_shared<CNewStockData>();
            record->SetUSOptionInfo(info);
        }
    } else if (stockId >= 80000001 && stockId <= 99999999) {
        if (auto info = IData_OptionList::GetItem(stockId)) {
            record = std::make_shared<CNewStockData>();
            record->SetHKOptionInfo(info);
        }
    } else {
        record = GetStockFromDb("GetStockByIdFromDb", stockId, [stockId](Database& db) {
            auto st = db.Prepare("select content from t_stock where stock_id=?;");
            st.Bind(1, static_cast<std::int64_t>(stockId));
            return st.Step() ? ParseRecord(st.ColumnBlob(0)) : nullptr;
        });
        if (record) {
            AddToCache(record);
        } else {
            const std::uint32_t count = NextMissCount();
            m_misses[stockId] = GetTickCount() + (count % 100) * 1000;
        }
    }
    if (!record)
        NSLOG(2) << "Data_NewStockList::GetStock NULL uStockId = "
                 << static_cast<unsigned long long>(stockId);
    return record;
}

CNewStockDataPtr Data_NewStockList::FindCachedByCode(const std::u16string& code,
                                                     e_country_type country,
                                                     e_stock_trade_type tradeType) {
    const auto range = m_byCode.equal_range(code);
    for (auto it = range.first; it != range.second; ++it) {
        if (country == 7 && tradeType == 0) OM_WARN();
        const auto& r = it->second;
        if ((r->GetCountryMarket() & country) && PassesTradeType(r->instrument_type(), tradeType))
            return r;
    }
    return nullptr;
}

CNewStockDataPtr Data_NewStockList::GetStockByCode(const std::u16string& code,
                                                   e_country_type country,
                                                   e_stock_trade_type tradeType) {
    if (code.empty()) return nullptr;
    if (IData_OptionList::IsOptionCode(code) && (country & (stocklist::kCountryUS | stocklist::kCountryHK))) {
        const bool us = (country & stocklist::kCountryUS) != 0;
        auto info = IData_OptionList::GetItem(stocklist::Utf8(code), us ? 2 : 1);
        if (!info) return nullptr;
        auto record = std::make_shared<CNewStockData>();
        if (us)
            record->SetUSOptionInfo(info);
        else
            record->SetHKOptionInfo(info);
        return record;
    }
    if (auto cached = FindCachedByCode(code, country, tradeType)) return cached;
    auto record = GetStockFromDb("GetStockByCodeFromDb 0", 0, [&](Database& db) -> CNewStockDataPtr {
        auto st = db.Prepare("select content,market_code,instrument_type from t_stock where code=?;");
        st.Bind(1, stocklist::Utf8(code));
        while (st.Step()) {
            const auto kind = IData_NewMarketTransform::GetCsMarket(
                static_cast<std::uint32_t>(st.ColumnInt64(1)));
            if (!(IData_NewMarketTransform::GetCountry(kind) & country)) continue;
            if (!PassesTradeType(static_cast<std::uint32_t>(st.ColumnInt64(2)), tradeType)) continue;
            if (auto r = ParseRecord(st.ColumnBlob(0))) return r;
        }
        return nullptr;
    });
    if (record) AddToCache(record);
    return record;
}

CNewStockDataPtr Data_NewStockList::FindCachedByCodeAndMarket(const std::u16string& code,
                                                              e_cs_market market) {
    const auto range = m_byCode.equal_range(code);
    for (auto it = range.first; it != range.second; ++it)
        if (IData_NewMarketTransform::GetCsMarket(it->second->market_code()) == market)
            return it->second;
    return nullptr;
}

CNewStockDataPtr Data_NewStockList::GetStockByCode(const std::u16string& code, e_cs_market market) {
    if (code.empty() || market == 0) return nullptr;
    if (market == 7 || market == 9) {
        auto info = IData_OptionList::GetItem(stocklist::Utf8(code), market == 7 ? 2 : 1);
        if (!info) return nullptr;
        auto record = std::make_shared<CNewStockData>();
        if (market == 7)
            record->SetUSOptionInfo(info);
        else
            record->SetHKOptionInfo(info);
        return record;
    }
    if (auto cached = FindCachedByCodeAndMarket(code, market)) return cached;
    auto record = GetStockFromDb("GetStockByCodeFromDb 1", 0, [&](Database& db) -> CNewStockDataPtr {
        auto st = db.Prepare("select content,market_code from t_stock where code=?;");
        st.Bind(1, stocklist::Utf8(code));
        while (st.Step()) {
            if (IData_NewMarketTransform::GetCsMarket(static_cast<std::uint32_t>(st.ColumnInt64(1))) !=
                market)
                continue;
            if (auto r = ParseRecord(st.ColumnBlob(0))) return r;
        }
        return nullptr;
    });
    if (record) AddToCache(record);
    return record;
}

std::uint64_t Data_NewStockList::GetArrayMaxSequence() {
    if (!m_primary.IsOpen()) return ~std::uint64_t{0};
    try {
        auto st = m_primary.Db().Prepare("select array_max_sequence from t_req where id = 6;");
        return st.Step() ? static_cast<std::uint64_t>(st.ColumnInt64(0)) : 0;
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::GetArrayMaxSequence Error = " << e.what();
        return ~std::uint64_t{0};
    }
}

std::uint64_t Data_NewStockList::GetHotStockSequence() {
    if (!m_primary.IsOpen()) return 0;
    try {
        auto st = m_primary.Db().Prepare("select sequence from t_hot_req where id = 6;");
        return st.Step() ? static_cast<std::uint64_t>(st.ColumnInt64(0)) : 0;
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::GetHotStockSequence Error = " << e.what();
        return 0;
    }
}

bool Data_NewStockList::UpdateHotStocks(const char* data, int length) {
    const std::u16string path = ledgerbank::FromFsPath(m_primaryPath);
    return m_hot->Update(path.c_str(), data, length) != 0;
}

std::uint64_t Data_NewStockList::GetWarrntCount(std::uint64_t ownerId, e_warrnt_type type) {
    if (!m_primary.IsOpen()) return 0;
    try {
        auto st = m_primary.Db().Prepare(
            type == 1 ? "select count(*) from t_stock where warrnt_stock_owner=? and "
                        "(warrnt_type=1 or warrnt_type=2);"
                      : "select count(*) from t_stock where warrnt_stock_owner=? and "
                        "(warrnt_type=3 or warrnt_type=4);");
        st.Bind(1, static_cast<std::int64_t>(ownerId));
        return st.Step() ? static_cast<std::uint64_t>(st.ColumnInt64(0)) : 0;
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::GetWarrntCount Error = " << e.what();
        return 0;
    }
}

std::shared_ptr<std::vector<std::uint64_t>> Data_NewStockList::GetAllWarrntNormalStockIds() {
    auto ids = std::make_shared<std::vector<std::uint64_t>>();
    if (!m_primary.IsOpen()) return ids;
    try {
        std::set<std::uint64_t> seen;
        auto st = m_primary.Db().Prepare("select stock_id from t_search where has_warrnt=1;");
        while (st.Step()) {
            const auto id = static_cast<std::uint64_t>(st.ColumnInt64(0));
            if (seen.insert(id).second) ids->push_back(id);
        }
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::GetAllWarrntNormalStockIds Error = " << e.what();
    }
    return ids;
}

bool Data_NewStockList::MatchBrowseStock(std::uint64_t stockId, bool forward,
                                         std::uint64_t* nextId) {
    const auto record = GetStock(stockId);
    if (!record) return false;
    if (nextId) *nextId = stockId;
    if (!m_primary.IsOpen()) return false;
    try {
        auto st = m_primary.Db().Prepare(
            forward ? "select stock_id from t_search where cs_market = ? and code > ? collate "
                      "nocase and length(code) >= ? order by code asc limit 1;"
                    : "select stock_id from t_search where cs_market = ? and code < ? collate "
                      "nocase and length(code) <= ? order by code desc limit 1;");
        const std::u16string code = *record->GetCode();
        st.Bind(1, static_cast<std::int64_t>(record->cs_market_type()));
        st.Bind(2, stocklist::Utf8(code));
        st.Bind(3, static_cast<std::int64_t>(code.size()));
        if (!st.Step()) return false;
        const auto next = static_cast<std::uint64_t>(st.ColumnInt64(0));
        if (nextId) *nextId = next;
        return next != 0;
    } catch (const SqliteError& e) {
        NSLOG(4) << "Data_NewStockList::MatchBrowseStock Error = " << e.what();
        return false;
    }
}

unsigned Data_NewStockList::AsynSearch(const std::u16string& keyword, e_country_type country,
                                       StockSearchCallback callback, unsigned value1,
                                       unsigned value2) {
    if (keyword.empty() || !callback) return 0;
    ++m_searchSerial;
    if (m_searchSerial == 0) ++m_searchSerial;  // 0 means "no request"
    m_searchKeyword = keyword;
    m_searchCallback = std::move(callback);
    m_search->StartSearch(keyword, country, m_searchSerial, value1, value2);
    return m_searchSerial;
}

CNewStockDataListPtr Data_NewStockList::SyncSearch(const WCHAR* keyword, e_country_type country,
                                                   int mode, bool needText) {
    if (!keyword || (needText && !*keyword) || !m_primary.IsOpen()) return nullptr;
    int error = 0;
    CNewStockDataListPtr list;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        list = stocklist::CStockSearchThread::SyncSearch(keyword, country, m_primary.Db(), error,
                                                         mode, &m_index);
    }
    if (error != 0 && m_backup.IsOpen())
        list = stocklist::CStockSearchThread::SyncSearch(keyword, country, m_backup.Db(), error, mode);
    return list;
}

void Data_NewStockList::CancelSearch(unsigned serial) {
    if (serial != m_searchSerial) return;
    m_searchCallback = nullptr;
    m_search->Cancel(0);
}
