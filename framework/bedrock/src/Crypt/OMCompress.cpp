// zlib compression and the client's compressed, enciphered stored form.
#include "Crypt/CryptInternal.h"

#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>

#include <openssl/crypto.h>
#include <zlib.h>

#include <climits>
#include <memory>

namespace {

long long StoredFormBound(int n) {
    return bedrock_crypt::AesEncLen(4 + static_cast<long long>(compressBound(static_cast<uLong>(n))));
}

}  // namespace

namespace OM {

int DataProc_ZLib(const char* in, int inLen, char* out, int outCapacity) {
    if (!in || inLen <= 0 || !out || outCapacity <= 0) {
        OM_WARN();
        return 0;
    }
    uLongf outLen = static_cast<uLongf>(outCapacity);
    if (compress(reinterpret_cast<Bytef*>(out), &outLen, reinterpret_cast<const Bytef*>(in),
                 static_cast<uLong>(inLen)) != Z_OK) {
        return 0;
    }
    return static_cast<int>(outLen);
}

int DataRevert_ZLib(const char* in, int inLen, char* out, int outCapacity) {
    if (!in || inLen <= 0 || !out || outCapacity <= 0) {
        OM_WARN();
        return 0;
    }
    uLongf outLen = static_cast<uLongf>(outCapacity);
    if (uncompress(reinterpret_cast<Bytef*>(out), &outLen, reinterpret_cast<const Bytef*>(in),
                   static_cast<uLong>(inLen)) != Z_OK) {
        return 0;
    }
    return static_cast<int>(outLen);
}

int DataProc_ZLib_AES_CalcBufLen(int n) {
    if (n <= 0) {
        OM_WARN();
        return 0;
    }
    const long long len = StoredFormBound(n);
    return len > INT_MAX ? 0 : static_cast<int>(len);
}

int DataProc_ZLib_AES(const char* key, int keyLen, const char* in, int inLen, char* out,
                      int outCapacity) {
    if (!in || inLen <= 0 || !out || outCapacity <= 0 || StoredFormBound(inLen) > INT_MAX) {
        OM_WARN();
        return 0;
    }
    // Room for the worst case, so data that does not compress still fits.
    const uLong bound = compressBound(static_cast<uLong>(inLen));
    const size_t size = 4 + bound;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) {
        OM_WARN();
        return 0;
    }
    const auto len = static_cast<unsigned>(inLen);
    buf[0] = static_cast<char>(len & 0xFF);
    buf[1] = static_cast<char>((len >> 8) & 0xFF);
    buf[2] = static_cast<char>((len >> 16) & 0xFF);
    buf[3] = static_cast<char>((len >> 24) & 0xFF);
    int result = 0;
    const int packed = DataProc_ZLib(in, inLen, buf.get() + 4, static_cast<int>(bound));
    if (packed > 0 && outCapacity >= bedrock_crypt::AesEncLen(packed + 4)) {
        result = OMCrypt_AES_Encrypt(key, keyLen, buf.get(), packed + 4, out, outCapacity);
    }
    OPENSSL_cleanse(buf.get(), size);
    if (result <= 0) {
        OM_WARN();
        return 0;
    }
    return result;
}

}  // namespace OM
