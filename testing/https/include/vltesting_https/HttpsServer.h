// A loopback HTTPS (or plain HTTP) server for end-to-end tests of the HTTP
// users: it listens on 127.0.0.1 on a free port and answers with the
// handlers the test registers. Its certificate is made at run time and
// signed by a test CA made the same way; CaBundle() names a PEM file of
// that CA for the client's CA-bundle setting. A server made with
// Trust::SelfSigned presents a certificate that no CA bundle of the tests
// vouches for, to show that a client refuses it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vltest {

class HttpsServer {
public:
    enum class Scheme { Https, Http };
    enum class Trust { TestCa, SelfSigned };

    explicit HttpsServer(Scheme scheme = Scheme::Https, Trust trust = Trust::TestCa);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Handlers run on the server's threads; register them before requests
    // are made.
    void Get(const std::string& pattern, httplib::Server::Handler handler);
    void Post(const std::string& pattern, httplib::Server::Handler handler);

    int Port() const { return m_port; }
    // "https://127.0.0.1:<port><path>" (or http).
    std::string Url(const std::string& path = "/") const;
    std::u16string WideUrl(const std::string& path = "/") const;
    // PEM file of the test CA (the same for every server of the process).
    static std::string CaBundle();
    // Deletes that PEM file and its folder (done at exit in any case); the
    // CA itself stays usable in memory, and a later CaBundle() names a fresh
    // copy.
    static void RemoveCaBundle();

    // Every request that reached a handler, in arrival order.
    struct Seen {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string, httplib::detail::ci> headers;
        std::string body;
    };
    std::vector<Seen> Requests() const;
    std::size_t RequestCount() const;

private:
    httplib::Server::Handler Recording(httplib::Server::Handler handler);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    Scheme m_scheme;
    mutable std::mutex m_mu;
    std::vector<Seen> m_seen;
};

}  // namespace vltest
