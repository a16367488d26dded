// Processes: posix_spawn to start, pidfd to watch. One watcher thread per
// process polls every pidfd and signals the handles of processes that
// ended, reaping our own children on the way.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core.h"
#include <platform/process.h>
#include <platform/text.h>

extern char** environ;

namespace plat::core {
namespace {

struct KProcess : KObject {
    DWORD pid = 0;
    int pidfd = -1;
    bool child = false;
    DWORD exitCode = STILL_ACTIVE;
    std::uint64_t token = 0;
    ~KProcess() override;
};

struct Watcher {
    int epfd = -1;
    std::mutex lock;  // the table; taken without the layer's lock held
    std::map<std::uint64_t, std::weak_ptr<KProcess>> watched;
    // Our children stay watched until they end, handles or not, so each is reaped.
    std::map<std::uint64_t, std::shared_ptr<KProcess>> children;
    std::uint64_t next = 1;
    std::map<DWORD, DWORD> reapedCodes;  // exit codes of reaped children (watcher thread)
};

// On the watcher thread only.
void Ended(Watcher& w, const std::shared_ptr<KProcess>& process) {
    DWORD code = 0;
    if (process->child) {
        siginfo_t info{};
        if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(process->pidfd), &info, WEXITED) == 0) {
            code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                              : static_cast<DWORD>(128 + info.si_status);
            w.reapedCodes[process->pid] = code;
            if (w.reapedCodes.size() > 4096) w.reapedCodes.erase(w.reapedCodes.begin());
        } else if (auto it = w.reapedCodes.find(process->pid); it != w.reapedCodes.end()) {
            code = it->second;  // another handle of the same child reaped it first
        }
    }
    std::lock_guard lock(G().mutex);
    process->exitCode = code;
    process->Signal();
}

void Run(Watcher* w) {
    epoll_event events[16];
    for (;;) {
        const int n = epoll_wait(w->epfd, events, 16, -1);
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<KProcess> process;
            {
                std::lock_guard guard(w->lock);
                const std::uint64_t token = events[i].data.u64;
                if (auto kept = w->children.find(token); kept != w->children.end()) {
                    process = std::move(kept->second);
                    w->children.erase(kept);
                }
                auto it = w->watched.find(token);
                if (it != w->watched.end()) {
                    if (!process) process = it->second.lock();
                    w->watched.erase(it);
                }
            }
            if (!process) continue;
            epoll_ctl(w->epfd, EPOLL_CTL_DEL, process->pidfd, nullptr);
            Ended(*w, process);
        }
    }
}

// Never destroyed: handles may close during exit.
Watcher& TheWatcher() {
    static Watcher* w = [] {
        auto* made = new Watcher;
        made->epfd = epoll_create1(EPOLL_CLOEXEC);
        std::thread(Run, made).detach();
        return made;
    }();
    return *w;
}

KProcess::~KProcess() {
    if (pidfd < 0) return;
    Watcher& w = TheWatcher();
    {
        std::lock_guard guard(w.lock);
        w.watched.erase(token);
    }
    epoll_ctl(w.epfd, EPOLL_CTL_DEL, pidfd, nullptr);
    close(pidfd);
}

