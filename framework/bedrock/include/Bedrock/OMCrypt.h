// AES with this library's own block format (optionally with an integrity
// digest), RSA with PEM keys, and the MD5 / SHA-1 digests.
//
// Block format for L >= 1 plaintext bytes, r = L mod 16:
//   raw:    [data blocks, last one zero-filled][15 zero bytes + r, plain]
//   digest: [data blocks, CBC, zero IV][15 zero bytes + r, encrypted alone]
//           [MD5 of the zero-filled plaintext blocks, plain]
// Stored files and peers depend on these bytes.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace OM {

// The one wipe of the code base (over OPENSSL_cleanse, which the optimiser
// cannot drop): every buffer that held a password, cipher, token or key is
// wiped with it before it is freed or reused.
BEDROCK_EXPORT void SecureWipe(void* data, std::size_t len);
// Wipes the string's whole buffer, its spare capacity included (a moved-from
// or shortened string keeps old text beyond its size), and leaves it empty.
BEDROCK_EXPORT void SecureWipe(std::string& secret);

// An expanded AES key: encryption round keys, decryption round keys (in the
// order the inverse cipher uses them) and the number of rounds.
struct om_aes_context {
    std::uint32_t erk[64];
    std::uint32_t drk[64];
    int nr;
};

// Key sizes are in bits: 128, 192 or 256. None of these report failed checks;
// every failure is false or -1.
BEDROCK_EXPORT bool om_aes_set_key(om_aes_context* ctx, const unsigned char* key, unsigned bits);
BEDROCK_EXPORT void om_aes_encrypt(const om_aes_context* ctx, const unsigned char in[16],
                                   unsigned char out[16]);
BEDROCK_EXPORT void om_aes_decrypt(const om_aes_context* ctx, const unsigned char in[16],
                                   unsigned char out[16]);

// Raw format. Return the output (or plaintext) length, or -1.
BEDROCK_EXPORT int om_aes_encrypt_ecb(const unsigned char* key, unsigned bits,
                                      const unsigned char* in, int inLen, unsigned char* out,
                                      int outCapacity);
BEDROCK_EXPORT int om_aes_encrypt_cbc(const unsigned char* key, unsigned bits,
                                      const unsigned char* in, int inLen, unsigned char* out,
                                      int outCapacity);
BEDROCK_EXPORT int om_aes_decrypt_ecb(const unsigned char* key, unsigned bits,
                                      const unsigned char* in, int inLen, unsigned char* out,
                                      int outCapacity);
BEDROCK_EXPORT int om_aes_decrypt_cbc(const unsigned char* key, unsigned bits,
                                      const unsigned char* in, int inLen, unsigned char* out,
                                      int outCapacity);

// Digest format. Decryption verifies the trailer and the digest before it
// returns; on a mismatch it returns -1 and leaves zeros, never unverified
// plaintext, in the part of out it used.
BEDROCK_EXPORT int om_aes_encrypt_cbc_md5(const unsigned char* key, unsigned bits,
                                          const unsigned char* in, int inLen, unsigned char* out,
                                          int outCapacity);
BEDROCK_EXPORT int om_aes_decrypt_cbc_md5(const unsigned char* key, unsigned bits,
                                          const unsigned char* in, int inLen, unsigned char* out,
                                          int outCapacity);

}  // namespace OM

// keyLen value that, with a null key, selects the process-wide default key.
constexpr int OMCRYPT_DEFAULT_KEY_MARKER = static_cast<int>(0xFEED111Eu);
constexpr int OMCRYPT_DEFAULT_KEY_LEN = 16;

// The default AES-128 key is a setting of the installation. Every module of a
// process must see the same value; files stored with one default key read
// back only with that key. Setting it takes exactly 16 bytes; a null key
// restores the shipped value.
BEDROCK_EXPORT bool OMCrypt_SetDefaultKey(const char* key, int keyLen);

// Digest-format AES-128 with the first 16 bytes of key (keyLen >= 16), or
// with the default key (null key, keyLen == OMCRYPT_DEFAULT_KEY_MARKER).
BEDROCK_EXPORT int OMCrypt_AES_Encrypt(const char* key, int keyLen, const char* in, int inLen,
                                       char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_AES_Decrypt(const char* key, int keyLen, const char* in, int inLen,
                                       char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_AES_CalcEncBufLen(int n);

// RSA, PKCS#1 v1.5, 1024-bit keys as PEM text (public: SubjectPublicKeyInfo,
// private: PKCS#1). With bare = true the key is the base64 body only.
// Plaintext runs in chunks of at most 117 bytes, each a 128-byte block.
BEDROCK_EXPORT int OMCrypt_RSA_PublicEncrypt(const char* key, bool bare, const char* in,
                                             int inLen, char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_RSA_PrivateEncrypt(const char* key, bool bare, const char* in,
                                              int inLen, char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_RSA_PublicDecrypt(const char* key, bool bare, const char* in,
                                             int inLen, char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_RSA_PrivateDecrypt(const char* key, bool bare, const char* in,
                                              int inLen, char* out, int outCapacity);
BEDROCK_EXPORT int OMCrypt_RSA_CalcEncBufLen(int n);

// out receives 16 digest bytes (MD5) or 20 digest bytes and a NUL (SHA-1).
BEDROCK_EXPORT bool OMCrypt_MD5Hash(const char* data, int len, char* out);
BEDROCK_EXPORT bool OMCrypt_SHA1Hash(const char* data, int len, char* out);
