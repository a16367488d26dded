// Who is logged in and with which credentials, the users' authority,
// service and name data, and per trade account the unlock material and the
// trade-lock state. Held in memory only.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <vector>

class Data_User;
namespace ledgerbank {
struct TabMessage;
}

class LEDGERBANK_EXPORT IData_User {
public:
    virtual ~IData_User();

    static void Clear();

    // The fast-trade customers (a setting, by default 140369 and
    // 800700-800720): their IM login is skipped.
    static bool IsFastTradeCustomer();

    static std::uint64_t Login_GetUserID();
    static void Login_SetUserID(std::uint64_t userId);
    // The user's head-image address (out holds 260 characters), built once
    // per login on the head-image host (a setting; empty while unset).
    static void Login_GetHeadImgUrl(WCHAR* out);
    static void Login_GetLoginAcc(char* out);   // 128 bytes
    static void Login_GetLoginAcc(WCHAR* out);  // 128 characters
    static void Login_SetLoginAcc(const char* account);
    static void Login_SetLoginAcc(const WCHAR* account);
    static int Login_GetLoginPassData(char* out);  // 256 bytes
    static void Login_SetLoginPassData(const char* data, int length);
    static void Login_GetLoginSalt(char* out);  // 64 bytes
    static void Login_SetLoginSalt(const char* salt);
    static void Login_GetLoginTgtgtAndRandKeyBase64(char* ticket, char* key);  // 256, 64 bytes
    static void Login_SetLoginTgtgtAndRandKeyBase64(const char* ticket, const char* key);
    static void Login_GetLoginDeviceSigBase64(char* out);  // 256 bytes each below
    static void Login_SetLoginDeviceSigBase64(const char* sig);
    static void Login_GetLoginClientSigBase64(char* out);
    static void Login_SetLoginClientSigBase64(const char* sig);
    static void Login_GetLoginClientKeyBase64(char* out);
    static void Login_SetLoginClientKeyBase64(const char* key);

    static bool Login_IsHaveAdminAuth();
    static bool Login_IsHaveAuth(std::uint32_t mask);
    static std::uint32_t Login_GetAuthFlag();
    static bool Login_IsHaveService(std::uint32_t mask);
    static std::uint32_t Login_GetServiceFlag();
    static bool Login_IsKickedOut();
    static void Login_SetKickedOut(bool kicked);

    // out holds 256 bytes; the cipher's length, 0 when there is none.
    static int Login_GetAccCipherAndUserID(std::uint64_t accountId, char* out,
                                           std::uint64_t* tradeUserId);
    static void Login_GetAccCipherBase64AndUserID(std::uint64_t accountId, char* out,
                                                  std::uint64_t* tradeUserId);
    static void Login_SetAccUserID(std::uint64_t accountId, std::uint64_t tradeUserId);
    // True for an account without a state.
    static bool Login_IsTradeLocked(std::uint64_t accountId);
    static void Login_SetTradeLocked(std::uint64_t accountId, bool locked);
    static void Login_SetTradeLockedAndAccCipher(std::uint64_t accountId, bool locked,
                                                 const char* cipher, int length);

    static std::uint64_t GetTradeUserID();
    static void SetTradeUserID(std::uint64_t tradeUserId);

    static bool IsUserHaveAuth(std::uint64_t userId, std::uint32_t mask);
    static std::uint32_t GetUserAuthFlag(std::uint64_t userId);
    static void SetUserAuthFlag(std::uint64_t userId, std::uint32_t flags);
    static bool IsUserHaveService(std::uint64_t userId, std::uint32_t mask);
    static std::uint32_t GetUserServiceFlag(std::uint64_t userId);
    static void SetUserServiceFlag(std::uint64_t userId, std::uint32_t flags);
    static void GetUserNickName(std::uint64_t userId, char* out);  // 128 bytes / characters
    static void GetUserNickName(std::uint64_t userId, WCHAR* out);
    static void SetUserNickName(std::uint64_t userId, const char* text);
    static void SetUserNickName(std::uint64_t userId, const WCHAR* text);
    static void GetUserNameW(std::uint64_t userId, char* out);
    static void GetUserNameW(std::uint64_t userId, WCHAR* out);
    static void SetUserName(std::uint64_t userId, const char* text);
    static void SetUserName(std::uint64_t userId, const WCHAR* text);
    static void GetUserTradeAcc(std::uint64_t userId, char* out);
    static void GetUserTradeAcc(std::uint64_t userId, WCHAR* out);
    static void SetUserTradeAcc(std::uint64_t userId, const char* text);
    static void SetUserTradeAcc(std::uint64_t userId, const WCHAR* text);

    // The trade-state tree the main process sends a starting tab (message
    // 29: the account ciphers and trade locks), and its application in a
    // receiving process: false, with nothing applied, for bytes that are not
    // a tree. Applying raises the trade-unlock event 3077 in the group when an
    // account arrived with a cipher or unlocked.
    static std::vector<char> BuildTradeStateTree();
    static bool ApplyTradeStateTree(const char* data, int length);

    // Tab messages 12 (a tab asks the main for the trade state), 29 (the
    // state) and 55 (one account's lock, and cipher, changed elsewhere).
    static bool OnTabMessage(const ledgerbank::TabMessage& message);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_User> ms_pImpl;
};
