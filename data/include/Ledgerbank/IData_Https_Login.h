// The accounts that have logged in from this user before, shared by every
// process of the client through user.db. Credentials are stored encrypted
// under a per-user key file; every database operation holds a machine-wide
// named mutex and opens and closes the file itself.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The saved-login record; its layout is shared with other programs and fixed.
struct StoreUserInfo {
    WCHAR account[128];
    std::uint8_t user_pass_data[48];
    bool rember_pass;
    bool auto_login;
    char user_salt[64];
    char user_tgtgt_base64[256];
    char user_rand_key_base64[64];
    char user_devicesig[256];
    std::uint64_t user_id;
};

using StoreUserInfoPtr = std::shared_ptr<StoreUserInfo>;
using StoreUserInfoList = std::vector<StoreUserInfoPtr>;

class Data_Https_Login;

class LEDGERBANK_EXPORT IData_Https_Login {
public:
    static void Init();
    static void Uninit();

    // True until LogTransform recorded the move of the older logins.
    static bool IsFirstInit();
    static void LogTransform();

    // Written only with both the ticket and the random key; a record whose
    // user id is 0 takes the stored id of its account.
    static void AddStoreUserInfo(const StoreUserInfoPtr& info, int order);
    // One transaction, order numbers 1, 2, 3 ... in list order.
    static void AddStoreUserInfoList(const std::shared_ptr<StoreUserInfoList>& list);
    static void DeleteUserInfo(const WCHAR* account);
    // Keeps the account and forgets its ticket, random key and remembered flag.
    static void DeletePassword(const WCHAR* account);
    static void SetAutoLogin(const WCHAR* account, bool on);

    static std::uint64_t FindIdByAccount(const WCHAR* account);
    static std::uint64_t GetUserIdInfoByAccount(const WCHAR* account);
    static StoreUserInfoPtr GetUserInfoByAccount(const WCHAR* account);
    static StoreUserInfoPtr GetUserInfoById(std::uint64_t id);
    // Newest write first, then by order number.
    static std::shared_ptr<StoreUserInfoList> GetUserInfoList();
    static StoreUserInfoPtr GetLastUserInfo();

    // The login of this run, in memory only.
    static void SetCurrentUserInfo(const StoreUserInfoPtr& info);
    static StoreUserInfoPtr GetCurrentUserInfo();
    static std::shared_ptr<std::u16string> GetConfigPath();

    // Tests: the folder that holds user.db and its key file in place of the
    // user's application-data folder (empty: back to that folder).
    LEDGERBANK_TEST_ONLY static void SetFolderForTesting(const std::u16string& folder);

    static Data_Https_Login* _instance;
};
