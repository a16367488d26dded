#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMSystem.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_LinkURL.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

constexpr int kTextLen = 256;
constexpr int kUrlLen = 512;

std::string DefaultUrlHead() {
    const auto host = ICommConfig::GetCommBlob("Ledgerbank", "UrlHeadHost");
    if (!host || host->empty()) return {};
    return "https://" + *host + "/user/extlogin?";
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host of an https address, lower-cased; empty for any other address,
// or one whose authority carries user information (it could disguise the
// host the key goes to).
std::string HttpsHost(const std::string& address) {
    static const char kScheme[] = "https://";
    if (Lower(address.substr(0, sizeof kScheme - 1)) != kScheme) return {};
    const std::size_t start = sizeof kScheme - 1;
    const std::size_t end = address.find_first_of("/?#", start);
    std::string authority =
        address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos || authority.find('\\') != std::string::npos)
        return {};
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.resize(colon);
    return Lower(authority);
}

bool KeyAllowedFor(const std::string& address, const std::string& urlHead) {
    const std::string host = HttpsHost(address);
    if (host.empty()) return false;
    const auto setting = ICommConfig::GetCommBlob("Ledgerbank", "WebLoginKeyHosts");
    const std::string list = setting ? *setting : HttpsHost(urlHead);
    std::size_t pos = 0;
    while (pos <= list.size()) {
        const std::size_t end = std::min(list.find(',', pos), list.size());
        std::string entry = list.substr(pos, end - pos);
        const auto first = entry.find_first_not_of(" \t");
        const auto last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? std::string()
                                           : Lower(entry.substr(first, last - first + 1));
        if (!entry.empty() && entry == host) return true;
        pos = end + 1;
    }
    return false;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// Major and minor of the client version "a b c d e"; missing numbers read 0.
std::string ClientVersion() {
    const auto version = ICommConfig::GetCommBlob("App", "Version");
    int major = 0, minor = 0, build = 0;
    if (version) std::sscanf(version->c_str(), "%d %d %d", &major, &minor, &build);
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string ToUtf8(const WCHAR* text, int capacity) {
    std::vector<char> out(static_cast<std::size_t>(capacity) * 3 + 1, 0);
    if (OM::UnicodeToUTF8(text, out.data(), static_cast<int>(out.size())) < 0) return {};
    std::string result(out.data());
    if (result.size() > static_cast<std::size_t>(capacity - 1))
        result.resize(static_cast<std::size_t>(capacity - 1));
    return result;
}

}  // namespace

class Data_LinkURL {
public:
    Data_LinkURL() { OM::StrCopy(urlHead, DefaultUrlHead().c_str(), kTextLen); }
    virtual ~Data_LinkURL() { OPENSSL_cleanse(exSessionKey, sizeof exSessionKey); }

    OMCriticalSection lock;
    std::uint64_t sessionId = 0;
    char exSessionKey[16] = {};
    char urlHead[kTextLen] = {};
    char webSig[kTextLen] = {};
};

LB_FACADE_LIFECYCLE(IData_LinkURL, Data_LinkURL)

IData_LinkURL::~IData_LinkURL() = default;

namespace {

// The web login key under the store's lock; empty without a session.
std::string BuildBase64Key(Data_LinkURL& s) {
    CAutoOMCriticalSection guard(&s.lock);
    if (s.sessionId == 0) return {};
    char plain[128];
    OMBinSrz writer(plain, sizeof plain, true);
    char mac[32] = {};
    GetBestMacAddr(mac);
    writer << static_cast<unsigned long long>(s.sessionId) << OMSrzBuf(s.exSessionKey, 16, 0)
           << static_cast<unsigned int>(10)
           << OMSrzBuf(mac, static_cast<std::uint32_t>(std::strlen(mac)), 1)
           << static_cast<unsigned long long>(IData_ServerInfo::GetServerTime())
           << static_cast<int>(static_cast<std::uint32_t>(OM::GetCPUCycles()));
    if (!writer.IsOK()) {
        OPENSSL_cleanse(plain, sizeof plain);
        return {};
    }
    char userText[32];
    OM::UInt64ToStr(IData_User::Login_GetUserID(), userText);
    char key[16];
    OMCrypt_MD5Hash(userText, static_cast<int>(std::strlen(userText)), key);
    const int plainLen = static_cast<int>(writer.GetSrzDataLen());
    std::vector<char> cipher(static_cast<std::size_t>(OMCrypt_AES_CalcEncBufLen(plainLen)));
    const int cipherLen = OMCrypt_AES_Encrypt(key, 16, plain, plainLen, cipher.data(),
                                              static_cast<int>(cipher.size()));
    OPENSSL_cleanse(plain, sizeof plain);
    OPENSSL_cleanse(key, sizeof key);
    if (cipherLen <= 0) return {};
    std::vector<char> text(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(cipherLen)) + 1, 0);
    if (OM::Base64_Encode(cipher.data(), cipherLen, text.data(), static_cast<int>(text.size())) <=
        0)
        return {};
    std::string result(text.data());
    if (result.size() > static_cast<std::size_t>(kTextLen - 1)) result.resize(kTextLen - 1);
    return result;
}

void CopyOut(const std::string& text, char* out, int capacity) {
    OM::StrCopy(out, text.c_str(), capacity);
}

void CopyOutWide(const std::string& text, WCHAR* out, int capacity) {
    if (OM::UTF8ToUnicode(text.c_str(), out, capacity) < 0) {
        // Cut: convert the longest prefix that fits.
        std::string cut = text.substr(0, static_cast<std::size_t>(capacity - 1));
        while (!cut.empty() && OM::UTF8ToUnicode(cut.c_str(), out, capacity) < 0) cut.pop_back();
        if (cut.empty()) out[0] = 0;
    }
}

// Under the store's lock: the address with the user parameters.
std::string BuildLink(Data_LinkURL& s, const std::string& start, const std::string& keyTarget,
                      std::uint64_t accountId, int position) {
    CAutoOMCriticalSection guard(&s.lock);
    std::string url = start;
    const std::uint64_t user = IData_User::Login_GetUserID();
    if (user != 0 && s.sessionId != 0) {
        url += "&uid=" + std::to_string(user);
        if (accountId != 0) {
            if (Dts_TradeAccItem* item = IData_TradeAccList::GetAccItem(accountId)) {
                char acckey[64];
                std::snprintf(acckey, sizeof acckey, "%d@%d@%d", item->brokerId, item->market + 1,
                              static_cast<int>(static_cast<std::uint32_t>(item->intraAccountId)));
                url += std::string("&acckey=") + acckey;
                IData_TradeAccList::GetAccItem_Delete(item);
            } else {
                OM_WARN();
            }
        }
        // The key logs the user in on the page: only our own HTTPS hosts get
        // it, and as one query value.
        if (KeyAllowedFor(keyTarget, s.urlHead)) {
            const std::string key = BuildBase64Key(s);
            if (!key.empty()) url += "&key=" + PercentEncode(key);
        }
    }
    url += "&clienttype=10&clientver=" + ClientVersion() + "&clientpos=" + std::to_string(position);
    return url;
}

std::string BaseStart(const std::string& base) {
    if (base.empty() || base.back() == '?') return base;
    return base + "?";
}

}  // namespace

