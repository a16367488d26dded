#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "sqlite/SqliteDb.h"

namespace {

using namespace ledgerbank::sqlite;

TEST(SqliteWrapper, BindsEveryTypeAndReadsItBack) {
    Database db;
    db.Open(":memory:");
    db.Exec("create table t(a int, b int64, c text, d blob);");
    const std::uint8_t blob[] = {0, 1, 0xff, 0};
    // Text that would break a statement built from data is stored verbatim.
    const std::string hostile = "x'); drop table t; --";
    db.Prepare("insert into t values(?,?,?,?);")
        .Bind(1, std::int32_t{-7})
        .Bind(2, std::int64_t{1} << 40)
        .Bind(3, std::string_view(hostile))
        .BindBlob(4, blob, sizeof blob)
        .Step();
    auto stmt = db.Prepare("select a, b, c, d from t;");
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.ColumnInt(0), -7);
    EXPECT_EQ(stmt.ColumnInt64(1), std::int64_t{1} << 40);
    EXPECT_EQ(stmt.ColumnText(2), hostile);
    EXPECT_EQ(stmt.ColumnBlob(3), std::vector<std::uint8_t>(blob, blob + sizeof blob));
    EXPECT_FALSE(stmt.Step());
    EXPECT_EQ(db.ScalarInt64("select count(*) from t;"), 1);
}

TEST(SqliteWrapper, ErrorsCarryTextAndExtendedCode) {
    Database db;
    db.Open(":memory:");
    db.Exec("create table t(id int primary key not null);");
    db.Exec("insert into t values(1);");
    try {
        db.Exec("insert into t values(1);");
        FAIL() << "duplicate key accepted";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.ExtendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
        EXPECT_FALSE(e.IsDamagedFile());
    }
    EXPECT_THROW(db.Prepare("selec nothing"), SqliteError);
}

TEST(SqliteWrapper, GarbageFileIsReportedAsNotADatabase) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vl_sqlite_garbage_" + std::to_string(getpid()) + ".db");
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(4096, 'g');
    }
    Database db;
    db.Open(path.string());
    try {
        db.Exec("create table if not exists t(a int);");
        FAIL() << "garbage accepted";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_NOTADB);
        EXPECT_TRUE(e.IsDamagedFile());
    }
    db.Close();
    std::filesystem::remove(path);
}

TEST(SqliteWrapper, TransactionRollsBackUnlessCommittedAndBackupCopies) {
    Database db;
    db.Open(":memory:");
    db.Exec("create table t(a int);");
    {
        Transaction tx(db);
        db.Exec("insert into t values(1);");
    }
    EXPECT_EQ(db.ScalarInt64("select count(*) from t;"), 0);
    {
        Transaction tx(db);
        db.Exec("insert into t values(2);");
        tx.Commit();
    }
    Database copy;
    copy.Open(":memory:");
    db.BackupTo(copy);
    EXPECT_EQ(copy.ScalarInt64("select a from t;"), 2);
}

}  // namespace
