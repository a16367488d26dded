// Client paths (UTF-16, '\' or '/') to and from file-system paths. The UTF-16/UTF-8
// conversion they rest on serves the stores' texts as well.
#pragma once

#include <platform/text.h>

#include <filesystem>
#include <string>

namespace ledgerbank {

inline std::string Utf16ToUtf8(const std::u16string& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

inline std::u16string Utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

inline std::u16string NormalisePath(const std::u16string& path) {
    std::u16string out = path;
    for (char16_t& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

inline std::filesystem::path ToFsPath(const std::u16string& path) {
    return std::filesystem::path(Utf16ToUtf8(path));
}

inline std::u16string FromFsPath(const std::filesystem::path& path) {
    return Utf8ToUtf16(path.native());
}

}  // namespace ledgerbank
