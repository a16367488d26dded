#include <Linkhouse/HttpDownloadPool.h>

#include <Common/CommSettings.h>
#include <WinHttp/WinHttpClient.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_https/HttpsServer.h>

#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using vltest::HttpsServer;
using vltest::PumpUntil;

std::u16string Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

struct Seen {
    int id;
    int kind;
    int code;
    std::u16string text;
    bool nullData;
    double percent;
};

// Records every notice of its tasks (they arrive on this thread).
class Recorder {
public:
    HttpTaskCallback Callback() {
        return [this](int id, int value, void* pointer, int kind, void* data, int code) {
            EXPECT_EQ(value, 0);
            EXPECT_EQ(pointer, nullptr);
            Seen s{id, kind, code, {}, data == nullptr, 0};
            if (kind == HTTP_NOTICE_PROGRESS && data) s.percent = *static_cast<double*>(data);
            if ((kind == HTTP_NOTICE_TEXT || kind == HTTP_NOTICE_FILE) && data)
                s.text = static_cast<const char16_t*>(data);
            seen.push_back(s);
        };
    }
    std::vector<Seen> Of(int id, int kind = 0) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.id == id && (kind == 0 || s.kind == kind)) out.push_back(s);
        return out;
    }
    std::vector<Seen> seen;
};

class HttpPool : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vlpool_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        CommSettings::UseFolder(m_dir.string());
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "CaBundle", HttpsServer::CaBundle()));
        m_server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("caf\xC3\xA9", "text/plain; charset=utf-8");
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'b'), "application/octet-stream");
        });
        m_server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mu);
            ++m_blocked;
            m_cv.wait(lock, [this] { return m_release; });
            res.set_content("late", "text/plain");
        });
        IHttpDownloadPool::Init();
    }
    void TearDown() override {
        Release();
        IHttpDownloadPool::Uninit();
        CommSettings::UseFolder("");
        fs::remove_all(m_dir);
    }
    void Release() {
        std::lock_guard lock(m_mu);
        m_release = true;
        m_cv.notify_all();
    }
    int Blocked() {
        std::lock_guard lock(m_mu);
        return m_blocked;
    }
    std::u16string U(const std::string& path) const { return m_server.WideUrl(path); }

    fs::path m_dir;
    HttpsServer m_server;
    std::mutex m_mu;
    std::condition_variable m_cv;
    int m_blocked = 0;
    bool m_release = false;
    Recorder m_rec;
};

TEST_F(HttpPool, GetDeliversTheTextOnceWhateverTheStatus) {
    EXPECT_EQ(IHttpDownloadPool::AddGetTask(nullptr, nullptr, m_rec.Callback(), this), 0);
    const int ok = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr, m_rec.Callback(), this);
    const int missing = IHttpDownloadPool::AddGetTask(U("/missing").c_str(), u"sid=1", m_rec.Callback(), this);
    EXPECT_EQ(ok, 1);  // ids start at 1 and grow by one
    EXPECT_EQ(missing, 2);
    ASSERT_TRUE(PumpUntil([&] { return m_rec.Of(ok).size() == 1 && m_rec.Of(missing).size() == 1; }));
    EXPECT_EQ(m_rec.Of(ok)[0].kind, HTTP_NOTICE_TEXT);
    EXPECT_EQ(m_rec.Of(ok)[0].code, 0);
    EXPECT_EQ(m_rec.Of(ok)[0].text, u"caf\u00e9");
    EXPECT_EQ(m_rec.Of(missing)[0].kind, HTTP_NOTICE_TEXT);
    EXPECT_EQ(m_rec.Of(missing)[0].code, 0);
    EXPECT_EQ(m_rec.Of(missing)[0].text, u"not here");
    // Kind 6 is the pool's own; nothing else follows.
    const auto third = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr, m_rec.Callback(), this);
    ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(third).empty(); }));
    EXPECT_EQ(m_rec.seen.size(), 3u);
    const auto cookie = m_server.Requests();
    ASSERT_GE(cookie.size(), 2u);
}

