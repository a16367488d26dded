#include <vltesting_https/HttpsServer.h>

#include <WinHttp/WinHttpClient.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vltest::HttpsServer;

void Hello(const httplib::Request& req, httplib::Response& res) {
    res.set_content("hello " + req.body, "text/plain; charset=utf-8");
}

TEST(HttpsServer, TheClientTrustsItThroughTheCaBundle) {
    HttpsServer server;
    server.Post("/echo", Hello);
    WinHttpClient client(server.WideUrl("/echo"));
    client.caBundle = HttpsServer::CaBundle();
    ASSERT_TRUE(client.SetPostBody("you", 3));
    ASSERT_TRUE(client.Request(u"POST")) << client.lastError;
    EXPECT_EQ(client.lastError, 0);
    EXPECT_EQ(client.status, 200);
    EXPECT_EQ(client.GetText(), u"hello you");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/echo");
}

// An untrusted certificate is refused before any request is made, however
// the client is set: the relaxed flag relaxes nothing, an IP literal host
// changes nothing, and a CA bundle only vouches for what its CA signed.
TEST(HttpsServer, AnUntrustedCertificateIsRefused) {
    HttpsServer testCa;
    HttpsServer selfSigned(HttpsServer::Scheme::Https, HttpsServer::Trust::SelfSigned);
    testCa.Get("/", Hello);
    selfSigned.Get("/", Hello);
    struct Case {
        const char* name;
        HttpsServer* server;
        bool bundle;
        bool relaxed;
    } cases[] = {
        {"test CA without the bundle", &testCa, false, false},
        {"test CA without the bundle, relaxed", &testCa, false, true},
        {"self-signed with the bundle", &selfSigned, true, false},
        {"self-signed with the bundle, relaxed", &selfSigned, true, true},
    };
    for (const Case& c : cases) {
        WinHttpClient client(c.server->WideUrl("/"));
        if (c.bundle) client.caBundle = HttpsServer::CaBundle();
        client.relaxedCertificates = c.relaxed;
        EXPECT_FALSE(client.Request(u"GET")) << c.name;
        EXPECT_EQ(client.lastError, ERROR_WINHTTP_SECURE_FAILURE) << c.name;
        EXPECT_TRUE(client.body.empty()) << c.name;
    }
    EXPECT_EQ(testCa.RequestCount(), 0u);
    EXPECT_EQ(selfSigned.RequestCount(), 0u);
}

// A process that removes the bundle file leaves nothing behind; the CA lives
// on, so a later bundle (a fresh file) still vouches for the same servers.
TEST(HttpsServer, TheBundleFileCanBeRemovedAndWrittenAgain) {
    HttpsServer server;
    server.Get("/", Hello);
    const std::string first = HttpsServer::CaBundle();
    ASSERT_TRUE(std::filesystem::exists(first));
    HttpsServer::RemoveCaBundle();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(first).parent_path()));
    HttpsServer::RemoveCaBundle();  // nothing to remove: no harm

    WinHttpClient client(server.WideUrl("/"));
    client.caBundle = HttpsServer::CaBundle();
    EXPECT_NE(client.caBundle, first);
    ASSERT_TRUE(client.Request(u"GET")) << client.lastError;
    EXPECT_EQ(client.status, 200);
}

TEST(HttpsServer, PlainHttpServesTheSameHandlers) {
    HttpsServer server(HttpsServer::Scheme::Http);
    server.Get("/plain", Hello);
    WinHttpClient client(server.WideUrl("/plain"));
    ASSERT_TRUE(client.Request(u"GET"));
    EXPECT_EQ(client.body, "hello ");
}

}  // namespace
