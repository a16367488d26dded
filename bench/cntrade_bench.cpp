// The partner broker's request envelope (body and head JSON, SHA-1
// signature, RSA blocks, Base64, URL encoding) against the same steps done
// with bare OpenSSL calls on the same bytes.
#include <Bedrock/OMCompress.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstring>
#include <string>

#include "TimeCollector.h"
#include "Trade/CN/QVProto_Trd_CN_Comm_PingAn.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kAcc = 42;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string Drain(BIO* bio) {
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    return std::string(p, static_cast<std::size_t>(n));
}

std::string Protect(const std::string& pem) {
    const int cap = OM::DataProc_ZLib_AES_CalcBufLen(static_cast<int>(pem.size()));
    std::string stored(static_cast<std::size_t>(cap), '\0');
    stored.resize(static_cast<std::size_t>(OM::DataProc_ZLib_AES(
        nullptr, OMCRYPT_DEFAULT_KEY_MARKER, pem.data(), static_cast<int>(pem.size()), stored.data(), cap)));
    std::string b64(static_cast<std::size_t>(OM::Base64_CalcEncBufLen(static_cast<int>(stored.size()))), '\0');
    b64.resize(static_cast<std::size_t>(OM::Base64_Encode(stored.data(), static_cast<int>(stored.size()),
                                                          b64.data(), static_cast<int>(b64.size()))));
    return b64;
}

std::string g_pubPem;
const std::string kSecret = "0123456789abcdef0123456789abcdef";

void Setup() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIO* pub = BIO_new(BIO_s_mem());
    BIO* priv = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(pub, key);
    PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    g_pubPem = Drain(pub);
    QVProto_Trd_CN_PartnerSettings s;
    s.strAppID = "7000000001";
    s.strAppSecret = kSecret;
    s.strPartnerPubKeyBlob = Protect(g_pubPem);
    s.strClientPriKeyBlob = Protect(Drain(priv));
    s.strBaseURL = "https://partner.test/openapi/forward/";
    s.strOpenID = "BENCH";
    BIO_free(pub);
    BIO_free(priv);
    EVP_PKEY_free(key);
    ITallyhouse::InitAll();
    IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, s);
    IQVProto_Trd_CN::SetTrdEnv_PingAn(true);
    Qdt_Trd_AccItem acc{};
    acc.accountId = kAcc;
    acc.brokerId = 1004;
    IQVData_Trd_AccList::SetAccList(1, {acc});
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(kAcc, {"token-abcdef", "U1234567", "B01", "F99001122"});
    Qdt_AppInfo app{};
    std::strcpy(app.szMac, "00-11-22-33-44-55");
    std::strcpy(app.szLocalIP, "10.0.0.2");
    IQVData_AppInfo::SetAppInfo(app);
}

void FillOrder(QVJsonWriter& body) {
    body.SetString("MARKET", "10");
    body.SetString("SECU_ACC", "A123456789");
    body.SetString("SECU_CODE", "600000");
    body.SetString("TRD_ID", "0B");
    body.SetString("PRICE", "12.345");
    body.SetString("QTY", "1000");
    body.SetString("MAC_ADDR", "00-11-22-33-44-55");
    body.SetString("HD_ID", "HD-0001");
    body.SetString("TRD_TERMCODE", "PC Linux");
}

// The bare form of the same steps on the bytes our code produced.
std::string BareEnvelope(const std::string& head, const std::string& body) {
    const std::string signed_ = kSecret + body;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(signed_.data(), signed_.size(), digest, &n, EVP_sha1(), nullptr);
    char hex[41];
    for (unsigned i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    benchmark::DoNotOptimize(hex);
    BIO* bio = BIO_new_mem_buf(g_pubPem.data(), static_cast<int>(g_pubPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    std::string enc;
    for (std::size_t off = 0; off < body.size(); off += 117) {
        unsigned char out[128];
        std::size_t outLen = sizeof(out);
        const std::size_t len = std::min<std::size_t>(117, body.size() - off);
        EVP_PKEY_encrypt(ctx, out, &outLen, reinterpret_cast<const unsigned char*>(body.data() + off), len);
        enc.append(reinterpret_cast<char*>(out), outLen);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    std::string b64(4 * ((enc.size() + 2) / 3) + 1, '\0');
    b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                                        reinterpret_cast<const unsigned char*>(enc.data()),
                                                        static_cast<int>(enc.size()))));
    const std::string envelope = "{\"head\":" + head + ",\"body\":\"" + b64 + "\"}";
    static const char* kHex = "0123456789ABCDEF";
    std::string url;
    url.reserve(envelope.size() * 3);
    for (unsigned char c : envelope) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else if (c == ' ') {
            url += '+';
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

void BM_PartnerOrderEnvelope(benchmark::State& state) {
    const auto active = CNTrd_PingAn_GetActive();
    QVJsonWriter probe;
    FillOrder(probe);
    CNTrd_PingAn_AddLoginMembers(2641, kAcc, probe);
    const std::string body = probe.Write(false);
    const std::string head = CNTrd_PingAn_MakeHead(body, kAcc, "12345678901234567890", *active);
    vlbench::SideBySide sides;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            QVJsonWriter order;
            FillOrder(order);
            CNTrd_PingAn_Request req;
            CNTrd_PingAn_BuildRequest(2641, kAcc, order, true, "12345678901234567890", *active, req);
            benchmark::DoNotOptimize(req.strTransport.data());
        }
        const auto t1 = Clock::now();
        const std::string url = BareEnvelope(head, body);
        benchmark::DoNotOptimize(url.data());
        const auto t2 = Clock::now();
        sides.Add(Seconds(t0, t1), Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    sides.Report(state, "ours_us", "openssl_us", 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    OM::OMRandomInit();
    Setup();
    benchmark::RegisterBenchmark("BM_PartnerOrderEnvelope", BM_PartnerOrderEnvelope)->UseManualTime();
    // Both sides are dominated by the RSA public-key operations on the same
    // bytes and the parse of the same PEM key; ours adds building the body
    // and head JSON, reading the stored login and device records and the
    // wipes of the clear texts. Beyond 2x something heavier has crept in.
    return vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& times) {
        times.AddRatio("cntrade_partner_envelope_vs_openssl",
                       times.Counter("BM_PartnerOrderEnvelope/manual_time", "ratio"), 2.0);
    });
}
