#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core.h"
#include <platform/ipc.h>

namespace plat {
namespace {

// A folder we may keep sockets in: a real folder (not a link), ours, and
// closed to everyone else. Created 0700 when missing.
bool UsableFolder(const std::string& path, bool create) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) return false;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (lstat(path.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string RuntimeDir() {
    std::string dir;
    if (const char* own = std::getenv("VL_RUNTIME_DIR"); own && *own) {
        dir = own;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        dir = std::string(xdg) + "/vlclient";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vlclient-" +
              std::to_string(static_cast<unsigned>(geteuid()));
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return UsableFolder(dir, true) ? dir : std::string();
}

std::string RuntimeSubdir(const std::string& relative) {
    std::string path = RuntimeDir();
    if (path.empty()) return path;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part == "..") return std::string();
        if (!part.empty() && part != ".") {
            path += '/';
            path += part;
            if (!UsableFolder(path, true)) return std::string();
        }
        start = end + 1;
    }
    return path;
}

int TakeOwnerLock(const std::string& lockPath) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        // A sweeper may have unlinked the file between our open and lock.
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

void SweepUnowned(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    static constexpr char kSuffix[] = ".lock";
    constexpr std::size_t kSuffixLen = sizeof(kSuffix) - 1;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= kSuffixLen ||
            name.compare(name.size() - kSuffixLen, kSuffixLen, kSuffix) != 0) {
            continue;
        }
        const std::string lockPath = folder + "/" + name;
        const int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody owns it: the object and then its lock go, while we hold it.
            unlink((folder + "/" + name.substr(0, name.size() - kSuffixLen)).c_str());
            unlink(lockPath.c_str());
        }
        close(fd);
    }
    closedir(dir);
}

}  // namespace plat

namespace {

std::u16string FoldAscii(LPCWSTR name) {
    std::u16string out;
    for (; *name; ++name) {
        char16_t c = *name;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        out.push_back(c);
    }
    return out;
}

struct MessageNames {
    std::mutex lock;
    std::unordered_map<std::u16string, UINT> ids;
    UINT next = 0xC000;
};

MessageNames& Names() {
    static auto* names = new MessageNames;  // never destroyed: used during exit
    return *names;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    MessageNames& names = Names();
    std::lock_guard guard(names.lock);
    auto [it, added] = names.ids.emplace(FoldAscii(name), 0);
    if (added) {
        if (names.next > 0xFFFF) {
            names.ids.erase(it);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        it->second = names.next++;
    }
    return it->second;
}

BSTR SysAllocStringLen(LPCWSTR text, UINT units) {
    auto* block = static_cast<unsigned char*>(
        ::operator new(sizeof(std::uint32_t) + (static_cast<std::size_t>(units) + 1) * 2,
                       std::nothrow));
    if (!block) return nullptr;
    const std::uint32_t bytes = units * 2u;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* out = reinterpret_cast<WCHAR*>(block + sizeof(std::uint32_t));
    if (text) {
        std::memcpy(out, text, bytes);
    } else {
        std::memset(out, 0, bytes);
    }
    out[units] = 0;
    return out;
}

BSTR SysAllocString(LPCWSTR text) {
    if (!text) return nullptr;
    UINT units = 0;
    while (text[units]) ++units;
    return SysAllocStringLen(text, units);
}

void SysFreeString(BSTR text) {
    if (text) ::operator delete(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof bytes);
    return bytes / 2u;
}
