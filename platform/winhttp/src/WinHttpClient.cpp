#include <WinHttp/WinHttpClient.h>

#include <Bedrock/OMWarn.h>
#include <platform/atomicfile.h>
#include <platform/kernel.h>
#include <platform/text.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

std::string Utf8(const std::u16string& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

std::u16string Decode(UINT codePage, DWORD flags, const std::string& bytes, bool* ok = nullptr) {
    if (ok) *ok = true;
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) {
        if (ok) *ok = false;
        return {};
    }
    std::u16string out(std::size_t(n), u'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool ContainsNoCase(const std::string& text, const char* needle) {
    const std::size_t n = std::strlen(needle);
    const auto it = std::search(text.begin(), text.end(), needle, needle + n, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

int MapCurl(CURLcode code) {
    switch (code) {
        case CURLE_OK: return 0;
        case CURLE_URL_MALFORMAT: return ERROR_WINHTTP_INVALID_URL;
        case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT: return ERROR_WINHTTP_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR: return ERROR_WINHTTP_OPERATION_CANCELLED;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return ERROR_WINHTTP_SECURE_FAILURE;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return ERROR_WINHTTP_CONNECTION_ERROR;
        case CURLE_WEIRD_SERVER_REPLY: return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        default: return ERROR_WINHTTP_INTERNAL_ERROR;
    }
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct WinHttpClient::Session {
    CURL* curl = nullptr;
    ~Session() {
        if (curl) curl_easy_cleanup(curl);
    }
};

WinHttpClient::WinHttpClient(const std::u16string& u)
    : url(u), m_idle(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WinHttpClient::~WinHttpClient() {
    abort = true;
    if (m_idle) CloseHandle(m_idle);
}

bool WinHttpClient::SetUrl(const std::u16string& u) {
    url = u;
    ClearPostBody();
    return true;
}

bool WinHttpClient::SetPostBody(const void* data, std::size_t length) {
    if (!data) return false;
    m_postBody.assign(static_cast<const char*>(data), length);
    m_hasPostBody = true;
    return true;
}

void WinHttpClient::ClearPostBody() {
    m_postBody.clear();
    m_hasPostBody = false;
}

namespace {

struct Transfer {
    WinHttpClient* client;
    const WinHttpClient::Progress* progress;
    const std::u16string* presetCharset;  // the owner's, kept unless a response names one
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    WinHttpClient& c = *t->client;
    const std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a proxy's CONNECT or an interim 100): start over.
        c.rawHeaders.clear();
        c.charset = *t->presetCharset;
        c.contentLength = -1;
        c.location.clear();
        c.setCookie.clear();
        const auto sp = line.find(' ');
        const auto sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
        c.statusText = sp2 == std::string::npos
                           ? std::u16string()
                           : Decode(CP_UTF8, 0, Trim(line.substr(sp2 + 1)));
    }
    c.rawHeaders += line;
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        const std::string name = line.substr(0, colon);
        const std::string value = Trim(line.substr(colon + 1));
        if (StartsWithNoCase(name, "content-length") && name.size() == 14) {
            char* end = nullptr;
            const long long v = std::strtoll(value.c_str(), &end, 10);
            if (end && *end == 0 && v >= 0) c.contentLength = v;
        } else if (StartsWithNoCase(name, "content-type") && name.size() == 12) {
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            const auto at = lower.find("charset=");
            if (at != std::string::npos) {
                std::string cs = value.substr(at + 8);
                cs = cs.substr(0, cs.find(';'));
                cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
                c.charset = Decode(CP_UTF8, 0, Trim(cs));
            }
        } else if (StartsWithNoCase(name, "location") && name.size() == 8) {
            c.location = value;
        } else if (StartsWithNoCase(name, "set-cookie") && name.size() == 10) {
            if (!c.setCookie.empty()) c.setCookie += "\n";
            c.setCookie += value;
        }
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    WinHttpClient& c = *t->client;
    if (c.abort) return 0;  // libcurl stops with a write error
    if (*t->progress && c.contentLength > 0)
        (*t->progress)(&c, double(c.body.size()) * 100.0 / double(c.contentLength), 0);
    c.body.append(data, size * count);
    return size * count;
}

int OnXfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->client->abort ? 1 : 0;
}

}  // namespace

bool WinHttpClient::Attempt(bool post, const Progress& progress) {
    CURL* curl = m_session->curl;
    curl_easy_reset(curl);
    body.clear();
    rawHeaders.clear();
    charset = m_presetCharset;
    statusText.clear();
    contentLength = -1;
    location.clear();
    setCookie.clear();
    status = 0;

    const std::string u = Utf8(url);
    CURLU* parts = curl_url();
    const bool parsed = curl_url_set(parts, CURLUPART_URL, u.c_str(), 0) == CURLUE_OK;
    char* host = nullptr;
    char* path = nullptr;
    char* scheme = nullptr;
    if (parsed) {
        curl_url_get(parts, CURLUPART_HOST, &host, 0);
        curl_url_get(parts, CURLUPART_PATH, &path, 0);
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
    }
    const bool fits = parsed && host && std::strlen(host) <= kMaxHost &&
                      (!path || std::strlen(path) <= kMaxPath);
    const bool known = scheme && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    curl_free(host);
    curl_free(path);
    curl_free(scheme);
    curl_url_cleanup(parts);
    if (!fits) {
        lastError = ERROR_WINHTTP_INVALID_URL;
        return false;
    }
    if (!known) {
        lastError = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return false;
    }

    Transfer transfer{this, &progress, &m_presetCharset};
    curl_easy_setopt(curl, CURLOPT_URL, u.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnXfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Always verified: an untrusted, expired or misnamed certificate fails.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    const std::string connectText = Utf8(connectTo);
    curl_slist* connectList = connectText.empty() ? nullptr : curl_slist_append(nullptr, connectText.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectList);
    const long connectMs = long(resolveTimeoutMs) + long(connectTimeoutMs);
    if (connectMs > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    // A receive time-out is silence for that long: under 1 byte/s.
    const long idle = long(std::max(sendTimeoutMs, receiveTimeoutMs) + 999) / 1000;
    if (idle > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle);
    }
    const std::string agent = Utf8(userAgent);
    if (!agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    const std::string cookieText = Utf8(cookie);
    if (!cookieText.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookieText.c_str());
    const std::string proxyText = Utf8(proxy), proxyUserText = Utf8(proxyUser),
                      proxyPassText = Utf8(proxyPassword);
    if (!proxyText.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyText.c_str());
        if (!proxyUserText.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUserText.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassText.c_str());
        }
    }
    curl_slist* headers = nullptr;
    const std::string extra = Utf8(extraHeaders);
    for (std::size_t start = 0; start < extra.size();) {
        std::size_t end = extra.find("\r\n", start);
        if (end == std::string::npos) end = extra.size();
        const std::string line = extra.substr(start, end - start);
        // A lone CR or LF inside a line would start a header of its own.
        if (!line.empty() && line.find_first_of("\r\n") == std::string::npos)
            headers = curl_slist_append(headers, line.c_str());
        start = end + 2;
    }
    if (post) {
        // Only the headers the caller gave: no form content type and no
        // "Expect: 100-continue" of the transport's own.
        bool hasType = false;
        for (const curl_slist* h = headers; h; h = h->next)
            hasType = hasType || StartsWithNoCase(h->data, "content-type:");
        if (!hasType) headers = curl_slist_append(headers, "Content-Type:");
        headers = curl_slist_append(headers, "Expect:");
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_postBody.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postBody.size()));
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, nullptr);
    curl_slist_free_all(connectList);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
        lastError = (abort && (rc == CURLE_WRITE_ERROR || rc == CURLE_ABORTED_BY_CALLBACK))
                        ? (body.empty() ? ERROR_WINHTTP_OPERATION_CANCELLED : -1)
                        : MapCurl(rc);
        return false;
    }
    if (progress && contentLength > 0) progress(this, double(body.size()) * 100.0 / double(contentLength), 0);
    if (!post && ContainsNoCase(body, "<html>") && !ContainsNoCase(body, "</html>")) {
        lastError = 13;  // an HTML page cut short
        return false;
    }
    lastError = 0;
    return true;
}

