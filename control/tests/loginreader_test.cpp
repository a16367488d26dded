#include <Conductor/CLoginHttpsReader.h>

#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/CLogicReportHelper.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/ILedgerbank.h>
#include <testing/LoopDriver.h>
#include <vltesting_https/HttpsServer.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vltest::HttpsServer;

struct Observed {
    bool before;
    std::u16string url, host, path;
    int code;
};

class Observer : public CLoginHttpsReaderEventInterface {
public:
    void OnBeforeSend(const WCHAR* url, const WCHAR* host, const WCHAR* path) override {
        seen.push_back({true, url, host, path, 0});
    }
    void OnCallback(const WCHAR* url, const WCHAR* host, const WCHAR* path, int code) override {
        seen.push_back({false, url, host, path, code});
    }
    std::vector<Observed> seen;
};

struct Answer {
    unsigned id;
    int kind;
    std::string text;
    int code;
};

// A loopback port with nobody listening: connections are refused.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class LoginReader : public ::testing::Test {
protected:
    void SetUp() override {
        ILedgerbank::Init(true);
        m_dir = fs::temp_directory_path() /
                ("vlreader_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        CommSettings::UseFolder(m_dir.string());
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "CaBundle", HttpsServer::CaBundle()));
        m_good.Post("/authority/login", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"ok\":\"登录\",\"echo\":\"" + req.body + "\"}", "application/json; charset=utf-8");
        });
        m_good.Get("/authority/info", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("info", "text/plain");
        });
        m_rogue.Post("/authority/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("rogue", "text/plain");
        });
        ICommConfig::SetCommBlob("App", "Version", "7 3 0 0 0");
    }
    void TearDown() override {
        ICommConfig::ResetForTesting();
        IData_ErrCode::SetLanguageID(LanguageID_SimplifiedChinese);
        CommSettings::UseFolder("");
        fs::remove_all(m_dir);
    }
    void SetDefault(const std::string& url) {
        ASSERT_TRUE(CommSettings::SaveCommBlob("Conductor", "AuthServer", url));
    }
    std::string Good() const { return "localhost:" + std::to_string(m_good.Port()); }
    std::string Rogue() const { return "localhost:" + std::to_string(m_rogue.Port()); }
    std::string Dead() const { return "localhost:" + std::to_string(ClosedPort()); }
    CLoginHttpsReader::Completion Into(std::vector<Answer>* out) {
        return [out](unsigned id, int kind, const char* text, int code) {
            out->push_back({id, kind, text ? text : "<null>", code});
        };
    }

    fs::path m_dir;
    HttpsServer m_good;
    HttpsServer m_rogue{HttpsServer::Scheme::Https, HttpsServer::Trust::SelfSigned};
};

TEST_F(LoginReader, HeadersFollowTheLanguageAndVersion) {
    const struct {
        LanguageID lang;
        const char16_t* header;
    } cases[] = {{LanguageID_SimplifiedChinese, u"sc"},
                 {LanguageID_TraditionalChinese, u"tc"},
                 {static_cast<LanguageID>(2), u"sc"},
                 {LanguageID_English, u"en"}};
    for (const auto& c : cases) {
        IData_ErrCode::SetLanguageID(c.lang);
        CLoginHttpsReader reader;
        const auto& h = reader.Headers();
        ASSERT_EQ(h.size(), 4u);
        EXPECT_EQ(h.at(u"X-Velnor-Client-Lang"), c.header) << c.lang;
        EXPECT_EQ(h.at(u"X-Velnor-Client-Type"), u"win");
        EXPECT_EQ(h.at(u"X-Velnor-Client-Version"), u"703");
        EXPECT_EQ(h.at(u"Content-Type"), u"application/json");
    }
}

TEST_F(LoginReader, TheQueueStartsWithTheDefaultServer) {
    CLoginHttpsReader reader;
    EXPECT_EQ(reader.ServerQueue(), std::deque<std::u16string>({u"https://auth.vlqv.com"}));
    EXPECT_EQ(reader.CurrentUrl(u"/p"), u"https://auth.vlqv.com/p");
    SetDefault("https://first.example");
    reader.SetAuthServerList({u"a.example", u"b.example"});
    EXPECT_EQ(reader.ServerQueue(),
              std::deque<std::u16string>({u"https://first.example", u"https://a.example", u"https://b.example"}));
    EXPECT_EQ(reader.CurrentUrl(u"/q"), u"https://first.example/q");
}

