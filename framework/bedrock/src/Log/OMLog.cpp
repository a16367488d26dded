#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <platform/user.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "File/FsPath.h"
#include "Log/OMLogChannel.h"

// ---- one channel ---------------------------------------------------------

OMLog::OMLog(int index) : m_nIndex(index) {}

OMLog::~OMLog() {
    if (m_pFile) std::fclose(m_pFile);
    for (OMLogLine& line : m_pool) delete[] line.pText;
    for (OMLogLine* line : m_oneOffs) {
        delete[] line->pText;
        delete line;
    }
}

void OMLog::BeginLine(int level) {
    if (!m_bEnabled.load()) return;
    m_lock.EnterCriticalSection(true);
    if (m_nDepth++ == 0) m_owner.store(std::this_thread::get_id());
    if (!m_pCurrent) m_pCurrent = TakeBuffer();
    m_nLevel = level;
}

void OMLog::Append(const char* text, std::size_t n) {
    if (n == 0 || !OwnsLine() || !m_bEnabled.load() || !m_pCurrent) return;
    OMLogLine* line = m_pCurrent;
    if (line->nLength + n >= line->nCapacity) {
        const std::size_t capacity = n + 2 * static_cast<std::size_t>(line->nCapacity);
        char* text2 = new char[capacity];
        std::memcpy(text2, line->pText, line->nLength);
        delete[] line->pText;
        line->pText = text2;
        line->nCapacity = static_cast<std::uint32_t>(capacity);
    }
    std::memcpy(line->pText + line->nLength, text, n);
    line->nLength += static_cast<std::uint32_t>(n);
    line->pText[line->nLength] = '\0';
}

void OMLog::EndLine() {
    // Only the thread whose BeginLine took the lock may end the line, however
    // the enabled flag changed in between.
    if (!OwnsLine()) return;
    if (OMLogLine* line = m_pCurrent) {
        m_pCurrent = nullptr;
        line->pText[line->nLength] = '\0';
        if (!m_bEnabled.load()) {
            GiveBack(line);  // switched off mid-line: the whole line goes
        } else {
            if (m_pfnCallBack)
                m_pfnCallBack(static_cast<unsigned int>(m_nIndex), m_nLevel, line->pText);
            // A channel that is not running cannot take the line: give the
            // buffer back now, or the pool would drain for good.
            if (m_bCallBackOnly || GetThreadID() == 0)
                GiveBack(line);
            else
                QueueLine(line);
        }
    }
    if (--m_nDepth == 0) m_owner.store(std::thread::id());
    m_lock.LeaveCriticalSection(true);
}

OMLogLine* OMLog::TakeBuffer() {
    // With the pool all out (a burst outrunning the thread), skip the scan:
    // it would touch every pool buffer while the thread writes them back.
    // The scan starts after the buffer taken last: the ones before it are
    // most likely still on their way.
    for (int n = 0; n < kPoolSize; ++n) {
        if (m_nPoolFree.load(std::memory_order_acquire) == 0) break;
        OMLogLine& line = m_pool[(m_nNextPool + n) % kPoolSize];
        if (line.bInUse.load(std::memory_order_acquire)) continue;
        m_nNextPool = (m_nNextPool + n + 1) % kPoolSize;
        line.bInUse.store(true, std::memory_order_relaxed);
        m_nPoolFree.fetch_sub(1, std::memory_order_relaxed);
        if (!line.pText) {
            line.pText = new char[kLineCapacity];
            line.nCapacity = kLineCapacity;
        }
        line.nLength = 0;
        line.pText[0] = '\0';
        return &line;
    }
    std::lock_guard<std::mutex> lock(m_oneOffMutex);
    OMLogLine* line = nullptr;
    if (!m_spareOneOffs.empty()) {
        line = m_spareOneOffs.back();
        m_spareOneOffs.pop_back();
    } else {
        line = new OMLogLine;
        line->bOneOff = true;
        line->pText = new char[kLineCapacity];
        line->nCapacity = kLineCapacity;
        m_oneOffs.insert(line);
    }
    line->bInUse.store(true, std::memory_order_relaxed);
    line->nLength = 0;
    line->pText[0] = '\0';
    return line;
}

