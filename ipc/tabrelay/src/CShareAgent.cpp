#include <Tabrelay/CShareAgent.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <platform/ipc.h>

namespace {

// Header offsets of the data mapping.
constexpr std::uint32_t kHdrSize = 0;
constexpr std::uint32_t kHdrFreeHead = 4;
constexpr std::uint32_t kHdrEnd = 8;
constexpr std::uint32_t kValueTree = 12;
constexpr std::uint32_t kRegistryTree = 36;
constexpr std::uint32_t kHead = 64;
constexpr std::uint32_t kFence = 80;
constexpr std::uint32_t kHeap = 88;
constexpr std::uint32_t kNodeSize = 24;
constexpr std::uint32_t kNameMapSize = 1024;
constexpr std::uint32_t kNameUnits = 144;
constexpr std::uint8_t kMagic[8] = {0x00, 0xFF, 0x5F, 0x61, 0x67, 0x74, 0x5F, 0xFF};

// Node fields.
constexpr std::uint32_t kLeft = 0, kRight = 4, kParent = 8, kKey = 12, kVal = 16, kLen = 20;

std::mutex g_diagLock;
std::function<void(const std::u16string&)>* g_diag = nullptr;

std::uint32_t EndFor(std::uint32_t size) { return (size - 24) & ~7u; }

// The runtime folder is part of the identity: processes of one user that
// use different folders (tests run side by side) never share a store.
std::string SafeBase(const std::u16string& name, const std::string& folder) {
    // Readable head and tail of the name (the tail holds the group's main
    // process id), and a hash of the whole so that names never collide.
    std::string out = "vl" + std::to_string(geteuid()) + "-";
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : folder) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        hash = (hash ^ c) * 1099511628211ull;
        if (i < 16 || i + 24 >= name.size()) {
            const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                               (c >= u'A' && c <= u'Z');
            out.push_back(plain ? static_cast<char>(c) : '_');
        }
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
    return out + tail;
}

std::string ShmName(const std::string& base, const std::string& suffix) {
    return "/" + base + "." + suffix;
}

// Locks the file at `path` (created 0600), checking that the lock belongs
// to the file still at that path (a closing process may unlink it).
int LockFile(const std::string& path, int how) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (flock(fd, how) != 0) {
            close(fd);
            return -1;
        }
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string GenerationName(const std::u16string& store, std::uint32_t generation) {
    std::string out;
    for (char16_t c : store) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out + "::shm_" + std::to_string(generation);
}

// Removes every object of the store `base` (lock held by the caller or nobody alive).
void RemoveStoreObjects(const std::string& folder, const std::string& base,
                        const std::uint8_t* nameView) {
    std::uint32_t generation = 0;
    if (nameView) {
        // The current generation follows the last '_' of the stored name.
        std::u16string name;
        for (std::uint32_t i = 0; i < kNameUnits; ++i) {
            char16_t c;
            std::memcpy(&c, nameView + 8 + 2 * i, 2);
            if (!c) break;
            name.push_back(c);
        }
        const auto us = name.rfind(u'_');
        if (us != std::u16string::npos) {
            for (std::size_t i = us + 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
                generation = generation * 10 + static_cast<std::uint32_t>(name[i] - u'0');
                if (generation > 64) break;
            }
        }
    }
    for (std::uint32_t g = 0; g <= generation && g <= 64; ++g) {
        shm_unlink(ShmName(base, std::to_string(g)).c_str());
    }
    shm_unlink(ShmName(base, "n").c_str());
    // Registration locks of processes that died with the store open.
    if (DIR* dir = opendir(folder.c_str())) {
        const std::string prefix = base + ".";
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > prefix.size() + 9 && name.compare(0, prefix.size(), prefix) == 0 &&
                name.compare(name.size() - 9, 9, ".reg.lock") == 0) {
                unlink((folder + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    unlink((folder + "/" + base + ".mtx").c_str());
    unlink((folder + "/" + base + ".lock").c_str());
}

// Stores whose every user has died: nobody holds their liveness lock.
void SweepDeadStores(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
        const std::string base = name.substr(0, name.size() - 5);
        if (base.find('.') != std::string::npos) {
            // A registration lock "<base>.<process>.reg": its owner's lock says it lives.
            const int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink((folder + "/" + name).c_str());
                close(fd);
            }
            continue;
        }
        const int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const int mtx = LockFile(folder + "/" + base + ".mtx", LOCK_EX);
            std::uint8_t* view = nullptr;
            const int nfd = shm_open(ShmName(base, "n").c_str(), O_RDONLY | O_CLOEXEC, 0);
            if (nfd >= 0) {
                void* v = mmap(nullptr, kNameMapSize, PROT_READ, MAP_SHARED, nfd, 0);
                if (v != MAP_FAILED) view = static_cast<std::uint8_t*>(v);
                close(nfd);
            }
            RemoveStoreObjects(folder, base, view);
            if (view) munmap(view, kNameMapSize);
            if (mtx >= 0) close(mtx);
        }
        close(fd);
    }
    closedir(dir);
}

