// RSA with PKCS#1 v1.5 padding in fixed 128-byte blocks, keys as PEM text.
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kRsaBlock = 128;
constexpr int kRsaChunk = 117;  // 128 minus the 11 bytes of PKCS#1 v1.5 padding

enum class Op { PublicEncrypt, PrivateEncrypt, PublicDecrypt, PrivateDecrypt };

bool IsPublic(Op op) { return op == Op::PublicEncrypt || op == Op::PublicDecrypt; }
bool IsEncrypt(Op op) { return op == Op::PublicEncrypt || op == Op::PrivateEncrypt; }

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

PKey LoadKey(const char* key, bool bare, bool isPublic) {
    PKey none(nullptr, &EVP_PKEY_free);
    if (!key || !*key) return none;
    std::string text;
    if (bare) {
        const char* type = isPublic ? "PUBLIC KEY" : "RSA PRIVATE KEY";
        // Room for all of it first: a growing string would leave parts of the
        // key behind in the buffers it outgrew.
        text.reserve(2 * std::strlen(type) + std::strlen(key) + 40);
        text.append("-----BEGIN ").append(type).append("-----\n");
        text.append(key).append("\n-----END ").append(type).append("-----\n");
    } else {
        text = key;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
    EVP_PKEY* raw = nullptr;
    if (bio) {
        raw = isPublic ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)
                       : PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    }
    OM::SecureWipe(text);
    if (raw && EVP_PKEY_get_base_id(raw) != EVP_PKEY_RSA) {
        EVP_PKEY_free(raw);
        raw = nullptr;
    }
    return PKey(raw, &EVP_PKEY_free);
}

// Prepares a context for one of the four raw PKCS#1 v1.5 operations. The
// private "encrypt" is a signature without digest info and the public
// "decrypt" its recovery, as the classic raw RSA calls did.
PKeyCtx MakeCtx(EVP_PKEY* key, Op op) {
    PKeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx) return ctx;
    int init = 0;
    switch (op) {
        case Op::PublicEncrypt: init = EVP_PKEY_encrypt_init(ctx.get()); break;
        case Op::PrivateDecrypt: init = EVP_PKEY_decrypt_init(ctx.get()); break;
        case Op::PrivateEncrypt: init = EVP_PKEY_sign_init(ctx.get()); break;
        case Op::PublicDecrypt: init = EVP_PKEY_verify_recover_init(ctx.get()); break;
    }
    if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) ctx.reset();
    return ctx;
}

// One block. Returns the output length, or -1.
int RunBlock(EVP_PKEY_CTX* ctx, Op op, const unsigned char* in, int inLen, unsigned char* out,
             size_t outCapacity) {
    size_t n = outCapacity;
    int rc = 0;
    switch (op) {
        case Op::PublicEncrypt: rc = EVP_PKEY_encrypt(ctx, out, &n, in, static_cast<size_t>(inLen)); break;
        case Op::PrivateDecrypt: rc = EVP_PKEY_decrypt(ctx, out, &n, in, static_cast<size_t>(inLen)); break;
        case Op::PrivateEncrypt: rc = EVP_PKEY_sign(ctx, out, &n, in, static_cast<size_t>(inLen)); break;
        case Op::PublicDecrypt:
            rc = EVP_PKEY_verify_recover(ctx, out, &n, in, static_cast<size_t>(inLen));
            break;
    }
    return rc == 1 ? static_cast<int>(n) : -1;
}

int Run(Op op, const char* key, bool bare, const char* in, int inLen, char* out,
        int outCapacity) {
    if (!key || !*key || !in || inLen <= 0 || !out || outCapacity <= 0) {
        OM_WARN();
        return -1;
    }
    const bool encrypt = IsEncrypt(op);
    if (encrypt ? outCapacity < OMCrypt_RSA_CalcEncBufLen(inLen)
                : (inLen % kRsaBlock != 0 || outCapacity < inLen)) {
        OM_WARN();
        return -1;
    }
    PKey pkey = LoadKey(key, bare, IsPublic(op));
    PKeyCtx ctx = pkey ? MakeCtx(pkey.get(), op) : PKeyCtx(nullptr, &EVP_PKEY_CTX_free);
    if (!ctx) {
        OM_WARN();
        return -1;
    }
    auto* src = reinterpret_cast<const unsigned char*>(in);
    auto* dst = reinterpret_cast<unsigned char*>(out);
    const int step = encrypt ? kRsaChunk : kRsaBlock;
    int total = 0;
    unsigned char block[kRsaBlock * 4];  // room for any key the loader accepts up to 4096 bits
    for (int pos = 0; pos < inLen; pos += step) {
        const int len = inLen - pos < step ? inLen - pos : step;
        // A key of another size than 1024 bits fails here: the block is not 128 bytes.
        const int n = RunBlock(ctx.get(), op, src + pos, len, block, sizeof block);
        const bool good = encrypt ? n == kRsaBlock : n > 0;
        if (!good) {
            OM::SecureWipe(block, sizeof block);
            OM_WARN();
            return -1;
        }
        std::memcpy(dst + total, block, static_cast<size_t>(n));
        total += n;
    }
    OM::SecureWipe(block, sizeof block);
    return total;
}

}  // namespace

int OMCrypt_RSA_PublicEncrypt(const char* key, bool bare, const char* in, int inLen, char* out,
                              int outCapacity) {
    return Run(Op::PublicEncrypt, key, bare, in, inLen, out, outCapacity);
}

int OMCrypt_RSA_PrivateEncrypt(const char* key, bool bare, const char* in, int inLen, char* out,
                               int outCapacity) {
    return Run(Op::PrivateEncrypt, key, bare, in, inLen, out, outCapacity);
}

int OMCrypt_RSA_PublicDecrypt(const char* key, bool bare, const char* in, int inLen, char* out,
                              int outCapacity) {
    return Run(Op::PublicDecrypt, key, bare, in, inLen, out, outCapacity);
}

int OMCrypt_RSA_PrivateDecrypt(const char* key, bool bare, const char* in, int inLen, char* out,
                               int outCapacity) {
    return Run(Op::PrivateDecrypt, key, bare, in, inLen, out, outCapacity);
}

int OMCrypt_RSA_CalcEncBufLen(int n) {
    if (n <= 0) {
        OM_WARN();
        return kRsaBlock;
    }
    const long long len = kRsaBlock * ((static_cast<long long>(n) + kRsaChunk - 1) / kRsaChunk);
    if (len > INT_MAX) {
        OM_WARN();
        return INT_MAX;  // no int-sized buffer reaches it
    }
    return static_cast<int>(len);
}
