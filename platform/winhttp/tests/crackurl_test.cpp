#include <WinHttp/WinHttpCrackUrl.h>

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cracked {
    bool ok;
    std::u16string host, path, extra;
    int scheme;
    int port;
};

Cracked Crack(const char16_t* url, DWORD flags = ICU_ESCAPE, DWORD hostCap = 1024, DWORD pathCap = 1024) {
    WCHAR host[1024] = {}, path[1024] = {}, extra[1024] = {};
    URL_COMPONENTS c;
    c.lpszHostName = host;
    c.dwHostNameLength = hostCap;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = pathCap;
    c.lpszExtraInfo = extra;
    c.dwExtraInfoLength = 1024;
    const bool ok = WinHttpCrackUrl(url, 0, flags, &c);
    return {ok, host, path, extra, c.nScheme, c.nPort};
}

TEST(WinHttpCrackUrl, SplitsHostPathAndExtra) {
    const struct {
        const char16_t* url;
        const char16_t* host;
        const char16_t* path;
        const char16_t* extra;
        int scheme, port;
    } cases[] = {
        {u"https://auth.example.net/authority/login?x=1#f", u"auth.example.net", u"/authority/login", u"?x=1#f",
         INTERNET_SCHEME_HTTPS, 443},
        {u"http://10.0.0.5:8080", u"10.0.0.5", u"/", u"", INTERNET_SCHEME_HTTP, 8080},
        {u"https://h/a b", u"h", u"/a%20b", u"", INTERNET_SCHEME_HTTPS, 443},
    };
    for (const auto& c : cases) {
        const Cracked r = Crack(c.url);
        ASSERT_TRUE(r.ok) << std::string(c.url, c.url + 8);
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.extra, c.extra);
        EXPECT_EQ(r.scheme, c.scheme);
        EXPECT_EQ(r.port, c.port);
    }
}

TEST(WinHttpCrackUrl, RefusesBadUrlsAndShortBuffers) {
    for (const char16_t* url : {u"", u"not a url", u"ftp://host/file", u"https://"}) {
        EXPECT_FALSE(Crack(url).ok) << std::string(url, url + std::char_traits<char16_t>::length(url));
    }
    EXPECT_FALSE(WinHttpCrackUrl(nullptr, 0, 0, nullptr));
    EXPECT_FALSE(Crack(u"https://longhost.example/p", ICU_ESCAPE, 5).ok);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(Crack(u"https://h/p", ICU_ESCAPE, 2).ok);  // "h" and its NUL fit
}

}  // namespace
