#include "StockUpdateThread.h"

#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/process.h>
#include <vlqv_msg.pb.h>

#include <set>

#include "StockText.h"

#define SULOG(level)                 \
    if (Logbook::IsLevelEnable(level)) \
    Logbook(level, "QT", "StockUpdateThread", __func__, __LINE__)

namespace stocklist {

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

namespace {

const WCHAR kWriteMutex[] = u"VLQV_{D73A25E6-1A5F-4CAD-BB1F-FB2045C11132}";

std::shared_ptr<vlqv_msg::msg_body> Body(std::uint64_t p1) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(p1);
    return body;
}

// Workers never wait for the UI thread: their notices are queued to it.
void Notify(unsigned channel, unsigned code, std::shared_ptr<vlqv_msg::msg_body> body) {
    qv_common::IMessageDispatch::Send(channel, code, std::move(body), false);
}

void NotifyText(unsigned channel, unsigned code, const std::string& text) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_exparam(text);
    Notify(channel, code, body);
}

}  // namespace

std::string ComposeSearchText(CNewStockData& item) {
    std::string text = "#";
    const std::string& code = item.code();
    if (!code.empty()) {
        text += code + "#";
        const e_country_type country = item.GetCountryMarket();
        if ((country == kCountryHK || country == kCountryCN) && code.size() >= 2) {
            for (std::size_t i = 0; i < code.size() && code[i] == '0'; ++i)
                text += code.substr(i + 1) + "#";
        }
    }
    auto add = [&](bool present, const std::string& value) {
        if (present && !value.empty()) text += value + "#";
    };
    add(item.has_tc_name(), item.tc_name());
    add(item.has_sc_name(), item.sc_name());
    add(item.has_pinyin(), item.pinyin());
    add(item.has_short_pinyin(), item.short_pinyin());
    add(item.has_eng_name(), item.eng_name());
    add(item.has_key_words(), item.key_words());
    if (text == "#") return {};
    return LowerAscii(text);
}

CStockUpdateThread::CStockUpdateThread() = default;

CStockUpdateThread::~CStockUpdateThread() {
    if (m_hWriteMutex) CloseHandle(m_hWriteMutex);
    m_db.Close();
}

bool CStockUpdateThread::CreateMutexLock() {
    if (!m_hWriteMutex) {
        SetLastError(0);
        m_hWriteMutex = CreateMutexW(nullptr, FALSE, kWriteMutex);
        const DWORD error = GetLastError();
        if (!m_hWriteMutex || (error != 0 && error != ERROR_ALREADY_EXISTS)) {
            SULOG(4) << "CStockUpdateThread::CreateMutexLock CreateMutex Error = " << error;
            return false;
        }
    }
    const DWORD wait = WaitForSingleObject(m_hWriteMutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) return true;
    if (wait == WAIT_TIMEOUT) SULOG(3) << "CStockUpdateThread::CreateMutexLock WAIT_TIMEOUT";
    return false;
}

void CStockUpdateThread::ReleaseWriteMutex() {
    if (m_hWriteMutex) ReleaseMutex(m_hWriteMutex);
}

int CStockUpdateThread::CheckDb(const std::string& path) {
    if (IsAlive() || IsRunning() || !CreateMutexLock()) {
        OM_WARN();
        return 0;
    }
    m_bCheck = true;
    m_path = path;
    ReleaseWriteMutex();
    return Start() ? 1 : 0;
}

int CStockUpdateThread::StartCommit(const std::vector<CNewStockDataPtr>& items,
                                    const std::string& path, std::uint64_t checkSumId,
                                    std::uint64_t checkSumSeq, std::uint64_t listSeq) {
    if (IsAlive() || IsRunning() || !CreateMutexLock()) {
        OM_WARN();
        return 0;
    }
    if (path.empty() || items.empty()) {
        ReleaseWriteMutex();
        return 1;
    }
    m_items = items;
    m_path = path;
    m_checkSumId = checkSumId;
    m_checkSumSeq = checkSumSeq;
    m_listSeq = listSeq;
    ReleaseWriteMutex();
    return Start() ? 1 : 0;
}

void CStockUpdateThread::CloseDb() {
    m_db.Close();
}