bool WinHttpClient::Request(const char16_t* method, const Progress& progress) {
    // A client serves one request at a time; a second caller is a bug worth
    // a log line, and it still gets its answer.
    if (m_busy) OMWarn_WriteLog(__FILE_NAME__, __LINE__);
    if (m_idle) ResetEvent(m_idle);
    m_busy = true;
    const bool ok = Perform(method, progress);
    // The flag is cleared when a request ends, not when it starts: a stop or
    // cancel raised just before the request began (a pool stopping, a report
    // superseded) still ends it at once, and nothing carries over to the
    // client's next request.
    abort = false;
    if (m_idle) SetEvent(m_idle);
    m_busy = false;
    return ok;
}

bool WinHttpClient::Perform(const char16_t* method, const Progress& progress) {
    lastError = 0;
    if (url.empty()) {
        lastError = 3;
        return false;
    }
    const std::string m = method ? Utf8(method) : std::string();
    const bool get = StartsWithNoCase(m, "GET") && m.size() == 3;
    const bool post = StartsWithNoCase(m, "POST") && m.size() == 4;
    if (!get && !post) {
        lastError = 87;
        return false;
    }
    m_presetCharset = charset;
    GlobalInit();
    if (!m_session) {
        m_session = std::make_unique<Session>();
        m_session->curl = curl_easy_init();
        if (!m_session->curl) {
            m_session.reset();
            lastError = ERROR_WINHTTP_INTERNAL_ERROR;
            return false;
        }
    }
    for (int attempt = 0; attempt < 3 && !abort; ++attempt) {
        if (Attempt(post, progress)) return true;
        // An address or scheme that cannot work will not work the second time.
        if (lastError == ERROR_WINHTTP_INVALID_URL || lastError == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ||
            lastError == ERROR_WINHTTP_SECURE_FAILURE)
            break;
    }
    if (abort && lastError == 0) lastError = ERROR_WINHTTP_OPERATION_CANCELLED;
    return false;
}

