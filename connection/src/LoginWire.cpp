#include <Linkhouse/LoginWire.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMEncode.h>

#include <cstring>

namespace linkhouse {

namespace {

constexpr std::size_t kPlainBlock = 256;
constexpr std::size_t kCipherCap = 102400;
constexpr std::size_t kDecipherCap = 205056;
constexpr std::uint32_t kZipLimit = 10485760;

// The shared payload rules of the three binary replies, on any record with
// the common field names.
template <class Record>
void ReadNonSuccess(int result, BeReader& rd, Record& rec) {
    if (result == -1) {
        std::string desc;
        const bool ok = rd.Str(2, 512, desc);
        const auto sig = std::int8_t(rd.Int(1));
        if (ok && rd.AtEnd()) {
            rec.set_description(desc);
            rec.set_client_sig_err_code(std::uint32_t(std::int32_t(sig)));
        }
    } else if (result == 1) {
        std::string addr;
        const bool ok = rd.Str(1, 128, addr);
        const auto port = std::uint16_t(rd.Int(2));
        if (ok && rd.AtEnd()) {
            rec.set_address(addr);
            rec.set_port(port);
        }
    } else if (result == 2) {
        rec.set_refuse_time(rd.Left() == 2 ? std::uint32_t(rd.Int(2)) : 1000u);
    }
}

template <class Record>
std::shared_ptr<Record> UnpackShort(const char* body, std::uint32_t length, const Bytes& key) {
    if (!body || length == 0) return nullptr;
    BeReader rd(body, length);
    const auto result = std::int8_t(rd.Int(1));
    auto rec = std::make_shared<Record>();
    rec->set_result_code(result);
    if (result != 0) {
        ReadNonSuccess(result, rd, *rec);
        return rec;
    }
    Bytes plain;
    if (!DecipherWithClientKey(key, reinterpret_cast<const std::uint8_t*>(body) + 1, length - 1,
                               plain))
        return nullptr;
    BeReader p(plain.data(), plain.size());
    const std::uint64_t uid = p.Int(8);
    std::uint8_t sk[16];
    p.Raw(sk, 16);
    const auto renewal = std::uint16_t(p.Int(2));
    const auto keepAlive = std::uint16_t(p.Int(2));
    const auto secData = std::uint32_t(p.Int(4));
    OM::SecureWipe(plain.data(), plain.size());
    if (!p.AtEnd()) {
        rec->set_result_code(-3);
        return rec;
    }
    rec->set_user_id(uid);
    rec->set_session_key(std::string(reinterpret_cast<char*>(sk), 16));
    rec->set_session_key_updatatime(renewal);
    rec->set_keep_alive_time(keepAlive);
    rec->set_sec_data(secData);
    OM::SecureWipe(sk, sizeof sk);
    return rec;
}

}  // namespace

void BeWriter::Raw(const void* data, std::size_t n) {
    if (!n) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + n);
}

