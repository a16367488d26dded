#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <testing/WarnProbe.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "FakeGroupSync.h"
#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using S = IData_StockSpread;

constexpr std::int64_t kNano = 1'000'000'000;

// The ladder of the examples: [0, 10) by 0.001, [10, 20) by 0.005.
tagStockSpreadRow g_rows[] = {{0, 10 * kNano, 1'000'000}, {10 * kNano, 20 * kNano, 5'000'000}};
// A band of tick 0 between two usable ones.
tagStockSpreadRow g_zeroRows[] = {
    {0, kNano, 1'000'000}, {kNano, 2 * kNano, 0}, {2 * kNano, 3 * kNano, 10'000'000}};

class StockSpreadTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        root = fs::temp_directory_path() / ("vl_spread_" + std::to_string(getpid()));
        fs::remove_all(root);
        IComm_Path::SetDataRootForTesting(ledgerbank::FromFsPath(root));
        file = root / "Common" / "StockSpreadBin.dat";
        IData_ServerInfo::SetServerTime(1'700'000'000);
    }
    void TearDown() override {
        StoresTest::TearDown();
        IComm_Path::SetDataRootForTesting({});
        fs::remove_all(root);
    }
    void Update(std::vector<tagStockSpreadNew> tables) {
        S::UpdateStockSpread(tables.data(), static_cast<std::int32_t>(tables.size()));
    }
    void WritePlain(const std::string& plain) {
        fs::create_directories(file.parent_path());
        const std::u16string wide = ledgerbank::FromFsPath(file);
        ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
            reinterpret_cast<const WCHAR*>(wide.c_str()), plain.data(),
            static_cast<int>(plain.size())));
    }

    lbtest::FakeGroupSync group;
    fs::path root, file;
};

TEST_F(StockSpreadTest, PriceRulesOfTheLadder) {
    ILedgerbank::Init(true);
    Update({{7, 2, g_rows}, {9, 3, g_zeroRows}, {7, 1, g_zeroRows}});
    struct Case {
        std::uint16_t table;
        std::int32_t price;
        bool upward;
        bool ok;
        std::int32_t spread;
    } trade[] = {
        {7, 10000, true, true, 5},   // on a boundary, up: the band above
        {7, 10000, false, true, 1},  // down: the band below
        {7, 9999, true, true, 1},   {7, 10001, false, true, 5},
        {7, 20000, true, false, 0},  // past every band
        {7, 10, true, true, 1},      // small prices step by 1 whatever the table
        {404, 10, false, true, 1},  {404, 11, true, false, 0},
        {9, 1500, true, false, 0},  // a band of tick 0 holds nothing
        {9, 2500, true, true, 10},
    };
    for (const Case& c : trade) {
        std::int32_t spread = 0;
        EXPECT_EQ(S::GetStockSpreadPriceForTade(c.table, c.price, &spread, c.upward), c.ok)
            << c.table << " " << c.price << " " << c.upward;
        if (c.ok) {
            EXPECT_EQ(spread, c.spread) << c.table << " " << c.price;
        }
    }
    std::int32_t spread = 0;
    vltest::WarnProbe probe;
    EXPECT_FALSE(S::GetStockSpreadPriceForTade(7, -1, &spread, true));
    EXPECT_FALSE(S::GetStockSpreadPriceForTade(7, 100, nullptr, true));
    EXPECT_TRUE(probe.Expect(2));

    const struct {
        std::uint16_t table;
        std::int32_t price;
        bool legal;
    } legal[] = {{7, 10005, true}, {7, 10001, false}, {7, 9999, true}, {7, 20000, false},
                 {7, -5, false},   {9, 1500, false},  {9, 2010, true}, {404, 1000, false}};
    for (const auto& c : legal)
        EXPECT_EQ(S::IsSpreadPriceLegal(c.table, c.price), c.legal) << c.price;

    const struct {
        double price;
        bool ok;
        double spread;
    } chart[] = {{5.0, true, 0.001},       {10.0, true, 0.005},
                 {-3.0, true, 0.001},  // the band's lower end is not looked at
                 {20.0, false, 0},         {1e12, false, 0},
                 {std::nan(""), false, 0}, {-std::numeric_limits<double>::infinity(), false, 0}};
    for (const auto& c : chart) {
        double out = -1;
        EXPECT_EQ(S::GetStockSpreadPriceForKL(7, c.price, &out), c.ok) << c.price;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.spread) << c.price;
        }
    }
    double out = 0;
    EXPECT_FALSE(S::GetStockSpreadPriceForKL(7, 1.0, nullptr));
    // The tick-0 band is passed over for the next one ending above the price.
    ASSERT_TRUE(S::GetStockSpreadPriceForKL(9, 1.5, &out));
    EXPECT_DOUBLE_EQ(out, 0.01);

    // The first table of a code is the one used; copies are deep.
    tagStockSpreadNew* copy = nullptr;
    ASSERT_TRUE(S::GetStockSpreadData(7, &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->row_count, 2);
    EXPECT_NE(copy->rows, g_rows);
    EXPECT_EQ(copy->rows[1].spread, 5'000'000);
    S::GetStockSpreadData_Delete(copy);
    copy = reinterpret_cast<tagStockSpreadNew*>(1);
    EXPECT_FALSE(S::GetStockSpreadData(8, &copy));
    EXPECT_EQ(copy, nullptr);
    S::GetStockSpreadData_Delete(nullptr);
}

