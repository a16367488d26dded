// The stock-list store: files at start-up, the download and commit cycle,
// the written rows and the lookups.
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_OptionList.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>

#include <filesystem>
#include <fstream>

#include "StockStoreFixture.h"
#include "stocklist/StockUpdateThread.h"

namespace {

using lbtest::Item;
using lbtest::StockStoreTest;

void FillRows(const std::string& path, int rows, bool withReqRow) {
    ASSERT_TRUE(stocklist::CreateStockDbFileForTesting(path));
    ledgerbank::sqlite::Database db;
    db.Open(path);
    db.SetBusyTimeout(5000);  // the store's workers may hold the file
    db.Exec("begin;");
    auto st = db.Prepare("insert into t_stock(stock_id,code,content) values(?,?,?);");
    for (int i = 1; i <= rows; ++i) {
        const auto item = Item(i, std::to_string(i), 1);
        const std::string content = item.SerializeAsString();
        st.Reset();
        st.Bind(1, static_cast<std::int64_t>(i)).Bind(2, item.code());
        st.BindBlob(3, content.data(), content.size());
        st.Step();
    }
    // The stored id checksum matches the rows (1 + 2 + ... + rows; no sequences).
    if (withReqRow)
        db.Exec("insert into t_req(id,array_max_sequence,check_sum_id,check_sum_seq) values(6,77," +
                std::to_string(std::int64_t{rows} * (rows + 1) / 2) + ",0);");
    db.Exec("commit;");
}

TEST_F(StockStoreTest, FirstStartWithoutAnyFileCreatesTheSchemaInWalMode) {
    Start();
    EXPECT_EQ(0u, IData_NewStockList::GetArrayMaxSequence());
    EXPECT_EQ("wal", Text("pragma journal_mode;"));
    EXPECT_EQ("t_stock", Text("select tbl_name from sqlite_master where name='code_index';"));
    EXPECT_EQ(1, Number("select count(*) from sqlite_master where type='index' and "
                        "tbl_name='t_search' and sql like '%(code)%' and name<>'code_index';"));
}

TEST_F(StockStoreTest, SeedIsCopiedToThePrimaryAndTheBackupAtFirstStart) {
    FillRows(SeedFile(), 10000, true);
    Start();
    EXPECT_EQ(77u, IData_NewStockList::GetArrayMaxSequence());
    EXPECT_EQ(10000, Number("select count(*) from t_stock;"));
    EXPECT_EQ(10000, Number("select count(*) from t_stock;", Backup()));
    EXPECT_EQ("wal", Text("pragma journal_mode;"));
    const auto record = IData_NewStockList::GetStock(1234);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("1234", record->code());
}

TEST_F(StockStoreTest, ADamagedBackupIsReplacedByTheCheckedPrimary) {
    FillRows(Primary(), 10000, true);
    std::ofstream(Backup(), std::ios::binary) << std::string(8192, 'x');  // not a database
    Start();
    EXPECT_EQ(10000, Number("select count(*) from t_stock;", Backup()));
}

TEST_F(StockStoreTest, IncompatiblePrimaryFilesAreDeletedAtStart) {
    struct Case {
        int rows;
        bool reqRow;
        bool kept;
    } cases[] = {{9999, true, false}, {10000, false, false}, {10000, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        std::filesystem::remove(Primary());
        std::filesystem::remove(Backup());
        FillRows(Primary(), c.rows, c.reqRow);
        Start();
        EXPECT_EQ(c.kept ? c.rows : 0, Number("select count(*) from t_stock;"));
        IData_NewStockList::UnInit();
    }
}

TEST_F(StockStoreTest, CommitWritesRowsSearchTextsAndSequence) {
    Start();
    lbtest::EventRecorder events;
    auto tencent = Item(700, "00700", 1, 5);
    tencent.set_sc_name("腾讯控股");
    tencent.set_short_pinyin("TXKG");
    tencent.set_eng_name("Tencent");
    auto pingan = Item(1, "000001", 22, 6);
    auto one = Item(2, "7", 1, 7);
    auto apple = Item(3, "AAPL", 10, 8);
    apple.set_key_words("iPhone");
    auto bare = Item(4, "", 1, 9);
    auto hidden = Item(5, "00005", 1, 10);
    hidden.set_no_search(1);
    const std::vector<VLCMD6515::CSStockItem> items{tencent, pingan, one, apple, bare, hidden};
    ASSERT_EQ(0, CommitMatching(items, 4242));
    EXPECT_EQ(std::vector<unsigned>{25129}, events.Take());
    EXPECT_EQ(4242u, IData_NewStockList::GetArrayMaxSequence());
    struct Row {
        int id;
        const char* text;
    } rows[] = {
        {700, "#00700#0700#700#腾讯控股#txkg#tencent#"},
        {1, "#000001#00001#0001#001#01#1#"},
        {2, "#7#"},
        {3, "#aapl#iphone#"},
        {4, ""},
        {5, "<none>"},  // kept out of the search table
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.text, Text("select search_text from t_search where stock_id=" +
                               std::to_string(r.id) + ";"))
            << r.id;
    EXPECT_EQ(6, Number("select count(*) from t_stock;"));
    EXPECT_EQ("00700", Text("select code from t_search where stock_id=700;"));
    EXPECT_EQ(2, Number("select cs_market from t_search where stock_id=3;"));
    EXPECT_EQ(4242, Number("select array_max_sequence from t_stock where stock_id=700;"));
    const auto [ids, seqs] = Sums(items);
    EXPECT_EQ(static_cast<std::int64_t>(ids), Number("select check_sum_id from t_req where id=6;"));
    EXPECT_EQ(static_cast<std::int64_t>(seqs), Number("select check_sum_seq from t_req where id=6;"));
    // Nothing was reported as wrong.
    for (const auto& n : notices) EXPECT_NE(312u, n.channel) << n.code;
}

TEST_F(StockStoreTest, ADeletionWinsOverLaterUpdatesOfTheSameStockInOneCommit) {
    Start();
    auto del = Item(10, "00010", 1, 2);
    del.set_delete_flag(1);
    const std::vector<VLCMD6515::CSStockItem> items{Item(10, "00010", 1, 1), del,
                                                   Item(10, "00010", 1, 3), Item(11, "00011", 1, 4)};
    CommitPage(items, 11, 4, 1);  // the sums of what stays: stock 11 only
    EXPECT_EQ(0, Number("select count(*) from t_stock where stock_id=10;"));
    EXPECT_EQ(0, Number("select count(*) from t_search where stock_id=10;"));
    EXPECT_EQ(1, Number("select count(*) from t_stock where stock_id=11;"));
    for (const auto& n : notices) EXPECT_FALSE(n.channel == 312 && n.code == 5);
}

TEST_F(StockStoreTest, WarrantsMarkTheirOwnersForGood) {
    Start();
    ASSERT_EQ(0, CommitMatching({Item(100, "00100", 1)}));
    auto warrant = Item(200, "12345", 1);
    warrant.set_instrument_type(5);
    warrant.set_warrnt_stock_owner(100);
    warrant.set_warrnt_type(2);
    auto bear = Item(201, "12346", 1);
    bear.set_instrument_type(5);
    bear.set_warrnt_stock_owner(100);
    bear.set_warrnt_type(3);
    ASSERT_EQ(0, CommitMatching({Item(100, "00100", 1), warrant, bear}));
    EXPECT_EQ(1, Number("select has_warrnt from t_search where stock_id=100;"));
    EXPECT_EQ(1u, IData_NewStockList::GetWarrntCount(100, 1));
    EXPECT_EQ(1u, IData_NewStockList::GetWarrntCount(100, 2));
    EXPECT_EQ(std::vector<std::uint64_t>{100}, *IData_NewStockList::GetAllWarrntNormalStockIds());
    // A later commit of the owner alone does not clear the mark.
    ASSERT_EQ(0, CommitMatching({Item(100, "00100", 1, 2), warrant, bear}));
    EXPECT_EQ(1, Number("select has_warrnt from t_search where stock_id=100;"));
}

TEST_F(StockStoreTest, ChecksumsAreWrappingUnsignedSumsAndAMismatchIsReported) {
    Start();
    // Two ids above 2^62: their sum passes 2^63, where SQLite's sum fails.
    const std::int64_t big = (std::int64_t{1} << 62) + 1;
    const std::vector<VLCMD6515::CSStockItem> items{Item(big, "A1", 10, 1), Item(big + 1, "A2", 10, 2)};
    auto problems = [&] {
        std::vector<lbtest::Notice> out;
        for (const auto& n : notices)
            if (n.channel == 312) out.push_back(n);
        return out;
    };
    ASSERT_EQ(0, CommitMatching(items));
    EXPECT_TRUE(problems().empty());

    ASSERT_EQ(0, CommitPage({Item(5, "00005", 1, 3)}, 1, 1, 3));  // still written: code 0
    ASSERT_TRUE(vltest::PumpUntil([&] { return !problems().empty(); }));
    const auto found = problems();
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(5u, found[0].code);
    const std::uint64_t ids = static_cast<std::uint64_t>(big) * 2 + 1 + 5;
    EXPECT_EQ(ids, found[0].body.p1());
    EXPECT_EQ(6u, found[0].body.p2());
    EXPECT_EQ(1u, found[0].body.p3());
    EXPECT_EQ(1u, found[0].body.p4());
}

TEST_F(StockStoreTest, RefusedCommitsKeepTheDownloadPending) {
    Start();
    vltest::WarnProbe probe;
    const std::string page = lbtest::Page({Item(1, "00001", 1)});
    IData_NewStockList::UpdateStocks(page.data(), static_cast<int>(page.size()), 7);
    const std::string other = lbtest::Page({Item(2, "00002", 1)});
    IData_NewStockList::UpdateStocks(other.data(), static_cast<int>(other.size()), 8);
    probe.Expect(1);  // another download's page is dropped
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(2));
    EXPECT_FALSE(IData_NewStockList::Commit(0, 1, 1, 7, nullptr));
    EXPECT_FALSE(IData_NewStockList::Commit(1, 0, 1, 7, nullptr));
    EXPECT_FALSE(IData_NewStockList::Commit(1, 1, 1, 8, nullptr));
    int outcome = -1;
    ASSERT_TRUE(vltest::PumpUntil([&] {
        return IData_NewStockList::Commit(1, 1, 1, 7, [&](int code, std::int64_t) { outcome = code; });
    }));
    ASSERT_TRUE(vltest::PumpUntil([&] { return outcome == 0; }));
    EXPECT_EQ(1, Number("select count(*) from t_stock;"));
    // After a reset the next page starts a new download.
    IData_NewStockList::UpdateStocks(page.data(), static_cast<int>(page.size()), 9);
    IData_NewStockList::ResetCommit();
    IData_NewStockList::UpdateStocks(other.data(), static_cast<int>(other.size()), 10);
    EXPECT_NE(nullptr, IData_NewStockList::GetStock(2));
    probe.Expect(0);
}

TEST_F(StockStoreTest, TheCodeCacheFollowsTheNewestCodeOfAStock) {
    Start();
    const std::string page = lbtest::Page({Item(1, "00001", 1), Item(1, "00009", 1)});
    IData_NewStockList::UpdateStocks(page.data(), static_cast<int>(page.size()), 1);
    EXPECT_EQ(nullptr, IData_NewStockList::GetStockByCode(u"00001", 1));
    EXPECT_NE(nullptr, IData_NewStockList::GetStockByCode(u"00009", 1));
    auto del = Item(1, "99999", 1);  // a deletion need not carry the cached code
    del.set_delete_flag(1);
    const std::string gone = lbtest::Page({del});
    IData_NewStockList::UpdateStocks(gone.data(), static_cast<int>(gone.size()), 1);
    EXPECT_EQ(nullptr, IData_NewStockList::GetStockByCode(u"00009", 1));
}

TEST_F(StockStoreTest, UnknownIdsWaitBeforeTheDatabaseIsAskedAgain) {
    Start();
    vltest::FakeClock clock;
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(0));
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(555));
    FillRows(seed.File("x.db"), 0, false);  // keeps the helper's schema handy
    {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.SetBusyTimeout(5000);  // the store's workers may hold the file
        const std::string content = Item(555, "00555", 1).SerializeAsString();
        db.Prepare("insert into t_stock(stock_id,code,content) values(555,'00555',?);")
            .BindBlob(1, content.data(), content.size())
            .Step();
    }
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(555));  // still within its wait
    clock.Advance(59000);
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(555));
    clock.Advance(101000);  // 160 s: past the longest spread
    EXPECT_NE(nullptr, IData_NewStockList::GetStock(555));
}

