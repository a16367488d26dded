// The AES block format of this library over OpenSSL's block cipher.
#include <Bedrock/OMCrypt.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr int kBlock = 16;

// ---------------------------------------------------------------- key schedule
// The expanded schedule in om_aes_context follows FIPS-197; the bulk work
// runs through OpenSSL, which takes the cipher key, i.e. the first Nk words.

unsigned char Mul(unsigned char a, unsigned char b) {
    unsigned char p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return p;
}

const std::array<unsigned char, 256>& SBox() {
    static const std::array<unsigned char, 256> box = [] {
        std::array<unsigned char, 256> s{};
        for (int x = 0; x < 256; ++x) {
            unsigned char inv = 0;
            for (int y = 1; y < 256 && x; ++y) {
                if (Mul(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
                    inv = static_cast<unsigned char>(y);
                    break;
                }
            }
            unsigned char b = inv, r = inv;
            for (int i = 0; i < 4; ++i) {
                b = static_cast<unsigned char>((b << 1) | (b >> 7));
                r ^= b;
            }
            s[x] = static_cast<unsigned char>(r ^ 0x63);
        }
        return s;
    }();
    return box;
}

std::uint32_t SubWord(std::uint32_t w) {
    const auto& s = SBox();
    return (std::uint32_t{s[(w >> 24) & 0xFF]} << 24) | (std::uint32_t{s[(w >> 16) & 0xFF]} << 16) |
           (std::uint32_t{s[(w >> 8) & 0xFF]} << 8) | std::uint32_t{s[w & 0xFF]};
}

std::uint32_t InvMixWord(std::uint32_t w) {
    unsigned char a[4] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                          static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
    unsigned char r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = static_cast<unsigned char>(Mul(a[i], 14) ^ Mul(a[(i + 1) % 4], 11) ^
                                          Mul(a[(i + 2) % 4], 13) ^ Mul(a[(i + 3) % 4], 9));
    }
    return (std::uint32_t{r[0]} << 24) | (std::uint32_t{r[1]} << 16) | (std::uint32_t{r[2]} << 8) |
           r[3];
}

const EVP_CIPHER* Cipher(unsigned bits, bool cbc) {
    switch (bits) {
        case 128: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 192: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 256: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default: return nullptr;
    }
}

// One running cipher (ECB, or CBC chained from an all-zero IV) without padding.
class Blocks {
public:
    Blocks(const unsigned char* key, unsigned bits, bool cbc, bool encrypt)
        : m_ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free) {
        static const unsigned char kZeroIv[kBlock] = {};
        const EVP_CIPHER* cipher = Cipher(bits, cbc);
        m_ok = key && cipher && m_ctx &&
               EVP_CipherInit_ex(m_ctx.get(), cipher, nullptr, key, cbc ? kZeroIv : nullptr,
                                 encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_ctx.get(), 0) == 1;
    }
    bool ok() const { return m_ok; }
    // len is a multiple of 16.
    bool Run(const unsigned char* in, int len, unsigned char* out) {
        if (!m_ok) return false;
        if (len == 0) return true;
        int written = 0;
        m_ok = EVP_CipherUpdate(m_ctx.get(), out, &written, in, len) == 1 && written == len;
        return m_ok;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_ctx;
    bool m_ok = false;
};

class Md5 {
public:
    Md5() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        m_ok = m_ctx && EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) == 1;
    }
    void Add(const unsigned char* p, int len) {
        if (m_ok && len > 0) m_ok = EVP_DigestUpdate(m_ctx.get(), p, static_cast<size_t>(len)) == 1;
    }
    bool Final(unsigned char out[16]) {
        unsigned int n = 0;
        return m_ok && EVP_DigestFinal_ex(m_ctx.get(), out, &n) == 1 && n == 16;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx;
    bool m_ok = false;
};

// The trailer block: 15 zero bytes and r.
bool TrailerLength(const unsigned char* block, int* r) {
    for (int i = 0; i < kBlock - 1; ++i) {
        if (block[i] != 0) return false;
    }
    if (block[kBlock - 1] > 15) return false;
    *r = block[kBlock - 1];
    return true;
}

