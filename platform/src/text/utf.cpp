#include "text/utf.h"

#include <cstdint>

namespace plat::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

template <typename Unit>
class Writer {
public:
    Writer(Unit* out, std::size_t capacity, ConvResult& result)
        : m_out(out), m_capacity(capacity), m_result(result) {}

    // Returns false once the output is full.
    bool Put(Unit unit) {
        if (m_out) {
            if (m_result.produced >= m_capacity) {
                m_result.overflow = true;
                return false;
            }
            m_out[m_result.produced] = unit;
        }
        ++m_result.produced;
        return true;
    }

private:
    Unit* m_out;
    std::size_t m_capacity;
    ConvResult& m_result;
};

bool PutUtf16(Writer<char16_t>& w, char32_t cp) {
    if (cp < 0x10000) return w.Put(static_cast<char16_t>(cp));
    cp -= 0x10000;
    return w.Put(static_cast<char16_t>(0xD800 + (cp >> 10))) &&
           w.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

bool PutUtf8(Writer<char>& w, char32_t cp) {
    auto b = [&](std::uint32_t v) { return w.Put(static_cast<char>(static_cast<unsigned char>(v))); };
    if (cp < 0x80) return b(cp);
    if (cp < 0x800) return b(0xC0 | (cp >> 6)) && b(0x80 | (cp & 0x3F));
    if (cp < 0x10000)
        return b(0xE0 | (cp >> 12)) && b(0x80 | ((cp >> 6) & 0x3F)) && b(0x80 | (cp & 0x3F));
    return b(0xF0 | (cp >> 18)) && b(0x80 | ((cp >> 12) & 0x3F)) &&
           b(0x80 | ((cp >> 6) & 0x3F)) && b(0x80 | (cp & 0x3F));
}

}  // namespace

ConvResult Utf8ToUtf16(const unsigned char* src, std::size_t len, char16_t* out,
                       std::size_t capacity, bool strict) {
    ConvResult result;
    Writer<char16_t> w(out, capacity, result);
    std::size_t i = 0;
    while (i < len) {
        const unsigned char lead = src[i];
        if (lead < 0x80) {
            if (!w.Put(lead)) return result;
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
                return result;
            }
            cp = kReplacement;
        }
        if (!PutUtf16(w, cp)) return result;
        i = j;
    }
    return result;
}

ConvResult Utf16ToUtf8(const char16_t* src, std::size_t len, char* out, std::size_t capacity,
                       bool strict) {
    ConvResult result;
    Writer<char> w(out, capacity, result);
    for (std::size_t i = 0; i < len; ++i) {
        char32_t cp = src[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
                ++i;
            } else if (strict) {
                result.invalid = true;
                return result;
            } else {
                cp = kReplacement;
            }
        }
        if (!PutUtf8(w, cp)) return result;
    }
    return result;
}

}  // namespace plat::text
