// UTF-8 <-> UTF-16 conversion with the system converter's rules: an invalid
// sequence becomes U+FFFD (one per maximal ill-formed part), or stops the
// conversion when the caller asked for strictness.
#pragma once

#include <cstddef>
#include <string>

namespace plat::text {

struct ConvResult {
    std::size_t produced = 0;  // destination units, counted even without an output
    bool invalid = false;      // strict mode met an invalid sequence
    bool overflow = false;     // the output would exceed its capacity
};

// With out == nullptr only counts. Stops at the first overflow or, when
// strict, the first invalid sequence.
ConvResult Utf8ToUtf16(const unsigned char* src, std::size_t len, char16_t* out,
                       std::size_t capacity, bool strict);
ConvResult Utf16ToUtf8(const char16_t* src, std::size_t len, char* out, std::size_t capacity,
                       bool strict);

// The ANSI code page's text of the first `len` bytes of `src`, which are all
// read and nothing beyond them. A character that the end of those bytes
// leaves unfinished is dropped, never completed from beyond; undecodable
// bytes become '?' as in MultiByteToWideChar. Defined with the code pages.
std::u16string AnsiPrefixToWide(const char* src, std::size_t len);

}  // namespace plat::text
