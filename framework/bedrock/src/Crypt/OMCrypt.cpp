// The cipher wrappers of the client: AES-128 in the digest format with the
// caller's or the default key, and the MD5 / SHA-1 digests.
#include "Crypt/CryptInternal.h"

#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>

void OM::SecureWipe(void* data, std::size_t len) {
    if (data && len) OPENSSL_cleanse(data, len);
}

void OM::SecureWipe(std::string& secret) {
    // data() reaches capacity() + 1 characters, the terminator's place
    // included; all of them may hold text of an earlier value.
    OPENSSL_cleanse(secret.data(), secret.capacity() + 1);
    secret.clear();
}

namespace {

// The shipped value of the default-key setting. Files stored with the
// default key read back only while this setting is unchanged.
constexpr unsigned char kShippedDefaultKey[OMCRYPT_DEFAULT_KEY_LEN] = {
    0x3A, 0x91, 0x5C, 0xE2, 0x07, 0xB4, 0x6F, 0x18, 0xD3, 0x4E, 0xA9, 0x72, 0x25, 0xC0, 0x8B, 0x5D};

struct DefaultKey {
    OMCriticalSection lock;
    unsigned char key[OMCRYPT_DEFAULT_KEY_LEN];
    DefaultKey() { std::memcpy(key, kShippedDefaultKey, sizeof key); }
};

DefaultKey& TheDefaultKey() {
    static DefaultKey k;
    return k;
}

// Copies the key that a wrapper call selects into `key`. Returns false (with a
// report) for a key argument that selects nothing. `isDefault` tells the
// caller whether the further argument checks are reported.
bool SelectKey(const char* key, int keyLen, unsigned char out[16], bool* isDefault) {
    *isDefault = false;
    if (!key) {
        if (keyLen != OMCRYPT_DEFAULT_KEY_MARKER) {
            OM_WARN();
            return false;
        }
        DefaultKey& d = TheDefaultKey();
        OMCriticalSectionAutoEL guard(&d.lock);
        std::memcpy(out, d.key, sizeof d.key);
        *isDefault = true;
        return true;
    }
    if (keyLen < OMCRYPT_DEFAULT_KEY_LEN) {
        OM_WARN();
        return false;
    }
    std::memcpy(out, key, OMCRYPT_DEFAULT_KEY_LEN);
    return true;
}

using RawAes = int (*)(const unsigned char*, unsigned, const unsigned char*, int, unsigned char*,
                       int);

int RunWithKey(RawAes fn, const char* key, int keyLen, const char* in, int inLen, char* out,
               int outCapacity) {
    unsigned char k[OMCRYPT_DEFAULT_KEY_LEN];
    bool isDefault = false;
    if (!SelectKey(key, keyLen, k, &isDefault)) return -1;
    if (!isDefault && (!in || inLen <= 0 || !out || outCapacity <= 0)) {
        OM::SecureWipe(k, sizeof k);
        OM_WARN();
        return -1;
    }
    const int n = fn(k, 128, reinterpret_cast<const unsigned char*>(in), inLen,
                     reinterpret_cast<unsigned char*>(out), outCapacity);
    OM::SecureWipe(k, sizeof k);
    return n;
}

bool Digest(const EVP_MD* md, const char* data, int len, char* out) {
    if (!data || len <= 0 || !out) {
        OM_WARN();
        return false;
    }
    unsigned int n = 0;
    if (EVP_Digest(data, static_cast<size_t>(len), reinterpret_cast<unsigned char*>(out), &n, md,
                   nullptr) != 1) {
        OM_WARN();
        return false;
    }
    return true;
}

}  // namespace

namespace bedrock_crypt {

long long AesEncLen(long long n) {
    if (n <= 0) return 32;
    const long long r = n % 16;
    return r ? n - r + 48 : n + 32;
}

}  // namespace bedrock_crypt

bool OMCrypt_SetDefaultKey(const char* key, int keyLen) {
    if (key && keyLen != OMCRYPT_DEFAULT_KEY_LEN) {
        OM_WARN();
        return false;
    }
    DefaultKey& d = TheDefaultKey();
    OMCriticalSectionAutoEL guard(&d.lock);
    std::memcpy(d.key, key ? reinterpret_cast<const unsigned char*>(key) : kShippedDefaultKey,
                sizeof d.key);
    return true;
}

int OMCrypt_AES_Encrypt(const char* key, int keyLen, const char* in, int inLen, char* out,
                        int outCapacity) {
    return RunWithKey(&OM::om_aes_encrypt_cbc_md5, key, keyLen, in, inLen, out, outCapacity);
}

int OMCrypt_AES_Decrypt(const char* key, int keyLen, const char* in, int inLen, char* out,
                        int outCapacity) {
    return RunWithKey(&OM::om_aes_decrypt_cbc_md5, key, keyLen, in, inLen, out, outCapacity);
}

int OMCrypt_AES_CalcEncBufLen(int n) {
    if (n <= 0) {
        OM_WARN();
        return 32;
    }
    const long long len = bedrock_crypt::AesEncLen(n);
    if (len > INT_MAX) {
        // No int-sized buffer can hold it. The largest int keeps callers that
        // compare capacities with this value safe: the raw functions check the
        // true length and refuse.
        OM_WARN();
        return INT_MAX;
    }
    return static_cast<int>(len);
}

bool OMCrypt_MD5Hash(const char* data, int len, char* out) {
    return Digest(EVP_md5(), data, len, out);
}

bool OMCrypt_SHA1Hash(const char* data, int len, char* out) {
    if (!Digest(EVP_sha1(), data, len, out)) return false;
    out[20] = 0;
    return true;
}