TEST_F(LoginReader, AnAnswerReachesTheCallerAsUtf8AndTheObserverSeesTheUrl) {
    SetDefault("https://" + Good());
    CLoginHttpsReader reader;
    Observer observer;
    reader.SetObserver(&observer);
    std::vector<Answer> answers;
    const unsigned id = reader.StartRequest(u"/authority/login", "body", Into(&answers));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, id);
    EXPECT_EQ(answers[0].kind, 4);
    EXPECT_EQ(answers[0].code, 0);
    EXPECT_EQ(answers[0].text, "{\"ok\":\"登录\",\"echo\":\"body\"}");
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_TRUE(observer.seen[0].before);
    EXPECT_EQ(observer.seen[0].host, u"localhost");
    EXPECT_EQ(observer.seen[0].path, u"/authority/login");
    EXPECT_FALSE(observer.seen[1].before);
    EXPECT_EQ(observer.seen[1].code, 0);
    const auto seen = m_good.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers.find("X-Velnor-Client-Lang")->second, "sc");

    // Without a body it is a GET.
    answers.clear();
    ASSERT_NE(reader.StartRequest(u"/authority/info", nullptr, Into(&answers)), 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].text, "info");
    EXPECT_EQ(m_good.Requests().back().method, "GET");
}

TEST_F(LoginReader, AFailingServerIsDroppedAndTheRequestMovesOn) {
    // Refused connection, then an untrusted certificate, then the server.
    SetDefault("https://" + Dead());
    CLoginHttpsReader reader;
    reader.SetAuthServerList({Wide(Rogue()), Wide(Good())});
    Observer observer;
    reader.SetObserver(&observer);
    std::vector<Answer> answers;
    CLogicReportHelper::SetAuthSession(7);  // the login's report counts from 0
    ASSERT_NE(reader.StartRequest(u"/authority/login", "x", Into(&answers)), 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 0);
    EXPECT_EQ(answers[0].text, "{\"ok\":\"登录\",\"echo\":\"x\"}");
    EXPECT_EQ(m_rogue.RequestCount(), 0u);  // TLS is verified: nothing reached it
    EXPECT_EQ(reader.ServerQueue(), std::deque<std::u16string>({u"https://" + Wide(Good())}));
    int sends = 0, failures = 0;
    for (const auto& o : observer.seen) {
        sends += o.before;
        failures += !o.before && o.code != 0;
    }
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(CLogicReportHelper::GetAuthFailCount(), 2) << "each move to the next server counts";
    CLogicReportHelper::SetAuthSession(0);
}

TEST_F(LoginReader, AnAddressServerIsReachedByTheDefaultHostName) {
    // The default server is down; the listed one is the good server by IP.
    const int dead = ClosedPort();
    SetDefault("https://localhost:" + std::to_string(dead));
    CLoginHttpsReader reader;
    reader.SetAuthServerList({Wide("127.0.0.1:" + std::to_string(m_good.Port()))});
    std::vector<Answer> answers;
    ASSERT_NE(reader.StartRequest(u"/authority/login", "ip", Into(&answers)), 0u);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].code, 0);
    const auto seen = m_good.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // Addressed (and so verified) by name, connected to the address.
    EXPECT_EQ(seen[0].headers.find("Host")->second, "localhost:" + std::to_string(m_good.Port()));
}

TEST_F(LoginReader, FailingEverywhereReachesTheCallerWithTheLastCode) {
    const struct {
        std::vector<std::u16string> list;
        std::size_t sends;
    } cases[] = {
        {{}, 1},
        {{Wide(Dead()), Wide(Dead())}, 3},
    };
    SetDefault("https://" + Dead());
    for (const auto& c : cases) {
        CLoginHttpsReader reader;
        reader.SetAuthServerList(c.list);
        Observer observer;
        reader.SetObserver(&observer);
        std::vector<Answer> answers;
        ASSERT_NE(reader.StartRequest(u"/authority/login", "x", Into(&answers)), 0u);
        ASSERT_TRUE(vltest::PumpUntil([&] { return !answers.empty(); }));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].code, 3);  // cannot connect
        EXPECT_EQ(answers[0].text, "");
        EXPECT_EQ(reader.ServerQueue().size(), 1u);
        std::size_t sends = 0;
        for (const auto& o : observer.seen) sends += o.before;
        EXPECT_EQ(sends, c.sends);
    }
}

TEST_F(LoginReader, ARefusedOrCancelledRequestDeliversNothing) {
    SetDefault("https://" + Good());
    CLoginHttpsReader reader;
    std::vector<Answer> answers;
    EXPECT_EQ(reader.StartRequest(nullptr, "x", Into(&answers)), 0u);
    ASSERT_NE(reader.StartRequest(u"/authority/login", "x", Into(&answers)), 0u);
    reader.Cancel();
    EXPECT_FALSE(vltest::PumpUntil([&] { return !answers.empty(); }, std::chrono::milliseconds(500)));
    EXPECT_TRUE(answers.empty());
}

}  // namespace
