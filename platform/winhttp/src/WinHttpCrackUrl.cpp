#include <WinHttp/WinHttpCrackUrl.h>

#include <platform/kernel.h>
#include <platform/text.h>

#include <curl/curl.h>

#include <cstring>
#include <string>

#ifndef ERROR_WINHTTP_INVALID_URL
#define ERROR_WINHTTP_INVALID_URL 12005
#endif
#ifndef ERROR_WINHTTP_UNRECOGNIZED_SCHEME
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006
#endif

namespace {

std::string Utf8(const WCHAR* text, std::size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Wide(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(std::size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

// One part, or empty when the URL has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool Copy(const std::u16string& value, LPWSTR buffer, DWORD* length) {
    if (!buffer) return true;
    if (*length < value.size() + 1) {
        *length = DWORD(value.size() + 1);
        return false;
    }
    std::memcpy(buffer, value.data(), value.size() * sizeof(WCHAR));
    buffer[value.size()] = 0;
    *length = DWORD(value.size());
    return true;
}

}  // namespace

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components) {
    if (!url || !components) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::size_t length = urlLength;
    if (length == 0)
        while (url[length]) ++length;
    const std::string text = Utf8(url, length);
    CURLU* parts = curl_url();
    if (!parts) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
    }
    // Escaping is asked at parse time: libcurl then percent-encodes what a
    // URL may not carry as it is (blanks, controls, non-ASCII).
    const unsigned parseFlags = (flags & ICU_ESCAPE) ? CURLU_URLENCODE : 0;
    if (text.empty() || curl_url_set(parts, CURLUPART_URL, text.c_str(), parseFlags) != CURLUE_OK) {
        curl_url_cleanup(parts);
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
    }
    const unsigned getFlags = (flags & ICU_DECODE) ? CURLU_URLDECODE : 0;
    const std::string scheme = Part(parts, CURLUPART_SCHEME, 0);
    const std::string host = Part(parts, CURLUPART_HOST, 0);
    const std::string port = Part(parts, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const std::string user = Part(parts, CURLUPART_USER, getFlags);
    const std::string password = Part(parts, CURLUPART_PASSWORD, getFlags);
    std::string path = Part(parts, CURLUPART_PATH, getFlags);
    std::string extra;
    if (const std::string query = Part(parts, CURLUPART_QUERY, getFlags); !query.empty()) extra = "?" + query;
    if (const std::string fragment = Part(parts, CURLUPART_FRAGMENT, getFlags); !fragment.empty())
        extra += "#" + fragment;
    curl_url_cleanup(parts);
    if (path.empty()) path = "/";
    if (scheme != "http" && scheme != "https") {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    if (host.empty()) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
    }
    components->nScheme = scheme == "https" ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
    components->nPort = WORD(std::strtoul(port.c_str(), nullptr, 10));
    bool fits = true;
    fits = Copy(Wide(scheme), components->lpszScheme, &components->dwSchemeLength) && fits;
    fits = Copy(Wide(host), components->lpszHostName, &components->dwHostNameLength) && fits;
    fits = Copy(Wide(user), components->lpszUserName, &components->dwUserNameLength) && fits;
    fits = Copy(Wide(password), components->lpszPassword, &components->dwPasswordLength) && fits;
    fits = Copy(Wide(path), components->lpszUrlPath, &components->dwUrlPathLength) && fits;
    fits = Copy(Wide(extra), components->lpszExtraInfo, &components->dwExtraInfoLength) && fits;
    if (!fits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}
