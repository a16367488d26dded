// Link addresses carrying the logged-in user's identity, the login session
// data, and the two keys web pages ask for: the web login key and the time
// key.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

using LinkUrlID = int;

class Data_LinkURL;

class LEDGERBANK_EXPORT IData_LinkURL {
public:
    virtual ~IData_LinkURL();

    static void Clear();

    static void SetSessionID(std::uint64_t sessionId);
    static void SetExSessionKey(const char* key16);
    static void GetExSessionKey(char* out16);
    // The URL head: empty until the connection layer stores one, unless the
    // setting "Ledgerbank"/"UrlHeadHost" names the account-login web host.
    static void GetUrlHead(char* out);   // 256 bytes
    static void GetUrlHead(WCHAR* out);  // 256 characters
    static void SetUrlHead(const char* head);
    static void SetUrlHead(const WCHAR* head);
    static void GetWebSigBase64(char* out);  // 256 bytes
    static void SetWebSigBase64(const char* sig);

    // Link-page and given-page addresses (512 bytes / characters). The web
    // login key ("&key=") goes only to HTTPS addresses whose host is on the
    // setting "Ledgerbank"/"WebLoginKeyHosts" (comma-separated; by default
    // the URL head's host), percent-encoded.
    static void GetLinkUrl(LinkUrlID id, char* out, std::uint64_t accountId, int position);
    static void GetLinkUrl(LinkUrlID id, WCHAR* out, std::uint64_t accountId, int position);
    static void GetLinkUrl(const char* base, char* out, std::uint64_t accountId, int position);
    static void GetLinkUrl(const WCHAR* base, WCHAR* out, std::uint64_t accountId, int position);

    // The web login key as Base64 text (256 bytes / characters); false and
    // empty without a session.
    static bool GetBase64Key(char* out);
    static bool GetBase64Key(WCHAR* out);
    // The server time in decimal, one AES-128 block under the key shared
    // with the server (the setting "Ledgerbank"/"TimeKeyAESKey", 16
    // characters); false while that setting is not a 16-character key.
    static bool GetTimeEncryptKey(unsigned char* out16);
    static bool GetTimeEncryptKey(char* out64);  // 32 lower-case hex digits
    static bool GetTimeEncryptKey(WCHAR* out64);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_LinkURL> ms_pImpl;
};
