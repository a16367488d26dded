#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMDataTree.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMSystem.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/LedgerbankTabLink.h>
#include <Logbook/Logbook.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <openssl/crypto.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "LedgerbankFacade.h"
#include "LedgerbankInternal.h"

namespace {

constexpr int kNameLen = 128;
constexpr int kPassLen = 256;
constexpr int kSaltLen = 64;
constexpr int kLongLen = 256;
constexpr int kHeadImgLen = 256;
constexpr int kHeadImgOutLen = 260;
constexpr unsigned kEventTradeUnlock = 3077;
constexpr unsigned kMsgAskTradeState = 12;
constexpr unsigned kMsgTradeState = 29;
constexpr unsigned kMsgTradeLock = 55;
constexpr std::uint64_t kMaskLock = 1;
constexpr std::uint64_t kMaskAll = ~std::uint64_t{0};  // -1, sign-extended

struct UserEntry {
    std::uint32_t authFlags = 0;
    std::uint32_t serviceFlags = 0;
    char nickName[kNameLen] = {};
    char name[kNameLen] = {};
    char tradeAcc[kNameLen] = {};
};

struct CipherEntry {
    std::string cipher;
    std::uint64_t tradeUserId = 0;
};

// The fast-trade customers as ranges, from the setting "Ledgerbank"/
// "FastTradeUserIDs": ids and a-b ranges separated by commas.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ReadFastTradeIds() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const auto setting = ICommConfig::GetCommBlob("Ledgerbank", "FastTradeUserIDs");
    const std::string text = setting ? *setting : "140369,800700-800720";
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const std::string part = text.substr(pos, end - pos);
        unsigned long long first = 0, last = 0;
        char tail = 0;
        if (std::sscanf(part.c_str(), " %llu - %llu %c", &first, &last, &tail) == 2 &&
            first <= last)
            ranges.emplace_back(first, last);
        else if (std::sscanf(part.c_str(), " %llu %c", &first, &tail) == 1)
            ranges.emplace_back(first, first);
        pos = end + 1;
    }
    return ranges;
}

void Wipe(void* data, std::size_t length) {
    if (data && length) OPENSSL_cleanse(data, length);
}

void WipeString(std::string& text) {
    Wipe(text.data(), text.size());
    text.clear();
}

}  // namespace

class Data_User {
public:
    Data_User() : fastTradeIds(ReadFastTradeIds()) {
        Reset();
        for (unsigned id : {kMsgAskTradeState, kMsgTradeState, kMsgTradeLock})
            ledgerbank::CurrentTabLink().Bind(
                id, [](const ledgerbank::TabMessage& m) { return IData_User::OnTabMessage(m); },
                this);
    }
    virtual ~Data_User() {
        ledgerbank::CurrentTabLink().UnBind(this);
        Reset();
    }

    // Everything of the login except the kicked-out flag; secrets are wiped.
    void Reset() {
        userId = 0;
        headImgUrl[0] = 0;
        loginAcc[0] = 0;
        Wipe(passData, sizeof passData);
        passDataLen = 0;
        Wipe(salt, sizeof salt);
        Wipe(ticket, sizeof ticket);
        Wipe(randKey, sizeof randKey);
        Wipe(deviceSig, sizeof deviceSig);
        Wipe(clientSig, sizeof clientSig);
        Wipe(clientKey, sizeof clientKey);
        for (auto& [account, entry] : ciphers) WipeString(entry.cipher);
        ciphers.clear();
        tradeLocks.clear();
        users.clear();
        tradeUserId = 0;
    }

    bool IsFastTrade(std::uint64_t id) const {
        for (const auto& [first, last] : fastTradeIds)
            if (id >= first && id <= last) return true;
        return false;
    }

    OMCriticalSection lock;
    std::uint64_t userId = 0;
    char loginAcc[kNameLen] = {};
    char passData[kPassLen] = {};
    int passDataLen = 0;
    char salt[kSaltLen] = {};
    char ticket[kLongLen] = {};
    char randKey[kSaltLen] = {};
    char deviceSig[kLongLen] = {};
    char clientSig[kLongLen] = {};
    char clientKey[kLongLen] = {};
    bool kickedOut = false;
    std::map<std::uint64_t, CipherEntry> ciphers;
    std::map<std::uint64_t, bool> tradeLocks;
    std::uint64_t tradeUserId = 0;
    std::map<std::uint64_t, UserEntry> users;
    WCHAR headImgUrl[kHeadImgLen] = {};
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> fastTradeIds;
};

