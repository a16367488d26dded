// File and folder calls over POSIX, with Windows error numbers.
#include <fcntl.h>
#include <platform/atomicfile.h>
#include <platform/files.h>
#include <platform/text.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// UTF-16 with either separator to a UTF-8 file-system path.
bool ToNative(LPCWSTR path, std::string* out) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::u16string text(path);
    for (char16_t& c : text)
        if (c == u'\\') c = u'/';
    out->clear();
    if (text.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out->resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out->data(), n,
                        nullptr, nullptr);
    return true;
}

std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Windows number of an errno about `path`; a missing entry is a missing
// file only when its folder exists.
DWORD ErrorOf(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            return IsFolder(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(int err, const std::string& path) {
    SetLastError(ErrorOf(err, path));
    return FALSE;
}

FILETIME ToFileTime(const timespec& t) {
    // 100 ns steps since 1601-01-01; 11644473600 s lie between the epochs.
    const auto ticks = static_cast<std::uint64_t>(
        (static_cast<std::int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::string EnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return value;
}

bool MakeChain(const std::string& path) {
    std::string prefix;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        prefix = path.substr(0, pos);
        if (prefix.empty()) continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (IsFolder(path)) return true;
    errno = ENOTDIR;
    return false;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    std::string native;
    if (!ToNative(path, &native)) return FALSE;
    if (::mkdir(native.c_str(), 0755) != 0) {
        // The parent of a missing folder is what is missing here.
        if (errno == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return Fail(errno, native);
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string native;
    if (!ToNative(path, &native)) return FALSE;
    if (::unlink(native.c_str()) != 0) return Fail(errno, native);
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists) {
    std::string source, target;
    if (!ToNative(existingFile, &source) || !ToNative(newFile, &target)) return FALSE;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno, source);
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        return Fail(err, source);
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            ::close(in);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (failIfExists) {
            ::close(in);
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    plat::SaveOptions options;
    options.mode = static_cast<int>(st.st_mode & 07777);
    // A target made while the copy was written still wins.
    options.noReplace = failIfExists != FALSE;
    options.times = times;
    const plat::SaveResult saved = plat::SaveFileAtomic(
        target,
        [in](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
            for (;;) {
                const ssize_t n = ::read(in, buffer, capacity);
                if (n >= 0 || errno != EINTR) return n;
            }
        },
        options);
    ::close(in);
    if (!saved) {
        if (failIfExists && saved.err == EEXIST && std::strcmp(saved.step, "rename") == 0) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        return Fail(saved.err, target);
    }
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    std::string native;
    if (!ToNative(path, &native)) return FALSE;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return Fail(errno, native);
    return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (level != GetFileExInfoStandard || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string native;
    if (!ToNative(path, &native)) return FALSE;
    struct statx sx {};
    if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(errno, native);
    auto ts = [](const struct statx_timestamp& t) {
        return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
    };
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (S_ISDIR(sx.stx_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if ((sx.stx_mode & S_IWUSR) == 0) {
        data.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    data.ftLastWriteTime = ToFileTime(ts(sx.stx_mtime));
    data.ftLastAccessTime = ToFileTime(ts(sx.stx_atime));
    data.ftCreationTime =
        (sx.stx_mask & STATX_BTIME) ? ToFileTime(ts(sx.stx_btime)) : data.ftLastWriteTime;
    if (!S_ISDIR(sx.stx_mode)) {
        data.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(sx.stx_size & 0xFFFFFFFFu);
    }
    std::memcpy(information, &data, sizeof data);
    return TRUE;
}

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
    const std::string home = EnvPath("HOME");
    std::string folder;
    switch (csidl & ~CSIDL_FLAG_CREATE) {
        case CSIDL_APPDATA:
            folder = EnvPath("XDG_CONFIG_HOME");
            if (folder.empty() && !home.empty()) folder = home + "/.config";
            break;
        case CSIDL_LOCAL_APPDATA:
            folder = EnvPath("XDG_DATA_HOME");
            if (folder.empty() && !home.empty()) folder = home + "/.local/share";
            break;
        case CSIDL_PERSONAL:
            folder = home;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0);
    if (n <= 0 || n >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (create && !MakeChain(folder)) return Fail(errno, folder);
    MultiByteToWideChar(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), path, n);
    path[n] = 0;
    return TRUE;
}