void BeWriter::Int(std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) m_out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint64_t BeReader::Int(int bytes) {
    if (!m_ok || m_size - m_pos < std::size_t(bytes)) {
        m_ok = false;
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | m_data[m_pos++];
    return v;
}

bool BeReader::Raw(void* out, std::size_t n) {
    if (!m_ok || m_size - m_pos < n) {
        m_ok = false;
        return false;
    }
    if (n) std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

bool BeReader::Str(int lengthBytes, std::size_t capacity, std::string& out) {
    const std::size_t n = std::size_t(Int(lengthBytes));
    if (!m_ok || n >= capacity || m_size - m_pos < n) {
        m_ok = false;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    return true;
}

Bytes DecodeBase64(const std::string& text) {
    Bytes out(256);
    const int n = text.empty() ? 0
                               : OM::Base64_Decode(text.data(), int(text.size()),
                                                   reinterpret_cast<char*>(out.data()), 256);
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

Bytes EncipherWithClientKey(const Bytes& key, const Bytes& plain) {
    if (key.size() < 16 || plain.empty()) return {};
    Bytes out(std::size_t(OMCrypt_AES_CalcEncBufLen(int(plain.size()))));
    if (out.size() > kCipherCap) return {};
    const int n = OMCrypt_AES_Encrypt(reinterpret_cast<const char*>(key.data()), 16,
                                      reinterpret_cast<const char*>(plain.data()),
                                      int(plain.size()), reinterpret_cast<char*>(out.data()),
                                      int(out.size()));
    if (n <= 0) return {};
    out.resize(std::size_t(n));
    return out;
}

bool DecipherWithClientKey(const Bytes& key, const std::uint8_t* data, std::size_t size,
                           Bytes& plain) {
    plain.clear();
    if (key.size() < 16 || !data || size == 0 || size > kDecipherCap) return false;
    plain.assign(kDecipherCap, 0);
    const int n = OMCrypt_AES_Decrypt(reinterpret_cast<const char*>(key.data()), 16,
                                      reinterpret_cast<const char*>(data), int(size),
                                      reinterpret_cast<char*>(plain.data()), int(plain.size()));
    if (n <= 0) {
        plain.clear();
        return false;
    }
    plain.resize(std::size_t(n));
    return true;
}

Bytes PackLoginRequest(int command, const LoginInputs& in) {
    BeWriter inner;
    inner.U64(in.userId);
    const std::string mac = in.mac.substr(0, 31);
    inner.Buf8(mac.data(), mac.size());
    inner.U8(std::uint8_t(in.osVersion));
    if (command == 1001) inner.U32(in.errCodeVersion);
    inner.U32(std::uint32_t(in.build));
    if (inner.Out().size() > kPlainBlock) return {};
    const Bytes enc = EncipherWithClientKey(in.clientKey, inner.Out());
    if (enc.empty()) return {};
    BeWriter outer;
    outer.U64(in.userId);
    if (command == 1001) outer.U8(in.firstLogin ? 1 : 0);
    const std::size_t sigLen = std::min<std::size_t>(in.clientSig.size(), 256);
    outer.Buf16(in.clientSig.data(), sigLen);
    outer.Buf32(enc.data(), enc.size());
    return outer.Out();
}

std::shared_ptr<CSLogin1001::RspLogin> UnPackCMD1001(const char* body, std::uint32_t length,
                                                    const Bytes& key, ErrCodeTable* table) {
    if (!body || length == 0) return nullptr;
    BeReader rd(body, length);
    const auto result = std::int8_t(rd.Int(1));
    auto rec = std::make_shared<CSLogin1001::RspLogin>();
    rec->set_result_code(result);
    if (result != 0) {
        ReadNonSuccess(result, rd, *rec);
        return rec;
    }
    Bytes plain;
    if (!DecipherWithClientKey(key, reinterpret_cast<const std::uint8_t*>(body) + 1, length - 1,
                               plain))
        return nullptr;
    BeReader p(plain.data(), plain.size());
    rec->set_user_id(p.Int(8));
    rec->set_auth_flag(std::uint32_t(p.Int(4)));
    rec->set_service_flag(std::uint32_t(p.Int(4)));
    rec->set_session_id(p.Int(8));
    char sk[16] = {}, web[16] = {};
    p.Raw(sk, 16);
    p.Raw(web, 16);
    std::string head;
    p.Str(1, 128, head);
    const auto renewal = std::uint32_t(p.Int(2));
    const auto keepAlive = std::uint32_t(p.Int(2));
    const auto secData = std::uint32_t(p.Int(4));
    const std::uint64_t svrTime = p.Int(8);
    const auto update = std::uint32_t(p.Int(1));
    const auto tip = std::uint32_t(p.Int(1));
    const auto zipLen = std::uint32_t(p.Int(4));
    const auto srcLen = std::uint32_t(p.Int(4));
    if (!p.ok()) {
        OM::SecureWipe(plain.data(), plain.size());
        return nullptr;
    }
    rec->set_session_key(std::string(sk, 16));
    rec->set_session_key_web(std::string(web, 16));
    OM::SecureWipe(sk, 16);
    OM::SecureWipe(web, 16);
    rec->set_web_url_head(head);
    rec->set_session_key_updatatime(renewal);
    rec->set_keep_alive_time(keepAlive);
    rec->set_sec_data(secData);
    rec->set_svr_time(svrTime);
    rec->set_updata_flag(update);
    rec->set_is_need_tip_trade_pwd_udate(tip);
    rec->set_err_code_date_len_zip(zipLen);
    rec->set_err_code_data_len_src(srcLen);
    if (table && zipLen && srcLen && zipLen < kZipLimit && srcLen < kZipLimit &&
        p.Left() >= zipLen) {
        table->zipped.assign(plain.begin() + long(p.Pos()), plain.begin() + long(p.Pos() + zipLen));
        table->plainLength = srcLen;
    }
    OM::SecureWipe(plain.data(), plain.size());
    return rec;
}

std::shared_ptr<CSTrade2001::RspTrade> UnPackCMD2001(const char* body, std::uint32_t length,
                                                    const Bytes& key) {
    return UnpackShort<CSTrade2001::RspTrade>(body, length, key);
}

std::shared_ptr<CSData4001::RspLoginData> UnPackCMD4001(const char* body, std::uint32_t length,
                                                       const Bytes& key) {
    return UnpackShort<CSData4001::RspLoginData>(body, length, key);
}

bool ReadRenewal(int command, const char* body, std::uint32_t length, std::uint8_t key[16],
                 std::uint8_t webKey[16]) {
    if (!body || length == 0) return false;
    BeReader rd(body, length);
    if (rd.Int(1) != 0) return false;
    if (!rd.Raw(key, 16)) return false;
    if (command == 1004) return rd.Raw(webKey, 16) && rd.AtEnd();
    return true;
}

bool ReadKeepAliveTime(const char* body, std::uint32_t length, std::uint64_t& serverTime,
                       bool& exact) {
    exact = body && length == 9;
    if (!body || length == 0 || body[0] != 0 || length < 9) return false;
    BeReader rd(body + 1, length - 1);
    serverTime = rd.Int(8);
    return true;
}

}  // namespace linkhouse
