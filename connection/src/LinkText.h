// Text helpers of the connection layer (wide text is UTF-16).
#pragma once

#include <platform/text.h>
#include <platform/types.h>

#include <string>

namespace linkhouse {

inline std::string Narrow(const std::u16string& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

inline std::u16string Widen(const std::string& narrow, UINT codePage = CP_ACP) {
    if (narrow.empty()) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(std::size_t(n), u'\0');
    ::MultiByteToWideChar(codePage, 0, narrow.data(), int(narrow.size()), out.data(), n);
    return out;
}

}  // namespace linkhouse
