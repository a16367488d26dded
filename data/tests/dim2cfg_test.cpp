#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_Dim2Cfg.h>
#include <Ledgerbank/IData_User.h>
#include <Tallyhouse/ITallyhouse.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "FakeGroupSync.h"
#include "LedgerbankTestSupport.h"
#include "stores/PathText.h"

namespace {

namespace fs = std::filesystem;
using D = IData_Dim2Cfg;

std::string LE(std::uint64_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

Dts_Dim2Cfg_Item Item(std::uint32_t type, std::uint64_t id, std::uint64_t time, std::string data) {
    Dts_Dim2Cfg_Item item;
    item.nType = type;
    item.nID = id;
    item.nTimeLastModify = time;
    item.strData = std::move(data);
    return item;
}

// One entry of the stored form, written by hand.
std::string Entry(std::uint32_t type, std::uint64_t id, std::uint64_t time,
                  const std::string& data) {
    return LE(type, 4) + LE(id, 8) + LE(time, 8) + LE(data.size(), 4) + LE(data.size(), 4) + data;
}

std::string Stream(std::uint32_t version, std::int32_t count, const std::string& entries) {
    return LE(version, 4) + LE(static_cast<std::uint32_t>(count), 4) + entries;
}

std::unique_ptr<Dts_Dim2Cfg_Item, void (*)(Dts_Dim2Cfg_Item*)> Get(std::uint32_t type,
                                                                   std::uint64_t id) {
    return {D::GetConfigData(type, id), &D::GetConfigData_Delete};
}

TEST(Dim2CfgStream, EncodesTheDocumentedLayoutAndSkipsEmptyItems) {
    const std::string zeros("a\0b", 3);
    const std::string bytes = D::EncodeForTesting(
        {Item(7, 0x1122334455667788ull, 99, zeros), Item(8, 1, 5, ""), Item(9, 2, 6, "xyz")});
    EXPECT_EQ(bytes,
              Stream(100, 2, Entry(7, 0x1122334455667788ull, 99, zeros) + Entry(9, 2, 6, "xyz")));
    EXPECT_EQ(bytes.size(), 8u + 28 * 2 + 3 + 3);

    std::vector<Dts_Dim2Cfg_Item> back;
    ASSERT_TRUE(D::DecodeForTesting(bytes, &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].nID, 0x1122334455667788ull);
    EXPECT_EQ(back[0].strData, zeros);
    EXPECT_EQ(back[1].nTimeLastModify, 6u);
    EXPECT_FALSE(back[1].bCloudDldOK);
}

TEST(Dim2CfgStream, DecodesOnlyWholeStreams) {
    std::string tenThousand, tenThousandOne;
    for (int i = 0; i < 10000; ++i) tenThousand += Entry(1, static_cast<std::uint64_t>(i), 0, "v");
    tenThousandOne = tenThousand + Entry(1, 10000, 0, "v");
    const std::string one = Entry(3, 4, 5, "abc");
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        std::size_t items;
    } cases[] = {
        {"one entry", Stream(100, 1, one), true, 1},
        {"no entries", Stream(100, 0, ""), true, 0},
        {"version 99", Stream(99, 1, one), false, 0},
        {"trailing byte", Stream(100, 1, one) + "x", false, 0},
        {"count beyond the entries", Stream(100, 2, one), false, 0},
        {"cut inside the data", Stream(100, 1, one.substr(0, one.size() - 1)), false, 0},
        {"prefix above the length",
         Stream(100, 1, LE(3, 4) + LE(4, 8) + LE(5, 8) + LE(2, 4) + LE(3, 4) + "abc"), false, 0},
        {"prefix below the length",
         Stream(100, 1, LE(3, 4) + LE(4, 8) + LE(5, 8) + LE(3, 4) + LE(2, 4) + "ab"), true, 1},
        // A length of 0 or of 65,536 reads no buffer: its bytes are read as
        // the next fields and the stream falls out of step.
        {"length 65536", Stream(100, 1, LE(1, 4) + LE(1, 8) + LE(1, 8) + LE(65536, 4)), true, 1},
        {"length 65536 with its data",
         Stream(100, 1,
                LE(1, 4) + LE(1, 8) + LE(1, 8) + LE(65536, 4) + LE(65536, 4) +
                    std::string(65536, 'q')),
         false, 0},
        {"10,000 entries", Stream(100, 10000, tenThousand), true, 10000},
        {"10,001 entries", Stream(100, 10001, tenThousandOne), false, 0},
        {"empty", "", false, 0},
    };
    for (const auto& c : cases) {
        std::vector<Dts_Dim2Cfg_Item> out{Item(1, 1, 1, "kept")};
        EXPECT_EQ(D::DecodeForTesting(c.bytes, &out), c.ok) << c.name;
        EXPECT_EQ(out.size(), c.ok ? c.items : 1u) << c.name;
    }
}

class Dim2CfgTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ITallyhouse::InitAll();
        root = fs::temp_directory_path() / ("vl_dim2cfg_" + std::to_string(getpid()));
        fs::remove_all(root);
        IComm_Path::SetDataRootForTesting(ledgerbank::FromFsPath(root));
        IData_User::Login_SetUserID(42);
        file = root / "Users" / "42" / "Dim2Cfg.dat";
    }
    void TearDown() override {
        StoresTest::TearDown();
        ITallyhouse::UnInitAll();
        IComm_Path::SetDataRootForTesting({});
        fs::remove_all(root);
    }
    // The items the file holds, decoded.
    std::vector<Dts_Dim2Cfg_Item> FileItems() {
        const std::u16string wide = ledgerbank::FromFsPath(file);
        OMFileHelper reader;
        int length = 0;
        std::vector<Dts_Dim2Cfg_Item> items;
        if (reader.ReadDataFromFile_DecryptUnCompress_Default(
                reinterpret_cast<const WCHAR*>(wide.c_str()))) {
            const char* data = reader.GetReadData(&length);
            EXPECT_TRUE(
                D::DecodeForTesting(std::string(data, static_cast<std::size_t>(length)), &items));
        }
        return items;
    }
    void Restart() {
        ILedgerbank::UnInit();
        IData_User::Login_SetUserID(42);
        ILedgerbank::Init(true);
    }

    lbtest::FakeGroupSync group;
    fs::path root, file;
};

