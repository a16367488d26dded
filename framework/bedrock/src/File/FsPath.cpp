#include "File/FsPath.h"

#include <string>

namespace bedrock_fs {

std::filesystem::path ToPath(const WCHAR* path) {
    std::u16string text(path ? path : u"");
    for (char16_t& c : text) {
        if (c == u'\\') c = u'/';
    }
    try {
        return std::filesystem::path(text);
    } catch (...) {
        return {};  // not valid UTF-16: no file has that name
    }
}

}  // namespace bedrock_fs
