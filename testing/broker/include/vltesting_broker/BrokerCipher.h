// The server side of the session cipher, from the format alone:
// E(K, P) = AES-128-CBC(K, IV 0, P zero-padded) || AES-128-ECB(K, 15 zero
// bytes || L mod 16) || MD5(P zero-padded).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brokertest {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

Bytes Encipher(const Key& key, const Bytes& plain);
// Empty optional when the length, the trailer or the digest is wrong.
std::optional<Bytes> Decipher(const Key& key, const Bytes& cipher);

// The server's own list of enciphered commands.
const std::vector<std::uint32_t>& ServerEncipheredCommands();

// Builds a 32-byte header the way the server writes it (big-endian).
Bytes ServerHeader(std::uint16_t clientVersion, bool push, std::uint32_t session,
                   std::uint16_t command, std::uint32_t bodyLength);

}  // namespace brokertest
