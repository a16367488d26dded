#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>

#include "TestBytes.h"
#include <testing/WarnProbe.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using vltest::WarnProbe;

using bedrock_test::Hex;
using bedrock_test::Unhex;

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(gen());
    return v;
}

// Independent oracle: one AES-128 ECB block through OpenSSL directly.
std::vector<unsigned char> EcbBlock(const std::vector<unsigned char>& key,
                                    const unsigned char* block) {
    std::vector<unsigned char> out(32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, block, 16);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

std::string Md5Hex(const void* p, size_t n) {
    unsigned char d[16];
    unsigned len = 0;
    EVP_Digest(p, n, d, &len, EVP_md5(), nullptr);
    return Hex(d, 16);
}

const std::vector<unsigned char> kFipsKey = Unhex("000102030405060708090a0b0c0d0e0f");
const std::vector<unsigned char> kFipsPlain = Unhex("00112233445566778899aabbccddeeff");

}  // namespace

// FIPS-197 appendix C vectors through the context API, and the key schedule
// words of appendix A.1.
TEST(OMAes, BlockFunctionsMatchPublishedVectors) {
    struct Case {
        const char* key;
        unsigned bits;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", 128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", 192,
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 256,
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        OM::om_aes_context ctx{};
        ASSERT_TRUE(OM::om_aes_set_key(&ctx, Unhex(c.key).data(), c.bits));
        EXPECT_EQ(ctx.nr, static_cast<int>(c.bits / 32 + 6));
        unsigned char out[16] = {}, back[16] = {};
        OM::om_aes_encrypt(&ctx, kFipsPlain.data(), out);
        EXPECT_EQ(Hex(out, 16), c.cipher) << c.bits;
        OM::om_aes_decrypt(&ctx, out, back);
        EXPECT_EQ(Hex(back, 16), Hex(kFipsPlain.data(), 16)) << c.bits;
    }

    OM::om_aes_context ctx{};
    ASSERT_TRUE(OM::om_aes_set_key(&ctx, Unhex("2b7e151628aed2a6abf7158809cf4f3c").data(), 128));
    EXPECT_EQ(ctx.erk[4], 0xa0fafe17u);
    EXPECT_EQ(ctx.erk[43], 0xb6630ca6u);
    EXPECT_EQ(ctx.drk[0], ctx.erk[40]);  // the inverse cipher starts with the last round key

    EXPECT_FALSE(OM::om_aes_set_key(&ctx, kFipsKey.data(), 64));
    EXPECT_FALSE(OM::om_aes_set_key(&ctx, nullptr, 128));
}

TEST(OMAes, RawFormatBytes) {
    // One full block: ciphertext block, then the plain trailer with r = 0.
    unsigned char out[64];
    ASSERT_EQ(OM::om_aes_encrypt_ecb(kFipsKey.data(), 128, kFipsPlain.data(), 16, out, 32), 32);
    EXPECT_EQ(Hex(out, 32), "69c4e0d86a7b0430d8cdb78070b4c55a" + std::string(32, '0'));

    // Five bytes: zero-filled block, trailer of 15 zeros and 5.
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(OM::om_aes_encrypt_ecb(kFipsKey.data(), 128, five, 5, out, 32), 32);
    unsigned char block[16] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Hex(out, 16), Hex(EcbBlock(kFipsKey, block).data(), 16));
    for (int i = 16; i < 31; ++i) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[31], 5);

    // CBC chains the second block on the first ciphertext block.
    auto two = Bytes(20);
    ASSERT_EQ(OM::om_aes_encrypt_cbc(kFipsKey.data(), 128, two.data(), 20, out, 48), 48);
    unsigned char second[16] = {};
    std::memcpy(second, two.data() + 16, 4);
    for (int i = 0; i < 16; ++i) second[i] ^= out[i];
    EXPECT_EQ(Hex(out + 16, 16), Hex(EcbBlock(kFipsKey, second).data(), 16));
    EXPECT_EQ(out[47], 4);
}