void IData_LinkURL::Clear() {
    // The session belongs to the next login, which overwrites it.
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
}

void IData_LinkURL::SetSessionID(std::uint64_t sessionId) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->sessionId = sessionId;
}

void IData_LinkURL::SetExSessionKey(const char* key16) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(key16, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::memcpy(ms_pImpl->exSessionKey, key16, 16);
}

void IData_LinkURL::GetExSessionKey(char* out16) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out16, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::memcpy(out16, ms_pImpl->exSessionKey, 16);
}

void IData_LinkURL::GetUrlHead(char* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(out, ms_pImpl->urlHead, kTextLen);
}

void IData_LinkURL::GetUrlHead(WCHAR* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    CopyOutWide(ms_pImpl->urlHead, out, kTextLen);
}

void IData_LinkURL::SetUrlHead(const char* head) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(head, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ms_pImpl->urlHead, head, kTextLen);
}

void IData_LinkURL::SetUrlHead(const WCHAR* head) {
    LB_REQUIRE(head, );
    SetUrlHead(ToUtf8(head, kTextLen).c_str());
}

void IData_LinkURL::GetWebSigBase64(char* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(out, ms_pImpl->webSig, kTextLen);
}

void IData_LinkURL::SetWebSigBase64(const char* sig) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ms_pImpl->webSig, sig, kTextLen);
}

