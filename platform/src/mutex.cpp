// Mutexes. The owner thread and recursion count live in the process under
// the layer's lock; a named mutex adds a file in the runtime folder with two
// open-file-description locks: byte 0 is held by the owning process, byte 1
// (shared) by every process that has the mutex open. Bytes 8-11 hold the
// owning process id while owned, so a successor learns that the owner died
// holding it (the kernel drops the lock, not the id).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <thread>

#include "core.h"
#include <platform/ipc.h>
#include <platform/process.h>

namespace plat::core {
namespace {

constexpr off_t kOwnerByte = 0;
constexpr off_t kOpenByte = 1;
constexpr off_t kOwnerPid = 8;

bool RangeLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

struct NamedFile {
    int fd = -1;
    std::string path;
    std::u16string name;
    ~NamedFile() {
        if (fd < 0) return;
        RangeLock(fd, F_UNLCK, kOpenByte, 1);
        // The last user takes the file away.
        if (RangeLock(fd, F_WRLCK, kOwnerByte, 2)) {
            struct stat held {}, named {};
            if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                unlink(path.c_str());
            }
        }
        close(fd);
    }
};

struct KMutex : KObject {
    DWORD owner = 0;
    DWORD count = 0;
    bool abandoned = false;
    bool crossPending = false;  // taken in the process, the file lock still to take
    std::shared_ptr<NamedFile> named;

    bool SignaledFor(const ThreadState& self) const override {
        return count == 0 || owner == self.tid;
    }
    bool Acquire(ThreadState& self) override {
        if (count && owner == self.tid) {
            ++count;
            return false;
        }
        owner = self.tid;
        count = 1;
        const bool was = abandoned;
        abandoned = false;
        crossPending = named != nullptr;
        return was;
    }
    // Under the lock.
    void Free() {
        count = 0;
        owner = 0;
        if (named) {
            const std::uint32_t none = 0;
            pwrite(named->fd, &none, sizeof none, kOwnerPid);
            RangeLock(named->fd, F_UNLCK, kOwnerByte, 1);
        }
        Signal();
    }
};

// Named mutexes open in this process (under the layer's lock).
std::map<std::u16string, std::weak_ptr<KMutex>>& Names() {
    static auto* names = new std::map<std::u16string, std::weak_ptr<KMutex>>;
    return *names;
}

std::string FileFor(const std::u16string& name) {
    std::string out;
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        hash = (hash ^ c) * 1099511628211ull;
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                           (c >= u'A' && c <= u'Z');
        if (i < 48) out.push_back(plain ? static_cast<char>(c) : '_');
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "-%016llx.mutex", static_cast<unsigned long long>(hash));
    return out + tail;
}

// Opens the file and marks it open; `existed` when another process has it open.
std::shared_ptr<NamedFile> OpenNamed(const std::u16string& name, bool* existed) {
    const std::string folder = plat::RuntimeSubdir("mutex");
    if (folder.empty()) return nullptr;
    auto file = std::make_shared<NamedFile>();
    file->path = folder + "/" + FileFor(name);
    file->name = name;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = open(file->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return nullptr;
        *existed = !RangeLock(fd, F_WRLCK, kOpenByte, 1);
        if (!RangeLock(fd, F_RDLCK, kOpenByte, 1)) {
            close(fd);  // its last user is removing it right now
            std::this_thread::yield();
            continue;
        }
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && stat(file->path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            file->fd = fd;
            return file;
        }
        close(fd);
    }
    return nullptr;
}

}  // namespace

void AbandonMutexesOf(DWORD tid) {
    for (auto& [value, object] : G().handles) {
        auto* mutex = dynamic_cast<KMutex*>(object.get());
        if (!mutex || mutex->count == 0 || mutex->owner != tid) continue;
        mutex->abandoned = true;
        if (mutex->named) {
            // The id stays: the next owner elsewhere learns of it too.
            mutex->count = 0;
            mutex->owner = 0;
            RangeLock(mutex->named->fd, F_UNLCK, kOwnerByte, 1);
            mutex->Signal();
        } else {
            mutex->Free();
        }
    }
}

DWORD FinishAcquire(const std::vector<std::shared_ptr<KObject>>& objects, BOOL waitAll,
                    DWORD result, ULONGLONG deadline) {
    if (result == WAIT_TIMEOUT || result == WAIT_FAILED) return result;
    const DWORD tid = Self().tid;
    bool abandoned = false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto* mutex = dynamic_cast<KMutex*>(objects[i].get());
        if (!mutex) continue;
        std::shared_ptr<NamedFile> file;
        {
            std::lock_guard lock(G().mutex);
            if (!mutex->crossPending || mutex->owner != tid) continue;
            mutex->crossPending = false;
            file = mutex->named;
        }
        // Other processes: poll the owner byte until it is ours or time is up.
        bool taken = false;
        for (unsigned pause = 1;; pause = std::min(pause * 2, 8u)) {
            if (RangeLock(file->fd, F_WRLCK, kOwnerByte, 1)) {
                taken = true;
                break;
            }
            if (deadline != kNoDeadline && NowMs() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        std::lock_guard lock(G().mutex);
        if (!taken) {
            mutex->crossPending = false;
            mutex->count = 0;
            mutex->owner = 0;
            mutex->Signal();
            return WAIT_TIMEOUT;
        }
        std::uint32_t previous = 0;
        if (pread(file->fd, &previous, sizeof previous, kOwnerPid) == sizeof previous &&
            previous != 0) {
            abandoned = true;  // its owner died holding it
        }
        const std::uint32_t self = static_cast<std::uint32_t>(getpid());
        pwrite(file->fd, &self, sizeof self, kOwnerPid);
        if (abandoned && !waitAll && result < WAIT_ABANDONED_0) {
            result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
    }
    if (abandoned && waitAll) result = WAIT_ABANDONED_0;
    return result;
}

}  // namespace plat::core

using namespace plat::core;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    std::shared_ptr<KMutex> mutex;
    bool existed = false;
    if (name && *name) {
        const std::u16string key(name);
        {
            std::lock_guard lock(G().mutex);
            if (auto open = Names()[key].lock()) {
                const HANDLE handle = AddHandle(open);
                SetLastError(ERROR_ALREADY_EXISTS);
                return handle;
            }
        }
        auto file = OpenNamed(key, &existed);
        if (!file) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        mutex = std::make_shared<KMutex>();
        mutex->named = std::move(file);
        std::lock_guard lock(G().mutex);
        Names()[key] = mutex;
    } else {
        mutex = std::make_shared<KMutex>();
    }
    HANDLE handle;
    {
        std::lock_guard lock(G().mutex);
        handle = AddHandle(mutex);
    }
    if (initialOwner && !existed) {
        WaitForSingleObject(handle, INFINITE);
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    const DWORD tid = Self().tid;
    std::lock_guard lock(G().mutex);
    auto mutex = std::dynamic_pointer_cast<KMutex>(LookupHandle(handle));
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (mutex->count == 0 || mutex->owner != tid) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--mutex->count == 0) mutex->Free();
    return TRUE;
}
