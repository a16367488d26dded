// Common's persistent settings, proxy settings and device identity.
//
// Settings live in key-value files under $XDG_CONFIG_HOME/vlclient/ (or
// ~/.config/vlclient/): "common.conf" for ordinary values and
// "secrets.conf" for secrets (proxy password...), both mode 0600, each
// replaced atomically on every save. Every setting the client hard-codes
// keeps its built-in value as the default, so an absent file changes
// nothing. Calls are safe from any thread.
#pragma once

#include <Common/CommonExport.h>

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>

class COMMON_EXPORT CommSettings {
public:
    // The value as text, or null when absent. `flag` selects the secret file
    // when it is kSecret.
    static std::shared_ptr<const std::string> GetCommBlob(const char* section, const char* key,
                                                          int flag = 0);
    static bool SaveCommBlob(const char* section, const char* key, const std::string& value,
                             int flags = 0);
    // A value that is absent or not wholly a decimal number gives `def`.
    static std::int64_t GetCommInt(const char* section, const char* key, std::int64_t def,
                                   int flag = 0);
    static bool SaveCommInt(const char* section, const char* key, std::int64_t value,
                            int flags = 0);
    static std::string GetCommString(const char* section, const char* key, const std::string& def,
                                     int flag = 0);
    static bool DeleteComm(const char* section, const char* key, int flags = 0);

    static constexpr int kSecret = 1;

    // The folder holding the files; tests point it at a temporary folder
    // (an empty path goes back to the XDG default). Drops what was loaded.
    static void UseFolder(const std::string& folder);
    static std::string Folder();
};

// The user's proxy choice as saved in section "Proxy": Type (0 none,
// 1 SOCKS4, 2 SOCKS4A, 3 SOCKS5, 4 HTTP, 5 system proxy, 11 the service's
// relay), Host, Port, User; the password lives in the secret file.
struct StoreProxyInfo {
    int nType = 0;
    char szHost[256] = {};
    int nPort = 0;
    char szUser[128] = {};
    char szPassword[128] = {};
};

COMMON_EXPORT bool GetGlobalProxyInfo(StoreProxyInfo* info);
COMMON_EXPORT bool SaveGlobalProxyInfo(const StoreProxyInfo& info);
// The system proxy, from https_proxy (then HTTPS_PROXY, http_proxy,
// HTTP_PROXY): host into `host` (capacity in characters), port into `port`.
COMMON_EXPORT bool GetIEProxySetting(WCHAR* host, int capacity, int* port);
// A stable identity for this installation: 32 hex digits made once from a
// random source and kept in the configuration. `buffer` holds 33 bytes.
COMMON_EXPORT void GetDeviceIDEx(char* buffer);
COMMON_EXPORT bool DeleteTheFile(const WCHAR* path);
