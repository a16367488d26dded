// Splitting a URL into its components, over libcurl's URL parser. A text
// component wanted by the caller comes with its buffer (pointer set, length =
// capacity in characters, NUL included) and is copied there, its length then
// set to the characters written; a null pointer leaves the component out. A
// buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and the
// needed capacity in its length. ICU_ESCAPE percent-escapes the characters
// of the path and extra info that a URL may not hold as they are.
#pragma once

#include <WinHttp/WinHttpExport.h>

#include <platform/types.h>

#define ICU_ESCAPE 0x80000000
#define ICU_DECODE 0x10000000

#define INTERNET_SCHEME_HTTP 1
#define INTERNET_SCHEME_HTTPS 2

struct URL_COMPONENTS {
    DWORD dwStructSize = sizeof(URL_COMPONENTS);
    LPWSTR lpszScheme = nullptr;
    DWORD dwSchemeLength = 0;
    int nScheme = 0;
    LPWSTR lpszHostName = nullptr;
    DWORD dwHostNameLength = 0;
    WORD nPort = 0;
    LPWSTR lpszUserName = nullptr;
    DWORD dwUserNameLength = 0;
    LPWSTR lpszPassword = nullptr;
    DWORD dwPasswordLength = 0;
    LPWSTR lpszUrlPath = nullptr;  // the path, "/" when the URL has none
    DWORD dwUrlPathLength = 0;
    LPWSTR lpszExtraInfo = nullptr;  // "?query#fragment"
    DWORD dwExtraInfoLength = 0;
};
using LPURL_COMPONENTS = URL_COMPONENTS*;

// `urlLength` 0 reads up to the NUL. FALSE (with SetLastError) for a null
// or unparsable URL, a scheme other than http/https, or a short buffer.
WINHTTP_EXPORT BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);