TEST_F(HttpPool, DownloadsIntoTheTargetFileOrReportsCode4) {
    const fs::path target = m_dir / "out.bin";
    const std::u16string path = Wide(target);
    const std::u16string badPath = Wide(m_dir / "no" / "out.bin");
    const int good = IHttpDownloadPool::AddDownloadTask(U("/big").c_str(), path.c_str(), nullptr, m_rec.Callback(), this);
    const int fail = IHttpDownloadPool::AddDownloadTask(U("/big").c_str(), badPath.c_str(), nullptr, m_rec.Callback(), this);
    ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(good).empty() && !m_rec.Of(fail).empty(); }));
    EXPECT_EQ(m_rec.Of(good)[0].kind, HTTP_NOTICE_FILE);
    EXPECT_EQ(m_rec.Of(good)[0].code, 0);
    EXPECT_EQ(m_rec.Of(good)[0].text, path);
    EXPECT_EQ(fs::file_size(target), 300000u);
    EXPECT_EQ(m_rec.Of(fail)[0].kind, HTTP_NOTICE_FILE);
    EXPECT_EQ(m_rec.Of(fail)[0].code, 4);
}

TEST_F(HttpPool, FailuresArriveWithTheirMappedCodes) {
    int closedPort;
    { HttpsServer gone; closedPort = gone.Port(); }
    const std::string refused = "https://127.0.0.1:" + std::to_string(closedPort) + "/";
    const int id = IHttpDownloadPool::AddGetTask(std::u16string(refused.begin(), refused.end()).c_str(), nullptr,
                                                 m_rec.Callback(), this);
    HttpsServer untrusted(HttpsServer::Scheme::Https, HttpsServer::Trust::SelfSigned);
    const int tls = IHttpDownloadPool::AddGetTask(untrusted.WideUrl("/").c_str(), nullptr, m_rec.Callback(), this);
    ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(id).empty() && !m_rec.Of(tls).empty(); }));
    EXPECT_EQ(m_rec.Of(id)[0].kind, HTTP_NOTICE_TEXT);
    EXPECT_TRUE(m_rec.Of(id)[0].nullData);
    EXPECT_EQ(m_rec.Of(id)[0].code, 3);
    EXPECT_EQ(m_rec.Of(tls)[0].code, ERROR_WINHTTP_SECURE_FAILURE);  // no mapping: passed on
    EXPECT_EQ(untrusted.RequestCount(), 0u);

    const struct {
        int error, code;
    } table[] = {{12005, 3}, {12007, 3}, {12029, 3}, {12002, 9}, {12017, 2}, {12184, 6}, {12004, 5},
                 {87, 5},    {12006, 7}, {0, 29},    {-1, 29},   {12030, 12030}, {13, 13}};
    for (const auto& row : table) EXPECT_EQ(MapHttpError(row.error), row.code) << row.error;
}

TEST_F(HttpPool, DeletingAQueuedTaskCancelsItAtOnceAndItNeverRuns) {
    std::vector<int> busy;
    for (int i = 0; i < HttpThreadPool::kWorkers; ++i)
        busy.push_back(IHttpDownloadPool::AddGetTask(U("/slow").c_str(), nullptr, m_rec.Callback(), this));
    ASSERT_TRUE(vltest::WaitUntil([&] { return Blocked() == HttpThreadPool::kWorkers; }));
    const int queued = IHttpDownloadPool::AddGetTask(U("/missing").c_str(), nullptr, m_rec.Callback(), this);
    EXPECT_TRUE(IHttpDownloadPool::DeleteTask(queued));
    ASSERT_EQ(m_rec.Of(queued).size(), 1u);  // delivered before DeleteTask returned
    EXPECT_EQ(m_rec.Of(queued)[0].kind, HTTP_NOTICE_CANCELLED);
    EXPECT_EQ(m_rec.Of(queued)[0].code, 2);
    EXPECT_FALSE(IHttpDownloadPool::DeleteTask(queued));
    EXPECT_FALSE(IHttpDownloadPool::DeleteTask(999));

    // A running task aborts: kind 2 and nothing more.
    EXPECT_TRUE(IHttpDownloadPool::DeleteTask(busy[0]));
    Release();
    ASSERT_TRUE(PumpUntil([&] {
        for (std::size_t i = 1; i < busy.size(); ++i)
            if (m_rec.Of(busy[i], HTTP_NOTICE_TEXT).empty()) return false;
        return true;
    }));
    // Give the aborted one time to say anything more, through a later task.
    const int after = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr, m_rec.Callback(), this);
    ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(after).empty(); }));
    ASSERT_EQ(m_rec.Of(busy[0]).size(), 1u);
    EXPECT_EQ(m_rec.Of(busy[0])[0].kind, HTTP_NOTICE_CANCELLED);
    for (const auto& r : m_server.Requests()) EXPECT_NE(r.path, "/missing") << "the cancelled task ran";
}

