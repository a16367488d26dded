// Byte layouts of the long connections' logins: the binary request and reply
// of 1001/2001/4001 (big-endian), their unpacking into the record messages,
// and the key-renewal and keep-alive replies.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CSData4001.pb.h"
#include "CSLogin1001.pb.h"
#include "CSTrade2001.pb.h"

namespace linkhouse {

using Bytes = std::vector<std::uint8_t>;

// Big-endian writer and reader; a failed read poisons the reader.
class LINKHOUSE_EXPORT BeWriter {
public:
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v) { Int(v, 2); }
    void U32(std::uint32_t v) { Int(v, 4); }
    void U64(std::uint64_t v) { Int(v, 8); }
    void Raw(const void* data, std::size_t n);
    void Buf8(const void* data, std::size_t n) { U8(std::uint8_t(n)); Raw(data, n); }
    void Buf16(const void* data, std::size_t n) { U16(std::uint16_t(n)); Raw(data, n); }
    void Buf32(const void* data, std::size_t n) { U32(std::uint32_t(n)); Raw(data, n); }
    const Bytes& Out() const { return m_out; }

private:
    void Int(std::uint64_t v, int bytes);
    Bytes m_out;
};

class LINKHOUSE_EXPORT BeReader {
public:
    BeReader(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(data ? size : 0) {}
    std::uint64_t Int(int bytes);
    bool Raw(void* out, std::size_t n);
    // A string with an n-byte length read into a buffer of `capacity`: the
    // length must stay below the capacity.
    bool Str(int lengthBytes, std::size_t capacity, std::string& out);
    bool ok() const { return m_ok; }
    std::size_t Left() const { return m_ok ? m_size - m_pos : 0; }
    std::size_t Pos() const { return m_pos; }
    bool AtEnd() const { return m_ok && m_pos == m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// The client key or signature: Base64 text decoded (at most 256 bytes).
LINKHOUSE_EXPORT Bytes DecodeBase64(const std::string& text);

// The session cipher under a 16-byte key given as decoded bytes; empty when
// the key is shorter than 16 bytes or the cipher refuses.
LINKHOUSE_EXPORT Bytes EncipherWithClientKey(const Bytes& key, const Bytes& plain);
LINKHOUSE_EXPORT bool DecipherWithClientKey(const Bytes& key, const std::uint8_t* data,
                                            std::size_t size, Bytes& plain);

struct LoginInputs {
    std::uint64_t userId = 0;
    bool firstLogin = false;  // 1001 only
    Bytes clientSig;
    Bytes clientKey;
    std::string mac;          // at most 31 characters
    std::int8_t osVersion = 0;
    std::uint32_t errCodeVersion = 0;  // 1001 only
    std::int32_t build = 0;
};

// The whole request body of 1001, 2001 or 4001; empty when enciphering fails.
LINKHOUSE_EXPORT Bytes PackLoginRequest(int command, const LoginInputs& in);

// The zipped error-text table a 1001 success reply carried, if any.
struct ErrCodeTable {
    Bytes zipped;
    std::uint32_t plainLength = 0;
};

// Null when the reply cannot be read at all (no result byte, a success part
// that does not decipher, or an unreadable 1001 success layout). A 2001/4001
// success layout that is not consumed exactly gives result -3.
LINKHOUSE_EXPORT std::shared_ptr<CSLogin1001::RspLogin> UnPackCMD1001(const char* body,
                                                                     std::uint32_t length,
                                                                     const Bytes& clientKey,
                                                                     ErrCodeTable* table = nullptr);
LINKHOUSE_EXPORT std::shared_ptr<CSTrade2001::RspTrade> UnPackCMD2001(const char* body,
                                                                     std::uint32_t length,
                                                                     const Bytes& clientKey);
LINKHOUSE_EXPORT std::shared_ptr<CSData4001::RspLoginData> UnPackCMD4001(const char* body,
                                                                        std::uint32_t length,
                                                                        const Bytes& clientKey);

// A renewal reply: result 0 and the new key (and on 1004 the web key, the
// whole reply exactly 33 bytes). False keeps the key.
LINKHOUSE_EXPORT bool ReadRenewal(int command, const char* body, std::uint32_t length,
                                  std::uint8_t key[16], std::uint8_t webKey[16]);

// The 1003 reply: 0 then the server time. False when the first byte is not
// 0 or fewer than eight bytes follow; `exact` says whether it was 9 bytes.
LINKHOUSE_EXPORT bool ReadKeepAliveTime(const char* body, std::uint32_t length,
                                        std::uint64_t& serverTime, bool& exact);

}  // namespace linkhouse
