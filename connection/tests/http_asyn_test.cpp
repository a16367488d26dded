#include <Linkhouse/CHttpAsyn.h>

#include <Common/CommSettings.h>
#include <testing/LoopDriver.h>
#include <vltesting_https/HttpsServer.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vltest::HttpsServer;
using vltest::PumpUntil;

struct Note {
    int id, kind, code;
    std::u16string text;
};

class HttpAsyn : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vlasyn_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        CommSettings::UseFolder(m_dir.string());
        ASSERT_TRUE(CommSettings::SaveCommBlob("Linkhouse", "CaBundle", HttpsServer::CaBundle()));
        m_server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("answer", "text/plain");
        });
        m_server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mu);
            ++m_held;
            m_cv.wait(lock, [this] { return m_release; });
            res.set_content("late", "text/plain");
        });
    }
    void TearDown() override {
        Release();
        CommSettings::UseFolder("");
        fs::remove_all(m_dir);
    }
    void Release() {
        std::lock_guard lock(m_mu);
        m_release = true;
        m_cv.notify_all();
    }
    int Held() {
        std::lock_guard lock(m_mu);
        return m_held;
    }
    CHttpAsyn::Completion Into(std::vector<Note>* notes) {
        return [notes](int id, int kind, void* data, int code) {
            Note n{id, kind, code, {}};
            if ((kind == HTTP_NOTICE_TEXT || kind == HTTP_NOTICE_FILE) && data)
                n.text = static_cast<const char16_t*>(data);
            notes->push_back(n);
        };
    }
    IHttpTaskInfo Info(const std::string& path) {
        IHttpTaskInfo info;
        info.m_strUrl = m_server.WideUrl(path);
        return info;
    }

    fs::path m_dir;
    HttpsServer m_server;
    std::mutex m_mu;
    std::condition_variable m_cv;
    int m_held = 0;
    bool m_release = false;
};

TEST_F(HttpAsyn, AGetDeliversTheTextThenTheEndOnThisThread) {
    std::vector<Note> notes;
    CHttpAsyn a, b;
    const auto info = Info("/text");
    const int first = a.Start(&info, Into(&notes));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(PumpUntil([&] { return notes.size() == 2; }));
    EXPECT_EQ(notes[0].id, first);
    EXPECT_EQ(notes[0].kind, HTTP_NOTICE_TEXT);
    EXPECT_EQ(notes[0].code, 0);
    EXPECT_EQ(notes[0].text, u"answer");
    EXPECT_EQ(notes[1].kind, HTTP_NOTICE_OVER);
    EXPECT_EQ(notes[1].code, 0);
    // One numbering across objects.
    std::vector<Note> other;
    ASSERT_TRUE(PumpUntil([&] { return !a.IsBusy(); }));
    EXPECT_EQ(b.Start(&info, Into(&other)), first + 1);
    EXPECT_EQ(a.Start(&info, Into(&notes)), first + 2);
    ASSERT_TRUE(PumpUntil([&] { return other.size() == 2 && notes.size() == 4; }));
}

TEST_F(HttpAsyn, AStartWhileBusyIsRefusedButItsFunctionTakesTheLaterNotices) {
    std::vector<Note> early, late;
    CHttpAsyn a;
    const auto hold = Info("/hold");
    const int id = a.Start(&hold, Into(&early));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Held() == 1; }));
    EXPECT_TRUE(a.IsBusy());
    const auto text = Info("/text");
    EXPECT_EQ(a.Start(&text, Into(&late)), 0);
    Release();
    ASSERT_TRUE(PumpUntil([&] { return late.size() == 2; }));
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(late[0].id, id);
    EXPECT_EQ(late[0].text, u"late");
}

TEST_F(HttpAsyn, AfterStopOrUnregisterNothingMoreArrives) {
    std::vector<Note> stopped, unregistered, sync;
    CHttpAsyn a, b, c;
    const auto hold = Info("/hold");
    ASSERT_GT(a.Start(&hold, Into(&stopped)), 0);
    ASSERT_TRUE(vltest::WaitUntil([&] { return Held() == 1; }));
    a.Stop();  // aborts the transfer
    EXPECT_FALSE(a.IsBusy());
    const auto text = Info("/text");
    ASSERT_GT(b.Start(&text, Into(&unregistered)), 0);
    b.UnregisterCallBack();
    ASSERT_TRUE(b.Wait(10000));
    // A later request of a third object marks the point by which anything
    // the others posted would have arrived.
    ASSERT_GT(c.Start(&text, Into(&sync)), 0);
    ASSERT_TRUE(PumpUntil([&] { return sync.size() == 2; }));
    EXPECT_TRUE(stopped.empty());
    EXPECT_TRUE(unregistered.empty());
    Release();
}

TEST_F(HttpAsyn, RefusalsAndFailures) {
    CHttpAsyn a;
    std::vector<Note> notes;
    EXPECT_EQ(a.Start(nullptr, Into(&notes)), 0);
    IHttpTaskInfo empty;
    EXPECT_EQ(a.Start(&empty, Into(&notes)), 0);
    int closedPort;
    { HttpsServer gone; closedPort = gone.Port(); }
    IHttpTaskInfo refused;
    const std::string url = "https://127.0.0.1:" + std::to_string(closedPort) + "/";
    refused.m_strUrl = std::u16string(url.begin(), url.end());
    ASSERT_GT(a.Start(&refused, Into(&notes)), 0);
    ASSERT_TRUE(PumpUntil([&] { return notes.size() == 2; }));
    EXPECT_EQ(notes[0].kind, HTTP_NOTICE_TEXT);
    EXPECT_EQ(notes[0].code, 3);
    EXPECT_TRUE(notes[0].text.empty());
}

}  // namespace