TEST_F(Dim2CfgTest, BeforeInitNothingIsStoredOrCreated) {
    EXPECT_EQ(Get(1, 1), nullptr);
    EXPECT_FALSE(D::UpdateConfigData(1, 1, 5, "ab", 2, false));
    D::SetCloudDldOK(1, 1, true);
    EXPECT_FALSE(D::IsCloudDldOK(1, 1));
    EXPECT_EQ(D::GetConfigTimeLastModify(1, 1), 0u);
    EXPECT_EQ(group.Bound(40), 0u);
    ILedgerbank::Init(false);
    EXPECT_EQ(group.Bound(40), 1u);
}

TEST_F(Dim2CfgTest, UpdatesFollowTheTimeAndTheBytes) {
    ILedgerbank::Init(true);
    // A missing file leaves the store empty, and nothing is published.
    EXPECT_EQ(Get(1, 2), nullptr);
    EXPECT_EQ(group.SentWithId(40), 0u);
    EXPECT_EQ(group.shared, nullptr);

    ASSERT_TRUE(D::UpdateConfigData(1, 2, 100, "abc", 3, false));
    EXPECT_EQ(group.SentWithId(40), 1u);
    EXPECT_EQ(group.sent.back().target, 0u);
    ASSERT_EQ(FileItems().size(), 1u);
    ASSERT_NE(group.shared, nullptr);
    EXPECT_EQ(*group.shared, D::EncodeForTesting({Item(1, 2, 100, "abc")}));

    struct Case {
        const char* name;
        std::uint64_t time;
        const char* data;
        int length;
        bool force;
        bool changed;
        std::uint64_t timeAfter;
        std::string dataAfter;
    } cases[] = {
        {"older, not forced", 99, "zz", 2, false, false, 100, "abc"},
        {"older, forced", 50, "zz", 2, true, true, 50, "zz"},
        {"equal time, same bytes", 50, "zz", 2, false, false, 50, "zz"},
        {"newer time, same bytes", 70, "zz", 2, false, false, 70, "zz"},
        {"same length, other bytes", 70, "zy", 2, false, true, 70, "zy"},
        {"65,536 bytes refused", 80, nullptr, 65536, false, false, 70, "zy"},
        {"negative length refused", 80, "zz", -1, false, false, 70, "zy"},
        {"emptied", 90, "ignored", 0, false, true, 90, ""},
    };
    for (const Case& c : cases) {
        const std::size_t published = group.SentWithId(40);
        const std::string big(65536, 'b');
        const char* data = c.length == 65536 ? big.data() : c.data;
        EXPECT_EQ(D::UpdateConfigData(1, 2, c.time, data, c.length, c.force), c.changed) << c.name;
        EXPECT_EQ(D::GetConfigTimeLastModify(1, 2), c.timeAfter) << c.name;
        const auto item = Get(1, 2);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->strData, c.dataAfter) << c.name;
        EXPECT_EQ(group.SentWithId(40), published + (c.changed ? 1 : 0)) << c.name;
    }
    // The emptied item is in neither the file nor the shared store.
    EXPECT_TRUE(FileItems().empty());
    EXPECT_EQ(*group.shared, D::EncodeForTesting({}));

    // The largest item that reads back is taken, and survives a restart.
    const std::string largest(65535, '\x01');
    ASSERT_TRUE(D::UpdateConfigData(5, 6, 1, largest.data(), 65535, false));
    Restart();
    const auto item = Get(5, 6);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->strData, largest);
    // Loading from the file publishes at once.
    EXPECT_EQ(*group.shared, D::EncodeForTesting({Item(5, 6, 1, largest)}));
}