void OMLog::GiveBack(OMLogLine* line) {
    if (line->bOneOff) {
        {
            std::lock_guard<std::mutex> lock(m_oneOffMutex);
            m_oneOffs.erase(line);
        }
        delete[] line->pText;
        delete line;
        return;
    }
    line->nLength = 0;
    line->bInUse.store(false, std::memory_order_release);
    m_nPoolFree.fetch_add(1, std::memory_order_release);
}

void OMLog::GiveBackAll(OMLogLine* const* lines, std::size_t count) {
    bool oneOffs = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (lines[i]->bOneOff)
            oneOffs = true;
        else
            GiveBack(lines[i]);
    }
    if (!oneOffs) return;
    std::lock_guard<std::mutex> lock(m_oneOffMutex);
    for (std::size_t i = 0; i < count; ++i)
        if (lines[i]->bOneOff) SpareOneOff(lines[i]);
}

void OMLog::SpareOneOff(OMLogLine* line) {
    line->nLength = 0;
    line->bInUse.store(false, std::memory_order_relaxed);
    // A buffer that grew for a long line is not kept: the reserve stays at
    // the size the pool's buffers have.
    if (m_spareOneOffs.size() < kMaxSpareOneOffs && line->nCapacity == kLineCapacity) {
        m_spareOneOffs.push_back(line);
        return;
    }
    m_oneOffs.erase(line);
    delete[] line->pText;
    delete line;
}

void OMLog::FreeSpareOneOffs(std::size_t keep) {
    std::lock_guard<std::mutex> lock(m_oneOffMutex);
    while (m_spareOneOffs.size() > keep) {
        OMLogLine* line = m_spareOneOffs.back();
        m_spareOneOffs.pop_back();
        m_oneOffs.erase(line);
        delete[] line->pText;
        delete line;
    }
}

int OMLog::PoolBuffersInUse() const {
    int n = 0;
    for (const OMLogLine& line : m_pool) n += line.bInUse.load() ? 1 : 0;
    return n;
}

int OMLog::OneOffBuffersLive() {
    std::lock_guard<std::mutex> lock(m_oneOffMutex);
    return static_cast<int>(m_oneOffs.size() - m_spareOneOffs.size());
}

void OMLog::Retire() {
    Enable(false);
    SetCallBack(nullptr, false);  // waits for a line in progress
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_pFile) std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    OMMsgThread::DeleteThread(this);
}

void OMLog::Revive() {
    OMMsgThread::CreateThread(this);
    Enable(true);
}

void OMLog::SetCallBack(OMLogCallBack callback, bool replace) {
    OMCriticalSectionAutoEL guard(&m_lock);
    m_pfnCallBack = callback;
    m_bCallBackOnly = callback != nullptr && replace;
}

// Appends to the file, creating it 0600 (never readable by others, whatever
// the umask): a log tells what the user did.
static std::FILE* OpenPrivateLogFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "a");
    if (!stream) ::close(fd);
    return stream;
}

bool OMLog::SetFilePath(const WCHAR* path) {
    if (!path || !*path) {
        OM_WARN();
        return false;
    }
    const std::filesystem::path file = bedrock_fs::ToPath(path);
    if (file.empty()) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock);
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_pFile) std::fclose(m_pFile);
        m_pFile = OpenPrivateLogFile(file);
        open = m_pFile != nullptr;
    }
    if (!open) OM_WARN();
    return open;
}

// Lines of every channel that go to standard output do not interleave.
static std::mutex& ConsoleMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

namespace {
void WriteTo(std::FILE* out, const OMLogLine* const* lines, std::size_t count) {
    ::flockfile(out);
    for (std::size_t i = 0; i < count; ++i) {
        ::fwrite_unlocked(lines[i]->pText, 1, lines[i]->nLength, out);
        ::fputc_unlocked('\n', out);
    }
    ::funlockfile(out);
    // Once per batch: a line is on its way to the file before the thread
    // waits again, and a busy channel does not pay one write call per line.
    std::fflush(out);
}
}  // namespace