plat::FacadeSlot<Data_User> IData_User::ms_pImpl;

void IData_User::Init() {
    bool made = false;
    ms_pImpl.Create([&made] {
        made = true;
        return new (std::nothrow) Data_User;
    });
    // A starting tab asks the main process for the trade state once its
    // store exists: the answer (message 29) may arrive while it waits.
    ledgerbank::TabLink& link = ledgerbank::CurrentTabLink();
    if (made && ms_pImpl.Exists() && !link.IsMain()) {
        ledgerbank::TabMessage ask;
        ask.id = kMsgAskTradeState;
        link.SendToMain(ask, true);
    }
}

void IData_User::UnInit() {
    ms_pImpl.Destroy();
}

IData_User::~IData_User() = default;

namespace ledgerbank {

bool IsFastTradeLoginUser() {
    return IData_User::IsFastTradeCustomer();
}

}  // namespace ledgerbank

namespace {

// Stores a cipher under the lock the caller holds; a new entry takes the
// logged-in user as its trade user.
void StoreCipherLocked(Data_User& s, std::uint64_t account, const char* cipher, int length) {
    std::string bytes;
    if (cipher && length > 0) bytes.assign(cipher, static_cast<std::size_t>(length));
    auto it = s.ciphers.find(account);
    if (it != s.ciphers.end()) {
        WipeString(it->second.cipher);
        it->second.cipher = std::move(bytes);
    } else {
        s.ciphers.emplace(account, CipherEntry{std::move(bytes), s.userId});
    }
}

void StoreCipher(Data_User& s, std::uint64_t account, const char* cipher, int length) {
    {
        CAutoOMCriticalSection guard(&s.lock);
        StoreCipherLocked(s, account, cipher, length);
    }
    IQVData_Trd_AccList::SetAccCipher(account, cipher && length > 0 ? cipher : nullptr,
                                      cipher && length > 0 ? length : 0);
}

void StoreTradeLock(Data_User& s, std::uint64_t account, bool locked) {
    CAutoOMCriticalSection guard(&s.lock);
    s.tradeLocks[account] = locked;
}

void TextOut(OMCriticalSection& lock, const char* field, char* out, int capacity) {
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&lock);
    OM::StrCopy(out, field, capacity);
}

void TextIn(OMCriticalSection& lock, char* field, const char* text, int capacity) {
    LB_REQUIRE(text, );
    CAutoOMCriticalSection guard(&lock);
    OM::StrCopy(field, text, capacity);
}

bool ToNarrow(const WCHAR* text, char* out) {
    LB_REQUIRE(text, false);
    if (OM::UnicodeToUTF8(text, out, kNameLen * 3) < 0) out[0] = 0;
    out[kNameLen * 3 - 1] = 0;
    return true;
}

void ToWide(const char* text, WCHAR* out) {
    if (OM::UTF8ToUnicode(text, out, kNameLen) < 0) out[0] = 0;
}

// The user entry texts: narrow and wide getters and setters.
using EntryField = char (UserEntry::*)[kNameLen];

bool GetEntryText(Data_User& s, std::uint64_t userId, EntryField field, char* out) {
    CAutoOMCriticalSection guard(&s.lock);
    const auto it = s.users.find(userId);
    if (it == s.users.end()) return false;
    OM::StrCopy(out, it->second.*field, kNameLen);
    return true;
}

void SetEntryText(Data_User& s, std::uint64_t userId, EntryField field, const char* text) {
    CAutoOMCriticalSection guard(&s.lock);
    char* target = s.users[userId].*field;
    std::memset(target, 0, kNameLen);
    OM::StrCopy(target, text, kNameLen);
}

}  // namespace

void IData_User::Clear() {
    {
        LB_CREATE_ON_USE();
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        ms_pImpl->Reset();
    }
    IComm_Path::SetLoginUserID(0);
}

bool IData_User::IsFastTradeCustomer() {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->IsFastTrade(ms_pImpl->userId);
}

std::uint64_t IData_User::Login_GetUserID() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->userId;
}

void IData_User::Login_SetUserID(std::uint64_t userId) {
    {
        LB_CREATE_ON_USE();
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        ms_pImpl->userId = userId;
    }
    IQVData_LoginUser::SetUserID(userId);
    IComm_Path::SetLoginUserID(userId);  // the user folder follows the login
}

