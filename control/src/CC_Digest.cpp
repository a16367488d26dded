#include <Conductor/CC_Digest.h>

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>

#include <cstring>

namespace {

constexpr std::uint32_t Rol(std::uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

}  // namespace

CC_Sha1Context::CC_Sha1Context() : m_block(reinterpret_cast<std::uint32_t*>(m_workspace)) {
    Reset();
}

CC_Sha1Context::~CC_Sha1Context() {
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
}

void CC_Sha1Context::Reset() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_count[0] = m_count[1] = 0;
}

void CC_Sha1Context::Transform(const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    // The expanded schedule is message material too.
    OM::SecureWipe(w, sizeof w);
}

void CC_Sha1Context::Update(const std::uint8_t* data, unsigned length) {
    if (length == 0) return;
    if (!data) {
        OM_WARN();
        return;
    }
    unsigned used = (m_count[0] >> 3) & 63u;
    const std::uint32_t lowBits = length << 3;
    if ((m_count[0] += lowBits) < lowBits) ++m_count[1];
    m_count[1] += length >> 29;
    unsigned i = 0;
    if (used + length > 63) {
        i = 64 - used;
        std::memcpy(m_buffer + used, data, i);
        Transform(m_buffer);
        for (; i + 63 < length; i += 64) Transform(data + i);
        used = 0;
    }
    std::memcpy(m_buffer + used, data + i, length - i);
}

void CC_Sha1Context::Finish() {
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = std::uint8_t(m_count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
    const std::uint8_t pad80 = 0x80, zero = 0;
    Update(&pad80, 1);
    while ((m_count[0] & 504u) != 448u) Update(&zero, 1);
    Update(length, 8);
    for (unsigned i = 0; i < kDigestSize; ++i)
        m_digest[i] = std::uint8_t(m_state[i >> 2] >> ((3 - (i & 3)) * 8));
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
}

void CC_Sha1Context::CopyDigest(std::uint8_t* out) const {
    if (!out) {
        OM_WARN();
        return;
    }
    std::memcpy(out, m_digest, kDigestSize);
}

CC_HmacSha1::CC_HmacSha1()
    : m_innerDigest(kBufferSize), m_innerInput(kBufferSize), m_outerInput(kBufferSize),
      m_keyBlock(kBufferSize) {}

CC_HmacSha1::~CC_HmacSha1() {
    OM::SecureWipe(m_keyBlock.data(), m_keyBlock.size());
    OM::SecureWipe(m_innerInput.data(), m_innerInput.size());
    OM::SecureWipe(m_ipad, sizeof m_ipad);
    OM::SecureWipe(m_opad, sizeof m_opad);
}

bool CC_HmacSha1::Sign(const std::uint8_t* text, int textLength, const std::uint8_t* key,
                       int keyLength, std::uint8_t* out) {
    if (textLength < 0 || keyLength < 0 || (!text && textLength) || (!key && keyLength) || !out) {
        OM_WARN();
        return false;
    }
    std::memset(m_keyBlock.data(), 0, kBlockSize);
    std::memset(m_ipad, 0x36, kBlockSize);
    std::memset(m_opad, 0x5C, kBlockSize);
    if (static_cast<unsigned>(keyLength) > kBlockSize) {
        Reset();
        Update(key, static_cast<unsigned>(keyLength));
        Finish();
        CopyDigest(m_keyBlock.data());
    } else if (keyLength) {
        std::memcpy(m_keyBlock.data(), key, static_cast<size_t>(keyLength));
    }
    for (unsigned i = 0; i < kBlockSize; ++i) m_ipad[i] ^= m_keyBlock[i];
    // Texts beyond the fixed buffer grow it rather than run past its end.
    const size_t innerLength = kBlockSize + static_cast<size_t>(textLength);
    if (innerLength > m_innerInput.size()) {
        OM::SecureWipe(m_innerInput.data(), m_innerInput.size());
        m_innerInput.assign(innerLength, 0);
    }
    std::memcpy(m_innerInput.data(), m_ipad, kBlockSize);
    if (textLength) std::memcpy(m_innerInput.data() + kBlockSize, text, size_t(textLength));
    Reset();
    Update(m_innerInput.data(), static_cast<unsigned>(innerLength));
    Finish();
    CopyDigest(m_innerDigest.data());

    for (unsigned i = 0; i < kBlockSize; ++i) m_opad[i] ^= m_keyBlock[i];
    std::memcpy(m_outerInput.data(), m_opad, kBlockSize);
    std::memcpy(m_outerInput.data() + kBlockSize, m_innerDigest.data(), kDigestSize);
    Reset();
    Update(m_outerInput.data(), kBlockSize + kDigestSize);
    Finish();
    CopyDigest(out);
    return true;
}

std::string CC_UrlEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}
