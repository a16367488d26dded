#include <Ledgerbank/IData_Https_Login.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "stores/PathText.h"
#include "sqlite/SqliteDb.h"

namespace {

namespace fs = std::filesystem;
using ledgerbank::sqlite::Database;

StoreUserInfoPtr Login(const char16_t* account, std::uint64_t id, const char* ticket = "TGT",
                       const char* key = "RKEY") {
    auto info = std::make_shared<StoreUserInfo>();
    std::memset(info.get(), 0, sizeof(StoreUserInfo));
    std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(info->account), account,
                                     std::char_traits<char16_t>::length(account));
    std::memset(info->user_pass_data, 0xA5, sizeof info->user_pass_data);
    info->rember_pass = true;
    std::strcpy(info->user_salt, "salt");
    std::strcpy(info->user_tgtgt_base64, ticket);
    std::strcpy(info->user_rand_key_base64, key);
    std::strcpy(info->user_devicesig, "DEVSIG");
    info->user_id = id;
    return info;
}

const WCHAR* W(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

std::u16string Account(const StoreUserInfoPtr& info) {
    return reinterpret_cast<const char16_t*>(info->account);
}

class HttpsLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() /
                 ("vl_user_db_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        IData_Https_Login::SetFolderForTesting(ledgerbank::FromFsPath(m_root) + u"\\");
        m_folder = m_root / "VLQV" / "1.0" / "Common";
    }
    void TearDown() override {
        IData_Https_Login::Uninit();
        IData_Https_Login::SetFolderForTesting({});
        fs::remove_all(m_root);
    }
    std::string FileBytes() {
        std::ifstream in(m_folder / "user.db", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_root;
    fs::path m_folder;
};

TEST_F(HttpsLoginTest, AbsentStoreGivesNeutralResults) {
    EXPECT_TRUE(IData_Https_Login::IsFirstInit());
    EXPECT_EQ(IData_Https_Login::GetUserInfoList(), nullptr);
    EXPECT_EQ(IData_Https_Login::GetLastUserInfo(), nullptr);
    EXPECT_EQ(IData_Https_Login::GetCurrentUserInfo(), nullptr);
    EXPECT_EQ(IData_Https_Login::GetConfigPath(), nullptr);
    EXPECT_EQ(IData_Https_Login::FindIdByAccount(W(u"a")), 0u);
    IData_Https_Login::AddStoreUserInfo(Login(u"a", 1), 0);
    EXPECT_FALSE(fs::exists(m_folder / "user.db"));
}

TEST_F(HttpsLoginTest, RoundTripsEveryFieldAndKeepsCredentialsOutOfTheFile) {
    IData_Https_Login::Init();
    EXPECT_EQ(*IData_Https_Login::GetConfigPath(),
              ledgerbank::FromFsPath(m_root) + u"\\VLQV\\1.0\\Common\\user.db");
    auto in = Login(u"trader\u4e2d", 42, "TICKET-SECRET-123", "RANDKEY-SECRET-456");
    IData_Https_Login::AddStoreUserInfo(in, 0);
    auto out = IData_Https_Login::GetUserInfoByAccount(W(u"trader\u4e2d"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::memcmp(out.get(), in.get(), sizeof(StoreUserInfo)), 0);
    EXPECT_EQ(IData_Https_Login::GetUserInfoById(42)->user_id, 42u);
    EXPECT_EQ(IData_Https_Login::FindIdByAccount(W(u"trader\u4e2d")), 42u);
    EXPECT_EQ(IData_Https_Login::GetUserInfoByAccount(W(u"TRADER\u4e2d")), nullptr)
        << "accounts compare case-sensitively";

    const std::string bytes = FileBytes();
    for (const char* secret : {"TICKET-SECRET-123", "RANDKEY-SECRET-456", "DEVSIG"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(bytes.find(std::string(48, '\xA5')), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat((m_folder / "user.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HttpsLoginTest, OrderIdsAndRefusedRecords) {
    IData_Https_Login::Init();
    EXPECT_TRUE(IData_Https_Login::GetUserInfoList()->empty());
    EXPECT_EQ(IData_Https_Login::GetLastUserInfo(), nullptr);

    auto list = std::make_shared<StoreUserInfoList>(
        StoreUserInfoList{Login(u"a", 1), Login(u"b", 2), Login(u"c", 3)});
    IData_Https_Login::AddStoreUserInfoList(list);
    auto fresh = Login(u"d", 0);
    IData_Https_Login::AddStoreUserInfo(fresh, 5);
    EXPECT_EQ(fresh->user_id, 0u);
    IData_Https_Login::AddStoreUserInfo(Login(u"noticket", 9, ""), 0);
    IData_Https_Login::AddStoreUserInfo(Login(u"nokey", 9, "TGT", ""), 0);
    // Same account, id 0: keeps the stored id and hands it to the caller.
    auto again = Login(u"b", 0, "TGT2");
    IData_Https_Login::AddStoreUserInfo(again, 0);
    EXPECT_EQ(again->user_id, 2u);

    const auto rows = IData_Https_Login::GetUserInfoList();
    std::vector<std::u16string> order;
    for (const auto& r : *rows) order.push_back(Account(r));
    // The newest write sorts first; within one second order 0 comes before
    // the moved list's 1, 2, 3, whose rows keep their list order.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], u"b");
    const auto pos = [&](const char16_t* a) { return std::find(order.begin(), order.end(), a); };
    EXPECT_LT(pos(u"a"), pos(u"c"));
    EXPECT_EQ(std::string(rows->front()->user_tgtgt_base64), "TGT2");
    EXPECT_EQ(Account(IData_Https_Login::GetLastUserInfo()), u"b");
}

TEST_F(HttpsLoginTest, DeletePasswordAutoLoginAndDelete) {
    IData_Https_Login::Init();
    IData_Https_Login::AddStoreUserInfo(Login(u"a", 7), 0);
    IData_Https_Login::DeletePassword(W(u"unknown"));
    IData_Https_Login::SetAutoLogin(W(u"a"), true);
    IData_Https_Login::DeletePassword(W(u"a"));
    auto a = IData_Https_Login::GetUserInfoByAccount(W(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->user_tgtgt_base64, "");
    EXPECT_STREQ(a->user_rand_key_base64, "");
    EXPECT_FALSE(a->rember_pass);
    EXPECT_TRUE(a->auto_login);
    EXPECT_STREQ(a->user_salt, "salt");
    EXPECT_STREQ(a->user_devicesig, "DEVSIG");
    EXPECT_EQ(a->user_id, 7u);
    IData_Https_Login::DeleteUserInfo(W(u"a"));
    EXPECT_EQ(IData_Https_Login::GetUserInfoByAccount(W(u"a")), nullptr);
}

TEST_F(HttpsLoginTest, FirstInitUntilLoggedAlsoInLaterRuns) {
    IData_Https_Login::Init();
    EXPECT_TRUE(IData_Https_Login::IsFirstInit());
    IData_Https_Login::LogTransform();
    EXPECT_FALSE(IData_Https_Login::IsFirstInit());
    IData_Https_Login::Uninit();
    IData_Https_Login::Init();
    EXPECT_FALSE(IData_Https_Login::IsFirstInit());
}

TEST_F(HttpsLoginTest, CurrentLoginStaysInMemory) {
    IData_Https_Login::Init();
    auto zero = IData_Https_Login::GetCurrentUserInfo();
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->user_id, 0u);
    IData_Https_Login::SetCurrentUserInfo(Login(u"a", 3));
    IData_Https_Login::SetCurrentUserInfo(Login(u"b", 0));
    EXPECT_EQ(Account(IData_Https_Login::GetCurrentUserInfo()), u"a");
    EXPECT_TRUE(IData_Https_Login::GetUserInfoList()->empty());
}

TEST_F(HttpsLoginTest, LostKeyLeavesCredentialsEmptyNotClear) {
    IData_Https_Login::Init();
    IData_Https_Login::AddStoreUserInfo(Login(u"a", 1), 0);
    IData_Https_Login::Uninit();
    fs::remove(m_folder / "user.key");
    {
        // Something else wrote a credential in the clear.
        Database db;
        db.Open((m_folder / "user.db").string());
        db.Exec("update t_u set user_rand_key_base64 = 'PLAINKEY';");
    }
    IData_Https_Login::Init();
    auto a = IData_Https_Login::GetUserInfoByAccount(W(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->user_tgtgt_base64, "");
    EXPECT_STREQ(a->user_rand_key_base64, "");
    EXPECT_STREQ(a->user_devicesig, "");
    EXPECT_STREQ(a->user_salt, "salt");
    EXPECT_EQ(a->user_id, 1u);
}

TEST_F(HttpsLoginTest, GarbageFileIsReplacedBusyFileIsKept) {
    fs::create_directories(m_folder);
    {
        std::ofstream out(m_folder / "user.db", std::ios::binary);
        out << std::string(4096, 'q');
    }
    IData_Https_Login::Init();
    IData_Https_Login::Uninit();
    IData_Https_Login::Init();  // the tables come back at the next construction
    IData_Https_Login::AddStoreUserInfo(Login(u"a", 1), 0);
    ASSERT_NE(IData_Https_Login::GetUserInfoByAccount(W(u"a")), nullptr);
    IData_Https_Login::Uninit();

    Database holder;
    holder.Open((m_folder / "user.db").string());
    holder.Exec("pragma busy_timeout = 0;");
    holder.Exec("begin exclusive;");
    IData_Https_Login::Init();
    holder.Exec("commit;");
    holder.Close();
    EXPECT_NE(IData_Https_Login::GetUserInfoByAccount(W(u"a")), nullptr)
        << "a busy file must keep its logins";
}

}  // namespace
