#include <Bedrock/OMFileHelper.h>
#include <Ledgerbank/IData_SNS_ZhiBo_FileCfg.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <testing/FakeClock.h>
#include <unistd.h>

#include <filesystem>

#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using G = IData_SNS_ZhiBo_FileCfg;

class LiveGapTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        lbtest::StoresTest::SetUp();
        m_file = fs::temp_directory_path() / ("vl_livegap_" + std::to_string(getpid()) + ".dat");
        fs::remove(m_file);
        G::SetFileForTesting(ledgerbank::FromFsPath(m_file));
        IData_ServerInfo::SetServerTime(kNow);
    }
    void TearDown() override {
        lbtest::StoresTest::TearDown();
        G::SetFileForTesting({});
        fs::remove(m_file);
    }
    static constexpr std::int64_t kNow = 1'800'000'000;
    vltest::FakeClock m_clock;
    fs::path m_file;
};

TEST_F(LiveGapTest, EntriesYoungerThanAnHourSurviveARestart) {
    const struct {
        std::uint32_t key;
        std::int64_t age;
        bool kept;
    } cases[] = {{1, 59 * 60, true}, {2, 0, true},      {3, 3599, true},
                 {4, 3600, false},   {5, 61 * 60, false}, {6, -10, false}};
    for (const auto& c : cases) EXPECT_TRUE(G::SetLiveGap(c.key, {c.key * 100, kNow - c.age}));
    ILedgerbank::UnInit();
    IData_ServerInfo::SetServerTime(kNow);
    for (const auto& c : cases) {
        Dts_LiveGap out{};
        EXPECT_EQ(G::GetLiveGap(c.key, &out), c.kept) << c.key;
        if (c.kept) {
            EXPECT_EQ(out.gap_value, c.key * 100u);
            EXPECT_EQ(out.gap_time, kNow - c.age);
        }
    }
}

TEST_F(LiveGapTest, FileIsWrittenOnlyWhenAnEntryChanges) {
    EXPECT_FALSE(G::SetLiveGap(0, {1, kNow}));
    Dts_LiveGap out{};
    EXPECT_FALSE(G::GetLiveGap(0, &out));
    EXPECT_FALSE(G::GetLiveGap(7, nullptr));
    EXPECT_FALSE(G::SetLiveGap(7, {0, 0}) && fs::exists(m_file)) << "zero bytes over a new key";

    ASSERT_TRUE(G::SetLiveGap(7, {5, kNow - 100}));
    ASSERT_TRUE(fs::exists(m_file));
    fs::remove(m_file);
    G::SetLiveGap(7, {5, kNow - 100});
    G::SetLiveGapCur(8);
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_FALSE(G::GetLiveGap(8, &out));

    IData_ServerInfo::SetServerTime(kNow + 50);
    G::SetLiveGapCur(7);
    ASSERT_TRUE(fs::exists(m_file));
    ASSERT_TRUE(G::GetLiveGap(7, &out));
    EXPECT_EQ(out.gap_time, kNow + 50);
}

TEST_F(LiveGapTest, DamagedOrLyingFilesGiveWhatTheyHoldAndNoMore) {
    const std::uint32_t keys[] = {1, 2};
    const Dts_LiveGap gaps[] = {{10, kNow - 5}, {20, kNow - 6}};
    std::string plain = G::BuildPlainForTesting(keys, gaps, 2);
    ASSERT_FALSE(plain.empty());
    const std::u16string wide = ledgerbank::FromFsPath(m_file);
    const WCHAR* path = reinterpret_cast<const WCHAR*>(wide.c_str());
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(path, plain.data(),
                                                                     static_cast<int>(plain.size())));
    Dts_LiveGap out{};
    EXPECT_TRUE(G::GetLiveGap(2, &out));
    EXPECT_EQ(out.gap_value, 20u);
    ILedgerbank::UnInit();

    ASSERT_TRUE(OMFileHelper::SaveDataToFile(path, "garbage", 7));
    IData_ServerInfo::SetServerTime(kNow);
    EXPECT_FALSE(G::GetLiveGap(1, &out));
}

}  // namespace