int Encrypt(const unsigned char* key, unsigned bits, const unsigned char* in, int inLen,
            unsigned char* out, int outCapacity, bool cbc, bool digest) {
    if (!key || !in || !out || inLen <= 0 || !Cipher(bits, cbc)) return -1;
    const int r = inLen % kBlock;
    const long long full = inLen - r;
    const long long need = full + (r ? kBlock : 0) + kBlock + (digest ? kBlock : 0);
    if (outCapacity < need) return -1;

    Blocks blocks(key, bits, cbc, true);
    Md5 md5;
    unsigned char last[kBlock] = {};
    if (!blocks.Run(in, static_cast<int>(full), out)) return -1;
    if (digest) md5.Add(in, static_cast<int>(full));
    long long pos = full;
    if (r) {
        std::memcpy(last, in + full, static_cast<size_t>(r));
        if (!blocks.Run(last, kBlock, out + pos)) return -1;
        if (digest) md5.Add(last, kBlock);
        pos += kBlock;
        OM::SecureWipe(last, sizeof last);
    }
    unsigned char trailer[kBlock] = {};
    trailer[kBlock - 1] = static_cast<unsigned char>(r);
    if (digest) {
        Blocks alone(key, bits, false, true);
        if (!alone.Run(trailer, kBlock, out + pos)) return -1;
        pos += kBlock;
        if (!md5.Final(out + pos)) return -1;
        pos += kBlock;
    } else {
        std::memcpy(out + pos, trailer, kBlock);
        pos += kBlock;
    }
    return static_cast<int>(pos);
}

// Decrypts the data blocks [in, in + dataLen) into out, which holds plainLen
// bytes (the last block may be partial). Optionally feeds every decrypted
// block, whole, to md5.
bool DecryptData(Blocks& blocks, const unsigned char* in, int dataLen, int plainLen,
                 unsigned char* out, Md5* md5) {
    const int direct = plainLen % kBlock ? dataLen - kBlock : dataLen;
    if (!blocks.Run(in, direct, out)) return false;
    if (md5) md5->Add(out, direct);
    if (direct == dataLen) return true;
    unsigned char last[kBlock];
    bool ok = blocks.Run(in + direct, kBlock, last);
    if (ok) {
        std::memcpy(out + direct, last, static_cast<size_t>(plainLen - direct));
        if (md5) md5->Add(last, kBlock);
    }
    OM::SecureWipe(last, sizeof last);
    return ok;
}

int DecryptRaw(const unsigned char* key, unsigned bits, const unsigned char* in, int inLen,
               unsigned char* out, int outCapacity, bool cbc) {
    if (!key || !in || !out || !Cipher(bits, cbc)) return -1;
    if (inLen < 2 * kBlock || inLen % kBlock) return -1;
    int r = 0;
    if (!TrailerLength(in + inLen - kBlock, &r)) return -1;
    const int dataLen = inLen - kBlock;
    const int plainLen = r ? dataLen - kBlock + r : dataLen;
    if (outCapacity < plainLen) return -1;
    Blocks blocks(key, bits, cbc, false);
    if (!DecryptData(blocks, in, dataLen, plainLen, out, nullptr)) {
        OM::SecureWipe(out, static_cast<size_t>(plainLen));
        return -1;
    }
    return plainLen;
}

}  // namespace

namespace OM {

bool om_aes_set_key(om_aes_context* ctx, const unsigned char* key, unsigned bits) {
    if (!ctx || !key || !Cipher(bits, false)) return false;
    const int nk = static_cast<int>(bits / 32);
    const int nr = nk + 6;
    const int total = 4 * (nr + 1);
    std::memset(ctx, 0, sizeof *ctx);
    ctx->nr = nr;
    for (int i = 0; i < nk; ++i) {
        ctx->erk[i] = (std::uint32_t{key[4 * i]} << 24) | (std::uint32_t{key[4 * i + 1]} << 16) |
                      (std::uint32_t{key[4 * i + 2]} << 8) | key[4 * i + 3];
    }
    std::uint32_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        std::uint32_t t = ctx->erk[i - 1];
        if (i % nk == 0) {
            t = SubWord((t << 8) | (t >> 24)) ^ (rcon << 24);
            rcon = Mul(static_cast<unsigned char>(rcon), 2);
        } else if (nk > 6 && i % nk == 4) {
            t = SubWord(t);
        }
        ctx->erk[i] = ctx->erk[i - nk] ^ t;
    }
    // Equivalent inverse cipher: rounds in reverse, inner ones through
    // InvMixColumns.
    for (int round = 0; round <= nr; ++round) {
        for (int c = 0; c < 4; ++c) {
            std::uint32_t w = ctx->erk[4 * (nr - round) + c];
            ctx->drk[4 * round + c] = (round == 0 || round == nr) ? w : InvMixWord(w);
        }
    }
    return true;
}

