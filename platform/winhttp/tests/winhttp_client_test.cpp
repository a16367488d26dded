#include "../../tests/socket_fixture.h"

#include <WinHttp/WinHttpClient.h>
#include <platform/kernel.h>
#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using plattest::LoopbackServer;

// Answers every request with `response` and keeps the requests it read.
class HttpFixture {
public:
    explicit HttpFixture(std::string response)
        : m_response(std::move(response)), m_server([this](int fd) { Serve(fd); }) {}
    std::string url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(m_server.port()) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mu);
        return m_requests;
    }
    int accepted() const { return m_server.accepted(); }

private:
    void Serve(int fd) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && plattest::ReadExact(fd, &c, 1))
            head += c;
        std::size_t length = 0;
        if (auto at = head.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        std::string body(length, '\0');
        if (length) plattest::ReadExact(fd, body.data(), length);
        {
            std::lock_guard lock(m_mu);
            m_requests.push_back(head + body);
        }
        plattest::WriteText(fd, m_response);
    }
    std::string m_response;
    std::mutex m_mu;
    std::vector<std::string> m_requests;
    LoopbackServer m_server;
};

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(WinHttpClient, GetSendsTheSettingsAndReadsHeadersAndBody) {
    const std::string body = "caf\xC3\xA9 ok";
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                       "Content-Length: " + std::to_string(body.size()) +
                       "\r\nLocation: /next\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
                       "Connection: close\r\n\r\n" + body);
    WinHttpClient client(W(server.url()));
    client.cookie = u"sid=42";
    client.extraHeaders = u"X-One: 1\r\nX-Two: 2\r\n";
    client.userAgent = u"vltest/1.0";
    std::vector<double> progress;
    ASSERT_TRUE(client.Request(u"get", [&](WinHttpClient*, double p, int) { progress.push_back(p); }));
    EXPECT_EQ(client.lastError, 0);
    EXPECT_EQ(client.status, 200);
    EXPECT_EQ(client.statusText, u"OK");
    EXPECT_EQ(client.contentLength, long(body.size()));
    EXPECT_EQ(client.location, "/next");
    EXPECT_EQ(client.setCookie, "a=1\nb=2");
    EXPECT_EQ(client.GetText(), u"caf\u00e9 ok");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100.0);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    EXPECT_EQ(r.compare(0, 9, "GET /x HT"), 0) << r;
    for (const char* line : {"Cookie: sid=42\r\n", "X-One: 1\r\n", "X-Two: 2\r\n",
                             "User-Agent: vltest/1.0\r\n"})
        EXPECT_NE(r.find(line), std::string::npos) << line << " in " << r;
}