TEST(OMAes, RawRoundTripsAndRejections) {
    WarnProbe probe;
    using Fn = int (*)(const unsigned char*, unsigned, const unsigned char*, int, unsigned char*,
                       int);
    const struct {
        Fn enc, dec;
    } modes[] = {{OM::om_aes_encrypt_ecb, OM::om_aes_decrypt_ecb},
                 {OM::om_aes_encrypt_cbc, OM::om_aes_decrypt_cbc}};
    for (const auto& m : modes) {
        for (int len : {1, 15, 16, 17, 32, 100}) {
            auto plain = Bytes(static_cast<size_t>(len), static_cast<unsigned>(len));
            const int expected = len % 16 ? len - len % 16 + 32 : len + 16;
            std::vector<unsigned char> enc(static_cast<size_t>(expected));
            EXPECT_EQ(m.enc(kFipsKey.data(), 128, plain.data(), len, enc.data(), expected - 1), -1);
            ASSERT_EQ(m.enc(kFipsKey.data(), 128, plain.data(), len, enc.data(), expected),
                      expected);
            std::vector<unsigned char> dec(static_cast<size_t>(len), 0xAB);
            EXPECT_EQ(m.dec(kFipsKey.data(), 128, enc.data(), expected, dec.data(), len - 1), -1);
            EXPECT_EQ(dec, std::vector<unsigned char>(static_cast<size_t>(len), 0xAB));
            ASSERT_EQ(m.dec(kFipsKey.data(), 128, enc.data(), expected, dec.data(), len), len);
            EXPECT_EQ(dec, plain);
            // A trailer whose padding bytes are not all zero is malformed.
            for (int i = expected - 16; i < expected - 1; ++i) {
                auto bad = enc;
                bad[static_cast<size_t>(i)] = 1;
                EXPECT_EQ(m.dec(kFipsKey.data(), 128, bad.data(), expected, dec.data(), len), -1);
            }
            auto bad = enc;
            bad.back() = 16;
            EXPECT_EQ(m.dec(kFipsKey.data(), 128, bad.data(), expected, dec.data(), len + 16), -1);
        }
        unsigned char buf[64] = {};
        EXPECT_EQ(m.enc(kFipsKey.data(), 128, buf, 0, buf, 64), -1);
        EXPECT_EQ(m.enc(kFipsKey.data(), 100, buf, 16, buf, 64), -1);
        EXPECT_EQ(m.dec(kFipsKey.data(), 128, buf, 16, buf, 64), -1);  // shorter than 32
        EXPECT_EQ(m.dec(kFipsKey.data(), 128, buf, 33, buf, 64), -1);  // not whole blocks
        EXPECT_EQ(m.enc(nullptr, 128, buf, 16, buf, 64), -1);
        EXPECT_EQ(m.dec(kFipsKey.data(), 128, nullptr, 32, buf, 64), -1);
    }
    unsigned char buf[64] = {};
    EXPECT_EQ(OM::om_aes_encrypt_cbc_md5(kFipsKey.data(), 128, buf, 16, buf, 47), -1);
    EXPECT_EQ(OM::om_aes_encrypt_cbc_md5(kFipsKey.data(), 128, nullptr, 16, buf, 64), -1);
    EXPECT_EQ(OM::om_aes_decrypt_cbc_md5(kFipsKey.data(), 128, buf, 48, buf, 64), -1);  // digest
    EXPECT_EQ(OM::om_aes_decrypt_cbc_md5(kFipsKey.data(), 192, buf, 32, buf, 64), -1);
    EXPECT_EQ(probe.Count(), 0) << "the raw block functions report nothing, they only fail";
}

