#include "../../tests/socket_fixture.h"

#include <WinHttp/WinHttpFormUploader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(WinHttpFormUploader, BodyOrderNamesAndRefusals) {
    const std::map<std::u16string, std::u16string> fields = {{u"b", u"2"}, {u"a", u"1"}};
    const std::string body = WinHttpFormUploader::BuildBody("DATA", u"C:\\logs\\day\\client.log", fields);
    const std::string d = "--PMJpQZeyoDmDx2MULhWeQ6kbIaargADa";
    EXPECT_EQ(body, d + "\r\n"
                        "Content-Disposition: form-data; name=\"file\"; filename=\"client.log\"\r\n"
                        "Content-Type:application/octet-stream\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\n"
                        "DATA\r\n" +
                        d + "\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nDoSubmit\r\n" +
                        d + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" +
                        d + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n" + d + "--\r\n");
    EXPECT_NE(WinHttpFormUploader::BuildBody("x", u"/a/b\\c", {}).find("filename=\"b\\c\""), std::string::npos);
    EXPECT_NE(WinHttpFormUploader::BuildBody("x", u"q\"\r\n", {}).find("filename=\"q%22%0D%0A\""),
              std::string::npos);
    EXPECT_TRUE(WinHttpFormUploader::BuildBody("a" + d + "b", u"f", {}).empty());
    EXPECT_TRUE(WinHttpFormUploader::BuildBody("", u"f", {}).empty());
}

TEST(WinHttpFormUploader, UploadsUpTo20MiBAndRefusesMore) {
    std::atomic<std::size_t> bodyBytes{0};
    std::mutex mu;
    std::string firstHead;  // guarded by mu
    plattest::LoopbackServer server([&](int fd) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && plattest::ReadExact(fd, &c, 1)) head += c;
        {
            std::lock_guard lock(mu);
            firstHead = head;
        }
        std::size_t length = 0;
        if (auto at = head.find("Content-Length: "); at != std::string::npos) length = std::stoul(head.substr(at + 16));
        std::string body(length, '\0');
        if (length) plattest::ReadExact(fd, body.data(), length);
        bodyBytes = body.size();
        plattest::WriteText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    const fs::path dir = fs::temp_directory_path() / ("vlupload_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto make = [&](const char* name, std::size_t size) {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, 'u');
        return W((dir / name).string());
    };
    const std::u16string url = W("http://127.0.0.1:" + std::to_string(server.port()) + "/upload");
    WinHttpFormUploader uploader;
    uploader.cookie = u"sid=9";

    int error = -5;
    EXPECT_TRUE(uploader.UploadFile(url.c_str(), make("empty", 0).c_str(), &error).empty());
    EXPECT_EQ(error, -5);  // unchanged
    EXPECT_TRUE(uploader.UploadFile(url.c_str(), make("over", 20971521).c_str(), &error).empty());
    EXPECT_EQ(error, 8);
    EXPECT_TRUE(uploader.UploadFile(url.c_str(), W((dir / "none").string()).c_str(), &error).empty());
    EXPECT_EQ(error, 8);
    EXPECT_EQ(server.accepted(), 0);

    EXPECT_EQ(uploader.UploadFile(url.c_str(), make("exact", 20971520).c_str(), &error), u"ok");
    EXPECT_EQ(error, 0);
    EXPECT_GT(bodyBytes.load(), 20971520u);
    std::lock_guard lock(mu);
    EXPECT_NE(firstHead.find("Content-Type: multipart/form-data; boundary=PMJpQZeyoDmDx2MULhWeQ6kbIaargADa\r\n"),
              std::string::npos);
    EXPECT_NE(firstHead.find("Cookie: sid=9\r\n"), std::string::npos);
    EXPECT_NE(firstHead.find("User-Agent: Mozilla/5.0 (compatible; MSIE 8.0; Windows NT 6.1; VLClinic1.0)"),
              std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
