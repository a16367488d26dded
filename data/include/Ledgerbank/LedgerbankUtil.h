// File and text helpers the stores share. Paths are UTF-16 and take '\' or
// '/' as separators.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Creates every directory along the path, then the path itself; nonzero when
// that last directory was created (0 when it existed already).
LEDGERBANK_EXPORT int CreateDirectoryPath(const WCHAR* path);

// Appends the full paths ("<directory>/<name>") of the directory's files
// with that extension (any with null), in name order, skipping entries whose
// name starts with "."; descends into subdirectories whose names match the
// extension when `recursive`. The list's size afterwards.
LEDGERBANK_EXPORT int ListFiles(const WCHAR* directory, std::vector<std::u16string>& list,
                                const WCHAR* extension, bool recursive);

// True for a non-empty text of decimal digits only.
LEDGERBANK_EXPORT bool IsAllDigits(const WCHAR* text);

// Calls fn once per entry in ascending key order; an empty fn throws
// std::bad_function_call at the first entry.
LEDGERBANK_EXPORT void ForEachMapEntry(
    const std::map<std::int32_t, std::int32_t>& map,
    std::function<void(const std::pair<const std::int32_t, std::int32_t>&)> fn);
