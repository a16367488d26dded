#include "text/utf.h"

#include <cstdint>

namespace plat::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Output side of a conversion; the counting form (kWrite false) only counts,
// so one loop serves the size query and the conversion.
template <typename Unit, bool kWrite>
class Writer {
public:
    Writer(Unit* out, std::size_t capacity, ConvResult& result)
        : m_out(out), m_capacity(capacity), m_result(result) {}

    bool Room(std::size_t units) {
        if (kWrite && m_capacity - m_result.produced < units) {
            m_result.overflow = true;
            return false;
        }
        return true;
    }

    // The caller checked Room first.
    void Put(Unit unit) {
        if constexpr (kWrite) m_out[m_result.produced] = unit;
        ++m_result.produced;
    }

private:
    Unit* m_out;
    std::size_t m_capacity;
    ConvResult& m_result;
};

template <bool kWrite>
void Utf8ToUtf16Loop(const unsigned char* src, std::size_t len, char16_t* out, std::size_t capacity, bool strict,
                     ConvResult& result) {
    Writer<char16_t, kWrite> w(out, capacity, result);
    std::size_t i = 0;
    while (i < len) {
        const unsigned char lead = src[i];
        if (lead < 0x80) {
            if (!w.Room(1)) return;
            w.Put(lead);
            ++i;
            continue;
        }
        // Number of continuation bytes and the allowed range of the first one;
        // the ranges exclude overlong forms, surrogates and values above U+10FFFF.
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        }
        std::size_t j = i + 1;
        bool ok = need > 0;
        for (int k = 0; ok && k < need; ++k, ++j) {
            if (j >= len || src[j] < lo || src[j] > hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (src[j] & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        if (!ok) {
            if (strict) {
                result.invalid = true;
                return;
            }
            cp = kReplacement;
        }
        if (cp < 0x10000) {
            if (!w.Room(1)) return;
            w.Put(static_cast<char16_t>(cp));
        } else {
            if (!w.Room(2)) return;
            cp -= 0x10000;
            w.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            w.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        i = j;
    }
}

template <bool kWrite>
void Utf16ToUtf8Loop(const char16_t* src, std::size_t len, char* out, std::size_t capacity, bool strict,
                     ConvResult& result) {
    Writer<char, kWrite> w(out, capacity, result);
    auto put = [&](std::uint32_t v) { w.Put(static_cast<char>(static_cast<unsigned char>(v))); };
    for (std::size_t i = 0; i < len; ++i) {
        char32_t cp = src[i];
        if (cp < 0x80) {
            if (!w.Room(1)) return;
            put(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
                ++i;
            } else if (strict) {
                result.invalid = true;
                return;
            } else {
                cp = kReplacement;
            }
        }
        if (cp < 0x800) {
            if (!w.Room(2)) return;
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            if (!w.Room(3)) return;
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            if (!w.Room(4)) return;
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
}

}  // namespace

ConvResult Utf8ToUtf16(const unsigned char* src, std::size_t len, char16_t* out, std::size_t capacity,
                       bool strict) {
    ConvResult result;
    if (out)
        Utf8ToUtf16Loop<true>(src, len, out, capacity, strict, result);
    else
        Utf8ToUtf16Loop<false>(src, len, out, capacity, strict, result);
    return result;
}

ConvResult Utf16ToUtf8(const char16_t* src, std::size_t len, char* out, std::size_t capacity, bool strict) {
    ConvResult result;
    if (out)
        Utf16ToUtf8Loop<true>(src, len, out, capacity, strict, result);
    else
        Utf16ToUtf8Loop<false>(src, len, out, capacity, strict, result);
    return result;
}

}  // namespace plat::text