void OMLog::WriteLines(const OMLogLine* const* lines, std::size_t count) {
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_pFile) {
            WriteTo(m_pFile, lines, count);
            return;
        }
    }
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    WriteTo(stdout, lines, count);
}

void OMLog::QueueLine(OMLogLine* line) {
    // Lines are pushed on a lock-free list (newest first); the thread takes
    // the whole list at once. Only the thread holding the channel lock pushes.
    OMLogLine* head = m_queueHead.load(std::memory_order_relaxed);
    do {
        line->pNext = head;
    } while (!m_queueHead.compare_exchange_weak(head, line, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (m_bWakePosted.load(std::memory_order_seq_cst) || m_bWakePosted.exchange(true, std::memory_order_seq_cst))
        return;
    if (PostThreadMsg(kMsgWriteLine, 0, nullptr)) return;
    // The thread is gone: nothing will drain what waits for this wake-up.
    DropQueued();
}

void OMLog::TakeQueued() {
    OMLogLine* list = m_queueHead.exchange(nullptr, std::memory_order_acquire);
    m_writing.clear();
    for (; list; list = list->pNext) m_writing.push_back(list);
    std::reverse(m_writing.begin(), m_writing.end());  // oldest first
}

void OMLog::DropQueued() {
    OMLogLine* list = m_queueHead.exchange(nullptr, std::memory_order_acquire);
    m_bWakePosted.store(false, std::memory_order_seq_cst);
    while (list) {
        OMLogLine* next = list->pNext;
        GiveBack(list);
        list = next;
    }
}

void OMLog::WriteQueued() {
    // While lines keep coming the thread stays here, briefly yielding when
    // the queue is empty, so a burst wakes it once instead of once per
    // batch. It goes back to its message loop after a quiet spell, and after
    // a bounded number of batches so that other messages (the quit among
    // them) are never held up for long.
    constexpr int kQuietRounds = 64;
    constexpr int kMaxBatches = 256;
    int quiet = 0;
    bool idle = false;
    for (int batches = 0; batches < kMaxBatches && !IsQuit();) {
        if (!m_queueHead.load(std::memory_order_acquire)) {
            if (quiet < kQuietRounds) {
                ++quiet;
                std::this_thread::yield();
                continue;
            }
            // Going idle: a line queued from now on posts a new wake-up. One
            // queued just before may have seen the flag still set.
            m_bWakePosted.store(false, std::memory_order_seq_cst);
            if (!m_queueHead.load(std::memory_order_seq_cst) ||
                m_bWakePosted.exchange(true, std::memory_order_seq_cst)) {
                idle = true;  // empty, or the new wake-up drains it
                break;
            }
        }
        quiet = 0;
        ++batches;
        TakeQueued();
        WriteLines(m_writing.data(), m_writing.size());
        GiveBackAll(m_writing.data(), m_writing.size());
        m_writing.clear();
    }
    if (idle) {
        // The burst is over: beyond a reserve for the next one, the buffers
        // it borrowed go back to the heap.
        FreeSpareOneOffs(kKeptSpareOneOffs);
        return;
    }
    if (IsQuit()) {
        DropQueued();
        return;
    }
    // Still busy: wake again behind whatever else waits in the message queue.
    if (!PostThreadMsg(kMsgWriteLine, 0, nullptr)) DropQueued();
}

bool OMLog::PreThreadMsg(std::uint32_t message, std::uint32_t, void* lParam) {
    if (message != kMsgWriteLine) return false;
    auto* line = static_cast<OMLogLine*>(lParam);
    if (!line) {
        WriteQueued();
        return true;
    }
    if (!line->bInUse.load(std::memory_order_acquire)) {
        OM_WARN();
        return true;
    }
    if (!IsQuit()) WriteLines(&line, 1);
    GiveBack(line);
    return true;
}

void OMLog::OnDeleteThread() {
    // Lines still queued when the loop ended are dropped, their buffers kept.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, kMsgWriteLine, kMsgWriteLine, PM_REMOVE))
        if (auto* line = reinterpret_cast<OMLogLine*>(msg.lParam)) GiveBack(line);
    DropQueued();
    FreeSpareOneOffs(0);
}

// ---- the channel table ---------------------------------------------------

namespace {

// Handles live for the process: OMLog_Begin hands one out after the lock is
// released, so OMLog_UnInit retires the channels instead of deleting them,
// and the next OMLog_Init (or the default channel's next use) revives them.
struct ChannelTable {
    OMCriticalSection lock;  // re-entrant: creating a channel may report
    unsigned int count = 0;
    IOMLog** handles = nullptr;
    IOMLog* def = nullptr;  // index -1, created on first need
    std::vector<IOMLog*> retired;  // by index; null where none
    // More than one when a line needed the default channel while the last
    // one was being retired.
    std::vector<IOMLog*> retiredDefs;
};

ChannelTable& Table() {
    static ChannelTable* table = new ChannelTable;
    return *table;
}

OMLog* ConfigurableChannel(unsigned int index) {
    ChannelTable& table = Table();
    OMCriticalSectionAutoEL guard(&table.lock);
    if (!table.handles || index >= table.count) return nullptr;
    return table.handles[index]->GetLog();
}

}  // namespace

void OMLog_Init(unsigned int count) {
    ChannelTable& table = Table();
    OMCriticalSectionAutoEL guard(&table.lock);
    if (count == 0 || table.handles) {
        OM_WARN();
        return;
    }
    // A report while the channels start logs through the default channel.
    auto** handles = new IOMLog*[count];
    for (unsigned int i = 0; i < count; ++i) {
        IOMLog* old = i < table.retired.size() ? std::exchange(table.retired[i], nullptr) : nullptr;
        if (old) old->GetLog()->Revive();
        handles[i] = old ? old : new IOMLog(i);
    }
    table.handles = handles;
    table.count = count;
}

void OMLog_UnInit() {
    ChannelTable& table = Table();
    IOMLog** handles = nullptr;
    unsigned int count = 0;
    IOMLog* def = nullptr;
    {
        OMCriticalSectionAutoEL guard(&table.lock);
        std::swap(handles, table.handles);
        std::swap(count, table.count);
        std::swap(def, table.def);
    }
    // Outside the table lock: a channel's thread may report while it ends.
    for (unsigned int i = 0; i < count; ++i) handles[i]->GetLog()->Retire();
    if (def) def->GetLog()->Retire();
    OMCriticalSectionAutoEL guard(&table.lock);
    if (table.retired.size() < count) table.retired.resize(count, nullptr);
    for (unsigned int i = 0; i < count; ++i) table.retired[i] = handles[i];
    if (def) table.retiredDefs.push_back(def);
    delete[] handles;
}

void OMLog_Enable(unsigned int index, bool on) {
    if (OMLog* log = ConfigurableChannel(index))
        log->Enable(on);
    else
        OM_WARN();
}

bool OMLog_SetFilePath(unsigned int index, const WCHAR* path) {
    if (OMLog* log = ConfigurableChannel(index)) return log->SetFilePath(path);
    OM_WARN();
    return false;
}

void OMLog_SetCallBack(unsigned int index, OMLogCallBack callback, bool replace) {
    if (OMLog* log = ConfigurableChannel(index))
        log->SetCallBack(callback, replace);
    else
        OM_WARN();
}

IOMLog& OMLog::HandleFor(unsigned int index) {
    ChannelTable& table = Table();
    IOMLog* handle = nullptr;
    {
        OMCriticalSectionAutoEL guard(&table.lock);
        if (table.handles && index < table.count) handle = table.handles[index];
        if (!handle) {
            if (!table.def && !table.retiredDefs.empty()) {
                table.def = table.retiredDefs.back();
                table.retiredDefs.pop_back();
                table.def->GetLog()->Revive();
            }
            if (!table.def) {
                // Starting the thread may report a failed check that logs
                // through here again and creates the channel first.
                auto* created = new IOMLog(static_cast<unsigned int>(-1));
                if (table.def)
                    delete created;
                else
                    table.def = created;
            }
            handle = table.def;
        }
    }
    return *handle;
}

IOMLog& OMLog_Begin(unsigned int index, int level) {
    IOMLog& handle = OMLog::HandleFor(index);
    handle.GetLog()->BeginLine(level);
    return handle;
}

void OMLog_End(IOMLog* log) {
    if (log && log->GetLog()) log->GetLog()->EndLine();
}

// ---- the handle ----------------------------------------------------------

IOMLog::IOMLog(unsigned int index) : m_pLog(new OMLog(static_cast<int>(index))) {
    // A channel whose thread did not start still takes lines: they reach its
    // callback, and its buffers come straight back.
    OMMsgThread::CreateThread(m_pLog);
}

IOMLog::~IOMLog() {
    OMMsgThread::DeleteThread(m_pLog);
    delete m_pLog;
}

IOMLog& IOMLog::operator<<(const char* text) {
    if (text) m_pLog->Append(text, std::strlen(text));
    return *this;
}

IOMLog& IOMLog::operator<<(const std::string& text) {
    m_pLog->Append(text.data(), text.size());
    return *this;
}

IOMLog& IOMLog::operator<<(const WCHAR* text) {
    if (!text || !*text) return *this;
    std::vector<char> ansi(4 * static_cast<std::size_t>(OM::StrLen(text)) + 1);
    const int n = OM::UnicodeToAnsi(text, ansi.data(), static_cast<int>(ansi.size()));
    if (n > 1) m_pLog->Append(ansi.data(), static_cast<std::size_t>(n - 1));
    return *this;
}

IOMLog& IOMLog::operator<<(const std::u16string& text) { return *this << text.c_str(); }

IOMLog& IOMLog::operator<<(bool v) {
    m_pLog->Append(v ? "1" : "0", 1);
    return *this;
}

namespace {
// The integer _Fast forms end their text at index 31 of the buffer.
template <typename T>
void AppendNumber(OMLog* log, char* (*toText)(T, char*), T value) {
    char buf[OM::kNumberTextBufLen];
    if (const char* text = toText(value, buf))
        log->Append(text, static_cast<std::size_t>(buf + OM::kNumberTextBufLen - 1 - text));
}
}  // namespace

IOMLog& IOMLog::AppendInt32(std::int32_t v) {
    AppendNumber<std::int32_t>(m_pLog, OM::Int32ToStr_Fast, v);
    return *this;
}

IOMLog& IOMLog::AppendInt64(std::int64_t v) {
    AppendNumber<std::int64_t>(m_pLog, OM::Int64ToStr_Fast, v);
    return *this;
}

IOMLog& IOMLog::AppendUInt32(std::uint32_t v) {
    AppendNumber<std::uint32_t>(m_pLog, OM::UInt32ToStr_Fast, v);
    return *this;
}

IOMLog& IOMLog::AppendUInt64(std::uint64_t v) {
    AppendNumber<std::uint64_t>(m_pLog, OM::UInt64ToStr_Fast, v);
    return *this;
}

IOMLog& IOMLog::operator<<(double v) {
    char buf[OM::kDoubleFastBufLen] = {};
    if (const char* text = OM::DoubleToStr_Fast(v, buf)) *this << text;
    return *this;
}

IOMLog& IOMLog::operator<<(const void* p) {
    // Every byte of the address, most significant first.
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    char bytes[sizeof address];
    for (std::size_t i = 0; i < sizeof address; ++i)
        bytes[i] = static_cast<char>(address >> (8 * (sizeof address - 1 - i)));
    char hex[2 * sizeof address + 1];
    if (OM::BinToHexStr(bytes, static_cast<int>(sizeof bytes), hex, static_cast<int>(sizeof hex)) > 0)
        *this << hex;
    return *this;
}

IOMLog& IOMLog::operator<<(OMLogManipulator manipulator) {
    if (manipulator) manipulator(this);
    return *this;
}