TEST_F(HttpPool, UnregisteredOwnersHearNothingMore) {
    Recorder other;
    int gone = 0;
    const int a = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr,
                                                [&](int, int, void*, int, void*, int) { ++gone; }, &gone);
    IHttpDownloadPool::UnregisterCallback(&gone);
    IHttpDownloadPool::UnregisterCallback(nullptr);
    const int b = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr, other.Callback(), &other);
    ASSERT_TRUE(PumpUntil([&] { return !other.Of(b).empty(); }));
    ASSERT_TRUE(vltest::WaitUntil([&] { return m_server.RequestCount() == 2; }));
    // a's notices, if any came, were dropped.
    const int c = IHttpDownloadPool::AddGetTask(U("/text").c_str(), nullptr, other.Callback(), &other);
    ASSERT_TRUE(PumpUntil([&] { return !other.Of(c).empty(); }));
    EXPECT_GT(a, 0);
    EXPECT_EQ(gone, 0);
}

TEST_F(HttpPool, ProgressOnlyWhenAskedAndTheLengthIsKnown) {
    IHttpTaskInfo info;
    info.m_strUrl = U("/big");
    info.m_bProgress = true;
    const int with = IHttpDownloadPool::AddTask(&info, m_rec.Callback(), this);
    info.m_bProgress = false;
    const int without = IHttpDownloadPool::AddTask(&info, m_rec.Callback(), this);
    ASSERT_TRUE(PumpUntil([&] {
        return !m_rec.Of(with, HTTP_NOTICE_TEXT).empty() && !m_rec.Of(without, HTTP_NOTICE_TEXT).empty();
    }));
    const auto progress = m_rec.Of(with, HTTP_NOTICE_PROGRESS);
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].percent, progress[i - 1].percent);
    EXPECT_EQ(progress.back().percent, 100.0);
    EXPECT_TRUE(m_rec.Of(without, HTTP_NOTICE_PROGRESS).empty());
}

TEST_F(HttpPool, APostCarriesOneContentLength) {
    for (bool own : {false, true}) {
        IHttpTaskInfo info;
        info.m_strUrl = U("/echo");
        info.m_strMethod = u"POST";
        info.m_strPostData = "hello";
        if (own) info.m_mapHeader[u"Content-Length"] = u"5";
        info.m_mapHeader[u"X-Test"] = u"1";
        const int id = IHttpDownloadPool::AddTask(&info, m_rec.Callback(), this);
        ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(id).empty(); }));
        EXPECT_EQ(m_rec.Of(id)[0].text, u"hello");
    }
    const auto seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.headers.count("Content-Length"), 1u);
        EXPECT_EQ(r.headers.find("X-Test")->second, "1");
    }
}

TEST(Multipart, BodiesOfBothKinds) {
    auto fields = std::make_shared<IHttpDownloadPool::FieldMap>();
    fields->emplace(std::make_shared<std::string>("uid"), std::make_shared<std::string>("42"));
    const std::string image = linkhouse::BuildMultipartBody(linkhouse::UploadKind::Image, "PNGDATA",
                                                            u"C:\\pics\\shot.png", u"image/png", fields.get());
    EXPECT_EQ(image,
              "------WebKitFormBoundary7MA4YWxkTrZu0gW\r\n"
              "Content-Disposition: form-data; name=\"file_content\"; filename=\"shot.png\"\r\n"
              "Content-Type:image/png\r\n\r\n"
              "PNGDATA\r\n"
              "------WebKitFormBoundary7MA4YWxkTrZu0gW\r\n"
              "Content-Disposition: form-data; name=\"uid\"\r\n\r\n42\r\n"
              "------WebKitFormBoundary7MA4YWxkTrZu0gW--\r\n");
    const std::string file = linkhouse::BuildMultipartBody(linkhouse::UploadKind::File, "bytes",
                                                           u"/tmp/a\\b/log.txt", u"", nullptr);
    EXPECT_EQ(file,
              "--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"log.txt\"\r\n"
              "Content-Type:application/octet-stream\r\n"
              "Content-Transfer-Encoding: binary\r\n\r\n"
              "bytes\r\n"
              "--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa--\r\n");
}