TEST_F(StockStoreTest, LookupsByCodeMarketAndOptionRanges) {
    Start();
    IData_OptionList::Init();
    option_list_svr::GetOptionInfoListRsp rsp;
    rsp.add_option_list()->set_stock_id(20000001);
    rsp.add_option_list()->set_stock_id(99999999);
    auto* code = rsp.add_option_list();
    code->set_stock_id(20000002);
    code->set_code("AAPL230120C1");
    IData_OptionList::UpdateItems(&rsp);
    auto us = Item(3, "AAPL", 10);
    auto plate = Item(4, "00700", 22);
    plate.set_instrument_type(7);
    FillRows(Primary(), 10000, true);
    Start();
    // Checksums of the whole table after the commit.
    ASSERT_EQ(0, CommitPage({Item(700, "00700", 1), us, plate}, 50005000 + 700 + 3 + 4, 3, 1));
    IData_NewStockList::UnInit();  // empty caches: answers come from the file
    Start();
    EXPECT_EQ(20000001, IData_NewStockList::GetStock(20000001)->stock_id());
    EXPECT_EQ(99999999, IData_NewStockList::GetStock(99999999)->stock_id());
    EXPECT_EQ(nullptr, IData_NewStockList::GetStock(49999999));
    EXPECT_EQ(700, IData_NewStockList::GetStockByCode(u"00700", 1, e_stock_trade_any)->stock_id());
    EXPECT_EQ(4, IData_NewStockList::GetStockByCode(u"00700", 4, e_stock_trade_any)->stock_id());
    EXPECT_EQ(nullptr, IData_NewStockList::GetStockByCode(u"00700", 4, e_stock_trade_tradable));
    EXPECT_EQ(20000002,
              IData_NewStockList::GetStockByCode(u"AAPL230120C1", 2, e_stock_trade_any)->stock_id());
    EXPECT_EQ(4, IData_NewStockList::GetStockByCode(u"00700", 4u)->stock_id());
    EXPECT_EQ(700, IData_NewStockList::GetStockInfoByCodeAndLocalMkt(u"00700", 11)->stock_id());
    {
        vltest::WarnProbe probe;
        EXPECT_EQ(nullptr, IData_NewStockList::GetStockInfoByCodeAndLocalMkt(u"00700", 12));
        probe.Expect(1);
    }
    {
        vltest::WarnProbe probe;  // the cache walk of an unfiltered lookup
        EXPECT_NE(nullptr, IData_NewStockList::GetStockByCode(u"00700", 7, e_stock_trade_any));
        EXPECT_EQ(1, probe.Count());  // the first entry walked answers
    }
    EXPECT_EQ(u"AAPL", IData_NewStockList::GetStockCodeByID(3, e_code_with_suffix, true));
    EXPECT_EQ(u"AAPL.US", IData_NewStockList::GetStockCodeByID(3, e_code_with_suffix, false));
    EXPECT_EQ(u"00700.HK", IData_NewStockList::GetStockCodeByID(700, e_code_with_suffix, true));
    EXPECT_EQ(u"12345", IData_NewStockList::GetStockCodeByID(12345, e_code_plain, true));
    EXPECT_EQ(u"", IData_NewStockList::GetEmptyNameByID(12345, 4, true));
    IData_OptionList::Uninit();
}