std::u16string WinHttpClient::GetText() const {
    std::string cs = Utf8(charset);
    if (StartsWithNoCase(cs, "utf-8")) {
        bool ok = false;
        std::u16string text = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, body, &ok);
        if (ok) return text;
    }
    return Decode(CP_ACP, 0, body);
}

bool WinHttpClient::SaveToFile(const char16_t* path) const {
    if (!path || body.empty()) return false;
    const std::filesystem::path target = plat::FsPathFromWide(path);
    if (target.empty()) return false;
    // A download is the user's file: a new one gets the umask's mode.
    return static_cast<bool>(
        plat::SaveFileAtomic(target, body.data(), body.size(), plat::kSaveModeKeepOrUmask));
}

bool IsIPv4Text(const char16_t* text) {
    if (!text) return false;
    int groups = 0;
    const char16_t* p = text;
    for (;;) {
        int digits = 0, value = 0;
        while (*p >= u'0' && *p <= u'9') {
            if (++digits > 4) return false;
            value = value * 10 + (*p - u'0');
            ++p;
        }
        if (digits == 0 || value > 255) return false;
        ++groups;
        if (*p == 0) return groups == 4;
        if (*p != u'.' || groups == 4) return false;
        ++p;
    }
}

bool IsUrlHostIPv4(const char16_t* url, bool* result) {
    if (!url || !result) return false;
    CURLU* parts = curl_url();
    char* host = nullptr;
    const bool ok = curl_url_set(parts, CURLUPART_URL, Utf8(url).c_str(), 0) == CURLUE_OK &&
                    curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
                    std::strlen(host) <= WinHttpClient::kMaxHost;
    if (ok) {
        const std::string h(host);
        *result = IsIPv4Text(std::u16string(h.begin(), h.end()).c_str());
    }
    curl_free(host);
    curl_url_cleanup(parts);
    return ok;
}