namespace {
void OneBlock(const om_aes_context* ctx, const unsigned char in[16], unsigned char out[16],
              bool encrypt) {
    if (!ctx || !in || !out || ctx->nr < 10 || ctx->nr > 14 || ctx->nr % 2) return;
    unsigned char key[32];
    const int nk = ctx->nr - 6;
    for (int i = 0; i < nk; ++i) {
        key[4 * i] = static_cast<unsigned char>(ctx->erk[i] >> 24);
        key[4 * i + 1] = static_cast<unsigned char>(ctx->erk[i] >> 16);
        key[4 * i + 2] = static_cast<unsigned char>(ctx->erk[i] >> 8);
        key[4 * i + 3] = static_cast<unsigned char>(ctx->erk[i]);
    }
    Blocks blocks(key, static_cast<unsigned>(nk * 32), false, encrypt);
    unsigned char tmp[kBlock];
    if (blocks.Run(in, kBlock, tmp)) std::memcpy(out, tmp, kBlock);
    OM::SecureWipe(key, sizeof key);
    OM::SecureWipe(tmp, sizeof tmp);
}
}  // namespace

void om_aes_encrypt(const om_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
    OneBlock(ctx, in, out, true);
}

void om_aes_decrypt(const om_aes_context* ctx, const unsigned char in[16], unsigned char out[16]) {
    OneBlock(ctx, in, out, false);
}

int om_aes_encrypt_ecb(const unsigned char* key, unsigned bits, const unsigned char* in,
                       int inLen, unsigned char* out, int outCapacity) {
    return Encrypt(key, bits, in, inLen, out, outCapacity, false, false);
}

int om_aes_encrypt_cbc(const unsigned char* key, unsigned bits, const unsigned char* in,
                       int inLen, unsigned char* out, int outCapacity) {
    return Encrypt(key, bits, in, inLen, out, outCapacity, true, false);
}

int om_aes_decrypt_ecb(const unsigned char* key, unsigned bits, const unsigned char* in,
                       int inLen, unsigned char* out, int outCapacity) {
    return DecryptRaw(key, bits, in, inLen, out, outCapacity, false);
}

int om_aes_decrypt_cbc(const unsigned char* key, unsigned bits, const unsigned char* in,
                       int inLen, unsigned char* out, int outCapacity) {
    return DecryptRaw(key, bits, in, inLen, out, outCapacity, true);
}

int om_aes_encrypt_cbc_md5(const unsigned char* key, unsigned bits, const unsigned char* in,
                           int inLen, unsigned char* out, int outCapacity) {
    return Encrypt(key, bits, in, inLen, out, outCapacity, true, true);
}

int om_aes_decrypt_cbc_md5(const unsigned char* key, unsigned bits, const unsigned char* in,
                           int inLen, unsigned char* out, int outCapacity) {
    if (!key || !in || !out || !Cipher(bits, true)) return -1;
    if (inLen < 3 * kBlock || inLen % kBlock) return -1;
    const int dataLen = inLen - 2 * kBlock;
    unsigned char trailer[kBlock];
    Blocks alone(key, bits, false, false);
    int r = 0;
    if (!alone.Run(in + dataLen, kBlock, trailer) || !TrailerLength(trailer, &r)) return -1;
    const int plainLen = r ? dataLen - kBlock + r : dataLen;
    if (outCapacity < plainLen) return -1;

    Blocks blocks(key, bits, true, false);
    Md5 md5;
    unsigned char digest[kBlock];
    const bool ok = DecryptData(blocks, in, dataLen, plainLen, out, &md5) && md5.Final(digest) &&
                    CRYPTO_memcmp(digest, in + inLen - kBlock, kBlock) == 0;
    if (!ok) {
        OM::SecureWipe(out, static_cast<size_t>(plainLen));
        return -1;
    }
    return plainLen;
}

}  // namespace OM
