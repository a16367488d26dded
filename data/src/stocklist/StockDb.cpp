#include "StockDb.h"

#include <Bedrock/OMWarn.h>
#include <Logbook/Logbook.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace stocklist {

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

const char* const kSchema[13] = {
    "create table if not exists t_stock(stock_id uint64 primary key not null,sequence "
    "uint64,code text,instrument_type uint,sub_instrument_type uint,tc_name text,sc_name "
    "text,pinyin text,short_pinyin text,eng_name text,key_words text,currency_code "
    "uint,lot_size uint,spread_table_code uint,listing_date uint,market_code "
    "uint,warrnt_stock_owner uint64,warrnt_type uint,linkage_stock_id uint64,plate_type "
    "uint,tradetime_table_code uint,no_search uint,no_subscription uint,cas_flag "
    "uint,vcm_flag uint,margin_flag uint,sell_short_flag uint,underlying_stock_id "
    "uint64,adr_linkage_stock_id uint64,content blob,array_max_sequence uint64);",
    "create table if not exists t_req(id int primary key not null,array_max_sequence uint64 "
    "unique,updatetime timestamp,check_sum_seq uint64,check_sum_id uint64);",
    "create table if not exists t_search(stock_id uint64 primary key not null,code "
    "text,tc_name text,sc_name text,eng_name text,short_pinyin text,market_code "
    "uint,cs_market uint,instrument_type uint,sub_instrument_type uint,search_text "
    "text,frequence uint default 0,hot_degree uint default 0,has_warrnt uint default 0); ",
    "create index if not exists code_index on t_stock(code);",
    "create index if not exists instrument_type_index on t_stock(instrument_type);",
    "create index if not exists market_code_index on t_stock(market_code);",
    "create index if not exists warrnt_type_index on t_stock(warrnt_type);",
    "create index if not exists warrnt_stock_owner_index on t_stock(warrnt_stock_owner);",
    "create index if not exists search_code_index on t_search(code);",
    "create index if not exists search_text_index on t_search(search_text);",
    "create index if not exists cs_market_index on t_search(cs_market);",
    "create index if not exists frequence_index on t_search(frequence);",
    "create index if not exists hot_degree_index on t_search(hot_degree);",
};

void SetWal(Database& db) {
    auto st = db.Prepare("pragma journal_mode = wal;");
    if (!st.Step() || st.ColumnText(0) != "wal") OM_WARN();
}

void CreateSchema(Database& db) {
    for (const char* statement : kSchema) db.Exec(statement);
    SetWal(db);
}

namespace {

std::atomic<int> g_busyTimeoutMs{kBusyTimeoutMs};

bool SameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

void SetBusyTimeoutForTesting(int milliseconds) {
    g_busyTimeoutMs = milliseconds > 0 ? milliseconds : kBusyTimeoutMs;
}

void Connection::Open(const std::string& path, bool create) {
    Close();
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a shipped seed
        if (fd < 0) throw SqliteError(SQLITE_CANTOPEN, "unable to open database");
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            throw SqliteError(SQLITE_CANTOPEN, "unable to open database");
        }
        // A deleter may have removed the file between our open and our lock.
        if (!SameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        try {
            m_db.Open(path);
            // In WAL mode a reader still needs the file's shared lock, which
            // a closing connection's end-of-life checkpoint holds off for a
            // moment: without a wait, that moment reads as "database is
            // locked", and the start-up check would rebuild a sound file.
            m_db.SetBusyTimeout(g_busyTimeoutMs.load());
        } catch (...) {
            ::close(fd);
            throw;
        }
        m_lockFd = fd;
        m_path = path;
        return;
    }
    throw SqliteError(SQLITE_CANTOPEN, "unable to open database");
}

void Connection::Close() noexcept {
    m_db.Close();
    if (m_lockFd >= 0) ::close(m_lockFd);  // drops the shared lock
    m_lockFd = -1;
    m_path.clear();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size)
                                                               : 0;
}

bool DeleteDbFile(const std::string& path) {
    bool deleted = false;
    int error = 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;  // open elsewhere: kept until the next start
    } else if (SameFile(fd, path)) {
        deleted = ::unlink(path.c_str()) == 0;
        if (!deleted) error = errno;
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
    }
    if (fd >= 0) ::close(fd);
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "StockDb", "Data_NewStockList::DeleteDbFile", __LINE__)
            << "Data_NewStockList DeleteDbFile strFile = " << path << " bRet = " << deleted
            << " ErrorCode = " << error;
    return deleted;
}

bool CopyDbFile(const std::string& from, const std::string& to, bool overwrite) {
    bool copied = false;
    std::string error;
    if (!FileExists(from)) {
        error = "no source";
    } else if (!overwrite && FileExists(to)) {
        error = "target exists";
    } else {
        try {
            Connection source;
            source.Open(from, false);
            Connection target;
            target.Open(to, true);
            source.Db().BackupTo(target.Db());
            copied = true;
        } catch (const SqliteError& e) {
            error = e.what();
        }
    }
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "QT", "StockDb", "Data_NewStockList::CopyDbFile", __LINE__)
            << "Data_NewStockList CopyDbFile strExistFile = " << from << " bRet = " << copied
            << " ErrorCode = " << error;
    return copied;
}

}  // namespace stocklist

namespace stocklist {

bool CreateStockDbFileForTesting(const std::string& path) {
    try {
        Connection db;
        db.Open(path, true);
        CreateSchema(db.Db());
        return true;
    } catch (const SqliteError&) {
        return false;
    }
}

}  // namespace stocklist
