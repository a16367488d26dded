#include <Bedrock/OMFileHelper.h>
#include <Ledgerbank/IData_HotStock.h>
#include <testing/WarnProbe.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using H = IData_HotStock;

Dts_HotStock_Info Item(std::uint64_t id, std::uint32_t sort) {
    Dts_HotStock_Info item{};
    item.nStockID = id;
    item.nSortValue = sort;
    const std::u16string text = u"股" + std::u16string(1, char16_t(u'0' + id % 10));
    std::memcpy(item.szText, text.c_str(), (text.size() + 1) * 2);
    return item;
}

class HotStockTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        lbtest::StoresTest::SetUp();
        m_file = fs::temp_directory_path() / ("vl_hotstock_" + std::to_string(getpid()) + ".dat");
        fs::remove(m_file);
        H::SetFileForTesting(ledgerbank::FromFsPath(m_file));
        H::Init();
    }
    void TearDown() override {
        lbtest::StoresTest::TearDown();
        H::SetFileForTesting({});
        fs::remove(m_file);
    }
    void WriteBody(const std::string& body) {
        const std::u16string wide = ledgerbank::FromFsPath(m_file);
        ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
            reinterpret_cast<const WCHAR*>(wide.c_str()), body.data(),
            static_cast<int>(body.size())));
    }
    std::vector<std::uint64_t> Ids() {
        Dts_HotStock_Info* list = nullptr;
        const int n = H::GetStockList(&list);
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < n; ++i) ids.push_back(list[i].nStockID);
        H::GetStockList_Delete(list);
        return ids;
    }
    fs::path m_file;
};

TEST_F(HotStockTest, ListIsHeldInDescendingSortOrderAndSurvivesARestart) {
    const Dts_HotStock_Info items[] = {Item(1, 5), Item(2, 9), Item(3, 7)};
    H::UpdateStockList(items, 3, 77);
    EXPECT_EQ(Ids(), (std::vector<std::uint64_t>{2, 3, 1}));
    ILedgerbank::UnInit();
    H::Init();
    EXPECT_EQ(H::GetLastSeq(), 77u);
    Dts_HotStock_Info* list = nullptr;
    ASSERT_EQ(H::GetStockList(&list), 3);
    EXPECT_EQ(list[0].nSortValue, 9u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list[0].szText)), u"股2");
    H::GetStockList_Delete(list);
}

TEST_F(HotStockTest, FileBodyLayout) {
    const Dts_HotStock_Info items[] = {Item(0x0102030405060708ull, 0x0a0b0c0d)};
    const std::string body = H::BuildBodyForTesting(items, 1, 0x1112131415161718ull);
    ASSERT_EQ(body.size(), 16u + 536u);
    EXPECT_EQ(body.substr(0, 16),
              std::string("\x78\0\0\0\x18\x17\x16\x15\x14\x13\x12\x11\x01\0\0\0", 16));
    EXPECT_EQ(body.substr(16, 16),
              std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x0d\x0c\x0b\x0a\x08\x02\0\0", 16));
    EXPECT_EQ(body.substr(32), std::string(reinterpret_cast<const char*>(items[0].szText), 520));
    EXPECT_EQ(H::BuildBodyForTesting(nullptr, 0, 5).size(), 16u);
}

TEST_F(HotStockTest, AnEmptyUpdateEmptiesTheListAndTheFileKeepsTheSequence) {
    const Dts_HotStock_Info items[] = {Item(1, 5)};
    H::UpdateStockList(items, 1, 3);
    H::UpdateStockList(nullptr, 0, 4);
    Dts_HotStock_Info* untouched = reinterpret_cast<Dts_HotStock_Info*>(8);
    EXPECT_EQ(H::GetStockList(&untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<Dts_HotStock_Info*>(8));
    H::Clear();
    EXPECT_EQ(H::GetLastSeq(), 4u);  // read back from the file after Clear

    vltest::WarnProbe warns;
    H::UpdateStockList(items, -1, 9);
    EXPECT_EQ(H::GetStockList(nullptr), 0);
    EXPECT_TRUE(warns.Expect(2));
    EXPECT_EQ(H::GetLastSeq(), 4u);
}

TEST_F(HotStockTest, FilesThatDoNotReadWholeAreIgnored) {
    const Dts_HotStock_Info items[] = {Item(1, 5), Item(2, 4)};
    std::string good = H::BuildBodyForTesting(items, 2, 9);
    std::string badVersion = good;
    badVersion[0] = 121;
    std::string tooMany = H::BuildBodyForTesting(nullptr, 0, 9);
    const int count = 10001;
    std::memcpy(tooMany.data() + 12, &count, 4);
    std::string trailing = good + "x";
    std::string shortCount = good;
    const int one = 1;
    std::memcpy(shortCount.data() + 12, &one, 4);
    for (const std::string& body : {badVersion, tooMany, trailing, shortCount}) {
        WriteBody(body);
        ILedgerbank::UnInit();
        H::Init();
        EXPECT_EQ(H::GetLastSeq(), 0u);
        EXPECT_TRUE(Ids().empty());
    }
    WriteBody(good);
    ILedgerbank::UnInit();
    H::Init();
    EXPECT_EQ(Ids(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(HotStockTest, TextIsAlwaysTerminated) {
    Dts_HotStock_Info item = Item(1, 1);
    for (auto& unit : item.szText) unit = u'x';
    WriteBody(H::BuildBodyForTesting(&item, 1, 1));
    Dts_HotStock_Info* list = nullptr;
    ASSERT_EQ(H::GetStockList(&list), 1);
    EXPECT_EQ(list[0].szText[259], 0);
    H::GetStockList_Delete(list);
}

TEST_F(HotStockTest, MembersWaitForTheStore) {
    ILedgerbank::UnInit();
    const Dts_HotStock_Info items[] = {Item(1, 5)};
    H::UpdateStockList(items, 1, 3);
    EXPECT_EQ(H::GetLastSeq(), 0u);
    EXPECT_FALSE(fs::exists(m_file));
}

}  // namespace
