#include "StockSearchThread.h"

#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Logbook/Logbook.h>
#include <platform/kernel.h>
#include <vlqv_msg.pb.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "StockText.h"
#include "StockUpdateThread.h"

#define SSLOG(level)                   \
    if (Logbook::IsLevelEnable(level)) \
    Logbook(level, "QT", "StockSearchThread", __func__, __LINE__)

namespace stocklist {

using ledgerbank::sqlite::Database;
using ledgerbank::sqlite::SqliteError;

namespace {

constexpr int kCandidateLimit = 2000;

struct Candidates {
    std::vector<std::shared_ptr<SearchStockData>> rows;
    std::set<std::uint64_t> seen;
};

// The condition of a search, with its bound values.
struct Condition {
    std::string sql;  // "" or " and (...)"
    std::vector<std::int64_t> values;
};

Condition MarketCondition(e_country_type country) {
    Condition c;
    if (country == kCountryAll) return c;
    const auto markets = IData_NewMarketTransform::GetCsMarketsByCountry(country);
    if (!markets || markets->empty()) return c;
    c.sql = " and (";
    bool first = true;
    for (const e_cs_market m : *markets) {
        c.sql += first ? "cs_market=?" : " or cs_market=?";
        c.values.push_back(m);
        first = false;
    }
    c.sql += ")";
    return c;
}

Condition ModeCondition(int mode, e_country_type country) {
    Condition c;
    if (mode == 1) return MarketCondition(country);
    if (mode == 2) c.sql = " and instrument_type=5";
    if (mode == 3) c.sql = " and has_warrnt=1";
    return c;
}

const char kColumns[] =
    "select stock_id,code,short_pinyin,search_text,tc_name,sc_name,eng_name,hot_degree,cs_market "
    "from t_search where ";
const char kOrder[] = " order by frequence desc,hot_degree desc,code asc limit 2000;";

void QueryCandidates(Database& db, bool exactCode, const std::string& keyword,
                     const Condition& condition, Candidates& out) {
    const std::string sql = std::string(kColumns) +
                            (exactCode ? "code=? collate nocase" : "search_text like ? escape '\\'") +
                            condition.sql + kOrder;
    auto st = db.Prepare(sql);
    st.Bind(1, exactCode ? keyword : ContainsPattern(keyword));
    int index = 2;
    for (const std::int64_t v : condition.values) st.Bind(index++, v);
    while (st.Step()) {
        const auto id = static_cast<std::uint64_t>(st.ColumnInt64(0));
        if (!out.seen.insert(id).second) continue;
        auto row = std::make_shared<SearchStockData>();
        row->stock_id = id;
        row->code = st.ColumnText(1);
        row->short_pinyin = st.ColumnText(2);
        row->search_text = st.ColumnText(3);
        row->tc_name = st.ColumnText(4);
        row->sc_name = st.ColumnText(5);
        row->eng_name = st.ColumnText(6);
        row->hot_degree = static_cast<std::uint32_t>(st.ColumnInt64(7));
        row->cs_market = static_cast<std::uint32_t>(st.ColumnInt64(8));
        out.rows.push_back(std::move(row));
    }
}

bool StartsWith(const std::string& text, const std::string& k) {
    return text.size() >= k.size() && text.compare(0, k.size(), k) == 0;
}
bool Contains(const std::string& text, const std::string& k) {
    return text.find(k) != std::string::npos;
}

// `cancelled` is asked after each scored candidate; true drops the list.
StockListPtr RankCandidates(Candidates& candidates, Database& db, const std::string& keyword,
                            const std::function<bool()>& cancelled, int mode) {
    if (candidates.rows.empty()) return nullptr;
    auto result = std::make_shared<StockList>();
    for (auto& c : candidates.rows) {
        c->score = ScoreCandidate(*c, keyword);
        if (cancelled && cancelled()) return nullptr;
    }
    std::stable_sort(candidates.rows.begin(), candidates.rows.end(), [](const auto& a, const auto& b) {
        if (a->score != b->score) return a->score > b->score;
        return a->code < b->code;
    });
    auto st = db.Prepare("select content from t_stock where stock_id=?;");
    for (const auto& c : candidates.rows) {
        st.Reset();
        st.Bind(1, static_cast<std::int64_t>(c->stock_id));
        if (!st.Step()) continue;
        const auto blob = st.ColumnBlob(0);
        auto record = std::make_shared<CNewStockData>();
        if (!record->ParseFromArray(blob.data(), static_cast<int>(blob.size()))) continue;
        result->push_back(std::move(record));
    }
    if (mode != 2)
        std::stable_partition(result->begin(), result->end(),
                              [](const CNewStockDataPtr& r) { return r->instrument_type() != 5; });
    return result;
}

std::string KeywordBytes(const std::u16string& keyword) {
    return LowerAscii(Utf8(keyword));
}

bool Visible(const CNewStockDataPtr& r) {
    if (!r) return false;
    if (r->is_plate() && r->has_plate_type() && r->plate_type() == 0) return false;
    if (r->has_no_search() && r->no_search() != 0) return false;
    return true;
}

}  // namespace

int ScoreCandidate(const SearchStockData& c, const std::string& k) {
    int score = 0;
    if (c.code == k)
        score = 200000;
    else if (c.short_pinyin == k || c.sc_name == k || c.tc_name == k)
        score = 190000;
    else if (Contains(c.search_text, "#" + k + "#"))
        score = 180000;
    else if (StartsWith(c.sc_name, k) || StartsWith(c.tc_name, k) || StartsWith(c.short_pinyin, k))
        score = 20000;
    else if (StartsWith(c.code, k))
        score = 19000;
    else if (Contains(c.search_text, "#" + k))
        score = 18000;
    else if (Contains(c.sc_name, k) || Contains(c.tc_name, k) || Contains(c.short_pinyin, k))
        score = 2000;
    else if (Contains(c.code, k))
        score = 1900;
    else if (Contains(c.search_text, k))
        score = 1800;
    std::int64_t adjusted = score;
    if (score != 0 && c.hot_degree > 0) adjusted = 2 * adjusted + c.hot_degree;
    switch (c.cs_market) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 10:
        ++adjusted;
        break;
    default:
        break;
    }
    // A popularity near the top of its range must not wrap the score round.
    return static_cast<int>(std::min<std::int64_t>(adjusted, INT32_MAX));
}

