// Copies a result into a caller's fixed buffer: at most capacity - 1
// characters and a NUL; a cut text is reported as a failed check.
#pragma once

#include <Bedrock/OMWarn.h>

#include <string>

namespace bedrock_sys {

template <typename Char>
void CopyOut(Char* out, const std::basic_string<Char>& text, int capacity) {
    const size_t n = text.size() < static_cast<size_t>(capacity) ? text.size()
                                                                 : static_cast<size_t>(capacity) - 1;
    text.copy(out, n);
    out[n] = 0;
    if (n < text.size()) OM_WARN();
}

}  // namespace bedrock_sys
