// One reusable HTTP client: a URL, a few request settings, and after
// Request the status, headers and body of the response. Failures leave a
// WinHTTP error number in lastError (ERROR_WINHTTP_* below), so callers map
// them the same way whatever transport is underneath.
//
// Certificates are always verified, against the system store or the CA
// bundle in caBundle; relaxedCertificates is kept for callers that set it
// but relaxes nothing.
#pragma once

#include <WinHttp/WinHttpExport.h>

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define ERROR_WINHTTP_TIMEOUT 12002
#define ERROR_WINHTTP_INTERNAL_ERROR 12004
#define ERROR_WINHTTP_INVALID_URL 12005
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017
#define ERROR_WINHTTP_CANNOT_CONNECT 12029
#define ERROR_WINHTTP_CONNECTION_ERROR 12030
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_WINHTTP_SECURE_FAILURE 12175
#define ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW 12184

class WINHTTP_EXPORT WinHttpClient {
public:
    using Progress = std::function<void(WinHttpClient* client, double percent, int reserved)>;

    explicit WinHttpClient(const std::u16string& url = {});
    ~WinHttpClient();
    WinHttpClient(const WinHttpClient&) = delete;
    WinHttpClient& operator=(const WinHttpClient&) = delete;

    bool SetUrl(const std::u16string& url);
    bool SetPostBody(const void* data, std::size_t length);
    void ClearPostBody();
    // "GET" or "POST" (any case). True when a complete response arrived,
    // whatever its HTTP status. Busy while it runs; the idle event is reset
    // at the start and set at the end, whatever the outcome.
    bool Request(const char16_t* method, const Progress& progress = {});
    bool IsBusy() const { return m_busy; }
    // Auto-reset, not signalled until the first request ends; owned by the
    // client (never close it).
    HANDLE IdleEvent() const { return m_idle; }
    // The body as wide text: UTF-8 when the character set says so and the
    // bytes are valid UTF-8, else the ANSI code page.
    std::u16string GetText() const;
    // Writes the body (at least one byte) to the file, replacing it.
    bool SaveToFile(const char16_t* path) const;

    // Request settings.
    std::u16string url;
    std::u16string cookie;
    std::u16string extraHeaders;  // whole lines, each ending in "\r\n"
    std::u16string proxy;         // "host:port", empty: the system's
    std::u16string proxyUser;
    std::u16string proxyPassword;
    std::u16string userAgent = u"WinHttpClient";
    DWORD resolveTimeoutMs = 0;  // 0: no limit of our own
    DWORD connectTimeoutMs = 60000;
    DWORD sendTimeoutMs = 30000;
    DWORD receiveTimeoutMs = 30000;
    bool relaxedCertificates = false;
    std::string caBundle;  // extra trusted roots (PEM file); empty: system store
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" (any part may be empty):
    // connect elsewhere while the URL's host name is what TLS verifies.
    std::u16string connectTo;
    // Set from any thread to end the request at its next check; one set
    // before Request starts ends it before it connects (lastError 12017).
    // Cleared when Request returns.
    std::atomic<bool> abort{false};

    // Response.
    int lastError = 0;
    long status = 0;
    std::u16string statusText;
    std::string rawHeaders;
    // The character set of the body: the owner may preset it; a response
    // that names one replaces it.
    std::u16string charset;
    std::int64_t contentLength = -1;
    std::string location;
    std::string setCookie;
    std::string body;

    static constexpr std::size_t kMaxHost = 259;
    static constexpr std::size_t kMaxPath = 1299;

private:
    struct Session;
    bool Perform(const char16_t* method, const Progress& progress);
    bool Attempt(bool post, const Progress& progress);
    std::atomic<bool> m_busy{false};
    HANDLE m_idle = nullptr;
    std::unique_ptr<Session> m_session;
    std::string m_postBody;
    bool m_hasPostBody = false;
    std::u16string m_presetCharset;  // charset as the owner set it before Request
};

// Four dot-separated groups of one to four decimal digits, each 0 to 255
// ("010.1.1.1" passes; three or five groups, or a null text, fail).
WINHTTP_EXPORT bool IsIPv4Text(const char16_t* text);
// False when the URL cannot be split or has no host; otherwise true with
// *result = IsIPv4Text(host).
WINHTTP_EXPORT bool IsUrlHostIPv4(const char16_t* url, bool* result);
