// zlib compression, alone and combined with the AES digest format into the
// client's stored form:
//   AES digest format (128-bit key) of
//   [uncompressed length, 4 bytes LE, signed][zlib stream]
#pragma once

#include <Bedrock/BedrockExport.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>

#include <new>

namespace OM {

// One-call zlib compression (default level) / decompression. Return the
// output length, or 0.
BEDROCK_EXPORT int DataProc_ZLib(const char* in, int inLen, char* out, int outCapacity);
BEDROCK_EXPORT int DataRevert_ZLib(const char* in, int inLen, char* out, int outCapacity);

// A capacity that always holds the stored form of n bytes, however badly they
// compress; 0 when no int-sized buffer can.
BEDROCK_EXPORT int DataProc_ZLib_AES_CalcBufLen(int n);

// The stored form of in; its length, or 0. Key rules are those of
// OMCrypt_AES_Encrypt.
BEDROCK_EXPORT int DataProc_ZLib_AES(const char* key, int keyLen, const char* in, int inLen,
                                     char* out, int outCapacity);

// Reverses the stored form into a new array in *result (freed by the caller
// with delete[]); returns the data length. On failure returns 0 and leaves
// *result null. The stored length is checked against what the compressed
// data can possibly hold before anything is allocated for it.
inline int DataRevert_ZLib_AES(const char* key, int keyLen, const char* in, int inLen,
                               char** result) {
    if (!in || inLen < 5 || !result || *result) {
        OM_WARN();
        return 0;
    }
    // Deflate never expands more than 1032 to 1.
    constexpr long long kMaxRatio = 1032;
    char* plain = new (std::nothrow) char[static_cast<unsigned>(inLen)];
    int n = 0;
    if (plain) {
        const int len = OMCrypt_AES_Decrypt(key, keyLen, in, inLen, plain, inLen);
        if (len >= 5) {
            const auto* p = reinterpret_cast<const unsigned char*>(plain);
            const int stored = static_cast<int>(static_cast<unsigned>(p[0]) |
                                                (static_cast<unsigned>(p[1]) << 8) |
                                                (static_cast<unsigned>(p[2]) << 16) |
                                                (static_cast<unsigned>(p[3]) << 24));
            if (stored > 0 && stored <= (len - 4) * kMaxRatio) {
                *result = new (std::nothrow) char[static_cast<unsigned>(stored)];
                if (*result && DataRevert_ZLib(plain + 4, len - 4, *result, stored) == stored) {
                    n = stored;
                }
            }
        }
        if (len > 0) SecureWipe(plain, static_cast<std::size_t>(len));
        delete[] plain;
    }
    if (n == 0) {
        delete[] *result;
        *result = nullptr;
        OM_WARN();
    }
    return n;
}

}  // namespace OM
