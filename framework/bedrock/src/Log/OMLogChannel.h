// One log channel: the line being built, the pool of line buffers and the
// thread that writes finished lines to the channel's file or to standard
// output.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMLog.h>
#include <Bedrock/OMMsgThread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

struct OMLogLine {
    // Cleared by the writer thread when it gives the buffer back; read by
    // the logging threads looking for a free one.
    std::atomic<bool> bInUse{false};
    char* pText = nullptr;  // allocated on first use
    std::uint32_t nCapacity = 0;
    std::uint32_t nLength = 0;
    bool bOneOff = false;  // allocated outside the pool, freed after use
    OMLogLine* pNext = nullptr;  // the next older line while queued
};

// The channel class stays inside the library in what ships; test builds
// export it for the library's own tests. Callers use <Bedrock/OMLog.h>.
class BEDROCK_TEST_EXPORT OMLog : public OMMsgThread {
public:
    // With a null lParam: write the lines queued so far. With an OMLogLine
    // (a buffer of this channel's pool): write that line.
    static constexpr std::uint32_t kMsgWriteLine = 1035;
    static constexpr int kPoolSize = 32;
    static constexpr std::uint32_t kLineCapacity = 2049;

    // The handle of channel `index`, or of the default channel (created on
    // first need) when there is no such channel.
    static IOMLog& HandleFor(unsigned int index);

    explicit OMLog(int index);
    ~OMLog() override;
    OMLog(const OMLog&) = delete;
    OMLog& operator=(const OMLog&) = delete;

    // Building a line, on the logging thread.
    void BeginLine(int level);
    void Append(const char* text, std::size_t n);
    void EndLine();

    void Enable(bool on) { m_bEnabled.store(on); }
    bool SetFilePath(const WCHAR* path);
    void SetCallBack(OMLogCallBack callback, bool replace);

    int GetIndex() const { return m_nIndex; }

    // Taking a channel down without freeing it (the table keeps it for the
    // process, since a logging thread may hold its handle): later lines are
    // dropped, callback and file are let go, the thread ends.
    void Retire();
    // Takes a retired channel up again, as if new.
    void Revive();
    // Buffers not yet given back: pool buffers in use and live one-offs.
    int PoolBuffersInUse() const;
    int OneOffBuffersLive();

protected:
    void OnCreateThread() override {}
    void OnDeleteThread() override;
    bool PreThreadMsg(std::uint32_t message, std::uint32_t wParam, void* lParam) override;

private:
    bool OwnsLine() const { return m_owner.load() == std::this_thread::get_id(); }
    OMLogLine* TakeBuffer();
    void GiveBack(OMLogLine* line);
    void GiveBackAll(OMLogLine* const* lines, std::size_t count);
    // On the thread, after writing. One-off buffers given back during a
    // burst are kept for the next lines (up to kMaxSpareOneOffs); when the
    // thread goes quiet all but kKeptSpareOneOffs are freed, and the rest
    // when it stops. A burst then pays no allocation and no cross-thread
    // free per line beyond the pool (as a logger with a preallocated queue
    // would not). SpareOneOff runs under m_oneOffMutex.
    void SpareOneOff(OMLogLine* line);
    void FreeSpareOneOffs(std::size_t keep);
    static constexpr std::size_t kMaxSpareOneOffs = 1024;
    static constexpr std::size_t kKeptSpareOneOffs = 224;
    // Hands a finished line to the thread. When the thread cannot be woken
    // any more, the line and those queued before it are given back.
    void QueueLine(OMLogLine* line);
    // On the thread: writes every queued line, flushes once, gives the
    // buffers back.
    void WriteQueued();
    void TakeQueued();  // into m_writing
    void WriteLines(const OMLogLine* const* lines, std::size_t count);
    void DropQueued();

    OMCriticalSection m_lock;  // held from BeginLine to EndLine
    const int m_nIndex;        // -1 for the default channel
    int m_nLevel = 0;
    std::atomic<bool> m_bEnabled{true};

    std::mutex m_fileMutex;  // the file is written on the thread, set on others
    std::FILE* m_pFile = nullptr;

    OMLogCallBack m_pfnCallBack = nullptr;  // under m_lock
    bool m_bCallBackOnly = false;

    OMLogLine m_pool[kPoolSize];
    std::atomic<int> m_nPoolFree{kPoolSize};  // pool buffers whose in-use flag is clear
    int m_nNextPool = 0;                      // where the next scan starts; under m_lock
    OMLogLine* m_pCurrent = nullptr;

    // The thread that took m_lock in BeginLine, and how often.
    std::atomic<std::thread::id> m_owner{};
    int m_nDepth = 0;

    // Finished lines waiting for the thread. One wake-up
    // message stands for all of them: the thread drains the queue, so a busy
    // channel posts one message per batch rather than one per line.
    std::atomic<OMLogLine*> m_queueHead{nullptr};  // newest first, linked by pNext
    std::atomic<bool> m_bWakePosted{false};
    std::vector<OMLogLine*> m_writing;  // the thread's batch, oldest first; keeps its capacity

    // One-off buffers still on their way, so none is lost when the channel
    // stops with lines queued.
    std::mutex m_oneOffMutex;
    std::unordered_set<OMLogLine*> m_oneOffs;    // every one-off, live or spare
    std::vector<OMLogLine*> m_spareOneOffs;      // given back, not yet freed
};
