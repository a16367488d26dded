#include "StockSearchThread.h"

#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Logbook/Logbook.h>
#include <platform/kernel.h>
#include <vlqv_msg.pb.h>

#include <string.h>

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
    std::unordered_set<std::uint64_t> seen;  // the ids already taken
};

// The condition of a search, with its bound values.
struct Condition {
    std::string sql;  // "" or " and (...)"
    std::vector<std::int64_t> values;
    // The same condition for the in-memory index.
    bool anyMarket = true;
    std::set<std::uint32_t> markets;
    bool warrantsOnly = false;
    bool withWarrants = false;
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
        c.markets.insert(m);
        first = false;
    }
    c.sql += ")";
    c.anyMarket = false;
    return c;
}

Condition ModeCondition(int mode, e_country_type country) {
    Condition c;
    if (mode == 1) return MarketCondition(country);
    if (mode == 2) {
        c.sql = " and instrument_type=5";
        c.warrantsOnly = true;
    }
    if (mode == 3) {
        c.sql = " and has_warrnt=1";
        c.withWarrants = true;
    }
    return c;
}

const char kColumns[] =
    "select stock_id,code,short_pinyin,search_text,tc_name,sc_name,eng_name,hot_degree,cs_market "
    "from t_search where ";
// stock_id last: rows equal in the other three come in one fixed order, the
// in-memory index's.
const char kOrder[] = " order by frequence desc,hot_degree desc,code asc,stock_id asc limit 2000;";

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

// `cancelled` is asked after each scored candidate; true drops the list.
// The stored record of a stock; null when it has none or it does not parse.
using ContentOf = std::function<CNewStockDataPtr(std::uint64_t id)>;

ContentOf ContentFromDb(Database& db) {
    auto st = std::make_shared<ledgerbank::sqlite::Statement>(
        db.Prepare("select content from t_stock where stock_id=?;"));
    return [st](std::uint64_t id) -> CNewStockDataPtr {
        st->Reset();
        st->Bind(1, static_cast<std::int64_t>(id));
        if (!st->Step()) return nullptr;
        const auto blob = st->ColumnBlob(0);
        auto record = std::make_shared<CNewStockData>();
        if (!record->ParseFromArray(blob.data(), static_cast<int>(blob.size()))) return nullptr;
        return record;
    };
}

StockListPtr RankCandidates(Candidates& candidates, const ContentOf& contentOf,
                            const std::string& keyword, const std::function<bool()>& cancelled,
                            int mode) {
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
    for (const auto& c : candidates.rows)
        if (auto record = contentOf(c->stock_id)) result->push_back(std::move(record));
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

// Candidates from the in-memory index: the two queries' rows, in their
// order, under the same conditions.
void IndexCandidates(const SearchIndex& index, bool exactCode, const std::string& keyword,
                     const Condition& condition, Candidates& out) {
    index.Collect(exactCode, keyword, condition.anyMarket, condition.markets,
                  condition.warrantsOnly, condition.withWarrants, out.rows, out.seen);
}

}  // namespace