void IData_User::Login_GetHeadImgUrl(WCHAR* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (!ms_pImpl->headImgUrl[0]) {
        const auto host = ICommConfig::GetCommBlob("Ledgerbank", "HeadImageHost");
        if (host && !host->empty()) {
            char url[kHeadImgLen * 3];
            // Lock order: user, then server information.
            std::snprintf(url, sizeof url, "https://%s/icon-%" PRId64 "-120-%" PRId64 "?%" PRId64,
                          host->c_str(), static_cast<std::int64_t>(ms_pImpl->userId),
                          static_cast<std::int64_t>(IData_ServerInfo::GetServerTime()),
                          static_cast<std::int64_t>(OM::GetCPUCycles()));
            if (OM::UTF8ToUnicode(url, ms_pImpl->headImgUrl, kHeadImgLen) < 0)
                ms_pImpl->headImgUrl[0] = 0;
        }
    }
    OM::StrCopy(out, ms_pImpl->headImgUrl, kHeadImgOutLen);
}

void IData_User::Login_GetLoginAcc(char* out) {
    LB_CREATE_ON_USE();
    TextOut(ms_pImpl->lock, ms_pImpl->loginAcc, out, kNameLen);
}

void IData_User::Login_GetLoginAcc(WCHAR* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ToWide(ms_pImpl->loginAcc, out);
}

void IData_User::Login_SetLoginAcc(const char* account) {
    LB_CREATE_ON_USE();
    TextIn(ms_pImpl->lock, ms_pImpl->loginAcc, account, kNameLen);
}

void IData_User::Login_SetLoginAcc(const WCHAR* account) {
    LB_CREATE_ON_USE();
    char narrow[kNameLen * 3];
    if (!ToNarrow(account, narrow)) return;
    TextIn(ms_pImpl->lock, ms_pImpl->loginAcc, narrow, kNameLen);
}

int IData_User::Login_GetLoginPassData(char* out) {
    LB_CREATE_ON_USE(0);
    LB_REQUIRE(out, 0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::memcpy(out, ms_pImpl->passData, static_cast<std::size_t>(ms_pImpl->passDataLen));
    return ms_pImpl->passDataLen;
}

void IData_User::Login_SetLoginPassData(const char* data, int length) {
    LB_CREATE_ON_USE();
    if (!data || length <= 0 || length > kPassLen) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    Wipe(ms_pImpl->passData, sizeof ms_pImpl->passData);
    std::memcpy(ms_pImpl->passData, data, static_cast<std::size_t>(length));
    ms_pImpl->passDataLen = length;
}

void IData_User::Login_GetLoginSalt(char* out) {
    LB_CREATE_ON_USE();
    TextOut(ms_pImpl->lock, ms_pImpl->salt, out, kSaltLen);
}

void IData_User::Login_SetLoginSalt(const char* salt) {
    LB_CREATE_ON_USE();
    TextIn(ms_pImpl->lock, ms_pImpl->salt, salt, kSaltLen);
}

void IData_User::Login_GetLoginTgtgtAndRandKeyBase64(char* ticket, char* key) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(ticket && key, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ticket, ms_pImpl->ticket, kLongLen);
    OM::StrCopy(key, ms_pImpl->randKey, kSaltLen);
}

void IData_User::Login_SetLoginTgtgtAndRandKeyBase64(const char* ticket, const char* key) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(ticket && key, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ms_pImpl->ticket, ticket, kLongLen);
    OM::StrCopy(ms_pImpl->randKey, key, kSaltLen);
}

void IData_User::Login_GetLoginDeviceSigBase64(char* out) {
    LB_CREATE_ON_USE();
    TextOut(ms_pImpl->lock, ms_pImpl->deviceSig, out, kLongLen);
}

void IData_User::Login_SetLoginDeviceSigBase64(const char* sig) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig, );
    TextIn(ms_pImpl->lock, ms_pImpl->deviceSig, sig, kLongLen);
    if (Logbook::IsLevelEnable(2))
        Logbook(2, "MAIN", "Data_User", "IData_User::Login_SetLoginDeviceSigBase64", __LINE__)
            << "device signature replaced";
}

void IData_User::Login_GetLoginClientSigBase64(char* out) {
    LB_CREATE_ON_USE();
    TextOut(ms_pImpl->lock, ms_pImpl->clientSig, out, kLongLen);
}

void IData_User::Login_SetLoginClientSigBase64(const char* sig) {
    LB_CREATE_ON_USE();
    TextIn(ms_pImpl->lock, ms_pImpl->clientSig, sig, kLongLen);
}

