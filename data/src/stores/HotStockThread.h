// Writes a received hot-stock list into the stock database's search table
// on a worker thread, then records the list's sequence number in t_hot_req.
// The stock-list store owns one and hands it every list it receives; the
// user-interface thread only parses the reply and starts the run.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../sqlite/SqliteDb.h"

namespace VLCMD6741 {
class HotStockList_Rsp;
}

// Test builds export it to the library's own tests; what ships keeps it inside.
#if defined(VL_EXPORT_FOR_TESTING)
#define HOTSTOCK_THREAD_EXPORT LEDGERBANK_EXPORT
#else
#define HOTSTOCK_THREAD_EXPORT
#endif

class HOTSTOCK_THREAD_EXPORT HotStockThread {
public:
    HotStockThread();
    // Asks a run to stop and waits for it: a run stops after the entry it is
    // writing and rolls its transaction back.
    ~HotStockThread();
    HotStockThread(const HotStockThread&) = delete;
    HotStockThread& operator=(const HotStockThread&) = delete;

    // Parses a serialised HotStockList_Rsp and starts a run writing it into
    // the database at `dbPath`. 0 (the list dropped) while a run is active,
    // for a null path (failed check), empty data or a reply that does not
    // parse; non-zero when a run was started.
    int Post(const WCHAR* dbPath, const char* data, int length);
    // Closes a connection a failed run left open.
    void CloseDb();
    // Stop request: a running body finishes after its current entry.
    void Stop();
    // Waits up to `milliseconds` for the run to end; true when none runs.
    bool WaitForExit(unsigned milliseconds);
    bool IsRunning() const { return m_running.load(); }

private:
    void OnRunning();
    bool Commit();
    void CommitGlobalSeq();
    void JoinFinished();

    ledgerbank::sqlite::Database m_db;
    std::mutex m_runLock;  // held by the run body for its whole duration
    std::mutex m_threadLock;
    std::u16string m_path;
    std::shared_ptr<VLCMD6741::HotStockList_Rsp> m_reply;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
};
