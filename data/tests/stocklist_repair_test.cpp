// Reads fall back to the backup file, and only a backup SQLite finds damaged
// is rebuilt from the seed: a file that merely fails a query keeps its rows.
#include <Ledgerbank/IData_NewStockList.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StockStoreFixture.h"

namespace {

using lbtest::Item;
using lbtest::StockStoreTest;

// A seed of stocks 1..rows whose stored checksums match, so the start-up
// check keeps it.
void MakeSeed(const std::string& path, int rows) {
    ASSERT_TRUE(stocklist::CreateStockDbFileForTesting(path));
    ledgerbank::sqlite::Database db;
    db.Open(path);
    auto st = db.Prepare("insert into t_stock(stock_id,code,content) values(?,?,?);");
    for (int i = 1; i <= rows; ++i) {
        const std::string content = Item(i, std::to_string(i), 1).SerializeAsString();
        st.Reset();
        st.Bind(1, static_cast<std::int64_t>(i)).Bind(2, std::to_string(i));
        st.BindBlob(3, content.data(), content.size());
        st.Step();
    }
    db.Exec("insert into t_req(id,array_max_sequence,check_sum_id,check_sum_seq) values(6,1," +
            std::to_string(rows * (rows + 1) / 2) + ",0);");
}

void Exec(const std::string& path, const std::string& sql) {
    ledgerbank::sqlite::Database db;
    db.Open(path);
    db.Exec(sql);
}

TEST(StockDbErrors, OnlyNotADatabaseAndCorruptionCountAsADamagedFile) {
    const struct {
        int code;
        bool damaged;
    } cases[] = {
        {SQLITE_NOTADB, true},         {SQLITE_CORRUPT, true},
        {SQLITE_CORRUPT_INDEX, true},  {SQLITE_CORRUPT_SEQUENCE, true},
        {SQLITE_BUSY, false},          {SQLITE_BUSY_SNAPSHOT, false},
        {SQLITE_LOCKED, false},        {SQLITE_IOERR_READ, false},
        {SQLITE_CANTOPEN, false},      {SQLITE_ERROR, false},
        {SQLITE_READONLY, false},      {SQLITE_FULL, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.damaged, ledgerbank::sqlite::SqliteError(c.code, "x").IsDamagedFile())
            << c.code;
}

TEST_F(StockStoreTest, ADamagedBackupIsRebuiltFromTheSeedAndAFailingOneIsKept) {
    MakeSeed(SeedFile(), 6);
    Start();
    // A commit is taken once the start-up check is over; afterwards the test
    // alone changes the files.
    ASSERT_EQ(0, CommitPage({Item(7, "00007", 1)}, 1, 1, 3));
    EXPECT_EQ(6, Number("select count(*) from t_stock;", Backup()));

    // The primary file fails every read: the backup answers.
    Exec(Primary(), "drop table t_stock;");
    auto found = IData_NewStockList::GetStock(1);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("1", found->code());

    // Damage the backup's stock table (its root page now is an index page):
    // SQLite reports corruption and the backup is rebuilt from the seed.
    {
        ledgerbank::sqlite::Database db;
        db.Open(Backup());
        const auto version = db.ScalarInt64("pragma schema_version;");
        db.Exec("pragma writable_schema=on;");
        db.Exec("update sqlite_master set rootpage=(select rootpage from sqlite_master where "
                "type='index' and tbl_name='t_stock' limit 1) where name='t_stock';");
        db.Exec("pragma schema_version=" + std::to_string(version + 1) + ";");
    }
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(2));
    EXPECT_EQ(6, Number("select count(*) from t_stock;", Backup()));
    found = IData_NewStockList::GetStock(3);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("3", found->code());

    // A backup that only fails the query (here: no such table) is not
    // replaced: nothing says its file is damaged.
    Exec(Backup(), "drop table t_stock;");
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(4));
    EXPECT_EQ(0, Number("select count(*) from sqlite_master where name='t_stock';", Backup()));
}

}  // namespace
