// Byte-order and text helpers shared by the binary writer and reader.
#pragma once

#include <platform/types.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the stream format assumes a little-endian machine");

namespace om_srz {

// Stores the low `size` bytes (1, 2, 4 or 8) of value, little-endian or
// (swap) big-endian.
inline void StoreInt(char* out, std::uint64_t value, unsigned size, bool swap) {
    if (swap) value = __builtin_bswap64(value) >> (64 - 8 * size);
    std::memcpy(out, &value, size);
}

inline std::uint64_t LoadInt(const char* in, unsigned size, bool swap) {
    std::uint64_t value = 0;
    std::memcpy(&value, in, size);
    if (swap) value = __builtin_bswap64(value) >> (64 - 8 * size);
    return value;
}

inline bool ValidWidth(std::uint8_t width) {
    return width == 0 || width == 1 || width == 2 || width == 4;
}

inline bool PrefixFits(std::uint8_t width, std::uint64_t count) {
    switch (width) {
        case 0:
            return true;
        case 1:
            return count <= 0xFF;
        case 2:
            return count <= 0xFFFF;
        case 4:
            return count <= 0xFFFFFFFFull;
        default:
            return false;
    }
}

inline void StoreUnitsLE(char* out, const WCHAR* units, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) StoreInt(out + 2 * i, units[i], 2, false);
}

inline void LoadUnitsLE(WCHAR* out, const char* in, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<WCHAR>(LoadInt(in + 2 * i, 2, false));
}

// UTF-16 -> UTF-8 through Bedrock's converter; false when it refuses.
bool ToUtf8(const WCHAR* text, std::uint32_t length, std::string& out);
// UTF-8 bytes (NUL-terminated) -> UTF-16 into target of `capacity` units,
// NUL included; the number of units converted without the NUL, or -1.
int FromUtf8(const char* text, WCHAR* target, std::uint32_t capacity);

}  // namespace om_srz
