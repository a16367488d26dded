#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <string>

#include "LedgerbankTestSupport.h"

namespace {

class UserStoreTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ITallyhouse::InitAll();
    }
    void TearDown() override {
        ITallyhouse::UnInitAll();
        ICommConfig::ResetForTesting();
        StoresTest::TearDown();
    }
};

TEST_F(UserStoreTest, BeforeLoginNothingIsGrantedAndEveryAccountIsLocked) {
    EXPECT_EQ(IData_User::Login_GetUserID(), 0u);
    EXPECT_EQ(IData_User::GetTradeUserID(), 0u);
    for (std::uint32_t mask : {1u, 2u, 4u, 16u, 0xFFFFFFFFu})
        EXPECT_FALSE(IData_User::Login_IsHaveAuth(mask));
    EXPECT_FALSE(IData_User::Login_IsHaveAdminAuth());
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(1));
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(0));
}

TEST_F(UserStoreTest, FastTradeCustomersFollowTheSetting) {
    struct Case {
        std::uint64_t user;
        bool fast;
    } cases[] = {{140369, true},  {800700, true},  {800710, true}, {800720, true},
                 {800699, false}, {800721, false}, {0, false}};
    for (const auto& c : cases) {
        IData_User::Login_SetUserID(c.user);
        EXPECT_EQ(IData_User::IsFastTradeCustomer(), c.fast) << c.user;
    }
    ICommConfig::SetCommBlob("Ledgerbank", "FastTradeUserIDs", "7, 20-22");
    ILedgerbank::UnInit();  // the setting is read when the store is made
    IData_User::Login_SetUserID(21);
    EXPECT_TRUE(IData_User::IsFastTradeCustomer());
    IData_User::Login_SetUserID(140369);
    EXPECT_FALSE(IData_User::IsFastTradeCustomer());
}

TEST_F(UserStoreTest, PassDataAndAccountKeepTheirLimits) {
    std::string pass(256, '\x5a');
    IData_User::Login_SetLoginPassData(pass.data(), 256);
    char out[256] = {};
    EXPECT_EQ(IData_User::Login_GetLoginPassData(out), 256);
    EXPECT_EQ(std::memcmp(out, pass.data(), 256), 0);
    vltest::WarnProbe probe;
    const std::string tooLong(257, 'x');
    IData_User::Login_SetLoginPassData(tooLong.data(), 257);
    IData_User::Login_SetLoginPassData(tooLong.data(), 0);
    IData_User::Login_SetLoginPassData(nullptr, 5);
    EXPECT_EQ(probe.Count(), 3);
    EXPECT_EQ(IData_User::Login_GetLoginPassData(out), 256);
    EXPECT_EQ(out[0], '\x5a');

    IData_User::Login_SetLoginAcc(std::string(200, 'a').c_str());
    char account[128];
    IData_User::Login_GetLoginAcc(account);
    EXPECT_EQ(std::strlen(account), 127u);
    IData_User::Login_SetLoginAcc(u"用户");
    WCHAR wide[128];
    IData_User::Login_GetLoginAcc(wide);
    EXPECT_EQ(std::u16string(wide), u"用户");
}

TEST_F(UserStoreTest, AccountCipherReadsFollowTheMapState) {
    IData_User::Login_SetUserID(500);
    char cipher[256];
    std::memset(cipher, 0x11, sizeof cipher);
    std::uint64_t tradeUser = 99;
    // No cipher at all: zeroed buffer and the logged-in user.
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(7, cipher, &tradeUser), 0);
    EXPECT_EQ(tradeUser, 500u);
    EXPECT_EQ(cipher[0], 0);
    EXPECT_EQ(cipher[255], 0);

    IData_User::Login_SetTradeLockedAndAccCipher(8, false, "\x01\x02\x03", 3);
    tradeUser = 99;
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(7, cipher, &tradeUser),
              0);  // other accounts only
    EXPECT_EQ(tradeUser, 99u);
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(8, cipher, &tradeUser), 3);
    EXPECT_EQ(std::memcmp(cipher, "\x01\x02\x03", 3), 0);
    EXPECT_EQ(tradeUser, 500u);
    EXPECT_FALSE(IData_User::Login_IsTradeLocked(8));
    // The framework data center's account list got the cipher too.
    char copy[256] = {};
    EXPECT_EQ(IQVData_Trd_AccList::GetAccCipher(8, copy), 3);

    char base64[256];
    IData_User::Login_GetAccCipherBase64AndUserID(8, base64, &tradeUser);
    EXPECT_STREQ(base64, "AQID");

    IData_User::Login_SetAccUserID(9, 777);
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(9, cipher, &tradeUser), 0);
    EXPECT_EQ(tradeUser, 777u);

    vltest::WarnProbe probe;
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(0, cipher, &tradeUser), 0);
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(8, nullptr, &tradeUser), 0);
    IData_User::Login_SetAccUserID(0, 1);
    IData_User::Login_SetAccUserID(1, 0);
    EXPECT_EQ(probe.Count(), 4);
}

