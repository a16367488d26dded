#include <Bedrock/OMHash.h>

#include <type_traits>

namespace {

// Narrow characters are taken as signed bytes, sign-extended, exactly as the
// stored keys were computed; wide ones as unsigned units.
template <typename Ch>
std::uint32_t CharValue(Ch c) {
    if constexpr (std::is_same_v<Ch, char>)
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    else
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(c));
}

template <typename Ch>
std::uint32_t Bkdr(const Ch* text) {
    std::uint32_t h = 0;
    for (; *text; ++text) h = h * 131u + CharValue(*text);
    return h & 0x7FFFFFFFu;
}

template <typename Ch>
std::uint32_t ShiftXor(const Ch* text) {
    std::uint32_t g = 0;
    for (std::uint32_t i = 0; text[i]; ++i) {
        const std::uint32_t c = CharValue(text[i]);
        if (i % 2 == 0)
            g ^= (g << 7) ^ (g >> 3) ^ c;
        else
            g ^= ~((g << 11) ^ (g >> 5) ^ c);
    }
    return g & 0x7FFFFFFFu;
}

template <typename Ch>
std::uint32_t Hash32(const Ch* text) {
    return text && *text ? Bkdr(text) : 0;
}

template <typename Ch>
std::uint64_t Hash64(const Ch* text) {
    if (!text || !*text) return 0;
    return (static_cast<std::uint64_t>(ShiftXor(text)) << 32) | Bkdr(text);
}

}  // namespace

namespace OM {

std::uint32_t HashStrToUInt32(const char* text) { return Hash32(text); }
std::uint32_t HashStrToUInt32(const WCHAR* text) { return Hash32(text); }
std::uint64_t HashStrToUInt64(const char* text) { return Hash64(text); }
std::uint64_t HashStrToUInt64(const WCHAR* text) { return Hash64(text); }

}  // namespace OM