void IData_LinkURL::GetLinkUrl(LinkUrlID id, char* out, std::uint64_t accountId, int position) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    std::string head;
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        head = ms_pImpl->urlHead;
    }
    CopyOut(BuildLink(*ms_pImpl, head + "url=" + std::to_string(id), head, accountId, position),
            out, kUrlLen);
}

void IData_LinkURL::GetLinkUrl(LinkUrlID id, WCHAR* out, std::uint64_t accountId, int position) {
    LB_REQUIRE(out, );
    char narrow[kUrlLen];
    GetLinkUrl(id, narrow, accountId, position);
    CopyOutWide(narrow, out, kUrlLen);
}

void IData_LinkURL::GetLinkUrl(const char* base, char* out, std::uint64_t accountId, int position) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(base && out, );
    CopyOut(BuildLink(*ms_pImpl, BaseStart(base), base, accountId, position), out, kUrlLen);
}

void IData_LinkURL::GetLinkUrl(const WCHAR* base, WCHAR* out, std::uint64_t accountId,
                               int position) {
    LB_REQUIRE(base && out, );
    char narrow[kUrlLen];
    GetLinkUrl(ToUtf8(base, kTextLen).c_str(), narrow, accountId, position);
    CopyOutWide(narrow, out, kUrlLen);
}

bool IData_LinkURL::GetBase64Key(char* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    out[0] = 0;
    const std::string key = BuildBase64Key(*ms_pImpl);
    CopyOut(key, out, kTextLen);
    return !key.empty();
}

bool IData_LinkURL::GetBase64Key(WCHAR* out) {
    LB_REQUIRE(out, false);
    char narrow[kTextLen];
    const bool ok = GetBase64Key(narrow);
    CopyOutWide(narrow, out, kTextLen);
    return ok;
}

bool IData_LinkURL::GetTimeEncryptKey(unsigned char* out16) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out16, false);
    const auto key = ICommConfig::GetCommBlob("Ledgerbank", "TimeKeyAESKey");
    if (!key || key->size() != 16) return false;
    unsigned char block[16] = {};
    const std::string seconds = std::to_string(IData_ServerInfo::GetServerTime());
    std::memcpy(block, seconds.data(), std::min<std::size_t>(seconds.size(), 16));
    OM::om_aes_context ctx{};
    if (!OM::om_aes_set_key(&ctx, reinterpret_cast<const unsigned char*>(key->data()), 128))
        return false;
    OM::om_aes_encrypt(&ctx, block, out16);
    OPENSSL_cleanse(&ctx, sizeof ctx);
    return true;
}

bool IData_LinkURL::GetTimeEncryptKey(char* out64) {
    LB_REQUIRE(out64, false);
    out64[0] = 0;
    unsigned char raw[16];
    if (!GetTimeEncryptKey(raw)) return false;
    OM::StrCopy(out64, Util::BytesToHex(raw, sizeof raw).c_str(), 64);
    return true;
}

bool IData_LinkURL::GetTimeEncryptKey(WCHAR* out64) {
    LB_REQUIRE(out64, false);
    char narrow[64];
    const bool ok = GetTimeEncryptKey(narrow);
    CopyOutWide(narrow, out64, 64);
    return ok;
}