// The digest format with the FIPS key: CBC data blocks, the trailer
// enciphered alone, then the MD5 of the zero-filled plaintext blocks.
TEST(OMCryptAes, DigestFormatBytes) {
    const auto* key = reinterpret_cast<const char*>(kFipsKey.data());
    struct Case {
        std::vector<unsigned char> plain;
    } cases[] = {{kFipsPlain}, {Unhex("0011223344")}};
    for (const auto& c : cases) {
        const int len = static_cast<int>(c.plain.size());
        const int r = len % 16;
        std::vector<char> out(64);
        ASSERT_EQ(OMCrypt_AES_Encrypt(key, 16, reinterpret_cast<const char*>(c.plain.data()), len,
                                      out.data(), 64),
                  48);
        unsigned char block[16] = {};
        std::memcpy(block, c.plain.data(), c.plain.size());
        unsigned char trailer[16] = {};
        trailer[15] = static_cast<unsigned char>(r);
        EXPECT_EQ(Hex(out.data(), 16), Hex(EcbBlock(kFipsKey, block).data(), 16));
        EXPECT_EQ(Hex(out.data() + 16, 16), Hex(EcbBlock(kFipsKey, trailer).data(), 16));
        EXPECT_EQ(Hex(out.data() + 32, 16), Md5Hex(block, 16));
    }
    std::vector<char> out(48);
    ASSERT_EQ(OMCrypt_AES_Encrypt(key, 16, reinterpret_cast<const char*>(kFipsPlain.data()), 16,
                                  out.data(), 48),
              48);
    EXPECT_EQ(Hex(out.data(), 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(OMCryptAes, CalcEncBufLen) {
    const struct {
        int n, len;
    } cases[] = {{16, 48}, {17, 64}, {1, 48}, {15, 48}, {32, 64}, {0, 32}, {-5, 32}};
    for (const auto& c : cases) {
        WarnProbe probe;
        EXPECT_EQ(OMCrypt_AES_CalcEncBufLen(c.n), c.len) << c.n;
        EXPECT_EQ(probe.Count(), c.n <= 0 ? 1 : 0) << c.n;
    }
}

TEST(OMCryptAes, EveryChangedByteIsRejectedAndLeavesNoPlaintext) {
    const std::string key = "0123456789abcdef-ignored-tail";
    for (int len : {16, 21}) {
        auto plain = Bytes(static_cast<size_t>(len));
        const int encLen = OMCrypt_AES_CalcEncBufLen(len);
        std::vector<char> enc(static_cast<size_t>(encLen));
        ASSERT_EQ(OMCrypt_AES_Encrypt(key.data(), static_cast<int>(key.size()),
                                      reinterpret_cast<const char*>(plain.data()), len, enc.data(),
                                      encLen),
                  encLen);
        std::vector<char> dec(static_cast<size_t>(len));
        // Only the first 16 key bytes count.
        ASSERT_EQ(OMCrypt_AES_Decrypt(key.data(), 16, enc.data(), encLen, dec.data(), len), len);
        EXPECT_EQ(std::memcmp(dec.data(), plain.data(), plain.size()), 0);

        for (int i = 0; i < encLen; ++i) {
            for (unsigned char flip : {0x01, 0x80}) {
                auto bad = enc;
                bad[static_cast<size_t>(i)] ^= static_cast<char>(flip);
                std::vector<char> out(static_cast<size_t>(len) + 32, 0);
                EXPECT_EQ(OMCrypt_AES_Decrypt(key.data(), 16, bad.data(), encLen, out.data(),
                                              static_cast<int>(out.size())),
                          -1)
                    << "byte " << i;
                EXPECT_EQ(out, std::vector<char>(out.size(), 0)) << "byte " << i;
            }
        }
        std::vector<char> small(static_cast<size_t>(len), 0x55);
        EXPECT_EQ(OMCrypt_AES_Decrypt(key.data(), 16, enc.data(), encLen, small.data(), len - 1),
                  -1);
        EXPECT_EQ(small, std::vector<char>(static_cast<size_t>(len), 0x55));
    }
}

TEST(OMCryptAes, KeyArguments) {
    char in[16] = {1}, out[48];
    // A key argument that selects no key, and a bad buffer with a caller's key,
    // are failed checks; with the default key only the raw functions refuse,
    // without a report, as they do for a capacity below the output length.
    constexpr int kMarker = OMCRYPT_DEFAULT_KEY_MARKER;
    const struct {
        const char* what;
        const char* key;
        int keyLen;
        const char* in;
        int inLen, capacity;
        bool reported;
    } refused[] = {
        {"key of 15 bytes", "0123456789abcde", 15, in, 16, 48, true},
        {"null key without the marker", nullptr, 16, in, 16, 48, true},
        {"null key, length 0", nullptr, 0, in, 16, 48, true},
        {"own key, null input", "0123456789abcdef", 16, nullptr, 16, 48, true},
        {"own key, input length 0", "0123456789abcdef", 16, in, 0, 48, true},
        {"own key, capacity 0", "0123456789abcdef", 16, in, 16, 0, true},
        {"own key, capacity one short", "0123456789abcdef", 16, in, 16, 47, false},
        {"default key, input length 0", nullptr, kMarker, in, 0, 48, false},
        {"default key, null input", nullptr, kMarker, nullptr, 16, 48, false},
        {"default key, capacity 0", nullptr, kMarker, in, 16, 0, false},
    };
    for (const auto& c : refused) {
        WarnProbe probe;
        EXPECT_EQ(OMCrypt_AES_Encrypt(c.key, c.keyLen, c.in, c.inLen, out, c.capacity), -1) << c.what;
        EXPECT_EQ(OMCrypt_AES_Decrypt(c.key, c.keyLen, c.in, c.inLen, out, c.capacity), -1) << c.what;
        EXPECT_EQ(probe.Count(), c.reported ? 2 : 0) << c.what;
    }

    // The default key is a setting: replacing it changes the ciphertext, and
    // restoring it reads what it wrote before.
    char withDefault[48], withOther[48], back[16];
    ASSERT_EQ(OMCrypt_AES_Encrypt(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, in, 16, withDefault, 48), 48);
    ASSERT_TRUE(OMCrypt_SetDefaultKey("fedcba9876543210", 16));
    ASSERT_EQ(OMCrypt_AES_Encrypt(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, in, 16, withOther, 48), 48);
    EXPECT_NE(std::memcmp(withDefault, withOther, 48), 0);
    EXPECT_EQ(OMCrypt_AES_Decrypt(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, withDefault, 48, back, 16),
              -1);
    EXPECT_EQ(OMCrypt_AES_Decrypt("fedcba9876543210", 16, withOther, 48, back, 16), 16);
    EXPECT_FALSE(OMCrypt_SetDefaultKey("short", 5));
    ASSERT_TRUE(OMCrypt_SetDefaultKey(nullptr, 0));
    EXPECT_EQ(OMCrypt_AES_Decrypt(nullptr, OMCRYPT_DEFAULT_KEY_MARKER, withDefault, 48, back, 16),
              16);
    EXPECT_EQ(std::memcmp(back, in, 16), 0);
}

TEST(OMCryptDigest, KnownDigests) {
    const struct {
        const char* text;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases) {
        const int len = static_cast<int>(std::strlen(c.text));
        char md5[16], sha1[21];
        std::memset(sha1, 0x7F, sizeof sha1);
        ASSERT_TRUE(OMCrypt_MD5Hash(c.text, len, md5));
        EXPECT_EQ(Hex(md5, 16), c.md5);
        ASSERT_TRUE(OMCrypt_SHA1Hash(c.text, len, sha1));
        EXPECT_EQ(Hex(sha1, 20), c.sha1);
        EXPECT_EQ(sha1[20], 0);
    }
    WarnProbe probe;
    char out[21];
    EXPECT_FALSE(OMCrypt_MD5Hash(nullptr, 3, out));
    EXPECT_FALSE(OMCrypt_MD5Hash("abc", 0, out));
    EXPECT_FALSE(OMCrypt_SHA1Hash("abc", -1, out));
    EXPECT_FALSE(OMCrypt_SHA1Hash("abc", 3, nullptr));
    EXPECT_EQ(probe.Count(), 4);
}

namespace {

// A key pair made for the test run only.
struct TestRsaKeys {
    std::string publicPem, privatePem;
    explicit TestRsaKeys(unsigned bits = 1024) {
        EVP_PKEY* key = EVP_RSA_gen(bits);
        BIO* pub = BIO_new(BIO_s_mem());
        BIO* priv = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(pub, key);
        // Traditional PKCS#1 form: "BEGIN RSA PRIVATE KEY".
        PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
        publicPem = Drain(pub);
        privatePem = Drain(priv);
        BIO_free(pub);
        BIO_free(priv);
        EVP_PKEY_free(key);
    }
    static std::string Drain(BIO* bio) {
        char* p = nullptr;
        long n = BIO_get_mem_data(bio, &p);
        return std::string(p, static_cast<size_t>(n));
    }
    // The base64 body alone, as the bare form expects.
    static std::string Bare(const std::string& pem) {
        std::string body;
        size_t start = pem.find('\n') + 1, end = pem.rfind("-----END");
        for (size_t i = start; i < end; ++i) {
            if (pem[i] != '\n') body += pem[i];
        }
        return body;
    }
};

}  // namespace

TEST(OMCryptRsa, RoundTripsInBothDirections) {
    const TestRsaKeys keys;
    ASSERT_NE(keys.privatePem.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    using Fn = int (*)(const char*, bool, const char*, int, char*, int);
    const struct {
        Fn enc, dec;
        bool encWithPublic;
    } directions[] = {{OMCrypt_RSA_PublicEncrypt, OMCrypt_RSA_PrivateDecrypt, true},
                      {OMCrypt_RSA_PrivateEncrypt, OMCrypt_RSA_PublicDecrypt, false}};
    for (const auto& d : directions) {
        for (bool bare : {false, true}) {
            const std::string encKey = d.encWithPublic ? keys.publicPem : keys.privatePem;
            const std::string decKey = d.encWithPublic ? keys.privatePem : keys.publicPem;
            const std::string ek = bare ? TestRsaKeys::Bare(encKey) : encKey;
            const std::string dk = bare ? TestRsaKeys::Bare(decKey) : decKey;
            for (int len : {1, 117, 118, 300}) {
                auto plain = Bytes(static_cast<size_t>(len));
                const int encLen = OMCrypt_RSA_CalcEncBufLen(len);
                std::vector<char> enc(static_cast<size_t>(encLen));
                ASSERT_EQ(d.enc(ek.c_str(), bare, reinterpret_cast<const char*>(plain.data()), len,
                                enc.data(), encLen),
                          encLen)
                    << len << " bare " << bare;
                EXPECT_EQ(d.enc(ek.c_str(), bare, reinterpret_cast<const char*>(plain.data()), len,
                                enc.data(), encLen - 1),
                          -1);
                std::vector<char> dec(static_cast<size_t>(encLen));
                ASSERT_EQ(d.dec(dk.c_str(), bare, enc.data(), encLen, dec.data(), encLen), len);
                EXPECT_EQ(std::memcmp(dec.data(), plain.data(), plain.size()), 0);
                EXPECT_EQ(d.dec(dk.c_str(), bare, enc.data(), encLen - 1, dec.data(), encLen), -1);
            }
        }
    }
    // Public encryption is randomised; private "encryption" (type-1 padding) is not.
    char a[128], b[128];
    ASSERT_EQ(OMCrypt_RSA_PrivateEncrypt(keys.privatePem.c_str(), false, "x", 1, a, 128), 128);
    ASSERT_EQ(OMCrypt_RSA_PrivateEncrypt(keys.privatePem.c_str(), false, "x", 1, b, 128), 128);
    EXPECT_EQ(std::memcmp(a, b, 128), 0);
}

TEST(OMCryptRsa, Rejections) {
    const TestRsaKeys keys;
    const TestRsaKeys other;
    const TestRsaKeys big(2048);
    char enc[128], dec[128];
    ASSERT_EQ(OMCrypt_RSA_PublicEncrypt(keys.publicPem.c_str(), false, "hello", 5, enc, 128), 128);
    // Each refusal below is one failed check.
    WarnProbe probe;
    EXPECT_EQ(OMCrypt_RSA_PrivateDecrypt(other.privatePem.c_str(), false, enc, 128, dec, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt("", false, "hello", 5, enc, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt(nullptr, false, "hello", 5, enc, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt("not a key", false, "hello", 5, enc, 128), -1);
    // A private key where a public one is expected, and a key of another size.
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt(keys.privatePem.c_str(), false, "hello", 5, enc, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt(big.publicPem.c_str(), false, "hello", 5, enc, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PublicEncrypt(keys.publicPem.c_str(), false, "hello", 0, enc, 128), -1);
    EXPECT_EQ(OMCrypt_RSA_PrivateDecrypt(keys.privatePem.c_str(), false, enc, 100, dec, 128), -1);
    EXPECT_EQ(probe.Count(), 8);

    EXPECT_EQ(OMCrypt_RSA_CalcEncBufLen(117), 128);
    EXPECT_EQ(OMCrypt_RSA_CalcEncBufLen(118), 256);
    EXPECT_EQ(OMCrypt_RSA_CalcEncBufLen(1), 128);
    EXPECT_EQ(OMCrypt_RSA_CalcEncBufLen(0), 128);
    EXPECT_EQ(probe.Count(), 9);
}

TEST(OMCompress, ZLibRoundTripAndLimits) {
    const std::string text(5000, 'a');
    std::vector<char> packed(100);
    const int n = OM::DataProc_ZLib(text.data(), 5000, packed.data(), 100);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // zlib header
    std::vector<char> back(5000);
    EXPECT_EQ(OM::DataRevert_ZLib(packed.data(), n, back.data(), 5000), 5000);
    EXPECT_EQ(std::string(back.data(), 5000), text);
    EXPECT_EQ(OM::DataRevert_ZLib(packed.data(), n, back.data(), 4999), 0);
    EXPECT_EQ(OM::DataProc_ZLib(text.data(), 5000, packed.data(), 5), 0);
    EXPECT_EQ(OM::DataRevert_ZLib(text.data(), 100, back.data(), 5000), 0);
}

TEST(OMCompress, StoredFormRoundTripsIncompressibleData) {
    const std::string key = "0123456789abcdef";
    for (size_t size : {size_t{1}, size_t{100}, size_t{70000}, size_t{4} << 20}) {
        auto data = Bytes(size, static_cast<unsigned>(size));
        const int cap = OM::DataProc_ZLib_AES_CalcBufLen(static_cast<int>(size));
        std::vector<char> stored(static_cast<size_t>(cap));
        const int n = OM::DataProc_ZLib_AES(key.data(), 16, reinterpret_cast<const char*>(data.data()),
                                            static_cast<int>(size), stored.data(), cap);
        ASSERT_GT(n, 0) << size;
        // Random data grows in zlib: 4 MiB no longer fit the old len + 128 budget.
        if (size == (size_t{4} << 20)) {
            EXPECT_GT(n, static_cast<int>(size) + 128);
        }

        // The layout inside: [length LE][zlib stream].
        std::vector<char> inner(static_cast<size_t>(n));
        const int innerLen = OMCrypt_AES_Decrypt(key.data(), 16, stored.data(), n, inner.data(), n);
        ASSERT_GT(innerLen, 4);
        std::uint32_t storedLen = 0;
        std::memcpy(&storedLen, inner.data(), 4);
        EXPECT_EQ(storedLen, size);
        EXPECT_EQ(static_cast<unsigned char>(inner[4]), 0x78);

        char* result = nullptr;
        ASSERT_EQ(OM::DataRevert_ZLib_AES(key.data(), 16, stored.data(), n, &result),
                  static_cast<int>(size));
        EXPECT_EQ(std::memcmp(result, data.data(), size), 0);
        delete[] result;

        WarnProbe probe;
        EXPECT_EQ(OM::DataProc_ZLib_AES(key.data(), 16, reinterpret_cast<const char*>(data.data()),
                                        static_cast<int>(size), stored.data(), n - 1),
                  0);
        EXPECT_EQ(probe.Count(), 1);
    }
}

namespace {

// Builds a stored form around any inner bytes, as a forger with the key could.
std::vector<char> Seal(const std::string& key, const std::vector<char>& inner) {
    std::vector<char> out(static_cast<size_t>(OMCrypt_AES_CalcEncBufLen(static_cast<int>(inner.size()))));
    const int n = OMCrypt_AES_Encrypt(key.data(), 16, inner.data(), static_cast<int>(inner.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

std::vector<char> Inner(std::uint32_t storedLen, const std::string& data) {
    std::vector<char> inner(4);
    std::memcpy(inner.data(), &storedLen, 4);
    std::vector<char> z(data.size() + 64);
    const int n = OM::DataProc_ZLib(data.data(), static_cast<int>(data.size()), z.data(),
                                    static_cast<int>(z.size()));
    inner.insert(inner.end(), z.begin(), z.begin() + n);
    return inner;
}

}  // namespace

TEST(OMCompress, StoredFormRejectsBadContentWithoutLeaks) {
    const std::string key = "0123456789abcdef";
    const std::string data = "some user data, some user data, some user data";
    const struct {
        const char* what;
        std::vector<char> stored;
    } cases[] = {
        {"length one too big", Seal(key, Inner(static_cast<std::uint32_t>(data.size() + 1), data))},
        {"length one too small", Seal(key, Inner(static_cast<std::uint32_t>(data.size() - 1), data))},
        {"huge length", Seal(key, Inner(0x7FFFFFFFu, data))},
        {"negative length", Seal(key, Inner(0x80000000u, data))},
        {"zero length", Seal(key, Inner(0, data))},
        {"not zlib", Seal(key, {'\x05', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'})},
        {"too short inside", Seal(key, {'\x05', 0, 0, 0})},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.stored.empty()) << c.what;
        char* result = nullptr;
        WarnProbe probe;
        EXPECT_EQ(OM::DataRevert_ZLib_AES(key.data(), 16, c.stored.data(),
                                          static_cast<int>(c.stored.size()), &result),
                  0)
            << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
        EXPECT_EQ(probe.Count(), 1) << c.what;
    }
    auto good = Seal(key, Inner(static_cast<std::uint32_t>(data.size()), data));
    char* result = nullptr;
    ASSERT_EQ(OM::DataRevert_ZLib_AES(key.data(), 16, good.data(), static_cast<int>(good.size()),
                                      &result),
              static_cast<int>(data.size()));
    EXPECT_EQ(std::string(result, data.size()), data);
    // A result pointer that already holds something is refused untouched.
    WarnProbe probe;
    char* held = result;
    EXPECT_EQ(OM::DataRevert_ZLib_AES(key.data(), 16, good.data(), static_cast<int>(good.size()),
                                      &result),
              0);
    EXPECT_EQ(result, held);
    EXPECT_EQ(OM::DataRevert_ZLib_AES(key.data(), 16, good.data(), 4, &result), 0);
    EXPECT_EQ(probe.Count(), 2);
    delete[] result;
    result = nullptr;
    EXPECT_EQ(OM::DataRevert_ZLib_AES("fedcba9876543210", 16, good.data(),
                                      static_cast<int>(good.size()), &result),
              0);
    EXPECT_EQ(result, nullptr);
}

// The wipe of a string reaches its whole buffer: text beyond the size (left
// by a shortening, or by a move that copied a short text out) is a copy of
// the secret too.
TEST(OMSecureWipe, StringWipeReachesTheWholeBufferNotOnlyTheSize) {
    // Reads bytes between size() and capacity(): inside the buffer, where
    // the old text lies.
    const auto spareHolds = [](const std::string& s, std::string_view text) {
        return std::string_view(s.data(), s.capacity()).find(text) != std::string_view::npos;
    };
    const auto allZero = [](const std::string& s) {
        for (std::size_t i = 0; i <= s.capacity(); ++i)
            if (s.data()[i] != 0) return false;
        return true;
    };

    std::string shortened = "a cipher longer than the in-place buffer";
    shortened.resize(2);
    ASSERT_TRUE(spareHolds(shortened, "longer than"));
    OM::SecureWipe(shortened);
    EXPECT_TRUE(shortened.empty());
    EXPECT_TRUE(allZero(shortened));

    std::string moved = "short pin";  // kept in place, so a move copies it
    std::string taker = std::move(moved);
    EXPECT_EQ(taker, "short pin");
    OM::SecureWipe(moved);
    EXPECT_TRUE(allZero(moved));

    unsigned char key[16];
    std::memset(key, 0xA5, sizeof key);
    OM::SecureWipe(key, sizeof key);
    EXPECT_EQ(std::memcmp(key, std::string(16, '\0').data(), 16), 0);
    OM::SecureWipe(nullptr, 4);  // nothing to do, nothing broken
}
