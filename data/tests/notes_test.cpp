#include <Common/CommUtil.h>
#include <Ledgerbank/NoteUserData.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sqlite/SqliteDb.h"

namespace {

namespace fs = std::filesystem;

CNoteItem Note(std::int64_t id, std::int64_t stock, std::int64_t modified, std::int64_t seted,
               std::string content = "blob") {
    CNoteItem item;
    item.m_nID = id;
    item.m_strTitle = u"标题 " + std::u16string(1, char16_t(u'0' + id % 10));
    item.m_nCreateTime = 100;
    item.m_nModifyTime = modified;
    item.m_nStockID = stock;
    item.m_strContent = std::move(content);
    item.m_nSetedTime = seted;
    return item;
}

class NotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("vl_notes_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        const std::string root = m_root.string();
        IComm_Path::SetDataRootForTesting(std::u16string(root.begin(), root.end()));
        IComm_Path::SetLoginUserID(31);
        m_db = m_root / "Users" / "31" / "note2.db";
        fs::create_directories(m_db.parent_path());
    }
    void TearDown() override {
        CNoteUserData::Uninit();
        IComm_Path::SetLoginUserID(0);
        IComm_Path::SetDataRootForTesting({});
        fs::remove_all(m_root);
    }
    static CNoteUserData& Store() { return *CNoteUserData::GetInstance(1); }
    std::int64_t StoredModifyTime(std::int64_t id) {
        CNoteItem* item = Store().GetItem(id);
        const std::int64_t t = item ? item->m_nModifyTime : -1;
        Store().ReleaseItem(&item);
        return t;
    }

    fs::path m_root;
    fs::path m_db;
};

TEST_F(NotesTest, InstanceIsMadeOnlyWhenAsked) {
    EXPECT_EQ(CNoteUserData::GetInstance(0), nullptr);
    CNoteUserData::Init();
    CNoteUserData* first = CNoteUserData::GetInstance(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CNoteUserData::GetInstance(1), first);
    EXPECT_TRUE(fs::exists(m_db));
}

TEST_F(NotesTest, LocalSavesKeepTheNewerNoteUnlessForced) {
    CNoteItem stored = Note(1, 700, 50, 1);
    ASSERT_TRUE(Store().SaveItem(&stored, false));
    const struct {
        std::int64_t modified;
        bool force, saved;
        std::int64_t after;
    } cases[] = {
        {49, false, false, 50}, {50, false, true, 50}, {60, false, true, 60}, {10, true, true, 10}};
    for (const auto& c : cases) {
        CNoteItem item = Note(1, 700, c.modified, 1);
        EXPECT_EQ(Store().SaveItem(&item, c.force), c.saved) << c.modified;
        EXPECT_EQ(StoredModifyTime(1), c.after);
    }
    CNoteItem empty = Note(2, 700, 1, 1, "");
    EXPECT_FALSE(Store().SaveItem(&empty, true));
    EXPECT_FALSE(Store().SaveItem(nullptr, true));
    EXPECT_EQ(Store().GetItem(2), nullptr);
    EXPECT_TRUE(Store().SaveItemByDownload(&empty));
    CNoteItem* got = nullptr;
    EXPECT_TRUE(Store().GetItem(2, &got));
    EXPECT_TRUE(got->m_strContent.empty());
    Store().ReleaseItem(&got);
    EXPECT_EQ(got, nullptr);
}

TEST_F(NotesTest, ItemsReadBackWholeWithSixtyFourBitTimes) {
    CNoteItem item = Note(1LL << 40, 1LL << 35, 1'800'000'000'123LL, 4'000'000'000LL,
                          std::string("a\0b\xff", 4));
    item.m_nCreateTime = -5'000'000'000LL;
    item.m_nUIValue = 99;
    ASSERT_TRUE(Store().SaveItem(&item, false));
    CNoteItem* got = Store().GetItem(item.m_nID);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->m_strTitle, item.m_strTitle);
    EXPECT_EQ(got->m_nCreateTime, item.m_nCreateTime);
    EXPECT_EQ(got->m_nModifyTime, item.m_nModifyTime);
    EXPECT_EQ(got->m_nSetedTime, item.m_nSetedTime);
    EXPECT_EQ(got->m_nStockID, item.m_nStockID);
    EXPECT_EQ(got->m_strContent, item.m_strContent);
    EXPECT_EQ(got->m_nUIValue, 0);
    Store().ReleaseItem(&got);
}

TEST_F(NotesTest, ServerDeletesNameNotesByAThousandTimesTheirId) {
    CNoteItem a = Note(7, 1, 1, 1), b = Note(7000, 1, 1, 1);
    Store().SaveItem(&a, false);
    Store().SaveItem(&b, false);
    Store().DeleteByDownload(7000);
    EXPECT_EQ(Store().GetItem(7), nullptr);
    CNoteItem* kept = Store().GetItem(7000);
    EXPECT_NE(kept, nullptr);
    Store().ReleaseItem(&kept);
    Store().DeleteItem(7000);
    EXPECT_EQ(Store().GetItem(7000), nullptr);
}

TEST_F(NotesTest, ListsBySetTimeNewestFirst) {
    std::vector<CNoteItem*>* list = nullptr;
    EXPECT_FALSE(Store().LoadList(&list, 0, 0));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    Store().ReleaseList(&list);
    EXPECT_EQ(list, nullptr);

    for (auto note : {Note(1, 11, 1, 30), Note(2, 22, 1, 10), Note(3, 11, 1, 20)})
        Store().SaveItem(&note, false);
    const struct {
        std::int64_t stock;
        int mode;
        std::vector<std::int64_t> ids;
    } cases[] = {{0, 2, {1, 3, 2}}, {11, 2, {1, 3}}, {22, 2, {2}}, {11, 1, {1, 3, 2}}, {99, 2, {}}};
    for (const auto& c : cases) {
        list = nullptr;
        EXPECT_EQ(Store().LoadList(&list, c.stock, c.mode), !c.ids.empty());
        std::vector<std::int64_t> ids;
        for (auto* item : *list) ids.push_back(item->m_nID);
        EXPECT_EQ(ids, c.ids) << c.stock << "/" << c.mode;
        Store().ReleaseList(&list);
    }
}

TEST_F(NotesTest, AFileThatIsNotADatabaseIsReplaced) {
    std::ofstream(m_db, std::ios::binary) << std::string(4096, 'x');
    CNoteItem item = Note(1, 1, 1, 1);
    EXPECT_TRUE(Store().SaveItem(&item, false));
    EXPECT_EQ(StoredModifyTime(1), 1);
}

TEST_F(NotesTest, ABusyDatabaseKeepsItsNotes) {
    {
        CNoteItem item = Note(5, 1, 1, 1);
        ASSERT_TRUE(Store().SaveItem(&item, false));
        CNoteUserData::Uninit();
    }
    ledgerbank::sqlite::Database other;
    other.Open(m_db.string());
    other.Exec("begin exclusive;");
    CNoteItem item = Note(6, 1, 1, 1);
    EXPECT_FALSE(Store().SaveItem(&item, false));  // opened while locked: not usable yet
    other.Exec("commit;");
    other.Close();
    EXPECT_EQ(StoredModifyTime(5), 1);  // the file and its note stayed
    EXPECT_TRUE(Store().SaveItem(&item, false));
}

}  // namespace