void IData_User::Login_GetLoginClientKeyBase64(char* out) {
    LB_CREATE_ON_USE();
    TextOut(ms_pImpl->lock, ms_pImpl->clientKey, out, kLongLen);
}

void IData_User::Login_SetLoginClientKeyBase64(const char* key) {
    LB_CREATE_ON_USE();
    TextIn(ms_pImpl->lock, ms_pImpl->clientKey, key, kLongLen);
}

bool IData_User::Login_IsHaveAdminAuth() {
    return Login_IsHaveAuth(4) || Login_IsHaveAuth(2) || Login_IsHaveAuth(16);
}

bool IData_User::Login_IsHaveAuth(std::uint32_t mask) {
    return (Login_GetAuthFlag() & mask) != 0;
}

std::uint32_t IData_User::Login_GetAuthFlag() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->users.find(ms_pImpl->userId);
    return it == ms_pImpl->users.end() ? 0 : it->second.authFlags;
}

bool IData_User::Login_IsHaveService(std::uint32_t mask) {
    return (Login_GetServiceFlag() & mask) != 0;
}

std::uint32_t IData_User::Login_GetServiceFlag() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->users.find(ms_pImpl->userId);
    return it == ms_pImpl->users.end() ? 0 : it->second.serviceFlags;
}

bool IData_User::Login_IsKickedOut() {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->kickedOut;
}

void IData_User::Login_SetKickedOut(bool kicked) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->kickedOut = kicked;
}

int IData_User::Login_GetAccCipherAndUserID(std::uint64_t accountId, char* out,
                                            std::uint64_t* tradeUserId) {
    LB_CREATE_ON_USE(0);
    if (!out || !tradeUserId || accountId == 0) {
        OM_WARN();
        return 0;
    }
    int length = 0;
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        Data_User& s = *ms_pImpl;
        if (s.ciphers.empty()) {
            std::memset(out, 0, kLongLen);
            *tradeUserId = s.userId;
        } else {
            const auto it = s.ciphers.find(accountId);
            if (it == s.ciphers.end()) return 0;
            if (it->second.cipher.size() > static_cast<std::size_t>(kLongLen)) {
                OM_WARN();
                return 0;
            }
            std::memcpy(out, it->second.cipher.data(), it->second.cipher.size());
            *tradeUserId = it->second.tradeUserId;
            length = static_cast<int>(it->second.cipher.size());
        }
    }
    if (*tradeUserId == 0) OM_WARN();
    return length;
}

void IData_User::Login_GetAccCipherBase64AndUserID(std::uint64_t accountId, char* out,
                                                   std::uint64_t* tradeUserId) {
    LB_REQUIRE(out && tradeUserId, );
    std::memset(out, 0, kLongLen);
    char raw[kLongLen];
    const int length = Login_GetAccCipherAndUserID(accountId, raw, tradeUserId);
    if (length > 0) OM::Base64_Encode(raw, length, out, kLongLen);
    Wipe(raw, sizeof raw);
    if (*tradeUserId == 0) OM_WARN();
}

void IData_User::Login_SetAccUserID(std::uint64_t accountId, std::uint64_t tradeUserId) {
    LB_CREATE_ON_USE();
    if (accountId == 0 || tradeUserId == 0) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->ciphers[accountId].tradeUserId = tradeUserId;
}

bool IData_User::Login_IsTradeLocked(std::uint64_t accountId) {
    LB_CREATE_ON_USE(true);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->tradeLocks.find(accountId);
    return it == ms_pImpl->tradeLocks.end() || it->second;
}

void IData_User::Login_SetTradeLocked(std::uint64_t accountId, bool locked) {
    LB_CREATE_ON_USE();
    // The other processes first, outside the lock; then here.
    ledgerbank::TabMessage message;
    message.id = kMsgTradeLock;
    message.p1 = accountId;
    message.p2 = locked ? 1 : 0;
    message.p3 = kMaskLock;
    ledgerbank::CurrentTabLink().Send(message, true);
    StoreTradeLock(*ms_pImpl, accountId, locked);
}

