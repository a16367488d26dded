// Client paths are UTF-16 and may use '\' or '/' as separators; the file
// system wants UTF-8 with '/'. Both directions go through the platform's
// UTF-8 converter in its strict mode: a text that is not valid names no file.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace bedrock_fs {

// A null or empty text names no path; callers refuse it with a failed check.
inline bool IsEmpty(const WCHAR* path) { return !path || !*path; }

// An empty result means the text names no file.
std::filesystem::path ToPath(const WCHAR* path);

// False for a file-system name that is not valid UTF-8.
bool ToWide(const std::filesystem::path& path, std::u16string* out);

// The platform's one atomic save (<platform/atomicfile.h>) with the target's
// mode kept, 0600 for a new file. Defined with OMFileHelper.
bool ReplaceFile(const std::filesystem::path& target, const char* data, std::size_t len);

}  // namespace bedrock_fs