void CStockUpdateThread::OnRunning() {
    WaitForSingleObject(m_hWriteMutex, INFINITE);
    if (m_bCheck) {
        // Only a file found damaged or out of step is rebuilt; one that could
        // not be read (locked for longer than the busy wait) is left for the
        // next start.
        Verdict verdict = CheckStockDbIsFine();
        if (verdict == Verdict::kFine) verdict = CalcCheckSumForDb(false);
        if (verdict == Verdict::kBad) {
            m_rebuild = true;
            Notify(kChannelCommit, 1, Body(m_listSeq));
        }
        m_bCheck = false;
    } else if (!m_items.empty() && m_checkSumId != 0 && m_checkSumSeq != 0) {
        const ULONGLONG begin = GetTickCount64();
        int code = 4;
        try {
            m_db.Open(m_path, false);
            bool ok = CommitStockList(m_items, m_listSeq);
            if (ok) ok = CommitGlobalSeq(m_checkSumId, m_checkSumSeq, m_listSeq);
            if (IsStopRequested()) {
                code = 5;
            } else if (!ok) {
                code = 4;
            } else {
                code = 0;
                CalcCheckSumForDb(true);
            }
        } catch (const SqliteError& e) {
            SULOG(4) << "CStockUpdateThread::OnRunning Error = " << e.what();
            code = 4;
        }
        m_db.Close();
        m_items.clear();
        m_checkSumId = 0;
        m_checkSumSeq = 0;
        if (code == 0)
            ITabIPCMsgDispatch::SendMsgDispatch(kChannelCommit, 0, Body(m_listSeq), true);
        else
            Notify(kChannelCommit, static_cast<unsigned>(code), Body(m_listSeq));
        m_listSeq = 0;
        SULOG(3) << "CStockUpdateThread::OnRunning error = " << code
                 << " SpendTime = " << static_cast<unsigned long long>(GetTickCount64() - begin);
    }
    ReleaseWriteMutex();
}

CStockUpdateThread::Verdict CStockUpdateThread::CheckStockDbIsFine() {
    SULOG(3) << "CheckStockDbIsFine begin";
    bool fine = false;
    std::string reason;
    if (!FileExists(m_path)) {
        reason = "file not exist";
    } else {
        try {
            Connection db;
            db.Open(m_path, false);
            if (db.Db().ScalarInt64("select count(*) from sqlite_master where name = 't_stock'") <= 0) {
                reason = "table t_stock not found";
            } else if (db.Db().ScalarInt64("select count(*) from sqlite_master where name = 't_req'") <= 0) {
                reason = "table t_req not found";
            } else {
                auto st = db.Db().Prepare("pragma quick_check;");
                const std::string answer = st.Step() ? st.ColumnText(0) : std::string();
                if (answer != "ok")
                    reason = "table quick_check error: " + answer.substr(0, 200);
                else
                    fine = true;
            }
        } catch (const SqliteError& e) {
            if (!e.IsDamagedFile()) {
                SULOG(4) << "CheckStockDbIsFine unchecked Error = " << e.what();
                return Verdict::kUnknown;
            }
            reason = e.what();
        }
    }
    SULOG(3) << "CheckStockDbIsFine bIsFine = " << fine << " Error = " << reason;
    if (!fine) NotifyText(kChannelProblem, 1, reason);
    return fine ? Verdict::kFine : Verdict::kBad;
}

bool CStockUpdateThread::SumTable(Database& db, std::uint64_t& ids, std::uint64_t& seqs) {
    ids = 0;
    seqs = 0;
    auto st = db.Prepare("select stock_id,sequence from t_stock;");
    while (st.Step()) {
        ids += static_cast<std::uint64_t>(st.ColumnInt64(0));
        seqs += static_cast<std::uint64_t>(st.ColumnInt64(1));
    }
    return true;
}