void IData_User::Login_SetTradeLockedAndAccCipher(std::uint64_t accountId, bool locked,
                                                  const char* cipher, int length) {
    LB_CREATE_ON_USE();
    ledgerbank::TabMessage message;
    message.id = kMsgTradeLock;
    message.p1 = accountId;
    message.p2 = locked ? 1 : 0;
    message.p3 = kMaskAll;
    if (cipher && length > 0) message.exData.assign(cipher, static_cast<std::size_t>(length));
    ledgerbank::CurrentTabLink().Send(message, true);
    WipeString(message.exData);
    StoreTradeLock(*ms_pImpl, accountId, locked);
    StoreCipher(*ms_pImpl, accountId, cipher, length);
}

bool IData_User::OnTabMessage(const ledgerbank::TabMessage& message) {
    LB_CREATE_ON_USE(false);
    ledgerbank::TabLink& link = ledgerbank::CurrentTabLink();
    switch (message.id) {
        case kMsgAskTradeState: {
            if (!link.IsMain()) return true;
            ledgerbank::TabMessage state;
            state.id = kMsgTradeState;
            const std::vector<char> tree = BuildTradeStateTree();
            if (tree.empty()) return true;
            state.exData.assign(tree.begin(), tree.end());
            // Always posted: a tab's start must not hold up both user
            // interfaces while every process answers.
            link.Send(state, false);
            WipeString(state.exData);
            return true;
        }
        case kMsgTradeState:
            return ApplyTradeStateTree(message.exData.data(),
                                       static_cast<int>(message.exData.size()));
        case kMsgTradeLock:
            if (message.p3 & 1) StoreTradeLock(*ms_pImpl, message.p1, message.p2 != 0);
            if (message.p3 & 2)
                StoreCipher(*ms_pImpl, message.p1, message.exData.data(),
                            static_cast<int>(message.exData.size()));
            return true;
        default:
            return false;
    }
}

std::uint64_t IData_User::GetTradeUserID() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->tradeUserId;
}

void IData_User::SetTradeUserID(std::uint64_t tradeUserId) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->tradeUserId = tradeUserId;
}

bool IData_User::IsUserHaveAuth(std::uint64_t userId, std::uint32_t mask) {
    return (GetUserAuthFlag(userId) & mask) != 0;
}

std::uint32_t IData_User::GetUserAuthFlag(std::uint64_t userId) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->users.find(userId);
    return it == ms_pImpl->users.end() ? 0 : it->second.authFlags;
}

void IData_User::SetUserAuthFlag(std::uint64_t userId, std::uint32_t flags) {
    {
        LB_CREATE_ON_USE();
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        ms_pImpl->users[userId].authFlags = flags;
    }
    IQVData_LoginUser::SetAuthFlag(flags);
}

bool IData_User::IsUserHaveService(std::uint64_t userId, std::uint32_t mask) {
    return (GetUserServiceFlag(userId) & mask) != 0;
}

std::uint32_t IData_User::GetUserServiceFlag(std::uint64_t userId) {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->users.find(userId);
    return it == ms_pImpl->users.end() ? 0 : it->second.serviceFlags;
}

void IData_User::SetUserServiceFlag(std::uint64_t userId, std::uint32_t flags) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->users[userId].serviceFlags = flags;
}

#define LB_ENTRY_TEXT(Getter, Setter, member, warnWhenAbsent)                                 \
    void IData_User::Getter(std::uint64_t userId, char* out) {                                \
        LB_CREATE_ON_USE();                                                                   \
        LB_REQUIRE(out, );                                                                    \
        if (!GetEntryText(*ms_pImpl, userId, &UserEntry::member, out)) {                      \
            if (warnWhenAbsent)                                                               \
                OM_WARN();                                                                    \
            else                                                                              \
                out[0] = 0;                                                                   \
        }                                                                                     \
    }                                                                                         \
    void IData_User::Getter(std::uint64_t userId, WCHAR* out) {                               \
        LB_CREATE_ON_USE();                                                                   \
        LB_REQUIRE(out, );                                                                    \
        char narrow[kNameLen] = {};                                                           \
        if (!GetEntryText(*ms_pImpl, userId, &UserEntry::member, narrow) && (warnWhenAbsent)) \
            OM_WARN();                                                                        \
        ToWide(narrow, out);                                                                  \
    }                                                                                         \
    void IData_User::Setter(std::uint64_t userId, const char* text) {                         \
        LB_CREATE_ON_USE();                                                                   \
        LB_REQUIRE(text, );                                                                   \
        SetEntryText(*ms_pImpl, userId, &UserEntry::member, text);                            \
    }                                                                                         \
    void IData_User::Setter(std::uint64_t userId, const WCHAR* text) {                        \
        LB_CREATE_ON_USE();                                                                   \
        char narrow[kNameLen * 3];                                                            \
        if (!ToNarrow(text, narrow)) return;                                                  \
        SetEntryText(*ms_pImpl, userId, &UserEntry::member, narrow);                          \
    }