bool SignedLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
    }
    // The shorter one ends with its NUL, which is 0.
    if (a.size() == b.size()) return false;
    return a.size() < b.size() ? 0 < static_cast<signed char>(b[n])
                               : static_cast<signed char>(a[n]) < 0;
}

}  // namespace

// ------------------------------------------------------------ ShareValue

std::string ShareValue::Encode() const {
    std::string out(1, static_cast<char>(type));
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    switch (type) {
        case kEmpty:
            break;
        case kBytes:
            put32(static_cast<std::uint32_t>(bytes.size()));
            out += bytes;
            out.push_back('\0');
            break;
        case kU32:
            put32(u32);
            break;
        case kU64:
            put32(static_cast<std::uint32_t>(u64));
            put32(static_cast<std::uint32_t>(u64 >> 32));
            break;
        case kText:
            put32(static_cast<std::uint32_t>(text.size()));
            for (char16_t c : text) {
                out.push_back(static_cast<char>(c & 0xFF));
                out.push_back(static_cast<char>(c >> 8));
            }
            out.append(2, '\0');
            break;
    }
    return out;
}

std::uint64_t ShareValue::Decode(const std::uint8_t* data, std::uint64_t length) {
    if (!data || length < 1) return 0;
    auto get32 = [&](std::uint64_t at) {
        std::uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    *this = ShareValue{};
    switch (data[0]) {
        case kEmpty:
            return 1;
        case kBytes: {
            if (length < 5) return 0;
            const std::uint64_t n = get32(1);
            if (n + 6 > length) return 0;
            type = kBytes;
            bytes.assign(reinterpret_cast<const char*>(data + 5), static_cast<std::size_t>(n));
            return n + 6;
        }
        case kU32:
            if (length < 5) return 0;
            type = kU32;
            u32 = get32(1);
            return 5;
        case kU64:
            if (length < 9) return 0;
            type = kU64;
            u64 = get32(1) | static_cast<std::uint64_t>(get32(5)) << 32;
            return 9;
        case kText: {
            if (length < 5) return 0;
            const std::uint64_t n = get32(1);
            if (2 * n + 7 > length) return 0;
            type = kText;
            text.resize(static_cast<std::size_t>(n));
            for (std::uint64_t i = 0; i < n; ++i) {
                text[i] = static_cast<char16_t>(data[5 + 2 * i] | data[6 + 2 * i] << 8);
            }
            return 2 * n + 7;
        }
        default:
            return 0;
    }
}

// ------------------------------------------------------------ raw access

std::uint32_t CShareAgent::Word(std::uint32_t offset) const {
    if (!view_ || offset > size_ - 4 || size_ < 4) return 0;
    std::uint32_t v;
    std::memcpy(&v, view_ + offset, 4);
    return v;
}

void CShareAgent::SetWord(std::uint32_t offset, std::uint32_t value) {
    if (!view_ || size_ < 4 || offset > size_ - 4) return;
    std::memcpy(view_ + offset, &value, 4);
}

bool CShareAgent::ValidBlock(std::uint32_t block) const {
    return block >= kHeap && (block & 7) == 0 && block < EndFor(size_);
}

bool CShareAgent::ValidNode(std::uint32_t node) const {
    return node >= kHeap + 8 && (node & 7) == 0 && node <= EndFor(size_) - kNodeSize;
}

bool CShareAgent::KeyAt(std::uint32_t offset, std::string* key) const {
    if (offset < kHeap + 8 || offset >= EndFor(size_)) return false;
    const void* end = std::memchr(view_ + offset, 0, EndFor(size_) - offset);
    if (!end) return false;
    key->assign(reinterpret_cast<const char*>(view_ + offset),
                static_cast<const std::uint8_t*>(end) - (view_ + offset));
    return true;
}

void CShareAgent::SetDiagnosticCallback(std::function<void(const std::u16string&)> callback) {
    std::lock_guard guard(g_diagLock);
    delete g_diag;
    g_diag = callback ? new std::function<void(const std::u16string&)>(std::move(callback))
                      : nullptr;
}

void CShareAgent::Diag(const char* step, std::uint32_t error) const {
    const std::string text =
        std::string("ShareAgent:") + step + ", err:" + std::to_string(error) + "\n";
    std::lock_guard guard(g_diagLock);
    if (g_diag) (*g_diag)(Widen(text));
}

// ------------------------------------------------------------ lock

void CShareAgent::Lock() {
    threadLock_.lock();
    if (depth_++ == 0 && mutexFd_ >= 0) {
        while (flock(mutexFd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        Refresh();
    }
}

void CShareAgent::Unlock() {
    if (depth_ == 0) return;  // not held: a usage error, nothing to release
    if (--depth_ == 0 && mutexFd_ >= 0) flock(mutexFd_, LOCK_UN);
    threadLock_.unlock();
}

// ------------------------------------------------------------ mappings

bool CShareAgent::MapGeneration(std::uint32_t generation, std::uint32_t size, bool create) {
    const std::string name = ShmName(base_, std::to_string(generation));
    int fd = -1;
    bool created = false;
    if (create) {
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (created && ftruncate(fd, size) != 0) {
        close(fd);
        shm_unlink(name.c_str());
        return false;
    }
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || static_cast<std::uint64_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) return false;
    UnmapData();
    view_ = static_cast<std::uint8_t*>(view);
    size_ = size;
    generation_ = generation;
    if (created) {
        const std::uint32_t end = EndFor(size);
        std::memset(view_, 0, kHeap);
        SetWord(kHdrSize, size);
        SetWord(kHdrFreeHead, kHead);
        SetWord(kHdrEnd, end);
        SetWord(kHead + 4, 16);
        SetWord(kHead + 12, kHeap);  // next free
        SetWord(kFence, 16);
        SetWord(kFence + 4, 8 | 1);
        SetWord(kHeap, 8);
        SetWord(kHeap + 4, end - kHeap);
        SetWord(kHeap + 8, kHead);
        SetWord(kHeap + 12, end + 8);
        SetWord(end, end - kHeap);
        SetWord(end + 4, 8 | 1);
        SetWord(end + 8, 8);
        SetWord(end + 12, 16);
        SetWord(end + 16, kHeap);  // previous free
        SetWord(end + 20, 0);
    } else if (Word(kHdrSize) != size || Word(kHdrEnd) != EndFor(size)) {
        UnmapData();
        return false;
    }
    return true;
}

void CShareAgent::UnmapData() {
    if (view_) munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
}

bool CShareAgent::Refresh() {
    if (!nameView_) return false;
    std::uint32_t size;
    std::memcpy(&size, nameView_, 4);
    std::u16string name;
    for (std::uint32_t i = 0; i < kNameUnits; ++i) {
        char16_t c;
        std::memcpy(&c, nameView_ + 8 + 2 * i, 2);
        if (!c) break;
        name.push_back(c);
    }
    const auto us = name.rfind(u'_');
    if (us == std::u16string::npos) return false;
    std::uint32_t generation = 0;
    for (std::size_t i = us + 1; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9' || generation > 1000) return false;
        generation = generation * 10 + static_cast<std::uint32_t>(name[i] - u'0');
    }
    if (view_ && generation == generation_ && size == size_) return true;
    if (size < 4096 || size > kMaxSize) return false;
    return MapGeneration(generation, size, false);
}

// ------------------------------------------------------------ open and close

int CShareAgent::Open(const std::u16string& storeName, const std::u16string& processName) {
    Close();
    if (storeName.empty() || processName.empty()) {
        Diag("\xE5\x8F\x82\xE6\x95\xB0\xE9\x94\x99\xE8\xAF\xAF", 0);  // "参数错误"
        return openError_ = -1;
    }
    storeName_ = storeName.substr(0, 127);
    folder_ = plat::RuntimeSubdir("shm");
    base_ = SafeBase(storeName_, folder_);
    if (folder_.empty()) {
        Diag("security_init", static_cast<std::uint32_t>(errno));
        return openError_ = -1;
    }
    SweepDeadStores(folder_);
    liveFd_ = LockFile(folder_ + "/" + base_ + ".lock", LOCK_SH);
    mutexFd_ = liveFd_ >= 0 ? LockFile(folder_ + "/" + base_ + ".mtx", LOCK_SH) : -1;
    if (mutexFd_ >= 0) flock(mutexFd_, LOCK_UN);
    if (liveFd_ < 0 || mutexFd_ < 0) {
        Diag("CreateMutex", static_cast<std::uint32_t>(errno));
        Close();
        return openError_ = -1;
    }
    Lock();
    const bool ok = OpenLocked(processName);
    Unlock();
    if (!ok) {
        const int error = openError_;
        Close();
        return openError_ = (error == 1 ? 1 : -1);
    }
    return openError_;
}

bool CShareAgent::OpenLocked(const std::u16string& processName) {
    openError_ = -1;
    const std::string nameObject = ShmName(base_, "n");
    int fd = shm_open(nameObject.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool created = fd >= 0;
    if (fd < 0) fd = shm_open(nameObject.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 || (created && ftruncate(fd, kNameMapSize) != 0)) {
        Diag("ReadShareName CreateFileMapping", static_cast<std::uint32_t>(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < kNameMapSize || st.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    void* view = mmap(nullptr, kNameMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) {
        Diag("ReadShareName MapViewOfFile", static_cast<std::uint32_t>(errno));
        return false;
    }
    nameView_ = static_cast<std::uint8_t*>(view);
    if (created) {
        const std::uint32_t size = kInitialSize;
        std::memcpy(nameView_, &size, 4);
        const std::u16string name = Widen(GenerationName(storeName_, 0));
        std::memcpy(nameView_ + 8, name.data(), std::min<std::size_t>(name.size(), kNameUnits - 1) * 2);
        if (!MapGeneration(0, kInitialSize, true)) {
            Diag("InitFileMapping CreateFileMapping", static_cast<std::uint32_t>(errno));
            return false;
        }
    } else if (!Refresh()) {
        Diag("InitFileMapping MapViewOfFile", static_cast<std::uint32_t>(errno));
        return false;
    }
    std::string process;
    for (char16_t c : processName.substr(0, 100)) process.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    openError_ = Register(process);
    return openError_ == 0;
}

void CShareAgent::Close() {
    if (liveFd_ >= 0 && mutexFd_ >= 0) {
        Lock();
        if (view_ && ownNode_) Unregister();
        // The last process of the store takes everything with it. The check
        // runs under the store's lock, and a process that is not the last
        // lets go of its share before the lock, so of two closing at once the
        // second one sees itself last.
        if (flock(liveFd_, LOCK_EX | LOCK_NB) == 0) {
            RemoveStoreObjects(folder_, base_, nameView_);
        } else {
            flock(liveFd_, LOCK_UN);
        }
        Unlock();
    }
    UnmapData();
    if (nameView_) munmap(nameView_, kNameMapSize);
    nameView_ = nullptr;
    for (int* fd : {&regFd_, &mutexFd_, &liveFd_, &nameFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    ownNode_ = 0;
}

// ------------------------------------------------------------ registry

int CShareAgent::Register(const std::string& processName) {
    const std::string regPath = folder_ + "/" + base_ + "." + std::to_string(std::hash<std::string>{}(processName)) + ".reg.lock";
    const int regFd = open(regPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (regFd < 0) return -1;
    if (flock(regFd, LOCK_EX | LOCK_NB) != 0) {
        close(regFd);
        // Still held: a live process has the name. (The Windows form notified
        // its window; here the refusal is the whole answer.)
        return Find(kRegistryTree, processName) ? 1 : -1;
    }
    std::uint32_t node = Find(kRegistryTree, processName);
    if (!node) node = Insert(kRegistryTree, processName);
    if (!node) {
        close(regFd);
        return -1;
    }
    std::uint32_t record = Word(node + kVal);
    if (!record || Word(node + kLen) != kProcessRecordSize || !ValidNode(record)) {
        record = Alloc(kProcessRecordSize, false);
        if (!record) {
            Erase(node);
            close(regFd);
            return -1;
        }
        SetWord(node + kVal, record);
        SetWord(node + kLen, kProcessRecordSize);
    }
    // A stale record (its owner died) is simply reinitialised.
    std::memcpy(view_ + record, kMagic, 8);
    SetWord(record + 8, 0);  // no message window: the queues are unused here
    for (std::uint32_t head : {record + 16, record + 36}) {
        SetWord(head, 0);
        SetWord(head + 4, 0);
        SetWord(head + 8, head);
        SetWord(head + 12, head);
        SetWord(head + 16, 0);
    }
    regFd_ = regFd;
    regPath_ = regPath;
    ownNode_ = node;
    return 0;
}

void CShareAgent::Unregister() {
    const std::uint32_t record = Word(ownNode_ + kVal);
    if (ValidNode(record)) {
        std::memset(view_ + record, 0, 8);
        Free(record);
    }
    SetWord(ownNode_ + kVal, 0);
    Erase(ownNode_);
    ownNode_ = 0;
    unlink(regPath_.c_str());
}

// ------------------------------------------------------------ heap

std::uint32_t CShareAgent::Alloc(std::uint32_t n, bool mayGrow) {
    if (n < 1) {
        Diag("mem_alloc size <= 0", 0);
        return 0;
    }
    if (n > kMaxSize) return 0;
    const std::uint32_t b = (n + 15) & ~7u;
    for (int round = 0; round < 2; ++round) {
        const std::uint32_t tail = EndFor(size_) + 8;
        std::uint32_t guard = 0;
        for (std::uint32_t o = Word(kHead + 12); o != tail; o = Word(o + 12)) {
            if (!ValidBlock(o) || ++guard > (size_ >> 4)) return 0;  // a damaged list
            const std::uint32_t s = Word(o + 4);
            if (s & 1 || s < 16) return 0;
            if (s < b) continue;
            const std::uint32_t prev = Word(o + 8), next = Word(o + 12);
            if (s - b <= 31) {
                SetWord(prev + 12, next);
                SetWord(next + 8, prev);
                SetWord(o + 4, s | 1);
                SetWord(o + s, s);
            } else {
                const std::uint32_t rest = o + b;
                SetWord(o + 4, b | 1);
                SetWord(rest, b);
                SetWord(rest + 4, s - b);
                SetWord(rest + 8, prev);
                SetWord(rest + 12, next);
                SetWord(prev + 12, rest);
                SetWord(next + 8, rest);
                SetWord(rest + (s - b), s - b);
            }
            return o + 8;
        }
        if (!mayGrow || round == 1 || !Grow(b)) return 0;
    }
    return 0;
}

void CShareAgent::Free(std::uint32_t offset) {
    std::uint32_t o = offset - 8;
    if (offset < 8 || !ValidBlock(o)) return;
    std::uint32_t s = Word(o + 4);
    if (!(s & 1)) return;  // not in use: a double free does nothing
    s &= ~1u;
    const std::uint32_t end = EndFor(size_);
    if (s < 16 || o + s > end) return;
    bool inList = false;
    const std::uint32_t prev = o - Word(o);
    if (prev >= kHeap && prev < o && !(Word(prev + 4) & 1)) {
        o = prev;  // merge into the free predecessor, which is listed already
        s += Word(prev + 4);
        inList = true;
    }
    const std::uint32_t next = o + s;
    if (next < end && !(Word(next + 4) & 1)) {
        const std::uint32_t ns = Word(next + 4);
        const std::uint32_t np = Word(next + 8), nn = Word(next + 12);
        if (inList) {
            SetWord(np + 12, nn);
            SetWord(nn + 8, np);
        } else {
            SetWord(o + 8, np);
            SetWord(o + 12, nn);
            SetWord(np + 12, o);
            SetWord(nn + 8, o);
            inList = true;
        }
        s += ns;
    }
    SetWord(o + 4, s);
    SetWord(o + s, s);
    if (inList) return;
    // Both neighbours in use: insert before the next free block ahead.
    std::uint32_t f = o + s;
    while (f < end + 8 && (Word(f + 4) & 1)) {
        const std::uint32_t fs = Word(f + 4) & ~1u;
        if (fs < 8) return;
        f += fs;
    }
    const std::uint32_t fp = Word(f + 8);
    SetWord(o + 8, fp);
    SetWord(o + 12, f);
    SetWord(fp + 12, o);
    SetWord(f + 8, o);
}

std::uint32_t CShareAgent::LargestFreeBlock() {
    Lock();
    std::uint32_t best = 0;
    const std::uint32_t tail = EndFor(size_) + 8;
    std::uint32_t guard = 0;
    for (std::uint32_t o = Word(kHead + 12); o != tail && ValidBlock(o) && ++guard < (size_ >> 4);
         o = Word(o + 12)) {
        best = std::max(best, Word(o + 4));
    }
    Unlock();
    return best;
}

bool CShareAgent::Grow(std::uint32_t add) {
    if (static_cast<std::uint64_t>(add) + size_ > kMaxSize) {
        Diag("Resize Limit", add);
        return false;
    }
    const std::uint64_t wanted = 2ull * (static_cast<std::uint64_t>(size_) + add);
    const auto newSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, kMaxSize));
    const std::uint32_t oldSize = size_;
    const std::uint32_t oldEnd = EndFor(oldSize);
    const std::uint32_t oldGeneration = generation_;
    const std::string name = ShmName(base_, std::to_string(oldGeneration + 1));
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Diag(errno == EEXIST ? "Resize ERROR_ALREADY_EXISTS" : "Resize CreateFileMapping",
             static_cast<std::uint32_t>(errno));
        return false;
    }
    void* view = MAP_FAILED;
    if (ftruncate(fd, newSize) == 0) {
        view = mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(name.c_str());
        Diag("Resize MapViewOfFile", static_cast<std::uint32_t>(errno));
        return false;
    }
    std::memcpy(view, view_, oldSize);
    const std::uint32_t lastFree = Word(oldEnd + 8 + 8);
    UnmapData();
    view_ = static_cast<std::uint8_t*>(view);
    size_ = newSize;
    generation_ = oldGeneration + 1;
    shm_unlink(ShmName(base_, std::to_string(oldGeneration)).c_str());
    // Tell the others: they follow on their next lock.
    std::memcpy(nameView_, &newSize, 4);
    const std::u16string newName = Widen(GenerationName(storeName_, generation_));
    std::memset(nameView_ + 8, 0, kNameUnits * 2);
    std::memcpy(nameView_ + 8, newName.data(), std::min<std::size_t>(newName.size(), kNameUnits - 1) * 2);

    const std::uint32_t newEnd = EndFor(newSize);
    SetWord(kHdrSize, newSize);
    SetWord(kHdrEnd, newEnd);
    const std::uint32_t lastBlock = oldEnd - Word(oldEnd);
    std::uint32_t freeBlock, prevFree;
    if (lastBlock >= kHeap && !(Word(lastBlock + 4) & 1)) {
        freeBlock = lastBlock;  // the old last block grows into the new space
        prevFree = Word(lastBlock + 8);
    } else {
        freeBlock = oldEnd;
        prevFree = lastFree;
        SetWord(freeBlock, Word(oldEnd));
    }
    const std::uint32_t freeSize = newEnd - freeBlock;
    SetWord(freeBlock + 4, freeSize);
    SetWord(freeBlock + 8, prevFree);
    SetWord(freeBlock + 12, newEnd + 8);
    SetWord(prevFree + 12, freeBlock);
    SetWord(newEnd, freeSize);
    SetWord(newEnd + 4, 8 | 1);
    SetWord(newEnd + 8, 8);
    SetWord(newEnd + 12, 16);
    SetWord(newEnd + 16, freeBlock);
    SetWord(newEnd + 20, 0);
    return true;
}

// ------------------------------------------------------------ trees

std::uint32_t CShareAgent::Find(std::uint32_t pseudo, const std::string& key) const {
    std::uint32_t node = Word(pseudo);
    std::string here;
    for (std::uint32_t guard = 0; node && guard < (size_ >> 4); ++guard) {
        if (!ValidNode(node) || !KeyAt(Word(node + kKey), &here)) return 0;
        if (here == key) return node;
        node = Word(node + (SignedLess(key, here) ? kLeft : kRight));
    }
    return 0;
}

std::uint32_t CShareAgent::Insert(std::uint32_t pseudo, const std::string& key) {
    std::uint32_t parent = pseudo;
    std::uint32_t link = pseudo;  // where the new node hangs
    std::uint32_t node = Word(pseudo);
    std::string here;
    for (std::uint32_t guard = 0; node; ++guard) {
        if (guard > (size_ >> 4) || !ValidNode(node) || !KeyAt(Word(node + kKey), &here)) return 0;
        if (here == key) return node;
        parent = node;
        link = node + (SignedLess(key, here) ? kLeft : kRight);
        node = Word(link);
    }
    const std::uint32_t keyBlock = Alloc(static_cast<std::uint32_t>(key.size() + 1), false);
    if (!keyBlock) return 0;
    const std::uint32_t fresh = Alloc(kNodeSize, false);
    if (!fresh) {
        Free(keyBlock);
        return 0;
    }
    std::memcpy(view_ + keyBlock, key.c_str(), key.size() + 1);
    std::memset(view_ + fresh, 0, kNodeSize);
    SetWord(fresh + kParent, parent);
    SetWord(fresh + kKey, keyBlock);
    SetWord(link, fresh);
    return fresh;
}

void CShareAgent::Erase(std::uint32_t node) {
    if (!ValidNode(node)) return;
    auto replaceInParent = [&](std::uint32_t old, std::uint32_t with) {
        const std::uint32_t parent = Word(old + kParent);
        if (parent == kValueTree || parent == kRegistryTree) {
            SetWord(parent, with);
        } else if (ValidNode(parent)) {
            SetWord(parent + (Word(parent + kLeft) == old ? kLeft : kRight), with);
        }
        if (with) SetWord(with + kParent, parent);
    };
    const std::uint32_t left = Word(node + kLeft), right = Word(node + kRight);
    if (left && right) {
        // The rightmost node of the left subtree takes the node's place.
        std::uint32_t rep = left;
        for (std::uint32_t guard = 0; Word(rep + kRight) && guard < (size_ >> 4); ++guard) {
            rep = Word(rep + kRight);
            if (!ValidNode(rep)) return;
        }
        if (rep != left) {
            replaceInParent(rep, Word(rep + kLeft));
            SetWord(rep + kLeft, left);
            SetWord(left + kParent, rep);
        }
        SetWord(rep + kRight, right);
        SetWord(right + kParent, rep);
        replaceInParent(node, rep);
    } else {
        replaceInParent(node, left ? left : right);
    }
    Free(Word(node + kKey));
    Free(node);
}

// ------------------------------------------------------------ values

bool CShareAgent::GetValue(const std::string& name, ShareValue* value) {
    if (!value) return false;
    Lock();
    bool found = false;
    if (view_) {
        if (const std::uint32_t node = Find(kValueTree, name)) {
            const std::uint32_t at = Word(node + kVal), len = Word(node + kLen);
            if (at >= kHeap + 8 && len <= EndFor(size_) && at <= EndFor(size_) - len) {
                found = value->Decode(view_ + at, len) != 0;
            }
        }
    }
    Unlock();
    return found;
}

bool CShareAgent::SetValue(const std::string& name, const ShareValue& value) {
    const std::string encoded = value.Encode();
    if (encoded.size() > kMaxSize) return false;
    Lock();
    bool done = false;
    if (view_) {
        const std::uint32_t block = Alloc(static_cast<std::uint32_t>(encoded.size()), true);
        if (block) {
            std::memcpy(view_ + block, encoded.data(), encoded.size());
            const std::uint32_t node = Insert(kValueTree, name);
            if (!node) {
                Free(block);
            } else {
                const std::uint32_t old = Word(node + kVal);
                SetWord(node + kVal, block);
                SetWord(node + kLen, static_cast<std::uint32_t>(encoded.size()));
                if (old) Free(old);
                done = true;
            }
        }
    }
    Unlock();
    return done;
}
