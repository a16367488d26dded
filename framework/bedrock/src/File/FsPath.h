// Client paths are UTF-16 and may use '\' or '/' as separators; the file
// system wants UTF-8 with '/'.
#pragma once

#include <platform/types.h>

#include <filesystem>

namespace bedrock_fs {

// An empty result means the text names no file.
std::filesystem::path ToPath(const WCHAR* path);

}  // namespace bedrock_fs