TEST_F(Dim2CfgTest, CloudFlagsStayLocalAndClearLoadsAgain) {
    ILedgerbank::Init(true);
    D::SetCloudDldOK(3, 4, true);
    EXPECT_TRUE(D::IsCloudDldOK(3, 4));
    const auto created = Get(3, 4);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->strData.empty());
    EXPECT_EQ(group.SentWithId(40), 0u);  // neither saved nor published
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(D::UpdateConfigData(3, 4, 1, "v", 1, false));
    // A reload from the shared store takes the list as stored: no flags.
    EXPECT_TRUE(group.Deliver(40));
    EXPECT_FALSE(D::IsCloudDldOK(3, 4));
    ASSERT_NE(Get(3, 4), nullptr);

    // Clear forgets; the next use reads the file of the user now logged in.
    D::Clear();
    IData_User::Login_SetUserID(43);
    EXPECT_EQ(Get(3, 4), nullptr);
    D::Clear();
    IData_User::Login_SetUserID(42);
    EXPECT_NE(Get(3, 4), nullptr);
}

TEST_F(Dim2CfgTest, ATabReadsTheSharedStoreAndNeverTheFile) {
    group.shared = std::make_shared<std::string>(D::EncodeForTesting({Item(1, 1, 10, "main")}));
    group.tab = true;
    ILedgerbank::Init(true);
    auto item = Get(1, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->strData, "main");

    // Its own change is published to the group, never written to a file.
    ASSERT_TRUE(D::UpdateConfigData(1, 1, 11, "tab", 3, false));
    EXPECT_EQ(group.SentWithId(40), 1u);
    EXPECT_EQ(*group.shared, D::EncodeForTesting({Item(1, 1, 11, "tab")}));
    EXPECT_FALSE(fs::exists(root / "Users"));

    // Message 40 replaces the list with what another process published; a
    // stream that does not decode keeps it.
    group.shared = std::make_shared<std::string>(D::EncodeForTesting({Item(2, 2, 12, "other")}));
    EXPECT_TRUE(group.Deliver(40));
    EXPECT_EQ(Get(1, 1), nullptr);
    ASSERT_NE(Get(2, 2), nullptr);
    group.shared = std::make_shared<std::string>("garbage");
    EXPECT_TRUE(group.Deliver(40));
    EXPECT_NE(Get(2, 2), nullptr);
    group.shared.reset();
    EXPECT_TRUE(group.Deliver(40));
    EXPECT_NE(Get(2, 2), nullptr);
}

TEST_F(Dim2CfgTest, TheMainKeepsWhatATabPublished) {
    ILedgerbank::Init(true);
    group.shared = std::make_shared<std::string>(D::EncodeForTesting({Item(9, 9, 3, "from tab")}));
    EXPECT_TRUE(group.Deliver(40));
    // Read before the main ever used the store: the file must not win.
    const auto item = Get(9, 9);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->strData, "from tab");
    const auto saved = FileItems();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].strData, "from tab");
    EXPECT_EQ(group.SentWithId(40), 0u);  // a reload is not published again
}

TEST_F(Dim2CfgTest, ATabChangeBeforeTheMainsFirstUseKeepsTheSavedItems) {
    ILedgerbank::Init(true);
    ASSERT_TRUE(D::UpdateConfigData(1, 1, 10, "kept", 4, false));
    ASSERT_TRUE(D::UpdateConfigData(1, 2, 10, "old", 3, false));
    ASSERT_TRUE(D::UpdateConfigData(1, 3, 30, "newer", 5, false));
    Restart();
    group.sent.clear();
    // A tab of the new session found no shared list; it publishes only what
    // it changed before the main read its file.
    group.shared = std::make_shared<std::string>(D::EncodeForTesting(
        {Item(1, 2, 20, "tab"), Item(1, 3, 25, "stale"), Item(7, 7, 5, "new")}));
    EXPECT_TRUE(group.Deliver(40));

    const std::vector<Dts_Dim2Cfg_Item> whole = {Item(1, 1, 10, "kept"), Item(1, 2, 20, "tab"),
                                                 Item(1, 3, 30, "newer"), Item(7, 7, 5, "new")};
    const auto saved = FileItems();
    ASSERT_EQ(saved.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(saved[i].nID, whole[i].nID) << i;
        EXPECT_EQ(saved[i].strData, whole[i].strData) << i;
        EXPECT_EQ(saved[i].nTimeLastModify, whole[i].nTimeLastModify) << i;
    }
    for (const auto& expected : whole) {
        const auto item = Get(expected.nType, expected.nID);
        ASSERT_NE(item, nullptr) << expected.nID;
        EXPECT_EQ(item->strData, expected.strData) << expected.nID;
    }
    // The tabs are given the whole list.
    EXPECT_EQ(group.SentWithId(40), 1u);
    EXPECT_EQ(*group.shared, D::EncodeForTesting(whole));
}

}  // namespace
