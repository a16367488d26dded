// The 32-byte packet header of the broker connections and the reassembly of
// a byte stream into packets. Multi-byte fields are big-endian and packed.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv_cs {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint8_t kMagic0 = 0x56;  // "VL"
inline constexpr std::uint8_t kMagic1 = 0x4C;
inline constexpr std::uint8_t kHeaderVersion = 29;
inline constexpr std::uint8_t kFixedByte = 10;
inline constexpr std::uint32_t kMaxBodyLength = 0x100000;  // 1,048,576
inline constexpr std::size_t kRouteSize = 10;

struct PROTOCOL_HEADER {
    std::uint16_t clientVersion = 0;  // major * 100 + minor
    std::uint8_t versionType = 0;     // language id
    std::uint32_t userId = 0;         // low 32 bits
    std::uint8_t flags = 0;           // bit 0: push
    std::uint32_t session = 0;
    std::uint16_t command = 0;
    std::uint32_t bodyLength = 0;
    std::array<std::uint8_t, kRouteSize> route{};

    bool IsPush() const { return (flags & 1) != 0; }
};

// Writes the 32 wire bytes (magic, version 29 and the fixed byte included).
LINKHOUSE_EXPORT void PackHeader(const PROTOCOL_HEADER& header, std::uint8_t* out);
// Reads the fields; the magic and version are for the caller to check.
LINKHOUSE_EXPORT PROTOCOL_HEADER UnpackHeader(const std::uint8_t* in);

// A whole packet: header fields, its raw 32 bytes and the body.
struct Packet {
    PROTOCOL_HEADER header;
    std::array<std::uint8_t, kHeaderSize> raw{};
    std::vector<std::uint8_t> body;
};

// The session numbers a socket hands out: 24-bit, never 0, wrapping from
// 16,777,215 to 1.
LINKHOUSE_EXPORT std::uint32_t NextSession(std::uint32_t& counter);

// Reassembles packets from reads of any size. A header that fails its checks
// stops the stream for good: the connection must be closed.
class LINKHOUSE_EXPORT StreamFramer {
public:
    enum class Error { None, BadMagic, BadVersion, BadClientVersion, BodyTooLong };

    explicit StreamFramer(std::uint16_t clientVersion) : m_clientVersion(clientVersion) {}

    // Appends completed packets to `out`, in order; a partial packet waits
    // for the next call. Returns the first error (nothing more is consumed).
    Error Feed(const std::uint8_t* data, std::size_t size, std::vector<Packet>& out);
    Error error() const { return m_error; }
    void Reset();
    // Bytes of the packet in progress (header and body).
    std::size_t Buffered() const { return m_headerFill + m_body.size(); }

private:
    std::uint16_t m_clientVersion;
    Error m_error = Error::None;
    std::array<std::uint8_t, kHeaderSize> m_header{};
    std::size_t m_headerFill = 0;
    PROTOCOL_HEADER m_current;
    std::vector<std::uint8_t> m_body;
    std::size_t m_bodyFill = 0;
};

}  // namespace qv_cs
