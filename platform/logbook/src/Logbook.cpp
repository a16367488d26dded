#include <Logbook/Logbook.h>

#include <platform/text.h>

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/sink.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 5;
constexpr int kDefaultLevel = 2;
constexpr std::size_t kQueueSize = 8192;
constexpr std::size_t kMaxFileBytes = 20u * 1024 * 1024;
constexpr std::size_t kMaxFiles = 5;

int ClampLevel(int level) { return std::clamp(level, kMinLevel, kMaxLevel); }

const char* LevelName(int level) {
    static const char* const names[] = {"TRACE", "DEBUG", "INFO ", "ERROR", "FATAL"};
    return names[ClampLevel(level) - 1];
}

spdlog::level::level_enum SpdLevel(int level) {
    static const spdlog::level::level_enum levels[] = {
        spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::err,
        spdlog::level::critical};
    return levels[ClampLevel(level) - 1];
}

// Counts the flushes the writer thread has carried out. It sits after the file
// sink, so when it sees a flush the file has been flushed already.
class FlushMarkSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg&) override {}
    void flush() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nDone;
        }
        m_cv.notify_all();
    }
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    void WaitFor(std::uint64_t ticket) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_nDone >= ticket; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_nDone = 0;
};

// The open log file with its writer thread.
struct Writer {
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<FlushMarkSink> marker;
    std::shared_ptr<spdlog::async_logger> logger;
    // Flush requests are numbered in the order they enter the queue; the one
    // writer thread completes them in that order.
    std::mutex postMutex;
    std::uint64_t nPosted = 0;

    ~Writer() {
        // The pool's destructor lets its thread write what is queued and joins
        // it; the logger must go first, it only holds a weak link to the pool.
        logger.reset();
        pool.reset();
    }

    std::uint64_t PostFlush() {
        std::lock_guard<std::mutex> lock(postMutex);
        logger->flush();
        return ++nPosted;
    }
};

struct State {
    std::mutex mutex;  // everything below except the atomics
    std::u16string folder;
    std::u16string prefix;
    int tabId = 0;
    bool created = false;
    std::shared_ptr<Writer> writer;
    std::atomic<bool> open{false};
    std::atomic<int> level{kDefaultLevel};
};

// Never destroyed: records may be written from threads that outlive main.
State& S() {
    static State* state = new State;
    return *state;
}

std::shared_ptr<Writer> CurrentWriter() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().writer;
}

std::u16string FromAscii(const std::string& text) { return {text.begin(), text.end()}; }

void AppendUtf8(std::string& out, const char16_t* text, std::size_t count) {
    if (count == 0) return;
    const int n = static_cast<int>(count);
    const int need = ::WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(need));
    const int got =
        ::WideCharToMultiByte(CP_UTF8, 0, text, n, out.data() + at, need, nullptr, nullptr);
    out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    AppendUtf8(out, text.data(), text.size());
    return out;
}

// $HOME, else the password database's home folder of this user; empty when
// neither names one. Never a shared temporary folder: logs are the user's.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir && *found->pw_dir ? found->pw_dir : std::string();
}

// Empty when no folder can be found: no log file is opened then.
std::u16string DefaultFolder() {
    if (const char* dir = std::getenv("VL_LOG_DIR"); dir && *dir) return FromAscii(dir);
    if (const char* dir = std::getenv("XDG_STATE_HOME"); dir && *dir)
        return FromAscii(std::string(dir) + "/vlclient/Logs");
    const std::string home = HomeFolder();
    return home.empty() ? std::u16string() : FromAscii(home + "/.local/state/vlclient/Logs");
}

// Creates the folders of `path` that are missing, each 0700 (mode given to
// mkdir, so none is ever open to others); existing ones are left as they are.
bool MakePrivateFolders(const std::string& folder) {
    if (folder.empty()) return false;
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Log files are created 0600 before the sink opens them, and any older file
// found is narrowed to 0600: a log tells what the user did.
spdlog::file_event_handlers PrivateFileHandlers() {
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        if (file) ::fchmod(::fileno(file), 0600);
    };
    return handlers;
}

std::u16string WithSeparator(std::u16string folder) {
    std::replace(folder.begin(), folder.end(), u'\\', u'/');
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    return folder;
}

// Callers hold S().mutex. Both are empty when there is no folder for logs.
std::u16string LogFolderLocked() {
    const std::u16string folder = S().folder.empty() ? DefaultFolder() : S().folder;
    return folder.empty() ? folder : WithSeparator(folder);
}

std::u16string LogFilePathLocked() {
    const std::u16string folder = LogFolderLocked();
    if (folder.empty()) return {};
    std::u16string prefix =
        S().prefix.empty() ? FromAscii(std::to_string(::getpid())) : S().prefix;
    return folder + prefix + u'_' + FromAscii(std::to_string(S().tabId)) + u".log";
}

