#include <platform/atomicfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// The umask without changing it (umask() would, for a moment, for every
// thread): the kernel reports it in /proc/self/status.
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

mode_t ModeFor(const std::filesystem::path& target, int mode) {
    if (mode >= 0) return static_cast<mode_t>(mode & 07777);
    struct stat old {};
    // lstat: a link at the target is replaced, so its own target's mode is
    // not what the new file should copy.
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return mode == kSaveModeKeepOrUmask ? (0666 & ~CurrentUmask()) : 0600;
}

// Places the finished temporary file at the target without replacing one:
// renameat2 where the file system has it, else a hard link (which never
// replaces either) and the temporary name removed.
int PlaceNoReplace(const char* temp, const char* target) {
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(temp, target) != 0) return -1;
    ::unlink(temp);
    return 0;
}

// Fills the open temporary file; the SaveResult of the failed step.
using Filler = std::function<SaveResult(int fd)>;

SaveResult Save(const std::filesystem::path& target, const Filler& fill,
                const SaveOptions& options) {
    if (target.empty() || !target.has_filename() || options.mode > 07777 ||
        options.mode < kSaveModeKeepOrUmask)
        return {EINVAL, "path"};
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string name = target.filename().string();
    name.insert(name.begin(), '.');
    name.append(".XXXXXX");
    std::string temp = (folder / name).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return {errno, "mkstemp"};
    SaveResult r = fill(fd.get());
    if (r && ::fchmod(fd.get(), ModeFor(target, options.mode)) != 0) r = {errno, "chmod"};
    if (r && options.times && ::futimens(fd.get(), options.times) != 0) r = {errno, "utimens"};
    if (r && ::fsync(fd.get()) != 0) r = {errno, "fsync"};
    if (r && !fd.Close()) r = {errno, "fsync"};
    if (r && (options.noReplace ? PlaceNoReplace(temp.c_str(), target.c_str())
                                : ::rename(temp.c_str(), target.c_str())) != 0)
        r = {errno, "rename"};
    if (!r) {
        ::unlink(temp.c_str());
        return r;
    }
    // Make the rename itself durable; the data is already safe either way.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return r;
}

}  // namespace

SaveResult SaveFileAtomic(const std::filesystem::path& target, const void* data, std::size_t len,
                          int mode) {
    SaveOptions options;
    options.mode = mode;
    return SaveFileAtomic(target, data, len, options);
}

SaveResult SaveFileAtomic(const std::filesystem::path& target, const void* data, std::size_t len,
                          const SaveOptions& options) {
    if (!data && len > 0) return {EINVAL, "path"};
    return Save(
        target,
        [&](int fd) -> SaveResult {
            if (!WriteAll(fd, static_cast<const char*>(data), len)) return {errno, "write"};
            return {};
        },
        options);
}

SaveResult SaveFileAtomic(const std::filesystem::path& target, const SaveSource& source,
                          const SaveOptions& options) {
    if (!source) return {EINVAL, "path"};
    return Save(
        target,
        [&](int fd) -> SaveResult {
            char buffer[64 * 1024];
            for (;;) {
                errno = 0;
                const std::ptrdiff_t n = source(buffer, sizeof buffer);
                if (n == 0) return {};
                // A count beyond the buffer is a broken source, not data.
                if (n < 0 || static_cast<std::size_t>(n) > sizeof buffer)
                    return {n < 0 && errno != 0 ? errno : EIO, "read"};
                if (!WriteAll(fd, buffer, static_cast<std::size_t>(n))) return {errno, "write"};
            }
        },
        options);
}

std::filesystem::path FsPathFromWide(const char16_t* path) {
    if (!path || !*path) return {};
    std::string utf8;
    for (const char16_t* p = path; *p; ++p) {
        char32_t c = *p == u'\\' ? u'/' : *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return {};
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return std::filesystem::path(utf8);
}

}  // namespace plat
