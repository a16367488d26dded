// Fixed string hashes (persisted and shared across processes: their values
// never change) and the process-wide generator of random values and unique
// identifiers.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

#include <cstdint>

namespace OM {

// 31-bit hash (seed 131); 0 for a null or empty text. Narrow characters count
// as signed bytes, wide ones as unsigned 16-bit units.
BEDROCK_EXPORT std::uint32_t HashStrToUInt32(const char* text);
BEDROCK_EXPORT std::uint32_t HashStrToUInt32(const WCHAR* text);
// Two 31-bit hashes: the high word a shift-xor hash, the low word the one above.
BEDROCK_EXPORT std::uint64_t HashStrToUInt64(const char* text);
BEDROCK_EXPORT std::uint64_t HashStrToUInt64(const WCHAR* text);

// Call once at start-up, before the other random functions.
BEDROCK_EXPORT void OMRandomInit();
BEDROCK_EXPORT std::uint32_t GetRand_UInt32();
// Unique with high probability: random, time stamp and a counter.
BEDROCK_EXPORT std::uint64_t GetRand_UInt64();

constexpr int kUniqueIDLen = 16;
constexpr int kUniqueIDTextBufLen = 48;
// Writes 16 bytes: time stamp, a 24-bit counter and the process's start stamp.
BEDROCK_EXPORT void GetRand_UniqueID(char* out);
// out holds 48 bytes; gets 32 uppercase hex digits. Returns out.
BEDROCK_EXPORT char* GetRand_UniqueIDHexStr(char* out);
// out holds 48 bytes; gets 24 Base64 characters. Returns out.
BEDROCK_EXPORT char* GetRand_UniqueIDBase64(char* out);

}  // namespace OM
