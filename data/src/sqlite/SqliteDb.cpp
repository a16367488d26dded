#include "sqlite/SqliteDb.h"

#include <sqlite3.h>

#include <atomic>
#include <utility>

namespace ledgerbank::sqlite {

namespace {

[[noreturn]] void Throw(sqlite3* db, int rc) {
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The connection may report an older error; the code we were handed wins.
    const int code = (extended & 0xff) == (rc & 0xff) ? extended : rc;
    throw SqliteError(code, text ? text : sqlite3_errstr(rc));
}

}  // namespace

SqliteError::SqliteError(int extendedCode, const std::string& message)
    : std::runtime_error(message), m_extended(extendedCode) {}

bool SqliteError::IsDamagedFile() const {
    return PrimaryCode() == SQLITE_NOTADB || PrimaryCode() == SQLITE_CORRUPT;
}

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt,
                                      nullptr);
    if (rc != SQLITE_OK) Throw(db, rc);
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void Statement::Check(int rc) const {
    if (rc != SQLITE_OK) Throw(m_db, rc);
}

Statement& Statement::Bind(int index, std::int32_t value) {
    Check(sqlite3_bind_int(m_stmt, index, value));
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // An empty view still binds empty text, never NULL.
    Check(sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
    static const char kEmpty = 0;
    Check(sqlite3_bind_blob64(m_stmt, index, data ? data : &kEmpty, size, SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindNull(int index) {
    Check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Throw(m_db, rc);
}

void Statement::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int32_t Statement::ColumnInt(int column) const { return sqlite3_column_int(m_stmt, column); }

std::int64_t Statement::ColumnInt64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::ColumnText(int column) const {
    const auto* text = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (!text || size <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> Statement::ColumnBlob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0) return {};
    return std::vector<std::uint8_t>(data, data + size);
}

Database::~Database() { Close(); }

void Database::Open(const std::string& path) {
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteError(extended, text);
    }
    sqlite3_extended_result_codes(db, 1);
    static std::atomic<std::uint64_t> serials{0};
    m_openSerial = ++serials;
    m_db = db;
}

void Database::Close() noexcept {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::SetBusyTimeout(int milliseconds) {
    if (!m_db) throw SqliteError(SQLITE_MISUSE, "database not open");
    const int rc = sqlite3_busy_timeout(m_db, milliseconds);
    if (rc != SQLITE_OK) Throw(m_db, rc);
}

void Database::Exec(std::string_view sql) {
    Statement stmt = Prepare(sql);
    while (stmt.Step()) {
    }
}

Statement Database::Prepare(std::string_view sql) {
    if (!m_db) throw SqliteError(SQLITE_MISUSE, "database not open");
    return Statement(m_db, sql);
}

std::int64_t Database::ScalarInt64(std::string_view sql) {
    Statement stmt = Prepare(sql);
    return stmt.Step() ? stmt.ColumnInt64(0) : 0;
}

void Database::BackupTo(Database& target) {
    if (!m_db || !target.m_db) throw SqliteError(SQLITE_MISUSE, "database not open");
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (!backup) Throw(target.m_db, sqlite3_errcode(target.m_db));
    sqlite3_backup_step(backup, -1);
    const int rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_OK) Throw(target.m_db, rc);
}

Transaction::Transaction(Database& db) : m_db(db) { m_db.Exec("begin;"); }

Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.Exec("rollback;");
        } catch (const SqliteError&) {
            // Nothing open to roll back (SQLite may have ended it already).
        }
    }
}

void Transaction::Commit() {
    m_db.Exec("commit;");
    m_done = true;
}

}  // namespace ledgerbank::sqlite