std::string ContainsPattern(const std::string& text) {
    std::string out = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

CStockSearchThread::CStockSearchThread() : m_hStartEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CStockSearchThread::~CStockSearchThread() {
    if (m_hStartEvent) CloseHandle(m_hStartEvent);
}

void CStockSearchThread::SetDBPath(const std::string& primary, const std::string& backup) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_primary = primary;
    m_backup = backup;
}

int CStockSearchThread::StartSearch(const std::u16string& keyword, e_country_type country,
                                    unsigned serial, unsigned value1, unsigned value2) {
    if (keyword.empty() || keyword.find(u'#') != std::u16string::npos) return 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_serial = serial;
        m_country = country;
        m_keyword = keyword;
        m_value1 = value1;
        m_value2 = value2;
    }
    int result = 1;
    if (!IsAlive()) result = Start() ? 1 : 0;
    SetEvent(m_hStartEvent);
    return result;
}

StockListPtr CStockSearchThread::GetSearchResult(unsigned& serial) {
    std::lock_guard<std::mutex> guard(m_lock);
    serial = m_serial;
    return std::make_shared<StockList>(m_result);
}

int CStockSearchThread::Stop() {
    const int result = CThread::Stop();
    SetEvent(m_hStartEvent);
    std::lock_guard<std::mutex> guard(m_lock);
    m_serial = 0;
    return result;
}