CStockUpdateThread::Verdict CStockUpdateThread::CalcCheckSumForDb(bool report) {
    if (m_path.empty() || !FileExists(m_path)) {
        OM_WARN();
        return Verdict::kBad;
    }
    SULOG(3) << "CalcCheckSumForDb begin";
    Connection db;
    try {
        db.Open(m_path, false);
    } catch (const SqliteError& e) {
        SULOG(4) << "CalcCheckSumForDb Error 1 = " << e.what();
        return e.IsDamagedFile() ? Verdict::kBad : Verdict::kUnknown;
    }
    try {
        std::uint64_t svrSeq = 0, svrId = 0;
        auto st = db.Db().Prepare("select check_sum_seq,check_sum_id from t_req where id = 6;");
        if (st.Step()) {
            svrSeq = static_cast<std::uint64_t>(st.ColumnInt64(0));
            svrId = static_cast<std::uint64_t>(st.ColumnInt64(1));
        }
        std::uint64_t sumId = 0, sumSeq = 0;
        SumTable(db.Db(), sumId, sumSeq);
        const bool match = sumId == svrId && sumSeq == svrSeq;
        if (!match && report) {
            auto body = std::make_shared<vlqv_msg::msg_body>();
            body->set_p1(sumId);
            body->set_p2(sumSeq);
            body->set_p3(svrId);
            body->set_p4(svrSeq);
            Notify(kChannelProblem, 5, body);
        }
        SULOG(3) << "CalcCheckSumForDb bRet = " << match << " nCalcSumID = " << sumId
                 << " nCalcSumSeq = " << sumSeq << " nSvrSumID = " << svrId
                 << " nSvrSumSeq = " << svrSeq;
        return match ? Verdict::kFine : Verdict::kBad;
    } catch (const SqliteError& e) {
        SULOG(4) << "CalcCheckSumForDb Error 2 = " << e.what();
        return e.IsDamagedFile() ? Verdict::kBad : Verdict::kUnknown;
    }
}

bool CStockUpdateThread::CommitStockList(const std::vector<CNewStockDataPtr>& items,
                                         std::uint64_t listSeq) {
    Database& db = m_db.Db();
    std::set<std::uint64_t> deleted;
    std::set<std::uint64_t> owners;
    try {
        ledgerbank::sqlite::Transaction tx(db);
        try {
            for (const auto& item : items) {
                if (IsStopRequested()) break;
                const auto id = static_cast<std::uint64_t>(item->stock_id());
                if (item->has_delete_flag() && item->delete_flag() != 0) deleted.insert(id);
                if (deleted.count(id)) {
                    db.Prepare("delete from t_stock where stock_id = ?;")
                        .Bind(1, item->stock_id())
                        .Step();
                    db.Prepare("delete from t_search where stock_id = ?;")
                        .Bind(1, item->stock_id())
                        .Step();
                    continue;
                }
                if (!CommitStock(*item, listSeq) || !CommitSearchStock(*item)) return false;
                if (item->instrument_type() == 5)
                    owners.insert(static_cast<std::uint64_t>(item->warrnt_stock_owner()));
            }
        } catch (const SqliteError& e) {
            SULOG(4) << "CStockUpdateThread::CommitStockList Error = " << e.what();
            return false;
        }
        try {
            for (const std::uint64_t owner : owners) CommitSearchStockHasWarrnt(owner);
            if (IsStopRequested()) return false;
            tx.Commit();
            return true;
        } catch (const SqliteError& e) {
            SULOG(4) << "CommitSearchStockHasWarrnt Commit Error = " << e.what();
            return false;
        }
    } catch (const SqliteError& e) {
        SULOG(4) << "CStockUpdateThread::CommitStockList Error = " << e.what();
        return false;
    }
}