TEST(Multipart, HostileNamesValuesAndFilesCannotForgeParts) {
    vltest::WarnProbe warns;
    auto fields = std::make_shared<IHttpDownloadPool::FieldMap>();
    fields->emplace(std::make_shared<std::string>("a\"\r\nX: y"), std::make_shared<std::string>("v"));
    fields->emplace(std::make_shared<std::string>("b"),
                    std::make_shared<std::string>("x\r\n--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa\r\nforged"));
    const std::string body = linkhouse::BuildMultipartBody(linkhouse::UploadKind::File, "data",
                                                           u"we\"ird\r\n.txt", u"", fields.get());
    EXPECT_NE(body.find("filename=\"we%22ird%0D%0A.txt\""), std::string::npos) << body;
    EXPECT_NE(body.find("name=\"a%22%0D%0AX: y\""), std::string::npos) << body;
    EXPECT_EQ(body.find("forged"), std::string::npos);
    // A file holding the delimiter would end its own part early.
    EXPECT_TRUE(linkhouse::BuildMultipartBody(linkhouse::UploadKind::File,
                                              "a\r\n--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa\r\nb", u"f", u"", nullptr)
                    .empty());
    EXPECT_GE(warns.Count(), 2);
}

TEST(Multipart, FieldsBeyondTheSpareRoomAreLeftOutButTheBodyCloses) {
    vltest::WarnProbe warns;
    auto fields = std::make_shared<IHttpDownloadPool::FieldMap>();
    std::vector<std::shared_ptr<std::string>> keys;
    for (int i = 0; i < 8; ++i) {
        keys.push_back(std::make_shared<std::string>("f" + std::to_string(i)));
        fields->emplace(keys.back(), std::make_shared<std::string>(std::string(2000, 'v')));
    }
    const std::string body =
        linkhouse::BuildMultipartBody(linkhouse::UploadKind::File, "x", u"f", u"", fields.get());
    EXPECT_LE(body.size(), 1u + 10240u);
    const std::string closing = "--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa--\r\n";
    EXPECT_EQ(body.substr(body.size() - closing.size()), closing);
    int parts = 0;
    for (std::size_t at = 0; (at = body.find("; name=\"f", at)) != std::string::npos; ++at)
        if (std::isdigit(static_cast<unsigned char>(body[at + 9]))) ++parts;
    EXPECT_EQ(parts, 4);  // 4 of 2083 bytes fit beside the file part
    EXPECT_EQ(warns.Count(), 1);
}

TEST_F(HttpPool, UploadSizeLimit) {
    auto fields = std::make_shared<IHttpDownloadPool::FieldMap>();
    const fs::path over = m_dir / "over.bin";
    const fs::path exact = m_dir / "exact.bin";
    std::ofstream(over, std::ios::binary) << std::string(10240001, 'i');
    std::ofstream(exact, std::ios::binary) << std::string(10240000, 'i');
    const auto W = Wide;
    EXPECT_EQ(IHttpDownloadPool::PostImage(U("/echo").c_str(), fields, u"image/png", W(over).c_str(),
                                           m_rec.Callback(), this),
              0);
    EXPECT_EQ(IHttpDownloadPool::PostImage(U("/echo").c_str(), fields, u"image/png", W(m_dir / "none").c_str(),
                                           m_rec.Callback(), this),
              0);
    std::size_t received = 0;
    std::string fileName, contentType;
    m_server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        const auto part = req.files.find("file_content");
        if (part != req.files.end()) {
            received = part->second.content.size();
            fileName = part->second.filename;
            contentType = part->second.content_type;
        }
        res.set_content("ok", "text/plain");
    });
    fields->emplace(std::make_shared<std::string>("uid"), std::make_shared<std::string>("42"));
    const int id = IHttpDownloadPool::PostImage(U("/upload").c_str(), fields, u"image/png", W(exact).c_str(),
                                                m_rec.Callback(), this);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(PumpUntil([&] { return !m_rec.Of(id).empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(m_rec.Of(id)[0].text, u"ok");
    EXPECT_EQ(received, 10240000u);
    EXPECT_EQ(fileName, "exact.bin");
    EXPECT_EQ(contentType, "image/png");
    const auto seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second,
              "multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxkTrZu0gW");
}

}  // namespace