std::shared_ptr<Writer> OpenWriter(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || !MakePrivateFolders(path.substr(0, slash)))
        return nullptr;
    try {
        auto writer = std::make_shared<Writer>();
        writer->pool = std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path, kMaxFileBytes, kMaxFiles, false, PrivateFileHandlers());
        writer->marker = std::make_shared<FlushMarkSink>();
        spdlog::sinks_init_list sinks{file, writer->marker};
        writer->logger = std::make_shared<spdlog::async_logger>(
            "vl", sinks, writer->pool, spdlog::async_overflow_policy::block);
        writer->logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %t %v");
        writer->logger->set_level(spdlog::level::trace);
        writer->logger->flush_on(spdlog::level::off);
        writer->logger->set_error_handler([](const std::string&) {});
        return writer;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// ---- records -------------------------------------------------------------

Logbook::Logbook(int level, const char* category, const char* file, const char* function,
                 int line)
    : m_nLevel(level) {
    m_strLine.reserve(128);
    m_strLine += LevelName(level);
    m_strLine += ' ';
    m_strLine += category ? category : "";
    m_strLine += ' ';
    m_strLine += file ? file : "";
    m_strLine += ':';
    m_strLine += std::to_string(line);
    m_strLine += ' ';
    m_strLine += function ? function : "";
    m_strLine += " | ";
}

Logbook::~Logbook() {
    if (!IsLevelEnable(m_nLevel)) return;
    std::shared_ptr<Writer> writer = CurrentWriter();
    if (!writer) return;
    try {
        writer->logger->log(SpdLevel(m_nLevel), spdlog::string_view_t(m_strLine));
        // Failures are what a reader looks for after a crash: get them out.
        if (ClampLevel(m_nLevel) >= 4) writer->PostFlush();
    } catch (...) {
    }
}

bool Logbook::IsLevelEnable(int level) {
    return S().open.load(std::memory_order_acquire) &&
           ClampLevel(level) >= S().level.load(std::memory_order_relaxed);
}

Logbook& Logbook::operator<<(const char* text) {
    if (text) m_strLine += text;
    return *this;
}

Logbook& Logbook::operator<<(const std::string& text) {
    m_strLine += text;
    return *this;
}

Logbook& Logbook::operator<<(const char16_t* text) {
    if (text) {
        std::size_t n = 0;
        while (text[n]) ++n;
        AppendUtf8(m_strLine, text, n);
    }
    return *this;
}

Logbook& Logbook::operator<<(const std::u16string& text) {
    AppendUtf8(m_strLine, text.data(), text.size());
    return *this;
}

Logbook& Logbook::operator<<(char c) {
    m_strLine += c;
    return *this;
}

Logbook& Logbook::operator<<(bool v) {
    m_strLine += v ? '1' : '0';
    return *this;
}

Logbook& Logbook::operator<<(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    m_strLine += buf;
    return *this;
}

Logbook& Logbook::operator<<(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    m_strLine += buf;
    return *this;
}

Logbook& Logbook::AppendSigned(long long v) {
    m_strLine += std::to_string(v);
    return *this;
}

Logbook& Logbook::AppendUnsigned(unsigned long long v) {
    m_strLine += std::to_string(v);
    return *this;
}

// ---- the manager ---------------------------------------------------------

CVLLogManager* CVLLogManager::GetInstance(bool create) {
    static CVLLogManager instance;
    if (create) Create();
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().created ? &instance : nullptr;
}

bool CVLLogManager::Create() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().created = true;
    if (!S().writer) {
        S().writer = OpenWriter(ToUtf8(LogFilePathLocked()));
        S().open.store(S().writer != nullptr, std::memory_order_release);
    }
    return S().writer != nullptr;
}

void CVLLogManager::Release() {
    std::shared_ptr<Writer> writer;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().created = false;
        S().open.store(false, std::memory_order_release);
        writer.swap(S().writer);
    }
    // Outside the lock: the writer thread may take a while to drain.
    writer.reset();
}

void CVLLogManager::SetLogFolder(const char16_t* folder) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().folder = folder ? folder : u"";
}

void CVLLogManager::SetLogFilePrefix(const char16_t* prefix, int tabId) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().prefix = prefix ? prefix : u"";
    S().tabId = tabId;
}

std::u16string CVLLogManager::GetLogPath() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return LogFolderLocked();
}

std::u16string CVLLogManager::GetLogFilePath() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return LogFilePathLocked();
}

void CVLLogManager::SyncFlushLog() {
    if (std::shared_ptr<Writer> writer = CurrentWriter()) {
        try {
            writer->marker->WaitFor(writer->PostFlush());
        } catch (...) {
        }
    }
}

void CVLLogManager::AsyncFlushLog() {
    if (std::shared_ptr<Writer> writer = CurrentWriter()) {
        try {
            writer->PostFlush();
        } catch (...) {
        }
    }
}

void CVLLogManager::SetLogLevel(int level) {
    S().level.store(ClampLevel(level), std::memory_order_relaxed);
}

int CVLLogManager::GetLogLevel() const { return S().level.load(std::memory_order_relaxed); }
