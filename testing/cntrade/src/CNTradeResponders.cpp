#include <vltesting_cntrade/CNTradeResponders.h>

#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace vltest {

namespace {

std::string Drain(BIO* bio) {
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    return std::string(p, static_cast<std::size_t>(n));
}

std::string Compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

bool ParseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder b;
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string err;
    return r->parse(text.data(), text.data() + text.size(), &out, &err);
}

std::string B64(const std::string& raw) {
    const int cap = OM::Base64_CalcEncBufLen(static_cast<int>(raw.size()));
    std::string out(static_cast<std::size_t>(cap), '\0');
    const int n = OM::Base64_Encode(raw.data(), static_cast<int>(raw.size()), out.data(), cap);
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

std::string UnB64(const std::string& text) {
    const int cap = OM::Base64_CalcDecBufLen(text.data(), static_cast<int>(text.size()));
    if (cap <= 0) return {};
    std::string out(static_cast<std::size_t>(cap), '\0');
    const int n = OM::Base64_Decode(text.data(), static_cast<int>(text.size()), out.data(), cap);
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

std::string Sha1Hex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_sha1(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += kHex[d[i] >> 4];
        out += kHex[d[i] & 15];
    }
    return out;
}

}  // namespace

TestRSAKeys::TestRSAKeys() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIO* pub = BIO_new(BIO_s_mem());
    BIO* priv = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(pub, key);
    PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    strPublicPem = Drain(pub);
    strPrivatePem = Drain(priv);
    BIO_free(pub);
    BIO_free(priv);
    EVP_PKEY_free(key);
}

std::string ProtectKeyBlob(const std::string& strPem) {
    const int cap = OM::DataProc_ZLib_AES_CalcBufLen(static_cast<int>(strPem.size()));
    std::string stored(static_cast<std::size_t>(cap), '\0');
    const int n = OM::DataProc_ZLib_AES(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, strPem.data(),
                                        static_cast<int>(strPem.size()), stored.data(), cap);
    stored.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return B64(stored);
}

std::string OwnFrame(const std::string& strText) {
    const auto n = static_cast<std::uint32_t>(strText.size());
    std::string out;
    out += static_cast<char>(n >> 24);
    out += static_cast<char>((n >> 16) & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
    return out + strText;
}

Json::Value OwnBrokerResponder::Request(const SentPacket& packet) {
    const std::string& b = packet.body;
    if (b.size() < 5) return Json::Value();
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) |
                          (std::size_t{p[2]} << 8) | p[3];
    if (n + 4 != b.size() || b.back() != '\n') return Json::Value();
    Json::Value v;
    if (!ParseJson(b.substr(4), v)) return Json::Value();
    return v;
}

Json::Value OwnBrokerResponder::Ok(std::uint64_t nUserID, std::uint64_t nAccID,
                                   const Json::Value& extra) {
    Json::Value v(Json::objectValue);
    v["Result"] = 0;
    v["UserId"] = static_cast<Json::UInt64>(nUserID);
    v["AccountID"] = static_cast<Json::UInt64>(nAccID);
    for (const auto& name : extra.getMemberNames()) v[name] = extra[name];
    return v;
}

bool OwnBrokerResponder::Answer(const SentPacket& packet, const Json::Value& reply) const {
    return m_trade.Reply(packet, QV_ProtoRet_SvrReply, OwnFrame(Compact(reply) + "\n"));
}

bool OwnBrokerResponder::AnswerRaw(const SentPacket& packet, const std::string& body) const {
    return m_trade.Reply(packet, QV_ProtoRet_SvrReply, body);
}

bool OwnBrokerResponder::Fail(const SentPacket& packet, QV_ProtoRet nRet) const {
    return m_trade.Reply(packet, nRet);
}

PartnerResponder::PartnerResponder(FakeHTTPSender& http) : m_http(http) {
    m_settings.strAppID = "7000000001";
    m_settings.strAppSecret = "0123456789abcdef0123456789abcdef";
    m_settings.strPartnerPubKeyBlob = ProtectKeyBlob(m_partner.strPublicPem);
    m_settings.strClientPriKeyBlob = ProtectKeyBlob(m_client.strPrivatePem);
    m_settings.strBaseURL = "https://partner.test:8443/openapi/forward/";
    m_settings.strOpenID = "TESTOPEN";
}

void PartnerResponder::Install() const {
    IQVProto_Trd_CN::SetPartnerSettings_PingAn(true, m_settings);
    IQVProto_Trd_CN::SetPartnerSettings_PingAn(false, m_settings);
}

PartnerRequest PartnerResponder::Decode(const SentHTTPRequest& request) const {
    PartnerRequest out;
    const std::string& t = request.body;
    std::string env(t.size() + 1, '\0');
    const int n = OM::Url_Decode(t.data(), static_cast<int>(t.size()), env.data(),
                                 static_cast<int>(env.size()));
    if (n <= 0) return out;
    env.resize(static_cast<std::size_t>(n));
    const std::string kHead = "{\"head\":";
    const auto bodyPos = env.find(",\"body\":");
    if (env.rfind(kHead, 0) != 0 || bodyPos == std::string::npos || env.back() != '}') return out;
    if (!ParseJson(env.substr(kHead.size(), bodyPos - kHead.size()), out.head)) return out;
    std::string rest = env.substr(bodyPos + 8, env.size() - bodyPos - 9);
    if (!rest.empty() && rest.front() == '"') {
        if (rest.size() < 2 || rest.back() != '"') return out;
        out.bEnciphered = true;
        const std::string raw = UnB64(rest.substr(1, rest.size() - 2));
        if (raw.empty() || raw.size() % 128 != 0) return out;
        std::string plain(raw.size(), '\0');
        const int m = OMCrypt_RSA_PrivateDecrypt(m_partner.strPrivatePem.c_str(), false, raw.data(),
                                                 static_cast<int>(raw.size()), plain.data(),
                                                 static_cast<int>(plain.size()));
        if (m <= 0) return out;
        plain.resize(static_cast<std::size_t>(m));
        out.strBody = plain;
    } else {
        out.strBody = rest;
    }
    if (!ParseJson(out.strBody, out.body)) return out;
    out.bEnvelopeOK = true;
    out.bSignOK = out.head["sign"].asString() == Sha1Hex(m_settings.strAppSecret + out.strBody);
    return out;
}

std::string PartnerResponder::EncipherToClient(const std::string& strText) const {
    const int cap = OMCrypt_RSA_CalcEncBufLen(static_cast<int>(strText.size()));
    std::string enc(static_cast<std::size_t>(cap), '\0');
    const int n = OMCrypt_RSA_PublicEncrypt(m_client.strPublicPem.c_str(), false, strText.data(),
                                            static_cast<int>(strText.size()), enc.data(), cap);
    enc.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return B64(enc);
}

std::string PartnerResponder::ReplyText(const std::string& strResCode, const Json::Value& body,
                                        const std::string& strMsg) const {
    Json::Value v(Json::objectValue);
    v["resCode"] = strResCode;
    if (!strMsg.empty()) v["resMsg"] = strMsg;
    if (!body.isNull()) v["resBody"] = EncipherToClient(Compact(body));
    return Compact(v);
}

bool PartnerResponder::Answer(const SentHTTPRequest& request, const std::string& strText) const {
    return m_http.Reply(request, QV_ProtoRet_SvrReply, strText);
}

bool PartnerResponder::Fail(const SentHTTPRequest& request, QV_ProtoRet nRet) const {
    return m_http.Reply(request, nRet);
}

}  // namespace vltest