TEST_F(StockStoreTest, BrowsingStepsThroughAMarketInCodeOrder) {
    Start();
    ASSERT_EQ(0, CommitMatching({Item(1, "00001", 1), Item(2, "00002", 1), Item(3, "00003", 1),
                                 Item(4, "00004", 10)}));
    std::uint64_t next = 0;
    EXPECT_TRUE(IData_NewStockList::MatchBrowseStock(1, true, &next));
    EXPECT_EQ(2u, next);
    EXPECT_TRUE(IData_NewStockList::MatchBrowseStock(3, false, &next));
    EXPECT_EQ(2u, next);
    EXPECT_FALSE(IData_NewStockList::MatchBrowseStock(3, true, &next));
    EXPECT_EQ(3u, next);  // the last code of its market: the id itself
    next = 77;
    EXPECT_FALSE(IData_NewStockList::MatchBrowseStock(999, true, &next));
    EXPECT_EQ(77u, next);
}

TEST_F(StockStoreTest, ACommitTakenBeforeTheFailedCheckIsHeardGoesIntoTheRebuiltFile) {
    FillRows(Primary(), 10000, true);
    {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.SetBusyTimeout(5000);  // the store's workers may hold the file
        db.Exec("update t_req set check_sum_id=1 where id=6;");  // no longer the rows' sum
    }
    IData_NewStockList::Init();
    // Runs the start-up task only: the file is open and the check started.
    ASSERT_TRUE(vltest::PumpUntil(
        [] { return IData_NewStockList::GetArrayMaxSequence() != ~std::uint64_t{0}; }));
    const std::vector<VLCMD6515::CSStockItem> items{Item(5, "00005", 1, 1)};
    const std::string page = lbtest::Page(items);
    IData_NewStockList::UpdateStocks(page.data(), static_cast<int>(page.size()), 1);
    const auto [ids, seqs] = Sums(items);
    int outcome = -1;
    // No messages are read meanwhile, so the check's verdict is still queued
    // when the commit is taken.
    ASSERT_TRUE(vltest::WaitUntil([&] {
        return IData_NewStockList::Commit(ids, seqs, 3, 1, [&](int code, std::int64_t) { outcome = code; });
    }));
    ASSERT_TRUE(vltest::PumpUntil([&] { return outcome != -1; }));
    EXPECT_EQ(0, outcome);
    EXPECT_EQ(1, Number("select count(*) from t_stock;"));  // the rebuilt file, then the commit
    EXPECT_EQ(5, Number("select stock_id from t_stock;"));
    bool drained = false;
    qv_common::IMessageDispatch::Asyn([&](qv_common::MsgBodyPtr) { drained = true; }, this);
    ASSERT_TRUE(vltest::PumpUntil([&] { return drained; }));
    int rebuilt = 0;
    for (const auto& n : notices) rebuilt += n.channel == 313 && n.code == 0;
    EXPECT_EQ(1, rebuilt);  // once, though the verdict also arrived by message
    EXPECT_EQ(1, Number("select count(*) from t_stock;"));
}

