#include <Bedrock/OMEncode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Serialization/SrzBytes.h"

namespace om_srz {

bool ToUtf8(const WCHAR* text, std::uint32_t length, std::string& out) {
    out.clear();
    if (!text || length == 0) return true;
    // The converter works on terminated text; each unit needs at most 4 bytes.
    const std::u16string source(text, length);
    const std::uint64_t capacity = 4ull * length + 1;
    if (capacity > INT32_MAX) return false;
    std::vector<char> work(capacity);
    const int written = OM::UnicodeToUTF8(source.c_str(), work.data(), static_cast<int>(capacity));
    if (written <= 0) return false;
    out.assign(work.data(), static_cast<std::size_t>(written - 1));
    return true;
}

int FromUtf8(const char* text, WCHAR* target, std::uint32_t capacity) {
    const int cap = capacity > INT32_MAX ? INT32_MAX : static_cast<int>(capacity);
    const int written = OM::UTF8ToUnicode(text, target, cap);
    return written <= 0 ? -1 : written - 1;
}

}  // namespace om_srz
