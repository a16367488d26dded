// UTF-16 to UTF-8 for wide log texts and paths.
#pragma once

#include <string>

namespace logbook {
// Appends `text` (`count` units) to `out` as UTF-8; unpaired surrogates
// become U+FFFD.
void AppendUtf8(std::string& out, const char16_t* text, std::size_t count);
std::string ToUtf8(const std::u16string& text);
}  // namespace logbook