TEST(WinHttpClient, PostCarriesItsBodyAndAStatusPageStillCountsAsAResponse) {
    HttpFixture server("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfail");
    WinHttpClient client(W(server.url("/post")));
    const std::string payload("a\0b=c", 5);
    ASSERT_TRUE(client.SetPostBody(payload.data(), payload.size()));
    EXPECT_FALSE(client.SetPostBody(nullptr, 3));
    ASSERT_TRUE(client.Request(u"POST"));
    EXPECT_EQ(client.status, 500);
    EXPECT_EQ(client.body, "fail");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].compare(0, 10, "POST /post"), 0);
    // Only what the caller set: no form content type, no "Expect".
    EXPECT_EQ(requests[0].find("Content-Type"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find("Expect"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: WinHttpClient\r\n"), std::string::npos);  // the default
    EXPECT_EQ(requests[0].substr(requests[0].size() - 5), payload);
}

TEST(WinHttpClient, FailuresGiveTheirErrorNumbers) {
    std::uint16_t closedPort;
    { LoopbackServer gone([](int) {}); closedPort = gone.port(); }
    struct Case {
        const char* name;
        std::string url;
        const char16_t* method;
        int error;
    } cases[] = {
        {"empty url", "", u"GET", 3},
        {"method", "http://127.0.0.1:1/", u"PUT", 87},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/", u"GET",
         ERROR_WINHTTP_CANNOT_CONNECT},
        {"scheme", "ftp://127.0.0.1/", u"GET", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {"malformed", "http://", u"GET", ERROR_WINHTTP_INVALID_URL},
        {"long host", "http://" + std::string(260, 'h') + "/", u"GET", ERROR_WINHTTP_INVALID_URL},
        {"long path", "http://127.0.0.1/" + std::string(1300, 'p'), u"GET",
         ERROR_WINHTTP_INVALID_URL},
    };
    for (const auto& c : cases) {
        WinHttpClient client(W(c.url));
        EXPECT_FALSE(client.Request(c.method)) << c.name;
        EXPECT_EQ(client.lastError, c.error) << c.name;
    }
}

TEST(WinHttpClient, ACutHtmlPageIsIncompleteAndRetried) {
    for (const char* page : {"<html><body>half", "<HTML><Body>half</HTM"}) {
        HttpFixture server(std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + page);
        WinHttpClient client(W(server.url()));
        EXPECT_FALSE(client.Request(u"GET")) << page;
        EXPECT_EQ(client.lastError, 13) << page;
        EXPECT_EQ(server.accepted(), 3) << page;
    }
    // A whole page in any case, and a POST, are complete.
    HttpFixture whole("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<Html>all</HTML>");
    WinHttpClient client(W(whole.url()));
    EXPECT_TRUE(client.Request(u"GET"));
    HttpFixture post("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html>cut");
    WinHttpClient poster(W(post.url()));
    ASSERT_TRUE(poster.SetPostBody("x", 1));
    EXPECT_TRUE(poster.Request(u"POST"));
}

TEST(WinHttpClient, AbortDuringTheBodyEndsWithMinusOne) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" +
                       std::string(200000, 'z'));
    WinHttpClient client(W(server.url()));
    EXPECT_FALSE(client.Request(u"GET", [](WinHttpClient* c, double, int) { c->abort = true; }));
    EXPECT_EQ(client.lastError, -1);
    EXPECT_EQ(server.accepted(), 1);  // no further attempt once aborted
}

TEST(WinHttpClient, ACancelEndsOnlyTheRequestItWasRaisedFor) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
    WinHttpClient client(W(server.url()));
    // The previous request's error does not stand in for this one's.
    EXPECT_FALSE(client.Request(u"PUT"));
    ASSERT_EQ(client.lastError, 87);
    // Raised before the request starts: it never connects.
    client.abort = true;
    EXPECT_FALSE(client.Request(u"GET"));
    EXPECT_EQ(client.lastError, ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_EQ(server.accepted(), 0);
    // The next request of the same client runs whole.
    EXPECT_FALSE(client.abort);
    ASSERT_TRUE(client.Request(u"GET"));
    EXPECT_EQ(client.lastError, 0);
    EXPECT_EQ(client.body, "body");
    // Also after one cancelled while its body arrived.
    HttpFixture big("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" +
                    std::string(200000, 'z'));
    ASSERT_TRUE(client.SetUrl(W(big.url())));
    EXPECT_FALSE(client.Request(u"GET", [](WinHttpClient* c, double, int) { c->abort = true; }));
    EXPECT_EQ(client.lastError, -1);
    ASSERT_TRUE(client.SetUrl(W(server.url())));
    ASSERT_TRUE(client.Request(u"GET"));
    EXPECT_EQ(client.body, "body");
}

