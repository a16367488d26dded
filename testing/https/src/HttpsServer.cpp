#include <vltesting_https/HttpsServer.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vltest {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key");
    return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Require(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, named `cn`, signed by issuerKey (issuerCert null:
// self-signed). A CA gets the CA extensions, a server its loopback names.
Cert MakeCert(EVP_PKEY* key, const char* cn, X509* issuerCert, EVP_PKEY* issuerKey, bool ca) {
    static std::atomic<long> serial{1};
    Cert cert(X509_new());
    Require(cert != nullptr, "new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    AddExt(cert.get(), issuer, NID_subject_key_identifier, "hash");
    if (ca) {
        AddExt(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
        AddExt(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        AddExt(cert.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (issuerCert) AddExt(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    Require(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign");
    return cert;
}

// The process's test CA, made on first use and kept to the end (servers of
// several tests share it; never destroyed, so no exit-order question). Its
// PEM file is written on demand and may be removed before the process ends.
struct TestCa {
    Key key;
    Cert cert;
    std::mutex mu;
    std::string pemPath;  // empty: no file written (or removed)
};

TestCa& TheCa() {
    static TestCa* ca = [] {
        auto* made = new TestCa;
        made->key = NewKey();
        made->cert = MakeCert(made->key.get(), "vltest CA", nullptr, made->key.get(), true);
        return made;
    }();
    return *ca;
}

std::string WriteCaFile(TestCa& ca) {
    char dir[] = "/tmp/vltest_ca.XXXXXX";
    Require(::mkdtemp(dir) != nullptr, "folder");
    const std::string path = std::string(dir) + "/ca.pem";
    FILE* f = std::fopen(path.c_str(), "w");
    Require(f != nullptr, "ca file");
    const bool written = PEM_write_X509(f, ca.cert.get()) == 1;
    Require(std::fclose(f) == 0 && written, "ca file write");
    return path;
}

}  // namespace

HttpsServer::HttpsServer(Scheme scheme, Trust trust) : m_scheme(scheme) {
    if (scheme == Scheme::Https) {
        Key key = NewKey();
        Cert cert;
        if (trust == Trust::TestCa) {
            TestCa& ca = TheCa();
            cert = MakeCert(key.get(), "127.0.0.1", ca.cert.get(), ca.key.get(), false);
        } else {
            cert = MakeCert(key.get(), "127.0.0.1", nullptr, key.get(), false);
        }
        // The server context takes its own references.
        m_server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    Require(m_server->is_valid(), "server");
    // Idle kept-alive connections end soon, so stopping the server is quick.
    m_server->set_keep_alive_timeout(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    Require(m_port > 0, "bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the accept loop runs would be missed: wait for it.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

httplib::Server::Handler HttpsServer::Recording(httplib::Server::Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m_mu);
            m_seen.push_back({req.method, req.path, req.headers, req.body});
        }
        handler(req, res);
    };
}

void HttpsServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
    m_server->Get(pattern, Recording(std::move(handler)));
}

void HttpsServer::Post(const std::string& pattern, httplib::Server::Handler handler) {
    m_server->Post(pattern, Recording(std::move(handler)));
}

std::string HttpsServer::Url(const std::string& path) const {
    return std::string(m_scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(m_port) + path;
}

std::u16string HttpsServer::WideUrl(const std::string& path) const {
    const std::string u = Url(path);
    return std::u16string(u.begin(), u.end());
}

std::string HttpsServer::CaBundle() {
    TestCa& ca = TheCa();
    std::lock_guard lock(ca.mu);
    if (ca.pemPath.empty()) {
        ca.pemPath = WriteCaFile(ca);
        // Test programs end without a word to the fixture: the file goes
        // with the process, not into /tmp for good.
        static const bool registered = std::atexit([] { HttpsServer::RemoveCaBundle(); }) == 0;
        (void)registered;
    }
    return ca.pemPath;
}

void HttpsServer::RemoveCaBundle() {
    TestCa& ca = TheCa();
    std::lock_guard lock(ca.mu);
    if (ca.pemPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(ca.pemPath).parent_path(), ec);
    ca.pemPath.clear();
}

std::vector<HttpsServer::Seen> HttpsServer::Requests() const {
    std::lock_guard lock(m_mu);
    return m_seen;
}

std::size_t HttpsServer::RequestCount() const {
    std::lock_guard lock(m_mu);
    return m_seen.size();
}

}  // namespace vltest
