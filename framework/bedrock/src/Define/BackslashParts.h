// Walks the parts of a backslash-separated path, as storage and tree paths
// are written.
#pragma once

#include <string>

namespace bedrock_path {

// Hands each part of `path` (not null) to `visit` in turn. Every backslash
// and the end close a part, so empty parts stay: a leading, trailing or
// doubled backslash makes one. A part that fails does not stop the walk;
// the result is whether every visit returned true.
template <typename Char, typename Visit>
bool ForEachBackslashPart(const Char* path, Visit&& visit) {
    bool all = true;
    std::basic_string<Char> part;
    for (const Char* p = path;; ++p) {
        if (*p != Char('\\') && *p != Char(0)) {
            part.push_back(*p);
            continue;
        }
        if (!visit(part)) all = false;
        part.clear();
        if (*p == Char(0)) return all;
    }
}

}  // namespace bedrock_path
