// The session-key cipher of the broker connections: which commands carry
// enciphered bodies, and the request and answer forms.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv_cs {

using SessionKey = std::array<std::uint8_t, 16>;

// The commands whose bodies are enciphered, ascending (193 ids).
LINKHOUSE_EXPORT const std::vector<std::uint32_t>& EncryptedCommands();
LINKHOUSE_EXPORT bool IsEncryptedCommand(std::uint32_t command);

// Largest request body that is still sent (its cipher fits 102,400 bytes).
inline constexpr std::size_t kMaxEncipheredBody = 102108;

inline bool IsZeroKey(const SessionKey& key) {
    for (std::uint8_t b : key)
        if (b) return false;
    return true;
}

// The wire body of an enciphered request: the cipher of the counter (4 bytes
// big-endian) followed by the body. Empty when nothing may be sent: an
// all-zero key (no session yet: the body would go out readable by anyone
// who knows the format) or a body over kMaxEncipheredBody.
LINKHOUSE_EXPORT std::vector<std::uint8_t> EncipherRequest(const SessionKey& key,
                                                           std::uint32_t counter,
                                                           const std::uint8_t* body,
                                                           std::size_t length);

// Deciphers an answer body with the current key, then with the previous one
// (answers enciphered just before a renewal). False when neither reads it;
// an all-zero key is never tried.
LINKHOUSE_EXPORT bool DecipherAnswer(const SessionKey& key, const SessionKey& lastKey,
                                     const std::uint8_t* body, std::size_t length,
                                     std::vector<std::uint8_t>& plain);

}  // namespace qv_cs