TEST_F(StockSpreadTest, UpdatesSaveAnnounceAndSurviveARestart) {
    std::uint64_t time = 5;
    EXPECT_FALSE(S::IsUpdated(&time));  // no store: nothing
    Update({{7, 2, g_rows}});
    EXPECT_FALSE(fs::exists(file));
    ILedgerbank::Init(true);
    EXPECT_EQ(group.Bound(30), 0u);  // only tabs listen
    EXPECT_FALSE(S::IsUpdated(&time));
    EXPECT_EQ(time, 0u);

    Update({{7, 2, g_rows}});
    EXPECT_TRUE(S::IsUpdated(&time));
    EXPECT_EQ(time, 1'700'000'000u);
    ASSERT_TRUE(fs::exists(file));
    ASSERT_EQ(group.SentWithId(30), 1u);
    EXPECT_TRUE(group.sent.back().toTabs);

    // A count of 0 keeps the tables but stamps the time.
    IData_ServerInfo::SetServerTime(1'700'000'100);
    vltest::WarnProbe probe;
    Update({});
    EXPECT_TRUE(probe.Expect(1));
    EXPECT_TRUE(S::IsUpdated(&time));
    EXPECT_EQ(time, 1'700'000'100u);
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10005));
    EXPECT_EQ(group.SentWithId(30), 1u);

    // Clear-all keeps the tables; a new process reads them from the file.
    ILedgerbank::ClearAllData();
    S::Clear();
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10005));
    ILedgerbank::UnInit();
    ILedgerbank::Init(true);
    EXPECT_FALSE(S::IsUpdated(nullptr));
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10005));
    EXPECT_FALSE(S::IsSpreadPriceLegal(7, 10001));
}

TEST_F(StockSpreadTest, TabsReadTheFileAgainOnMessage30AndNeverWriteIt) {
    tagStockSpreadNew first{7, 2, g_rows};
    WritePlain(S::EncodeForTesting(&first, 1));
    group.tab = true;
    ILedgerbank::Init(true);
    ASSERT_EQ(group.Bound(30), 1u);
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10005));

    tagStockSpreadRow coarse[] = {{0, 100 * kNano, 1'000'000'000}};
    tagStockSpreadNew second{7, 1, coarse};
    WritePlain(S::EncodeForTesting(&second, 1));
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10005));  // until the main announces it
    EXPECT_TRUE(group.Deliver(30));
    EXPECT_FALSE(S::IsSpreadPriceLegal(7, 10005));
    EXPECT_TRUE(S::IsSpreadPriceLegal(7, 10000));

    // A tab's own update stays in memory.
    const auto before = fs::last_write_time(file);
    Update({first});
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(group.SentWithId(30), 0u);
    ILedgerbank::UnInit();
    EXPECT_EQ(group.Bound(30), 0u);
}

TEST_F(StockSpreadTest, DamagedFilesLeaveTheTablesAsTheyWere) {
    tagStockSpreadNew good{7, 2, g_rows};
    const std::string plain = S::EncodeForTesting(&good, 1);
    ASSERT_EQ(plain.size(), 8u + 8 + 48);
    auto withCount = [&](std::uint32_t count) {
        std::string bytes = plain;
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
        return bytes;
    };
    auto withRows = [&](std::uint32_t rows) {
        std::string bytes = plain;
        for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
        return bytes;
    };
    std::string version = plain;
    version[0] = 100;
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"whole", plain, true},
        {"version 100", version, false},
        {"trailing byte", plain + "x", false},
        {"cut", plain.substr(0, plain.size() - 1), false},
        {"no tables", withCount(0).substr(0, 8), false},
        {"10,001 tables claimed", withCount(10001), false},
        {"negative bands", withRows(0xFFFFFFFFu), false},
        {"a billion bands", withRows(1'000'000'000u), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        ILedgerbank::UnInit();
        WritePlain(c.bytes);
        ILedgerbank::Init(true);
        EXPECT_EQ(S::IsSpreadPriceLegal(7, 10005), c.loads) << c.name;
    }
}

}  // namespace