TEST_F(StockStoreTest, AFileTheCheckCannotReadIsNeitherRebuiltNorCalledDamaged) {
    // Connections ride over another's short hold of the file (a closing
    // connection's checkpoint) instead of failing at once.
    {
        ASSERT_TRUE(stocklist::CreateStockDbFileForTesting(Primary()));
        stocklist::Connection connection;
        connection.Open(Primary(), false);
        EXPECT_EQ(stocklist::kBusyTimeoutMs, connection.Db().ScalarInt64("pragma busy_timeout;"));
    }
    // A sound file held by another connection past the wait: the check
    // cannot read it, which says nothing about the file.
    FillRows(Primary(), 10000, true);
    struct ShortWait {
        ShortWait() { stocklist::SetBusyTimeoutForTesting(20); }
        ~ShortWait() { stocklist::SetBusyTimeoutForTesting(0); }
    } shortWait;
    ledgerbank::sqlite::Database holder;
    holder.Open(Primary());
    holder.Exec("pragma locking_mode=exclusive;");
    holder.Exec("begin exclusive;");
    auto worker = std::make_shared<stocklist::CStockUpdateThread>();
    ASSERT_EQ(1, worker->CheckDb(Primary()));
    ASSERT_TRUE(worker->WaitForExit(vltest::kWaitLimit.count()));
    holder.Exec("commit;");
    holder.Close();
    // The worker's notices were queued before it ended: a task queued now
    // runs after them.
    bool drained = false;
    qv_common::IMessageDispatch::Asyn([&](qv_common::MsgBodyPtr) { drained = true; }, this);
    ASSERT_TRUE(vltest::PumpUntil([&] { return drained; }));
    for (const auto& n : notices)
        EXPECT_FALSE((n.channel == 310 || n.channel == 312) && n.code == 1)
            << n.channel << " " << n.body.exparam();
    EXPECT_EQ(10000, Number("select count(*) from t_stock;"));
}

TEST_F(StockStoreTest, AFailedStartUpCheckRebuildsTheFileAndSaysSo) {
    FillRows(Primary(), 10000, true);
    {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.SetBusyTimeout(5000);  // the store's workers may hold the file
        db.Exec("update t_req set check_sum_id=1 where id=6;");  // no longer the rows' sum
    }
    IData_NewStockList::Init();
    ASSERT_TRUE(vltest::PumpUntil([&] {
        for (const auto& n : notices)
            if (n.channel == 313 && n.code == 0) return true;
        return false;
    }));
    EXPECT_EQ(0, Number("select count(*) from t_stock;"));  // rebuilt empty: no seed
}

}  // namespace
