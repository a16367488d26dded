// A thin wrapper over SQLite for the stores of this library. Every value
// reaches a statement through a bound parameter; statement texts are always
// constants. Failures throw SqliteError, which carries SQLite's own message
// and extended result code; stores catch it before returning to a caller, so
// it never leaves the library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ledgerbank::sqlite {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int extendedCode, const std::string& message);
    // Extended result code (SQLITE_BUSY_SNAPSHOT and the like).
    int ExtendedCode() const { return m_extended; }
    // The primary code (the low byte): SQLITE_NOTADB, SQLITE_CORRUPT, ...
    int PrimaryCode() const { return m_extended & 0xff; }
    // The file is not a database or is damaged: the only failures after
    // which a store may throw its file away.
    bool IsDamagedFile() const;

private:
    int m_extended;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count from 1, as in SQLite.
    Statement& Bind(int index, std::int32_t value);
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    Statement& BindNull(int index);

    // True while a row is available; false when the statement is done.
    bool Step();
    void Reset();

    // Columns count from 0, as in SQLite.
    int ColumnCount() const;
    bool IsNull(int column) const;
    std::int32_t ColumnInt(int column) const;
    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;
    std::vector<std::uint8_t> ColumnBlob(int column) const;

private:
    void Check(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file at a UTF-8 file-system path.
    void Open(const std::string& path);
    void Close() noexcept;
    bool IsOpen() const { return m_db != nullptr; }

    void SetBusyTimeout(int milliseconds);
    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql);
    // The first column of the first row as an integer; 0 without a row.
    std::int64_t ScalarInt64(std::string_view sql);
    // Copies the whole database into `target` (sqlite3_backup).
    void BackupTo(Database& target);

    sqlite3* Handle() const { return m_db; }
    // Differs for every open in the process: a connection opened again (even
    // at the same address) is never taken for the one before.
    std::uint64_t OpenSerial() const { return m_openSerial; }

private:
    sqlite3* m_db = nullptr;
    std::uint64_t m_openSerial = 0;
};

// Begins on construction; rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace ledgerbank::sqlite