LB_ENTRY_TEXT(GetUserNickName, SetUserNickName, nickName, false)
LB_ENTRY_TEXT(GetUserNameW, SetUserName, name, false)
LB_ENTRY_TEXT(GetUserTradeAcc, SetUserTradeAcc, tradeAcc, true)

std::vector<char> IData_User::BuildTradeStateTree() {
    LB_CREATE_ON_USE({});
    OMDataTree tree;
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        const Data_User& s = *ms_pImpl;
        tree.EnterNode("CipherAndUserID");
        tree.Set_Int32(1, static_cast<std::int32_t>(s.ciphers.size()));
        int n = 0;
        for (const auto& [account, entry] : s.ciphers) {
            tree.EnterNode(++n);
            tree.Set_Int64(1, static_cast<std::int64_t>(account));
            tree.Set_Buf(2, entry.cipher.data(), static_cast<int>(entry.cipher.size()));
            tree.Set_Int64(3, static_cast<std::int64_t>(entry.tradeUserId));
            tree.ExitCurtNode();
        }
        tree.ExitCurtNode();
        tree.EnterNode("TradeLocked");
        tree.Set_Int32(1, static_cast<std::int32_t>(s.tradeLocks.size()));
        n = 0;
        for (const auto& [account, locked] : s.tradeLocks) {
            tree.EnterNode(++n);
            tree.Set_Int64(1, static_cast<std::int64_t>(account));
            tree.Set_Bool(2, locked);
            tree.ExitCurtNode();
        }
        tree.ExitCurtNode();
    }
    const unsigned length = tree.GetDataLen();
    if (length == 0) return {};
    std::vector<char> bytes(length);
    OMBinSrz writer(bytes.data(), length, false);
    if (!tree.SaveData(writer) || writer.GetSrzDataLen() != length) {
        OM_WARN();
        Wipe(bytes.data(), bytes.size());
        return {};
    }
    return bytes;
}

bool IData_User::ApplyTradeStateTree(const char* data, int length) {
    LB_CREATE_ON_USE(false);
    if (!data || length <= 0) return false;
    OMBinDeSrz reader(data, static_cast<unsigned>(length), false);
    OMDataTree tree;
    if (!reader.IsOK() || !tree.ReadData(reader)) return false;

    bool unlockedOrCipher = false;
    std::int32_t count = 0;
    if (tree.EnterNode("CipherAndUserID")) {
        tree.Get_Int32(1, &count);
        for (int i = 1; i <= count; ++i) {
            tree.EnterNode(i);
            std::int64_t account = 0;
            // The count is the sender's word: a node that is not there ends
            // the list instead of making the loop run on.
            if (!tree.Get_Int64(1, &account)) {
                tree.ExitCurtNode();
                break;
            }
            std::string cipher;
            const int size = tree.Get_BufLen(2);
            if (size > 0) {
                cipher.resize(static_cast<std::size_t>(size));
                int got = size;
                if (!tree.Get_Buf(2, cipher.data(), &got) || got != size) cipher.clear();
            }
            if (!cipher.empty()) unlockedOrCipher = true;
            StoreCipher(*ms_pImpl, static_cast<std::uint64_t>(account), cipher.data(),
                        static_cast<int>(cipher.size()));
            WipeString(cipher);
            tree.ExitCurtNode();
        }
        tree.ExitCurtNode();
    }
    count = 0;
    if (tree.EnterNode("TradeLocked")) {
        tree.Get_Int32(1, &count);
        for (int i = 1; i <= count; ++i) {
            tree.EnterNode(i);
            std::int64_t account = 0;
            bool locked = true;
            if (!tree.Get_Int64(1, &account)) {
                tree.ExitCurtNode();
                break;
            }
            tree.Get_Bool(2, &locked);
            if (!locked) unlockedOrCipher = true;
            StoreTradeLock(*ms_pImpl, static_cast<std::uint64_t>(account), locked);
            tree.ExitCurtNode();
        }
        tree.ExitCurtNode();
    }
    if (unlockedOrCipher) ledgerbank::CurrentTabLink().NotifyEventAll(kEventTradeUnlock, false);
    return true;
}