bool CStockUpdateThread::CommitStock(CNewStockData& item, std::uint64_t listSeq) {
    try {
        auto st = m_db.Db().Prepare(
            "replace into t_stock "
            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
        auto u32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
        st.Bind(1, item.stock_id()).Bind(2, item.sequence()).Bind(3, item.code());
        st.Bind(4, u32(item.instrument_type())).Bind(5, u32(item.sub_instrument_type()));
        st.Bind(6, item.tc_name()).Bind(7, item.sc_name()).Bind(8, item.pinyin());
        st.Bind(9, item.short_pinyin()).Bind(10, item.eng_name()).Bind(11, item.key_words());
        st.Bind(12, u32(item.currency_code())).Bind(13, u32(item.lot_size()));
        st.Bind(14, u32(item.spread_table_code())).Bind(15, u32(item.listing_date()));
        st.Bind(16, u32(item.market_code())).Bind(17, item.warrnt_stock_owner());
        st.Bind(18, u32(item.warrnt_type())).Bind(19, item.linkage_stock_id());
        st.Bind(20, u32(item.plate_type())).Bind(21, u32(item.tradetime_table_code()));
        st.Bind(22, u32(item.no_search())).Bind(23, u32(item.no_subscription()));
        st.Bind(24, u32(item.cas_flag())).Bind(25, u32(item.vcm_flag()));
        st.Bind(26, u32(item.margin_flag())).Bind(27, u32(item.sell_short_flag()));
        st.Bind(28, item.underlying_stock_id()).Bind(29, item.adr_linkage_stock_id());
        const std::string content = item.SerializePartialAsString();
        st.BindBlob(30, content.data(), content.size());
        st.Bind(31, static_cast<std::int64_t>(listSeq));
        st.Step();
        return true;
    } catch (const SqliteError& e) {
        SULOG(4) << "CStockUpdateThread::CommitStock Error = " << e.what();
        return false;
    }
}

bool CStockUpdateThread::CommitSearchStock(CNewStockData& item) {
    if (item.no_search() != 0 || item.delete_flag() != 0) return true;
    try {
        Database& db = m_db.Db();
        auto count = db.Prepare("select count(*) from t_search where stock_id=?;");
        count.Bind(1, item.stock_id());
        const bool present = count.Step() && count.ColumnInt64(0) > 0;
        auto st = db.Prepare(
            present ? "update t_search set "
                      "code=?,market_code=?,cs_market=?,instrument_type=?,sub_instrument_type=?,"
                      "search_text=?,tc_name=?,sc_name=?,short_pinyin=?,eng_name=? where stock_id=?;"
                    : "insert into "
                      "t_search(code,market_code,cs_market,instrument_type,sub_instrument_type,"
                      "search_text,tc_name,sc_name,short_pinyin,eng_name,stock_id) values "
                      "(?,?,?,?,?,?,?,?,?,?,?);");
        st.Bind(1, LowerAscii(item.code()));
        st.Bind(2, static_cast<std::int32_t>(item.market_code()));
        st.Bind(3, static_cast<std::int32_t>(item.cs_market_type()));
        st.Bind(4, static_cast<std::int32_t>(item.instrument_type()));
        st.Bind(5, static_cast<std::int32_t>(item.sub_instrument_type()));
        st.Bind(6, ComposeSearchText(item));
        st.Bind(7, LowerAscii(item.tc_name()));
        st.Bind(8, LowerAscii(item.sc_name()));
        st.Bind(9, LowerAscii(item.short_pinyin()));
        st.Bind(10, LowerAscii(item.eng_name()));
        st.Bind(11, item.stock_id());
        st.Step();
        return true;
    } catch (const SqliteError& e) {
        SULOG(4) << "CommitSearchStock Error = " << e.what();
        return false;
    }
}

bool CStockUpdateThread::CommitSearchStockHasWarrnt(std::uint64_t owner) {
    try {
        m_db.Db()
            .Prepare("update t_search set has_warrnt=1 where stock_id=?;")
            .Bind(1, static_cast<std::int64_t>(owner))
            .Step();
        return true;
    } catch (const SqliteError& e) {
        SULOG(4) << "CommitSearchStockHasWarrnt Error = " << e.what();
        return false;
    }
}

bool CStockUpdateThread::CommitGlobalSeq(std::uint64_t checkSumId, std::uint64_t checkSumSeq,
                                         std::uint64_t listSeq) {
    try {
        m_db.Db()
            .Prepare("replace into t_req values(6,?,datetime('now','localtime'),?,?);")
            .Bind(1, static_cast<std::int64_t>(listSeq))
            .Bind(2, static_cast<std::int64_t>(checkSumSeq))
            .Bind(3, static_cast<std::int64_t>(checkSumId))
            .Step();
        return true;
    } catch (const SqliteError& e) {
        SULOG(4) << "CStockUpdateThread::CommitGlobalSeq Error = " << e.what();
        return false;
    }
}

}  // namespace stocklist
