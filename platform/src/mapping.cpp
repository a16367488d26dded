// Page-file mappings over memfd and shm_open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core.h"
#include <platform/ipc.h>
#include <platform/process.h>

namespace plat::core {
namespace {

// The runtime folder is part of the identity, as for every named object.
std::string BaseFor(const std::u16string& name, const std::string& folder) {
    std::string out = "vlmap" + std::to_string(geteuid()) + "-";
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : folder) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        hash = (hash ^ c) * 1099511628211ull;
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                           (c >= u'A' && c <= u'Z');
        if (i < 40) out.push_back(plain ? static_cast<char>(c) : '_');
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
    return out + tail;
}

// Mappings whose every user died: nobody holds their lock.
void SweepDead(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
        const int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            shm_unlink(("/" + name.substr(0, name.size() - 5)).c_str());
            unlink((folder + "/" + name).c_str());
        }
        close(fd);
    }
    closedir(dir);
}

struct KMapping : KObject {
    int fd = -1;
    std::uint64_t size = 0;
    std::string base;      // named only
    std::string lockPath;  // named only
    int lockFd = -1;
    ~KMapping() override {
        if (fd >= 0) close(fd);
        if (lockFd < 0) return;
        // The last user takes the object and its lock away.
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            shm_unlink(("/" + base).c_str());
            unlink(lockPath.c_str());
        }
        close(lockFd);
    }
};

std::mutex& ViewLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::uintptr_t, std::size_t>& Views() {
    static auto* views = new std::map<std::uintptr_t, std::size_t>;
    return *views;
}

// Opens (or with `create`, creates) a named object: holds its shared lock first.
std::shared_ptr<KMapping> OpenNamed(const std::u16string& name, bool create, std::uint64_t size,
                                    bool* existed) {
    const std::string folder = plat::RuntimeSubdir("mapping");
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SweepDead(folder);
    auto mapping = std::make_shared<KMapping>();
    mapping->base = BaseFor(name, folder);
    mapping->lockPath = folder + "/" + mapping->base + ".lock";
    for (int attempt = 0; attempt < 16 && mapping->lockFd < 0; ++attempt) {
        const int fd = open(mapping->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) break;
        struct stat held {}, named {};
        if (flock(fd, LOCK_SH) == 0 && fstat(fd, &held) == 0 &&
            stat(mapping->lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino) {
            mapping->lockFd = fd;
        } else {
            close(fd);
        }
    }
    if (mapping->lockFd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string object = "/" + mapping->base;
    int fd = create ? shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    *existed = fd < 0;
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(object.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;  // the lock goes with `mapping`
    }
    if (fd < 0) fd = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        if (fd >= 0) close(fd);
        SetLastError(create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    mapping->fd = fd;
    mapping->size = static_cast<std::uint64_t>(st.st_size);
    return mapping;
}

}  // namespace
}  // namespace plat::core

using namespace plat::core;

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
    const std::uint64_t size = static_cast<std::uint64_t>(maximumSizeHigh) << 32 | maximumSizeLow;
    if (file != INVALID_HANDLE_VALUE || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<KMapping> mapping;
    bool existed = false;
    if (name && *name) {
        mapping = OpenNamed(name, true, size, &existed);
        if (!mapping) return nullptr;
    } else {
        mapping = std::make_shared<KMapping>();
        mapping->fd = memfd_create("vlmapping", MFD_CLOEXEC);
        if (mapping->fd < 0 || ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        mapping->size = size;
    }
    HANDLE handle;
    {
        std::lock_guard lock(G().mutex);
        handle = AddHandle(mapping);
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    auto mapping = OpenNamed(name, false, 0, &existed);
    if (!mapping) return nullptr;
    std::lock_guard lock(G().mutex);
    return AddHandle(mapping);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    int fd = -1;
    std::uint64_t size = 0;
    {
        std::lock_guard lock(G().mutex);
        auto mapping = std::dynamic_pointer_cast<KMapping>(LookupHandle(handle));
        if (!mapping) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        fd = dup(mapping->fd);
        size = mapping->size;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(offsetHigh) << 32 | offsetLow;
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    if (fd < 0 || offset % page != 0 || offset >= size || (bytes && bytes > size - offset)) {
        if (fd >= 0) close(fd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = bytes ? bytes : static_cast<std::size_t>(size - offset);
    const int prot = (access & FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, length, prot, MAP_SHARED, fd, static_cast<off_t>(offset));
    close(fd);
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(ViewLock());
    Views()[reinterpret_cast<std::uintptr_t>(view)] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
    std::size_t length = 0;
    {
        std::lock_guard lock(ViewLock());
        auto it = Views().find(reinterpret_cast<std::uintptr_t>(address));
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        Views().erase(it);
    }
    munmap(const_cast<void*>(address), length);
    return TRUE;
}
