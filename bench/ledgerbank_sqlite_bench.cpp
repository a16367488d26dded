// The SQLite-backed stores against bare sqlite3 calls of the same statements
// in the same run: batched report-setting saves and saved-login reads.
#include <Ledgerbank/ConfigLedgerbank.h>
#include <Ledgerbank/IData_Https_Login.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "TimeCollector.h"

namespace {

namespace fs = std::filesystem;

fs::path Root() {
    static const fs::path root =
        fs::temp_directory_path() / ("vl_lb_sqlite_bench_" + std::to_string(getpid()));
    return root;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

constexpr int kBatch = 11;  // the store writes on its eleventh pending record

void BM_ConfigSaveStore(benchmark::State& state) {
    fs::create_directories(Root());
    CConfigLedgerbank::SetPathForTesting(Wide((Root() / "store_config_report.db").string()));
    auto* store = CConfigLedgerbank::GetInstance(true);
    std::int64_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            CConfigReportData r(20000 + i, ++value);
            store->Save(&r, true);
        }
    }
    CConfigLedgerbank::Uninit();
}

void BM_ConfigSaveBare(benchmark::State& state) {
    fs::create_directories(Root());
    sqlite3* db = nullptr;
    sqlite3_open((Root() / "bare_config_report.db").c_str(), &db);
    sqlite3_exec(db,
                 "create table if not exists t_cf(id int primary key not null,content text,"
                 "reportid int);",
                 nullptr, nullptr, nullptr);
    std::int64_t value = 0;
    for (auto _ : state) {
        std::string contents[kBatch];
        for (int i = 0; i < kBatch; ++i)
            contents[i] = "{\"event_id\":\"" + std::to_string(20000 + i) +
                          "\",\"net\":\"lan\",\"value\":\"" + std::to_string(++value) + "\"}";
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        for (int i = 0; i < kBatch; ++i) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "replace into t_cf values(?,?,?);", -1, &stmt, nullptr);
            sqlite3_bind_int(stmt, 1, 20000 + i);
            sqlite3_bind_text(stmt, 2, contents[i].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 3, 6);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

void BM_UserReadStore(benchmark::State& state) {
    fs::create_directories(Root() / "store");
    IData_Https_Login::SetFolderForTesting(Wide((Root() / "store").string()) + u"/");
    IData_Https_Login::Init();
    auto info = std::make_shared<StoreUserInfo>();
    std::memset(info.get(), 0, sizeof(StoreUserInfo));
    info->account[0] = 'u';
    std::strcpy(info->user_tgtgt_base64, "dGlja2V0LXRpY2tldC10aWNrZXQ=");
    std::strcpy(info->user_rand_key_base64, "cmFuZG9ta2V5");
    info->user_id = 9;
    IData_Https_Login::AddStoreUserInfo(info, 0);
    const WCHAR account[] = {'u', 0};
    for (auto _ : state) benchmark::DoNotOptimize(IData_Https_Login::GetUserInfoByAccount(account));
    IData_Https_Login::Uninit();
    IData_Https_Login::SetFolderForTesting({});
}

void BM_UserReadBare(benchmark::State& state) {
    const fs::path file = Root() / "store" / "VLQV" / "1.0" / "Common" / "user.db";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from t_u where account = ?;", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "u", -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 9; ++c) benchmark::DoNotOptimize(sqlite3_column_blob(stmt, c));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

}  // namespace

BENCHMARK(BM_ConfigSaveStore)->UseRealTime();
BENCHMARK(BM_ConfigSaveBare)->UseRealTime();
BENCHMARK(BM_UserReadStore)->UseRealTime();
BENCHMARK(BM_UserReadBare)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vlbench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::error_code ec;
    fs::remove_all(Root(), ec);
    reporter.AddRatio("config_report_batched_save_over_bare_sqlite",
                      reporter.Ratio("BM_ConfigSaveStore/real_time", "BM_ConfigSaveBare/real_time"),
                      3.0);
    reporter.AddRatio("user_db_read_over_bare_sqlite",
                      reporter.Ratio("BM_UserReadStore/real_time", "BM_UserReadBare/real_time"), 3.0);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
