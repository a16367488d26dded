#include "HotStockThread.h"

#include <Bedrock/OMWarn.h>
#include <Logbook/Logbook.h>


#include "PathText.h"
#include "VLCmd6741_6750.pb.h"

using ledgerbank::sqlite::SqliteError;
using ledgerbank::sqlite::Statement;

namespace {

constexpr int kHotListId = 6;
constexpr int kBusyTimeoutMs = 5000;

void LogError(const char* function, int line, const char* text, const SqliteError& e) {
    if (Logbook::IsLevelEnable(4))
        Logbook(4, "QT", "Ledgerbank\\HotStockThread", function, line) << text << e.what();
}

}  // namespace

HotStockThread::HotStockThread() = default;

HotStockThread::~HotStockThread() {
    StopAndWait();
    m_db.Close();
}

int HotStockThread::Post(const WCHAR* dbPath, const char* data, int length) {
    if (IsAlive() || !dbPath) {
        OM_WARN();
        return 0;
    }
    if (!data || length <= 0) return 0;
    // The run body holds this lock: a list that arrives meanwhile is dropped
    // and asked for again with the old sequence number.
    std::unique_lock runLock(m_runLock, std::try_to_lock);
    if (!runLock.owns_lock()) return 0;
    m_path = dbPath;
    auto reply = std::make_shared<VLCMD6741::HotStockList_Rsp>();
    if (!reply->ParseFromArray(data, length)) {
        m_reply.reset();
        return 0;
    }
    m_reply = std::move(reply);
    runLock.unlock();
    return Start() ? 1 : 0;
}

void HotStockThread::OnRunning() {
    {
        std::lock_guard runLock(m_runLock);
        try {
            m_db.Close();
            m_db.Open(ledgerbank::ToFsPath(ledgerbank::NormalisePath(m_path)).string());
            m_db.SetBusyTimeout(kBusyTimeoutMs);
            if (m_reply && m_reply->apply() != 0 && Commit()) CommitGlobalSeq();
        } catch (const SqliteError& e) {
            LogError("HotStockThread::OnRunning", __LINE__,
                     "HotStockThread::OnRunning Error = ", e);
        }
        m_db.Close();
    }
}

bool HotStockThread::Commit() {
    m_db.Exec("begin;");
    for (const auto& entry : m_reply->stock_list()) {
        const std::int64_t id = entry.stock_id();
        if (id == 0) continue;
        try {
            Statement count = m_db.Prepare("select count(*) from t_search where stock_id=?;");
            count.Bind(1, id);
            const bool present = count.Step() && count.ColumnInt64(0) != 0;
            std::int32_t weight = 1000;
            const char* sql = "insert into t_search(frequence,hot_degree,stock_id) values (?,?,?);";
            if (present) {
                Statement current =
                    m_db.Prepare("select frequence from t_search where stock_id=?;");
                current.Bind(1, id);
                const std::int32_t stored = current.Step() ? current.ColumnInt(0) : 0;
                weight = stored > 100 ? stored : stored + 1000;
                sql = "update t_search set frequence=?,hot_degree=? where stock_id=?;";
            }
            Statement write = m_db.Prepare(sql);
            write.Bind(1, weight)
                .Bind(2, static_cast<std::int32_t>(entry.hot_degree()))
                .Bind(3, id);
            write.Step();
        } catch (const SqliteError& e) {
            LogError("HotStockThread::Commit", __LINE__, "HotStockThread::Commit Error = ", e);
        }
        if (m_bStopRequested.load()) break;
    }
    if (m_bStopRequested.load()) {
        m_db.Exec("rollback;");
        return false;
    }
    m_db.Exec("commit;");
    return true;
}

void HotStockThread::CommitGlobalSeq() {
    try {
        m_db.Exec(
            "create table if not exists t_hot_req(id int primary key not null,sequence uint64 "
            "unique);");
        Statement st = m_db.Prepare("replace into t_hot_req values(?,?);");
        st.Bind(1, static_cast<std::int32_t>(kHotListId))
            .Bind(2, std::int64_t(m_reply->sequence()));
        st.Step();
    } catch (const SqliteError& e) {
        LogError("HotStockThread::CommitGlobalSeq", __LINE__,
                 "HotStockThread::CommitGlobalSeq Error = ", e);
    }
}

void HotStockThread::CloseDb() {
    if (IsAlive()) return;  // the run owns the connection
    std::lock_guard runLock(m_runLock);
    m_db.Close();
}