TEST_F(UserStoreTest, ResetKeepsOnlyTheKickedOutFlag) {
    IData_User::Login_SetUserID(42);
    IComm_Path::SetDataRootForTesting(u"/tmp/vl-user-test");
    WCHAR folder[VL_COMM_PATH_CAPACITY];
    EXPECT_TRUE(IComm_Path::GetUserFolderPath(folder));  // the user folder follows the login
    IData_User::Login_SetKickedOut(true);
    IData_User::SetUserAuthFlag(42, 4);
    IData_User::Login_SetLoginSalt("salt");
    IData_User::Login_SetTradeLocked(3, false);
    EXPECT_TRUE(IData_User::Login_IsHaveAdminAuth());
    ILedgerbank::ClearAllData();
    EXPECT_TRUE(IData_User::Login_IsKickedOut());
    EXPECT_EQ(IData_User::Login_GetUserID(), 0u);
    EXPECT_EQ(IData_User::GetUserAuthFlag(42), 0u);
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(3));
    char salt[64] = "x";
    IData_User::Login_GetLoginSalt(salt);
    EXPECT_STREQ(salt, "");
    EXPECT_FALSE(IComm_Path::GetUserFolderPath(folder));
    IComm_Path::SetDataRootForTesting({});
}

TEST_F(UserStoreTest, AuthorityOfAnyUserReachesTheFrameworkLoginUser) {
    IData_User::Login_SetUserID(1);
    IData_User::SetUserAuthFlag(1, 16);
    EXPECT_TRUE(IQVData_LoginUser::IsHaveAuth(16));
    IData_User::SetUserAuthFlag(2, 1);  // another user still overwrites it
    EXPECT_FALSE(IQVData_LoginUser::IsHaveAuth(16));
    EXPECT_TRUE(IQVData_LoginUser::IsHaveAuth(1));
    EXPECT_TRUE(IData_User::Login_IsHaveAdminAuth());  // our own entry kept 16
}

TEST_F(UserStoreTest, UserEntryTextsAndTheirAbsentForms) {
    char narrow[128] = "keep";
    WCHAR wide[128] = u"keep";
    vltest::WarnProbe probe;
    IData_User::GetUserNickName(5, narrow);
    EXPECT_STREQ(narrow, "");
    strcpy(narrow, "keep");
    IData_User::GetUserTradeAcc(5, narrow);  // absent: reported, buffer untouched
    EXPECT_STREQ(narrow, "keep");
    IData_User::GetUserTradeAcc(5, wide);  // the wide form yields empty text
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(probe.Count(), 2);
    IData_User::SetUserName(5, u"名字");
    IData_User::GetUserNameW(5, narrow);
    EXPECT_STREQ(narrow, "名字");
}

TEST_F(UserStoreTest, HeadImageAddressIsBuiltOncePerLogin) {
    WCHAR url[260];
    IData_User::Login_GetHeadImgUrl(url);
    EXPECT_EQ(url[0], 0);  // no host configured
    ICommConfig::SetCommBlob("Ledgerbank", "HeadImageHost", "img.example.test");
    IData_User::Login_SetUserID(321);
    IData_ServerInfo::SetServerTime(1700000000);
    IData_User::Login_GetHeadImgUrl(url);
    const std::u16string first = url;
    EXPECT_EQ(first.rfind(u"https://img.example.test/icon-321-120-1700000000?", 0), 0u)
        << std::string(first.begin(), first.end());
    IData_User::Login_SetUserID(999);
    IData_User::Login_GetHeadImgUrl(url);
    EXPECT_EQ(std::u16string(url), first);
    IData_User::Clear();
    IData_User::Login_SetUserID(999);
    IData_User::Login_GetHeadImgUrl(url);
    EXPECT_EQ(std::u16string(url).rfind(u"https://img.example.test/icon-999-120-", 0), 0u);
}

TEST_F(UserStoreTest, TradeStateTreeCarriesLocksAndCiphersToAnotherProcess) {
    lbtest::EventRecorder events;
    IData_User::Login_SetUserID(10);
    IData_User::Login_SetTradeLockedAndAccCipher(100, false, "ab", 2);
    IData_User::Login_SetTradeLocked(200, true);
    const auto tree = IData_User::BuildTradeStateTree();
    ASSERT_FALSE(tree.empty());

    // The receiving process: its own user becomes the trade user of new entries.
    IData_User::Clear();
    IData_User::Login_SetUserID(11);
    events.Take();
    ASSERT_TRUE(IData_User::ApplyTradeStateTree(tree.data(), static_cast<int>(tree.size())));
    EXPECT_FALSE(IData_User::Login_IsTradeLocked(100));
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(200));
    char cipher[256];
    std::uint64_t tradeUser = 0;
    EXPECT_EQ(IData_User::Login_GetAccCipherAndUserID(100, cipher, &tradeUser), 2);
    EXPECT_EQ(tradeUser, 11u);
    EXPECT_EQ(events.Take(), (std::vector<unsigned>{3077}));

    // Every account locked and no cipher: no unlock event.
    IData_User::Clear();
    IData_User::Login_SetTradeLocked(300, true);
    const auto locked = IData_User::BuildTradeStateTree();
    IData_User::Clear();
    ASSERT_TRUE(IData_User::ApplyTradeStateTree(locked.data(), static_cast<int>(locked.size())));
    EXPECT_TRUE(events.Take().empty());

    // Bytes that are not a tree apply nothing.
    std::vector<char> torn(tree.begin(), tree.begin() + static_cast<long>(tree.size() / 2));
    IData_User::Clear();
    EXPECT_FALSE(IData_User::ApplyTradeStateTree(torn.data(), static_cast<int>(torn.size())));
    EXPECT_FALSE(IData_User::ApplyTradeStateTree(nullptr, 4));
    EXPECT_TRUE(IData_User::Login_IsTradeLocked(100));
}

}  // namespace
