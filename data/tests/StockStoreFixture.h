// A stock-list store on private files: its own folders, runtime folder,
// market table and message bus, started and fed like the real one.
#pragma once

#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>
#include <vlqv_msg.pb.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "LedgerbankTestSupport.h"
#include "StockListTestSupport.h"
#include "sqlite/SqliteDb.h"
#include "stocklist/StockDb.h"

namespace lbtest {

struct Notice {
    unsigned channel;
    unsigned code;
    vlqv_msg::msg_body body;
};

class StockStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldRuntime = std::getenv("VL_RUNTIME_DIR") ? std::getenv("VL_RUNTIME_DIR") : "";
        setenv("VL_RUNTIME_DIR", runtime.Path().c_str(), 1);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IData_NewStockList::UnInit();
        IData_NewStockList::SetFoldersForTesting(common.Wide(), seed.Wide());
        for (unsigned channel : {310u, 312u, 313u})
            qv_common::IMessageDispatch::Bind(
                channel,
                [this](unsigned ch, unsigned code, qv_common::MsgBodyPtr body) {
                    notices.push_back({ch, code, body ? *body : vlqv_msg::msg_body()});
                },
                this);
    }
    void TearDown() override {
        IData_NewStockList::UnInit();
        qv_common::IMessageDispatch::UnBind(this);
        qv_common::IMessageDispatch::UnInit();
        IData_NewStockList::SetFoldersForTesting({}, {});
        if (m_oldRuntime.empty())
            unsetenv("VL_RUNTIME_DIR");
        else
            setenv("VL_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }

    std::string Primary() const { return common.File("stock.db"); }
    std::string Backup() const { return common.File("backup_stock.db"); }
    std::string SeedFile() const { return seed.File("stock.db"); }

    // Makes the store and runs its start-up (files opened, file checked).
    void Start() {
        IData_NewStockList::Init();
        ASSERT_TRUE(vltest::PumpUntil(
            [] { return IData_NewStockList::GetArrayMaxSequence() != ~std::uint64_t{0}; }));
    }

    // Feeds one page and commits it, retrying while the file check still
    // runs (a refused commit changes nothing); the outcome code.
    int CommitPage(const std::vector<VLCMD6515::CSStockItem>& items, std::uint64_t sumId,
                   std::uint64_t sumSeq, std::uint64_t listSeq, unsigned download = 1) {
        const std::string page = Page(items);
        IData_NewStockList::UpdateStocks(page.data(), static_cast<int>(page.size()), download);
        int outcome = -1;
        EXPECT_TRUE(vltest::PumpUntil([&] {
            return IData_NewStockList::Commit(sumId, sumSeq, listSeq, download,
                                              [&](int code, std::int64_t) { outcome = code; });
        }));
        EXPECT_TRUE(vltest::PumpUntil([&] { return outcome != -1; }));
        return outcome;
    }

    // Checksums that match `items` (wrapping unsigned sums).
    static std::pair<std::uint64_t, std::uint64_t> Sums(
        const std::vector<VLCMD6515::CSStockItem>& items) {
        std::map<std::int64_t, std::int64_t> rows;
        for (const auto& i : items) rows[i.stock_id()] = i.sequence();
        std::uint64_t ids = 0, seqs = 0;
        for (const auto& [id, seq] : rows) {
            ids += static_cast<std::uint64_t>(id);
            seqs += static_cast<std::uint64_t>(seq);
        }
        return {ids, seqs};
    }

    int CommitMatching(const std::vector<VLCMD6515::CSStockItem>& items, std::uint64_t listSeq = 9) {
        const auto [ids, seqs] = Sums(items);
        return CommitPage(items, ids, seqs, listSeq);
    }

    // A query on the primary file through a connection of the test's own.
    std::string Text(const std::string& sql) {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.SetBusyTimeout(5000);  // the store's workers may hold the file
        auto st = db.Prepare(sql);
        return st.Step() && !st.IsNull(0) ? st.ColumnText(0) : std::string("<none>");
    }
    std::int64_t Number(const std::string& sql, const std::string& path = {}) {
        ledgerbank::sqlite::Database db;
        db.Open(path.empty() ? Primary() : path);
        db.SetBusyTimeout(5000);  // the store's workers may hold the file
        return db.ScalarInt64(sql);
    }

    TempFolder runtime;
    TempFolder common;
    TempFolder seed;
    MarketTableScope markets;
    std::vector<Notice> notices;

private:
    std::string m_oldRuntime;
};

}  // namespace lbtest
