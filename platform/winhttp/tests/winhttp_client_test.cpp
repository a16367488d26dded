#include "../../tests/socket_fixture.h"

#include <WinHttp/WinHttpClient.h>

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
    HttpFixture server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html><body>half");
    WinHttpClient client(W(server.url()));
    EXPECT_FALSE(client.Request(u"GET"));
    EXPECT_EQ(client.lastError, 13);
    EXPECT_EQ(server.accepted(), 3);
}

TEST(WinHttpClient, AbortDuringTheBodyEndsWithMinusOne) {
    HttpFixture server("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" +
                       std::string(200000, 'z'));
    WinHttpClient client(W(server.url()));
    EXPECT_FALSE(client.Request(u"GET", [](WinHttpClient* c, double, int) { c->abort = true; }));
    EXPECT_EQ(client.lastError, -1);
    EXPECT_EQ(server.accepted(), 1);  // no further attempt once aborted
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

}  // namespace