HANDLE Watch(DWORD pid, bool child) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto process = std::make_shared<KProcess>();
    process->pid = pid;
    process->pidfd = fd;
    process->child = child;
    Watcher& w = TheWatcher();
    {
        std::lock_guard guard(w.lock);
        process->token = w.next++;
        w.watched.emplace(process->token, process);
        if (child) w.children.emplace(process->token, process);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = process->token;
    epoll_ctl(w.epfd, EPOLL_CTL_ADD, fd, &ev);
    std::lock_guard lock(G().mutex);
    return AddHandle(process);
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string Wide(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xF0 && i + 3 < text.size()) {
            c = ((b & 7u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            n = 4;
        } else if (b >= 0xE0 && i + 2 < text.size()) {
            c = ((b & 15u) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < text.size()) {
            c = ((b & 31u) << 6) | (text[i + 1] & 0x3Fu);
            n = 2;
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += n;
    }
    return out;
}

std::string PathOf(const std::u16string& windowsPath) {
    std::string path = Narrow(windowsPath);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string ProgramPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

}  // namespace plat::core

namespace plat {

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
    std::vector<std::u16string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                arg.append(slashes / 2, u'\\');
                if (slashes % 2) {
                    arg.push_back(u'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg.push_back(u'"');  // "" inside quotes is a quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, u'\\');
                if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
                    arg.push_back(line[i++]);
                }
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
    std::u16string line;
    for (const auto& arg : args) {
        if (!line.empty()) line.push_back(u' ');
        if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) {
            line += arg;
            continue;
        }
        line.push_back(u'"');
        std::size_t slashes = 0;
        for (char16_t c : arg) {
            if (c == u'\\') {
                ++slashes;
                continue;
            }
            line.append(c == u'"' ? 2 * slashes + 1 : slashes, u'\\');
            slashes = 0;
            line.push_back(c);
        }
        line.append(2 * slashes, u'\\');
        line.push_back(u'"');
    }
    return line;
}

}  // namespace plat

using namespace plat::core;
using plat::JoinCommandLine;
using plat::SplitCommandLine;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment,
                    LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* info) {
    if (!info || (!applicationName && !commandLine) || environment) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::u16string> words = SplitCommandLine(commandLine ? commandLine : u"");
    std::string program = applicationName ? PathOf(applicationName)
                                          : (words.empty() ? std::string() : PathOf(words[0]));
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (program.find('/') == std::string::npos) {
        const auto beside = std::filesystem::path(ProgramPath()).parent_path() / program;
        std::error_code ec;
        if (std::filesystem::exists(beside, ec)) program = beside.string();
    }
    std::vector<std::string> args;
    if (words.empty()) words.push_back(applicationName);
    for (const auto& word : words) args.push_back(Narrow(word));
    args[0] = program;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (currentDirectory && *currentDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, PathOf(currentDirectory).c_str());
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
    info->hProcess = Watch(static_cast<DWORD>(pid), true);
    info->hThread = Watch(static_cast<DWORD>(pid), false);
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    if (processId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Our child is reaped by whoever watches it; its status is ours to read.
    bool child = false;
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (std::getline(stat, line)) {
        const auto close = line.rfind(')');
        int ppid = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %*c %d", &ppid) == 1) {
            child = ppid == getpid();
        }
    }
    HANDLE handle = Watch(processId, child);
    if (!handle) SetLastError(ERROR_INVALID_PARAMETER);
    return handle;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    std::lock_guard lock(G().mutex);
    auto object = std::dynamic_pointer_cast<KProcess>(LookupHandle(process));
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode;
    return TRUE;
}

DWORD GetProcessId(HANDLE process) {
    if (process == GetCurrentProcess()) return GetCurrentProcessId();
    std::lock_guard lock(G().mutex);
    auto object = std::dynamic_pointer_cast<KProcess>(LookupHandle(process));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->pid;
}

BOOL TerminateProcess(HANDLE process, UINT) {
    int fd = -1;
    {
        std::lock_guard lock(G().mutex);
        auto object = std::dynamic_pointer_cast<KProcess>(LookupHandle(process));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        fd = object->pidfd;
    }
    if (syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

LPWSTR GetCommandLineW() {
    static std::u16string* line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::u16string> args;
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = all.find('\0', start);
            args.push_back(Wide(all.substr(start, end - start)));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return new std::u16string(JoinCommandLine(args));  // never freed: the caller keeps it
    }();
    return line->data();
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::u16string path = Wide(ProgramPath());
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const DWORD n = std::min<DWORD>(size - 1, static_cast<DWORD>(path.size()));
    std::copy(path.begin(), path.begin() + n, buffer);
    buffer[n] = 0;
    if (n < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return n;
}
