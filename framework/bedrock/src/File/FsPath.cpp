#include "File/FsPath.h"

#include <platform/text.h>

#include <climits>

namespace bedrock_fs {

std::filesystem::path ToPath(const WCHAR* path) {
    std::u16string text(path ? path : u"");
    if (text.empty() || text.size() > INT_MAX) return {};
    for (char16_t& c : text) {
        if (c == u'\\') c = u'/';
    }
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.c_str(), length, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.c_str(), length, utf8.data(), n,
                            nullptr, nullptr) != n) {
        return {};
    }
    return std::filesystem::path(utf8);
}

bool ToWide(const std::filesystem::path& path, std::u16string* out) {
    const std::string& utf8 = path.native();
    out->clear();
    if (utf8.empty()) return true;
    if (utf8.size() > INT_MAX) return false;
    const int length = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (n <= 0) return false;
    out->resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out->data(), n) != n) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace bedrock_fs
