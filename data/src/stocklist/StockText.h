// UTF-8 and UTF-16 texts of the stock list, and the code-text rules shared
// by the record, the writer and the search.
#pragma once

#include <platform/text.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace stocklist {

inline std::u16string Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string Utf8(std::u16string_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// ASCII A-Z to a-z; every other byte as it is.
inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The id text of a stock: its low 32 bits as a signed number, "%05d".
inline std::u16string IdText(std::uint64_t stockId) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05d", static_cast<std::int32_t>(static_cast<std::uint32_t>(stockId)));
    return Wide(buf);
}

}  // namespace stocklist