int ScoreCandidate(const SearchStockData& c, const std::string& k) {
    // One search per text answers its "equals", "begins with" and "contains"
    // rules; the search text's occurrences also tell "#k" and "#k#".
    struct Hits {
        bool equal = false, begins = false, contains = false;
    };
    auto hits = [&k](const std::string& text) {
        Hits h;
        const auto p = text.find(k);
        h.contains = p != std::string::npos;
        h.begins = p == 0;
        h.equal = h.begins && text.size() == k.size();
        return h;
    };
    bool textContains = false, wordStart = false, whole = false;
    for (auto p = c.search_text.find(k); p != std::string::npos && !whole;
         p = c.search_text.find(k, p + 1)) {
        textContains = true;
        if (p > 0 && c.search_text[p - 1] == '#') {
            wordStart = true;
            whole = p + k.size() < c.search_text.size() && c.search_text[p + k.size()] == '#';
        }
    }
    const Hits code = hits(c.code), pinyin = hits(c.short_pinyin), sc = hits(c.sc_name),
               tc = hits(c.tc_name);
    int score = 0;
    if (code.equal)
        score = 200000;
    else if (pinyin.equal || sc.equal || tc.equal)
        score = 190000;
    else if (whole)
        score = 180000;
    else if (sc.begins || tc.begins || pinyin.begins)
        score = 20000;
    else if (code.begins)
        score = 19000;
    else if (wordStart)
        score = 18000;
    else if (sc.contains || tc.contains || pinyin.contains)
        score = 2000;
    else if (code.contains)
        score = 1900;
    else if (textContains)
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
                if (!m_workerDb.IsOpen() || m_workerDb.Path() != primary) m_workerDb.Open(primary, false);
                outcome = RunSearch(m_workerDb.Db(), &m_index);
            } catch (const SqliteError& e) {
                SSLOG(4) << "CStockSearchThread::OnRunning Error 0 = " << e.what();
                m_workerDb.Close();
                try {
                    Connection db;
                    db.Open(backup, false);
                    outcome = RunSearch(db.Db(), nullptr);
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
    m_workerDb.Close();  // a stopped worker holds no file open
}

int CStockSearchThread::RunSearch(Database& db, SearchIndex* index) {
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
        if (index) {
            index->Refresh(db);
            IndexCandidates(*index, true, k, condition, candidates);
            IndexCandidates(*index, false, k, condition, candidates);
        } else {
            QueryCandidates(db, true, k, condition, candidates);
            QueryCandidates(db, false, k, condition, candidates);
        }
        const ContentOf contentOf =
            index ? ContentOf([index](std::uint64_t id) { return index->Record(id); })
                  : ContentFromDb(db);
        if (Serial() == serial)
            list = RankCandidates(candidates, contentOf, k, [&] { return Serial() != serial; }, 1);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_result.clear();
    if (list && m_serial == serial)
        for (const auto& r : *list)
            if (Visible(r)) m_result.push_back(r);
    return list ? static_cast<int>(list->size()) : 0;
}

StockListPtr CStockSearchThread::SyncSearch(const std::u16string& keyword, e_country_type country,
                                            Database& db, int& error, int mode, SearchIndex* index) {
    error = 0;
    if (keyword.empty()) return nullptr;
    StockListPtr list;
    try {
        const std::string k = KeywordBytes(keyword);
        const Condition condition = ModeCondition(mode, country);
        Candidates candidates;
        if (index) {
            index->Refresh(db);
            if (keyword.size() < 2) IndexCandidates(*index, true, k, condition, candidates);
            IndexCandidates(*index, false, k, condition, candidates);
            list = RankCandidates(
                candidates, [index](std::uint64_t id) { return index->Record(id); },
                k, nullptr, mode);
        } else {
            if (keyword.size() < 2) QueryCandidates(db, true, k, condition, candidates);
            QueryCandidates(db, false, k, condition, candidates);
            list = RankCandidates(candidates, ContentFromDb(db), k, nullptr, mode);
        }
    } catch (const SqliteError& e) {
        error = -1;
        SSLOG(4) << "CStockSearchThread::SyncSearch Error 0 = " << e.what() << " Con = "
                 << static_cast<const void*>(db.Handle());
        list = nullptr;
    }
    return list ? list : std::make_shared<StockList>();
}

SyncSearcher::SyncSearcher(const std::string& path, bool useIndex)
    : m_db(std::make_unique<Connection>()),
      m_index(useIndex ? std::make_unique<SearchIndex>() : nullptr) {
    try {
        m_db->Open(path, false);
    } catch (const SqliteError&) {
        m_db->Close();
    }
}

SyncSearcher::~SyncSearcher() = default;

bool SyncSearcher::IsOpen() const {
    return m_db->IsOpen();
}

StockListPtr SyncSearcher::Search(const std::u16string& keyword, e_country_type country, int mode) {
    if (!m_db->IsOpen()) return nullptr;
    int error = 0;
    return CStockSearchThread::SyncSearch(keyword, country, m_db->Db(), error, mode, m_index.get());
}

void SearchIndex::Refresh(Database& db) {
    const std::int64_t version = db.ScalarInt64("pragma data_version;");
    if (db.Handle() == m_connection && version == m_version) return;
    std::vector<Row> rows;
    std::unordered_map<std::uint64_t, Stored> content;
    {
        auto st = db.Prepare(
            "select stock_id,code,short_pinyin,search_text,tc_name,sc_name,eng_name,hot_degree,"
            "cs_market,frequence,instrument_type,has_warrnt from t_search;");
        while (st.Step()) {
            Row r;
            r.shared = std::make_shared<SearchStockData>();
            SearchStockData& d = *r.shared;
            d.stock_id = static_cast<std::uint64_t>(st.ColumnInt64(0));
            r.codeNull = st.IsNull(1);
            d.code = st.ColumnText(1);
            d.short_pinyin = st.ColumnText(2);
            r.textNull = st.IsNull(3);
            d.search_text = st.ColumnText(3);
            d.tc_name = st.ColumnText(4);
            d.sc_name = st.ColumnText(5);
            d.eng_name = st.ColumnText(6);
            r.hot = st.IsNull(7) ? -1 : st.ColumnInt64(7);
            d.hot_degree = static_cast<std::uint32_t>(st.ColumnInt64(7));
            d.cs_market = static_cast<std::uint32_t>(st.ColumnInt64(8));
            r.frequence = st.IsNull(9) ? -1 : st.ColumnInt64(9);
            r.instrumentType = static_cast<std::uint32_t>(st.ColumnInt64(10));
            r.hasWarrnt = static_cast<std::uint32_t>(st.ColumnInt64(11));
            // What collate nocase and LIKE compare: ASCII case folded.
            r.lowerCode = LowerAscii(d.code);
            r.lowerText = LowerAscii(d.search_text);
            rows.push_back(std::move(r));
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.frequence != b.frequence) return a.frequence > b.frequence;
        if (a.hot != b.hot) return a.hot > b.hot;
        if (a.codeNull != b.codeNull) return a.codeNull;  // NULL first, ascending
        if (a.shared->code != b.shared->code) return a.shared->code < b.shared->code;
        return static_cast<std::int64_t>(a.shared->stock_id) < static_cast<std::int64_t>(b.shared->stock_id);
    });
    {
        auto st = db.Prepare("select stock_id,content from t_stock;");
        while (st.Step()) {
            const auto blob = st.ColumnBlob(1);
            content[static_cast<std::uint64_t>(st.ColumnInt64(0))].bytes.assign(blob.begin(), blob.end());
        }
    }
    m_rows = std::move(rows);
    m_texts.clear();
    m_starts.clear();
    for (const Row& r : m_rows) {
        m_starts.push_back(m_texts.size());
        m_texts += r.lowerText;
        m_texts += '\n';
    }
    m_content = std::move(content);
    m_connection = db.Handle();
    m_version = version;
}

