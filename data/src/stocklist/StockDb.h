// The stock database files: their schema, and connections that hold a
// shared flock on their file for as long as they are open, so that a file
// is replaced or deleted only when no connection of any process uses it.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../sqlite/SqliteDb.h"

namespace stocklist {

// The table and index statements of a new stock database, in order.
extern const char* const kSchema[13];
// Runs them, then turns on WAL; a failed check when SQLite does not answer "wal".
void CreateSchema(ledgerbank::sqlite::Database& db);
// "pragma journal_mode = wal;" with the check.
void SetWal(ledgerbank::sqlite::Database& db);

// How long a connection waits for a lock held by another connection before
// a statement fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

class LEDGERBANK_TEST_EXPORT Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file (UTF-8 path) under a shared lock. Without `create`, a
    // missing file fails with "unable to open database".
    void Open(const std::string& path, bool create);
    void Close() noexcept;
    bool IsOpen() const { return m_db.IsOpen(); }
    ledgerbank::sqlite::Database& Db() { return m_db; }
    const std::string& Path() const { return m_path; }

private:
    ledgerbank::sqlite::Database m_db;
    int m_lockFd = -1;
    std::string m_path;
};

bool FileExists(const std::string& path);  // a regular file (not a folder)
std::uint64_t FileSize(const std::string& path);
// Deletes a database with its journal files while no connection of any
// process has it open; false (nothing deleted) otherwise.
bool DeleteDbFile(const std::string& path);
// Copies a database page by page through SQLite (never a file copy, so a
// source in use is read consistently and readers of the target see whole
// transactions). Without `overwrite` an existing target is kept (false).
bool CopyDbFile(const std::string& from, const std::string& to, bool overwrite);

}  // namespace stocklist

namespace stocklist {
// A new stock database with the full schema, in WAL mode (seeds for tests
// and benchmarks); false when it cannot be made.
LEDGERBANK_TEST_EXPORT bool CreateStockDbFileForTesting(const std::string& path);
// Sets the lock wait of connections opened later (0: the default), so a test
// can hold a lock past it without waiting seconds.
LEDGERBANK_TEST_EXPORT void SetBusyTimeoutForTesting(int milliseconds);
}  // namespace stocklist
