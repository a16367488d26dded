// Client paths (UTF-16, '\' or '/') to and from file-system paths.
#pragma once

#include <platform/text.h>

#include <filesystem>
#include <string>

namespace ledgerbank {

inline std::u16string NormalisePath(const std::u16string& path) {
    std::u16string out = path;
    for (char16_t& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

inline std::filesystem::path ToFsPath(const std::u16string& path) {
    if (path.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), bytes.data(), n,
                        nullptr, nullptr);
    return std::filesystem::path(bytes);
}

inline std::u16string FromFsPath(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (bytes.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

}  // namespace ledgerbank