void SearchIndex::Collect(bool exactCode, const std::string& keyword, bool anyMarket,
                          const std::set<std::uint32_t>& markets, bool warrantsOnly,
                          bool withWarrants, std::vector<std::shared_ptr<SearchStockData>>& rows,
                          std::unordered_set<std::uint64_t>& seen) const {
    int taken = 0;
    auto take = [&](const Row& r) {
        if (!anyMarket && !markets.count(r.shared->cs_market)) return;
        if (warrantsOnly && r.instrumentType != 5) return;
        if (withWarrants && r.hasWarrnt != 1) return;
        ++taken;  // the row counts towards the query's limit even when already seen
        if (seen.insert(r.shared->stock_id).second)
            rows.push_back(r.shared);  // scored in place: the index is used by one thread
    };
    if (exactCode) {
        for (const Row& r : m_rows) {
            if (taken == kCandidateLimit) break;
            if (!r.codeNull && r.lowerCode == keyword) take(r);
        }
        return;
    }
    // One pass over all texts, in row order: a hit belongs to the row whose
    // text holds it whole (a hit across a row's end is none).
    const char* base = m_texts.data();
    std::size_t pos = 0;
    std::size_t row = 0;
    while (taken < kCandidateLimit && pos <= m_texts.size()) {
        const void* hit = memmem(base + pos, m_texts.size() - pos, keyword.data(), keyword.size());
        if (!hit) break;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        while (row + 1 < m_rows.size() && m_starts[row + 1] <= pos) ++row;
        const Row& r = m_rows[row];
        if (pos + keyword.size() > m_starts[row] + r.lowerText.size()) {
            ++pos;
            continue;
        }
        if (!r.textNull) take(r);
        if (row + 1 >= m_rows.size()) break;
        pos = m_starts[row + 1];  // one hit per row
    }
}

CNewStockDataPtr SearchIndex::Record(std::uint64_t id) {
    const auto it = m_content.find(id);
    if (it == m_content.end()) return nullptr;
    Stored& stored = it->second;
    if (!stored.record && !stored.bytes.empty()) {
        auto record = std::make_shared<CNewStockData>();
        if (record->ParseFromArray(stored.bytes.data(), static_cast<int>(stored.bytes.size())))
            stored.record = std::move(record);
        stored.bytes.clear();  // parsed once, or never parses
        stored.bytes.shrink_to_fit();
    }
    return stored.record;
}

}  // namespace stocklist
