// Client paths are UTF-16 and may use '\' or '/' as separators; the file
// system wants UTF-8 with '/'.
#pragma once

#include <platform/types.h>

#include <filesystem>

namespace bedrock_fs {

// A null or empty text names no path; callers refuse it with a failed check.
inline bool IsEmpty(const WCHAR* path) { return !path || !*path; }

// An empty result means the text names no file.
std::filesystem::path ToPath(const WCHAR* path);

}  // namespace bedrock_fs