void CStockSearchThread::Cancel(unsigned serial) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (serial == 0 || m_serial == serial) m_serial = 0;
}

unsigned CStockSearchThread::Serial() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_serial;
}

void CStockSearchThread::OnRunning() {
    while (!IsStopRequested()) {
        try {
            if (WaitForSingleObject(m_hStartEvent, INFINITE) != WAIT_OBJECT_0) continue;
            if (IsStopRequested()) break;
            ResetEvent(m_hStartEvent);
            const unsigned serial = Serial();
            // Debounce: a burst of keystrokes costs one search.
            ResetEvent(StopEvent());
            WaitForSingleObject(StopEvent(), 20);
            if (IsStopRequested()) break;
            if (Serial() != serial || serial == 0) continue;
            std::string primary, backup;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                primary = m_primary;
                backup = m_backup;
            }
            int outcome = 0;
            try {
                Connection db;
                db.Open(primary, false);
                outcome = RunSearch(db.Db());
            } catch (const SqliteError& e) {
                SSLOG(4) << "CStockSearchThread::OnRunning Error 0 = " << e.what();
                try {
                    Connection db;
                    db.Open(backup, false);
                    outcome = RunSearch(db.Db());
                } catch (const SqliteError& e2) {
                    SSLOG(4) << "CStockSearchThread::OnRunning Error 1 = " << e2.what();
                    auto body = std::make_shared<vlqv_msg::msg_body>();
                    body->set_exparam(e2.what());
                    qv_common::IMessageDispatch::Send(kChannelProblem, 3, body, false);
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_result.clear();
                    outcome = 0;
                }
            }
            if (outcome < 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_result.clear();
                continue;
            }
            if (Serial() != serial) continue;  // cancelled or superseded meanwhile
            qv_common::IMessageDispatch::Send(kChannelSearch, serial, nullptr, false);
        } catch (const std::exception& e) {
            SSLOG(4) << "CStockSearchThread::OnRunning Error = " << e.what();
        }
    }
}

int CStockSearchThread::RunSearch(Database& db) {
    std::u16string keyword;
    unsigned serial = 0;
    e_country_type country = kCountryAll;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        keyword = m_keyword;
        serial = m_serial;
        country = m_country;
        m_result.clear();
    }
    if (IsStopRequested()) return -2;
    if (Serial() != serial) return -1;
    StockListPtr list;
    if (!keyword.empty()) {
        const std::string k = KeywordBytes(keyword);
        const Condition condition = MarketCondition(country);
        Candidates candidates;
        QueryCandidates(db, true, k, condition, candidates);
        QueryCandidates(db, false, k, condition, candidates);
        if (Serial() == serial)
            list = RankCandidates(candidates, db, k, [&] { return Serial() != serial; }, 1);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_result.clear();
    if (list && m_serial == serial)
        for (const auto& r : *list)
            if (Visible(r)) m_result.push_back(r);
    return list ? static_cast<int>(list->size()) : 0;
}

StockListPtr CStockSearchThread::SyncSearch(const std::u16string& keyword, e_country_type country,
                                            Database& db, int& error, int mode) {
    error = 0;
    if (keyword.empty()) return nullptr;
    StockListPtr list;
    try {
        const std::string k = KeywordBytes(keyword);
        const Condition condition = ModeCondition(mode, country);
        Candidates candidates;
        if (keyword.size() < 2) QueryCandidates(db, true, k, condition, candidates);
        QueryCandidates(db, false, k, condition, candidates);
        list = RankCandidates(candidates, db, k, nullptr, mode);
    } catch (const SqliteError& e) {
        error = -1;
        SSLOG(4) << "CStockSearchThread::SyncSearch Error 0 = " << e.what() << " Con = "
                 << static_cast<const void*>(db.Handle());
        list = nullptr;
    }
    return list ? list : std::make_shared<StockList>();
}

}  // namespace stocklist