TEST(WinHttpClient, BusyWhileRequestingAndIdleSignalledOnceAtTheEnd) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
    WinHttpClient client(W(server.url()));
    ASSERT_NE(client.IdleEvent(), nullptr);
    EXPECT_FALSE(client.IsBusy());
    EXPECT_EQ(WaitForSingleObject(client.IdleEvent(), 0), DWORD(WAIT_TIMEOUT)) << "not signalled at creation";

    // Signalled by an earlier request: the next one resets it at its start.
    ASSERT_TRUE(SetEvent(client.IdleEvent()));
    int calls = 0;
    bool busyInside = false, idleInside = true;
    ASSERT_TRUE(client.Request(u"GET", [&](WinHttpClient* c, double, int) {
        ++calls;
        busyInside = c->IsBusy();
        idleInside = WaitForSingleObject(c->IdleEvent(), 0) == WAIT_OBJECT_0;
    }));
    ASSERT_GT(calls, 0);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(idleInside);
    EXPECT_FALSE(client.IsBusy());
    EXPECT_EQ(WaitForSingleObject(client.IdleEvent(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(client.IdleEvent(), 0), DWORD(WAIT_TIMEOUT)) << "auto-reset";

    // Requests refused before any connection end idle too.
    struct Refused {
        const char16_t* verb;
        std::u16string url;
        int error;
    } refused[] = {{u"PUT", W(server.url()), 87}, {u"GET", u"", 3}};
    for (const Refused& r : refused) {
        client.SetUrl(r.url);
        EXPECT_FALSE(client.Request(r.verb));
        EXPECT_EQ(client.lastError, r.error);
        EXPECT_FALSE(client.IsBusy());
        EXPECT_EQ(WaitForSingleObject(client.IdleEvent(), 0), DWORD(WAIT_OBJECT_0));
    }
}

TEST(WinHttpClient, ASecondRequestWhileBusyIsLoggedAndStillRuns) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
    WinHttpClient client(W(server.url()));
    vltest::WarnProbe probe;
    int inner = -1;
    ASSERT_TRUE(client.Request(u"GET", [&](WinHttpClient* c, double, int) {
        if (inner != -1) return;
        // Refused for its verb before it touches the transfer under way.
        inner = c->Request(u"PUT") ? 1 : 0;
    }));
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(probe.Count(), 1u);
    EXPECT_EQ(client.GetText(), u"body");
}

TEST(WinHttpClient, SaveToFileReplacesTheFileWholeAndKeepsItsMode) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vlhttp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "download.bin";
    const auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(path) << "an older and longer file";
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    WinHttpClient client(W(server.url()));
    EXPECT_FALSE(client.SaveToFile(W(path.string()).c_str()));  // no body yet
    EXPECT_EQ(read(), "an older and longer file");
    ASSERT_TRUE(client.Request(u"GET"));
    ASSERT_TRUE(client.SaveToFile(W(path.string()).c_str()));
    EXPECT_EQ(read(), "abc");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_FALSE(client.SaveToFile(W((dir / "missing" / "x.bin").string()).c_str()));
    // Nothing but the target: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(WinHttpClient, APresetCharsetHoldsUnlessTheResponseNamesOne) {
    const std::string utf8 = "caf\xC3\xA9";
    HttpFixture plain("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n" + utf8);
    WinHttpClient client(W(plain.url()));
    client.charset = u"UTF-8";
    ASSERT_TRUE(client.Request(u"GET"));
    EXPECT_EQ(client.GetText(), u"caf\u00e9");
    ASSERT_TRUE(client.Request(u"GET"));  // and again on the next request
    EXPECT_EQ(client.charset, u"UTF-8");

    HttpFixture named("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=gbk\r\n"
                      "Content-Length: 2\r\nConnection: close\r\n\r\n\xC4\xE3");
    WinHttpClient other(W(named.url()));
    other.charset = u"utf-8";
    ASSERT_TRUE(other.Request(u"GET"));
    EXPECT_EQ(other.charset, u"gbk");
    EXPECT_EQ(other.GetText(), u"\u4f60");  // the system code page (936)
}

TEST(WinHttpClient, IPv4HostsAreRecognised) {
    const struct {
        const char16_t* text;
        bool ipv4;
    } texts[] = {{u"127.0.0.1", true},   {u"010.1.1.1", true}, {u"0000.1.1.1", true}, {u"256.1.1.1", false},
                 {u"1.1.1", false},      {u"1.1.1.1.1", false}, {u"1..1.1", false},    {u"1.1.1.", false},
                 {u"a.b.c.d", false},    {u"00001.1.1.1", false}, {u"", false}};
    for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(IsIPv4Text(texts[i].text), texts[i].ipv4) << i;
    EXPECT_FALSE(IsIPv4Text(nullptr));
    bool result = false;
    EXPECT_TRUE(IsUrlHostIPv4(u"https://10.0.0.2:8443/x?y", &result));
    EXPECT_TRUE(result);
    EXPECT_TRUE(IsUrlHostIPv4(u"https://example.com/", &result));
    EXPECT_FALSE(result);
    EXPECT_FALSE(IsUrlHostIPv4(u"http://", &result));
    EXPECT_FALSE(IsUrlHostIPv4(nullptr, &result));
}

}  // namespace
