// Writes a received hot-stock list into the stock database's search table
// on a worker thread, then records the list's sequence number in t_hot_req.
// The stock-list store owns one and hands it every list it receives; the
// user-interface thread only parses the reply and starts the run.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/MiniThread.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "../sqlite/SqliteDb.h"

namespace VLCMD6741 {
class HotStockList_Rsp;
}

class LEDGERBANK_TEST_EXPORT HotStockThread : public minilib::CThread {
public:
    HotStockThread();
    // Asks a run to stop and waits for it: a run stops after the entry it is
    // writing and rolls its transaction back.
    ~HotStockThread() override;

    // Parses a serialised HotStockList_Rsp and starts a run writing it into
    // the database at `dbPath`. 0 (the list dropped) while a run is active,
    // for a null path (failed check), empty data or a reply that does not
    // parse; non-zero when a run was started.
    int Post(const WCHAR* dbPath, const char* data, int length);
    // The stock-list store's name for Post.
    int Update(const WCHAR* dbPath, const char* data, int length) {
        return Post(dbPath, data, length);
    }
    // Closes a connection a failed run left open.
    void CloseDb();

protected:
    void OnRunning() override;

private:
    bool Commit();
    void CommitGlobalSeq();

    ledgerbank::sqlite::Database m_db;
    std::mutex m_runLock;  // held by the run body for its whole duration
    std::u16string m_path;
    std::shared_ptr<VLCMD6741::HotStockList_Rsp> m_reply;
};
