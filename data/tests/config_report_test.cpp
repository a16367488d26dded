#include <Ledgerbank/ConfigLedgerbank.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "stores/PathText.h"
#include "sqlite/SqliteDb.h"

namespace {

namespace fs = std::filesystem;
using ledgerbank::sqlite::Database;

class ConfigReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vl_config_report_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = m_dir / "config_report.db";
        CConfigLedgerbank::SetPathForTesting(ledgerbank::FromFsPath(m_file));
    }
    void TearDown() override {
        CConfigLedgerbank::Uninit();
        CConfigLedgerbank::SetPathForTesting({});
        fs::remove_all(m_dir);
    }

    // Event id -> value of the rows the file holds now.
    std::map<std::string, std::string> Values() {
        std::map<std::string, std::string> out;
        ReportDataList* list = nullptr;
        CConfigLedgerbank::GetInstance(true)->Load(&list);
        for (CReportData* r : *list) out[r->m_mapKeys["event_id"]] = r->m_mapKeys["value"];
        CConfigLedgerbank::ReleaseList(&list);
        EXPECT_EQ(list, nullptr);
        return out;
    }

    fs::path m_dir;
    fs::path m_file;
};

TEST_F(ConfigReportTest, FreshFileHoldsTheDefaultsAfterRestart) {
    CConfigLedgerbank::Init();
    CConfigLedgerbank::Uninit();
    ReportDataList* list = nullptr;
    ASSERT_EQ(CConfigLedgerbank::GetInstance(true)->Load(&list), 4);
    std::map<std::string, CReportData*> byId;
    for (CReportData* r : *list) byId[r->m_mapKeys["event_id"]] = r;
    for (const char* id : {"10914", "10917", "10311", "10920"}) {
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_EQ(byId[id]->m_nReportType, 6);
        EXPECT_EQ(byId[id]->m_mapKeys["value"], "0");
        EXPECT_EQ(byId[id]->m_mapKeys["net"], "lan");
        EXPECT_EQ(byId[id]->m_nTime, 0);
    }
    CConfigLedgerbank::ReleaseList(&list);
    EXPECT_EQ(CConfigLedgerbank::GetInstance(false)->Load(nullptr), 0);
}

TEST_F(ConfigReportTest, InsertKeepsAnExistingRowReplaceOverwritesIt) {
    auto* store = CConfigLedgerbank::GetInstance(true);
    CConfigReportData keep(10914, 5), fresh(777, 3), replace(10917, 9, "a", nullptr, "ignored");
    store->Save(&keep, false);
    store->Save(&fresh, false);
    store->Save(&replace, true);
    CConfigLedgerbank::Uninit();
    const auto values = Values();
    EXPECT_EQ(values.at("10914"), "0");
    EXPECT_EQ(values.at("777"), "3");
    EXPECT_EQ(values.at("10917"), "9");
    ReportDataList* list = nullptr;
    CConfigLedgerbank::GetInstance(false)->Load(&list);
    for (CReportData* r : *list) {
        if (r->m_mapKeys["event_id"] != "10917") continue;
        EXPECT_EQ(r->m_mapKeys["ext1"], "a");
        EXPECT_EQ(r->m_mapKeys.count("ext3"), 0u) << "a null text ends the list";
    }
    CConfigLedgerbank::ReleaseList(&list);
}

TEST_F(ConfigReportTest, WritesInBatchesByCountAndByTime) {
    vltest::FakeClock clock;
    auto* store = CConfigLedgerbank::GetInstance(true);
    // The first default went out at once (no write yet), the other three wait.
    EXPECT_EQ(Values().size(), 1u);
    for (int id = 1; id <= 6; ++id) {
        CConfigReportData r(id, id);
        store->Save(&r, true);
    }
    EXPECT_EQ(Values().size(), 1u) << "nine pending records are not written yet";
    CConfigReportData r7(7, 7);
    store->Save(&r7, true);
    CConfigReportData r8(8, 8);
    store->Save(&r8, true);
    EXPECT_EQ(Values().size(), 12u) << "the eleventh pending record writes the batch";

    CConfigReportData r9(9, 9);
    store->Save(&r9, true);
    clock.Advance(1000);
    CConfigReportData r10(10, 10);
    store->Save(&r10, true);
    EXPECT_EQ(Values().size(), 12u) << "exactly one second is not more than a second";
    clock.Advance(1);
    CConfigReportData r11(11, 11);
    store->Save(&r11, true);
    EXPECT_EQ(Values().size(), 15u);
}

TEST_F(ConfigReportTest, RecordsWithoutANumericEventIdAreNotWritten) {
    auto* store = CConfigLedgerbank::GetInstance(true);
    CConfigReportData none;
    CConfigReportData text;
    text.m_mapKeys["event_id"] = "abc";
    store->Save(&none, true);
    store->Save(&text, true);
    store->Save(nullptr, true);
    CConfigLedgerbank::Uninit();
    EXPECT_EQ(Values().size(), 4u);
}

TEST_F(ConfigReportTest, ContentIsStoredAsUtf8Json) {
    auto* store = CConfigLedgerbank::GetInstance(true);
    CConfigReportData r(42, 1, "\xD6\xD0");  // a CJK character in the local code page
    store->Save(&r, true);
    CConfigLedgerbank::Uninit();
    {
        Database db;
        db.Open(m_file.string());
        auto stmt = db.Prepare("select content, reportid from t_cf where id = ?;");
        stmt.Bind(1, std::int32_t{42});
        ASSERT_TRUE(stmt.Step());
        EXPECT_NE(stmt.ColumnText(0).find("\"ext1\":\"\xE4\xB8\xAD\""), std::string::npos)
            << stmt.ColumnText(0);
        EXPECT_EQ(stmt.ColumnInt(1), 6);
    }
    ReportDataList* list = nullptr;
    CConfigLedgerbank::GetInstance(true)->Load(&list);
    bool found = false;
    for (CReportData* rec : *list)
        if (rec->m_mapKeys["event_id"] == "42") found = rec->m_mapKeys["ext1"] == "\xD6\xD0";
    EXPECT_TRUE(found);
    CConfigLedgerbank::ReleaseList(&list);
}

TEST_F(ConfigReportTest, GarbageFileIsReplacedBusyFileIsKept) {
    {
        std::ofstream out(m_file, std::ios::binary);
        out << std::string(2048, 'z');
    }
    CConfigLedgerbank::Init();
    CConfigReportData r(55, 1);
    CConfigLedgerbank::GetInstance(false)->Save(&r, true);
    CConfigLedgerbank::Uninit();
    {
        // After the damaged file went, defaults are not written, the saved row is.
        Database db;
        db.Open(m_file.string());
        EXPECT_EQ(db.ScalarInt64("select count(*) from t_cf;"), 1);
        EXPECT_EQ(db.ScalarInt64("select id from t_cf;"), 55);
    }

    Database holder;
    holder.Open(m_file.string());
    holder.Exec("begin exclusive;");
    CConfigLedgerbank::Init();  // busy for longer than the time-out
    CConfigLedgerbank::Uninit();
    holder.Exec("commit;");
    holder.Close();
    EXPECT_EQ(Values().at("55"), "1") << "a busy file must keep its rows";
}

}  // namespace
