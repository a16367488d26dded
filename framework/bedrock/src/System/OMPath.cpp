// Folders and path parts. Paths are UTF-16 with '\' or '/' separators.
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include "File/FsPath.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bedrock_fs::IsEmpty;
using bedrock_fs::ToWide;

fs::path Home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path FromEnv(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? fs::path(v) : fallback;
}

// This system's counterpart of a special folder; empty for an unknown id.
fs::path SpecialFolder(int id) {
    const fs::path home = Home();
    switch (id) {
        case 0x05: return home / "Documents";
        case 0x10: return home / "Desktop";
        case 0x1A: return FromEnv("XDG_CONFIG_HOME", home / ".config");
        case 0x1C: return FromEnv("XDG_DATA_HOME", home / ".local" / "share");
        case 0x20: return FromEnv("XDG_CACHE_HOME", home / ".cache");
        case 0x23: return "/var/lib";
        case 0x24: return "/usr";
        case 0x25: return "/usr/lib";
        case 0x26: return "/opt";
        case 0x27: return home / "Pictures";
        case 0x28: return home;
        default: return {};
    }
}

// True when the path exists and is (or is not) a folder.
bool PathKindIs(const WCHAR* path, bool folder) {
    if (IsEmpty(path)) {
        OM_WARN();
        return false;
    }
    std::error_code ec;
    const fs::path p = bedrock_fs::ToPath(path);
    return !p.empty() && fs::exists(p, ec) && fs::is_directory(p, ec) == folder;
}

// The part of the path before its last separator (folder) or after it.
bool PathPart(const WCHAR* path, WCHAR* out, bool folder) {
    if (IsEmpty(path) || !out) {
        OM_WARN();
        return false;
    }
    const std::u16string text(path);
    const auto sep = text.find_last_of(u"\\/");
    if (sep == std::u16string::npos) {
        OM_WARN();
        return false;
    }
    OM::StrCopy(out, (folder ? text.substr(0, sep) : text.substr(sep + 1)).c_str(),
                OM::OM_PATH_CAPACITY);
    return true;
}

}  // namespace

namespace OM {

bool MakeSureFolderExists(const WCHAR* path) {
    if (IsEmpty(path)) {
        OM_WARN();
        return false;
    }
    const fs::path p = bedrock_fs::ToPath(path);
    std::error_code ec;
    if (p.empty() || (!fs::create_directories(p, ec) && ec) || !fs::is_directory(p, ec)) {
        OM_WARN();
        return false;
    }
    return true;
}

bool IsFolderExist(const WCHAR* path) { return PathKindIs(path, true); }

bool IsFileExist(const WCHAR* path) { return PathKindIs(path, false); }

bool GetFileFolder(const WCHAR* path, WCHAR* out) { return PathPart(path, out, true); }

bool GetFileName(const WCHAR* path, WCHAR* out) { return PathPart(path, out, false); }

bool GetFileType(const WCHAR* path, WCHAR* out) {
    if (IsEmpty(path) || !out) {
        OM_WARN();
        return false;
    }
    const std::u16string text(path);
    const auto dot = text.rfind(u'.');
    if (dot == std::u16string::npos) {
        out[0] = 0;
        return false;
    }
    OM::StrCopy(out, text.substr(dot).c_str(), OM_PATH_CAPACITY);
    return true;
}

bool GetSystemFolderPath(int folderId, WCHAR* out, bool create) {
    std::u16string wide;
    const fs::path folder = SpecialFolder(folderId);
    std::error_code ec;
    if (!out || folder.empty() || !ToWide(folder, &wide) ||
        (create && !fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))) {
        OM_WARN();
        return false;
    }
    OM::StrCopy(out, wide.c_str(), OM_PATH_CAPACITY);
    return true;
}

bool GetBedrockDllFolderPath(WCHAR* out) {
    Dl_info info{};
    std::u16string wide;
    std::error_code ec;
    if (!out || !dladdr(reinterpret_cast<void*>(&GetBedrockDllFolderPath), &info) ||
        !info.dli_fname) {
        OM_WARN();
        return false;
    }
    const fs::path file = fs::canonical(info.dli_fname, ec);
    if (ec || !ToWide(file.parent_path(), &wide)) {
        OM_WARN();
        return false;
    }
    OM::StrCopy(out, wide.c_str(), OM_PATH_CAPACITY);
    return true;
}

}  // namespace OM
