#include "StockSearchThread.h"

#include <Common/IMessageDispatch.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Logbook/Logbook.h>
#include <platform/kernel.h>
#include <vlqv_msg.pb.h>

#include <sqlite3.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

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

// The candidates of the two queries, for the search without index.
struct Candidates {
    std::vector<std::shared_ptr<SearchStockData>> rows;
    std::unordered_set<std::uint64_t> seen;  // the ids already taken
};

// The condition of a search, with its bound values.
struct Condition {
    std::string sql;  // "" or " and (...)"
    std::vector<std::int64_t> values;
    SearchFilter filter;  // the same condition for the in-memory index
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
        c.filter.markets.push_back(static_cast<std::uint32_t>(m));
        first = false;
    }
    c.sql += ")";
    c.filter.anyMarket = false;
    return c;
}

Condition ModeCondition(int mode, e_country_type country) {
    Condition c;
    if (mode == 1) return MarketCondition(country);
    if (mode == 2) {
        c.sql = " and instrument_type=5";
        c.filter.warrantsOnly = true;
    }
    if (mode == 3) {
        c.sql = " and has_warrnt=1";
        c.filter.withWarrants = true;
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

// The ranking's order: warrants last unless only warrants are searched,
// then the higher score, then the code, then the candidate taken first.
template <typename Ranked>
void SortRanked(std::vector<Ranked>& ranked) {
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.warrant != b.warrant) return a.warrant < b.warrant;
        if (a.score != b.score) return a.score > b.score;
        if (a.code != b.code) return a.code < b.code;
        return a.order < b.order;
    });
}

// `cancelled` is asked after each scored candidate; true drops the list.
StockListPtr RankCandidates(Candidates& candidates, const ContentOf& contentOf,
                            const std::string& keyword, const std::function<bool()>& cancelled,
                            int mode) {
    if (candidates.rows.empty()) return nullptr;
    struct Ranked {
        int score;
        std::uint32_t warrant;
        std::uint32_t order;
        std::uint32_t row;
        std::string_view code;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.rows.size());
    std::vector<CNewStockDataPtr> records;
    records.reserve(candidates.rows.size());
    for (const auto& c : candidates.rows) {
        c->score = ScoreCandidate(*c, keyword);
        if (cancelled && cancelled()) return nullptr;
    }
    for (const auto& c : candidates.rows) {
        auto record = contentOf(c->stock_id);
        if (!record) continue;
        const auto order = static_cast<std::uint32_t>(ranked.size());
        ranked.push_back({c->score, mode != 2 && record->instrument_type() == 5, order, order, c->code});
        records.push_back(std::move(record));
    }
    SortRanked(ranked);
    auto result = std::make_shared<StockList>();
    result->reserve(ranked.size());
    for (const Ranked& r : ranked) result->push_back(std::move(records[r.row]));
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

// The score of one candidate's texts; see ScoreCandidate.
int ScoreTexts(std::string_view code, std::string_view pinyin, std::string_view sc,
               std::string_view tc, std::string_view text, std::uint32_t hotDegree,
               std::uint32_t csMarket, std::string_view k) {
    // One search per text answers its "equals", "begins with" and "contains"
    // rules; the search text's occurrences also tell "#k" and "#k#".
    struct Hits {
        bool equal = false, begins = false, contains = false;
    };
    auto hits = [k](std::string_view t) {
        Hits h;
        const auto p = t.find(k);
        h.contains = p != std::string_view::npos;
        h.begins = p == 0;
        h.equal = h.begins && t.size() == k.size();
        return h;
    };
    bool textContains = false, wordStart = false, whole = false;
    for (auto p = text.find(k); p != std::string_view::npos && !whole; p = text.find(k, p + 1)) {
        textContains = true;
        if (p > 0 && text[p - 1] == '#') {
            wordStart = true;
            whole = p + k.size() < text.size() && text[p + k.size()] == '#';
        }
    }
    const Hits c = hits(code), py = hits(pinyin), s = hits(sc), t = hits(tc);
    int score = 0;
    if (c.equal)
        score = 200000;
    else if (py.equal || s.equal || t.equal)
        score = 190000;
    else if (whole)
        score = 180000;
    else if (s.begins || t.begins || py.begins)
        score = 20000;
    else if (c.begins)
        score = 19000;
    else if (wordStart)
        score = 18000;
    else if (s.contains || t.contains || py.contains)
        score = 2000;
    else if (c.contains)
        score = 1900;
    else if (textContains)
        score = 1800;
    std::int64_t adjusted = score;
    if (score != 0 && hotDegree > 0) adjusted = 2 * adjusted + hotDegree;
    switch (csMarket) {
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

}  // namespace

int ScoreCandidate(const SearchStockData& c, const std::string& k) {
    return ScoreTexts(c.code, c.short_pinyin, c.sc_name, c.tc_name, c.search_text, c.hot_degree,
                      c.cs_market, k);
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

void CStockSearchThread::WakeForTesting() { SetEvent(m_hStartEvent); }

void CStockSearchThread::Cancel(unsigned serial) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (serial == 0 || m_serial == serial) m_serial = 0;
}

unsigned CStockSearchThread::Serial() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_serial;
}

void CStockSearchThread::OnRunning() {
    // A request's serial is written before its wake-up is raised, so the
    // worker can take the request and then see its wake-up again: serials
    // only grow, and one already served is never searched twice.
    unsigned served = 0;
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
            if (Serial() != serial || serial == 0 || serial == served) continue;
            served = serial;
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
        const auto cancelled = [&] { return Serial() != serial; };
        if (index) {
            index->Refresh(db);
            index->Begin();
            index->Collect(true, k, condition.filter);
            index->Collect(false, k, condition.filter);
            if (Serial() == serial) list = index->Rank(k, cancelled, 1);
        } else {
            Candidates candidates;
            QueryCandidates(db, true, k, condition, candidates);
            QueryCandidates(db, false, k, condition, candidates);
            if (Serial() == serial)
                list = RankCandidates(candidates, ContentFromDb(db), k, cancelled, 1);
        }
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
        if (index) {
            index->Refresh(db);
            index->Begin();
            if (keyword.size() < 2) index->Collect(true, k, condition.filter);
            index->Collect(false, k, condition.filter);
            list = index->Rank(k, nullptr, mode);
        } else {
            Candidates candidates;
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
    if (db.OpenSerial() == m_connection && version == m_version) return;
    struct Loaded {
        std::uint64_t stockId = 0;
        std::string code, pinyin, text, tc, sc;
        bool codeNull = true, textNull = true;
        std::int64_t frequence = -1;  // NULL sorts after every value, descending
        std::int64_t hot = -1;
        std::uint32_t hotDegree = 0, market = 0, instrumentType = 0, hasWarrnt = 0;
    };
    std::vector<Loaded> loaded;
    {
        auto st = db.Prepare(
            "select stock_id,code,short_pinyin,search_text,tc_name,sc_name,hot_degree,"
            "cs_market,frequence,instrument_type,has_warrnt from t_search;");
        while (st.Step()) {
            Loaded r;
            r.stockId = static_cast<std::uint64_t>(st.ColumnInt64(0));
            r.codeNull = st.IsNull(1);
            r.code = st.ColumnText(1);
            r.pinyin = st.ColumnText(2);
            r.textNull = st.IsNull(3);
            r.text = st.ColumnText(3);
            r.tc = st.ColumnText(4);
            r.sc = st.ColumnText(5);
            r.hot = st.IsNull(6) ? -1 : st.ColumnInt64(6);
            r.hotDegree = static_cast<std::uint32_t>(st.ColumnInt64(6));
            r.market = static_cast<std::uint32_t>(st.ColumnInt64(7));
            r.frequence = st.IsNull(8) ? -1 : st.ColumnInt64(8);
            r.instrumentType = static_cast<std::uint32_t>(st.ColumnInt64(9));
            r.hasWarrnt = static_cast<std::uint32_t>(st.ColumnInt64(10));
            loaded.push_back(std::move(r));
        }
    }
    // The queries' order: frequence, then hot_degree, both descending, then
    // code and stock_id ascending.
    std::sort(loaded.begin(), loaded.end(), [](const Loaded& a, const Loaded& b) {
        if (a.frequence != b.frequence) return a.frequence > b.frequence;
        if (a.hot != b.hot) return a.hot > b.hot;
        if (a.codeNull != b.codeNull) return a.codeNull;  // NULL first, ascending
        if (a.code != b.code) return a.code < b.code;
        return static_cast<std::int64_t>(a.stockId) < static_cast<std::int64_t>(b.stockId);
    });
    std::unordered_map<std::uint64_t, std::uint32_t> rowOf;
    rowOf.reserve(loaded.size());
    std::vector<Row> rows;
    rows.reserve(loaded.size());
    std::string arena, lowerCodes, texts;
    std::vector<std::uint32_t> starts;
    starts.reserve(loaded.size());
    auto put = [](std::string& to, std::string_view text) {
        const Span span{static_cast<std::uint32_t>(to.size()), static_cast<std::uint32_t>(text.size())};
        to += text;
        return span;
    };
    for (const Loaded& l : loaded) {
        Row r;
        r.stockId = l.stockId;
        r.code = put(arena, l.code);
        r.pinyin = put(arena, l.pinyin);
        r.sc = put(arena, l.sc);
        r.tc = put(arena, l.tc);
        r.text = put(arena, l.text);
        // What collate nocase and LIKE compare: ASCII case folded.
        r.lowerCode = put(lowerCodes, LowerAscii(l.code));
        starts.push_back(static_cast<std::uint32_t>(texts.size()));
        texts += LowerAscii(l.text);
        texts += '\n';
        r.hot = l.hotDegree;
        r.market = l.market;
        r.instrumentType = l.instrumentType;
        r.hasWarrnt = l.hasWarrnt;
        r.codeNull = l.codeNull;
        r.textNull = l.textNull;
        rowOf.emplace(l.stockId, static_cast<std::uint32_t>(rows.size()));
        rows.push_back(r);
    }
    if (arena.size() > UINT32_MAX || lowerCodes.size() > UINT32_MAX || texts.size() > UINT32_MAX)
        throw SqliteError(SQLITE_TOOBIG, "the search texts do not fit the index");
    std::vector<std::uint32_t> byCode;
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        if (!rows[i].codeNull) byCode.push_back(i);
    auto folded = [&](std::uint32_t i) {
        return std::string_view(lowerCodes.data() + rows[i].lowerCode.at, rows[i].lowerCode.size);
    };
    std::sort(byCode.begin(), byCode.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto x = folded(a), y = folded(b);
        return x != y ? x < y : a < b;
    });
    // The ranking breaks score ties by code: compare numbers, not texts.
    {
        std::vector<std::uint32_t> order(rows.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        auto code = [&](std::uint32_t i) {
            return std::string_view(arena.data() + rows[i].code.at, rows[i].code.size);
        };
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return code(a) < code(b); });
        std::uint32_t rank = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && code(order[i]) != code(order[i - 1])) ++rank;
            rows[order[i]].codeOrder = rank;
        }
    }
    std::vector<Stored> stored(rows.size());
    {
        auto st = db.Prepare("select stock_id,content from t_stock;");
        while (st.Step()) {
            const auto it = rowOf.find(static_cast<std::uint64_t>(st.ColumnInt64(0)));
            if (it == rowOf.end()) continue;  // never a candidate
            const auto blob = st.ColumnBlob(1);
            stored[it->second].present = true;
            stored[it->second].bytes.assign(blob.begin(), blob.end());
        }
    }
    m_rows = std::move(rows);
    m_arena = std::move(arena);
    m_lowerCodes = std::move(lowerCodes);
    m_byCode = std::move(byCode);
    m_texts = std::move(texts);
    m_starts = std::move(starts);
    m_stored = std::move(stored);
    IndexPairs();
    m_taken.clear();
    m_stamp.assign(m_rows.size(), 0);
    m_generation = 0;
    m_connection = db.OpenSerial();
    m_version = version;
}

namespace {

constexpr std::size_t kPairs = 65536;

std::size_t PairAt(std::string_view text, std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(text[i])) << 8 |
           static_cast<unsigned char>(text[i + 1]);
}

}  // namespace

void SearchIndex::IndexPairs() {
    // Counted first, then filled, each row once per pair it holds.
    std::vector<std::uint32_t> start(kPairs + 1, 0);
    std::vector<std::uint32_t> last(kPairs, UINT32_MAX);
    auto eachPair = [&](auto&& visit) {
        for (std::uint32_t row = 0; row < m_rows.size(); ++row) {
            const std::string_view text = FoldedText(row);
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                const std::size_t pair = PairAt(text, i);
                if (last[pair] == row) continue;
                last[pair] = row;
                visit(pair, row);
            }
        }
    };
    eachPair([&](std::size_t pair, std::uint32_t) { ++start[pair + 1]; });
    for (std::size_t p = 0; p < kPairs; ++p) start[p + 1] += start[p];
    std::vector<std::uint32_t> rows(start[kPairs]);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    std::fill(last.begin(), last.end(), UINT32_MAX);
    eachPair([&](std::size_t pair, std::uint32_t row) { rows[next[pair]++] = row; });
    m_gramStart = std::move(start);
    m_gramRows = std::move(rows);
}

void SearchIndex::Begin() {
    m_taken.clear();
    if (++m_generation == 0) {  // wrapped: no stamp may look current
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_generation = 1;
    }
}

bool SearchIndex::Passes(const Row& r, const SearchFilter& filter) const {
    if (!filter.anyMarket &&
        !std::binary_search(filter.markets.begin(), filter.markets.end(), r.market))
        return false;
    if (filter.warrantsOnly && r.instrumentType != 5) return false;
    if (filter.withWarrants && r.hasWarrnt != 1) return false;
    return true;
}

void SearchIndex::Collect(bool exactCode, const std::string& keyword, const SearchFilter& filter) {
    if (m_rows.empty()) return;
    int taken = 0;
    auto take = [&](std::uint32_t row) {
        if (!Passes(m_rows[row], filter)) return;
        ++taken;  // the row counts towards the query's limit even when already taken
        if (m_stamp[row] != m_generation) {
            m_stamp[row] = m_generation;
            m_taken.push_back(row);
        }
    };
    if (exactCode) {
        const std::string_view k(keyword);
        auto folded = [this](std::uint32_t i) {
            return std::string_view(m_lowerCodes.data() + m_rows[i].lowerCode.at,
                                    m_rows[i].lowerCode.size);
        };
        auto it = std::lower_bound(m_byCode.begin(), m_byCode.end(), k,
                                   [&](std::uint32_t i, std::string_view x) { return folded(i) < x; });
        // Equal codes are in row order, the query's order.
        for (; it != m_byCode.end() && taken < kCandidateLimit && folded(*it) == k; ++it) take(*it);
        return;
    }
    if (keyword.size() >= 2) {
        // Only rows holding the keyword's rarest pair of bytes can hold the
        // keyword; they come in row order.
        std::size_t best = PairAt(keyword, 0);
        for (std::size_t i = 1; i + 1 < keyword.size(); ++i) {
            const std::size_t pair = PairAt(keyword, i);
            if (m_gramStart[pair + 1] - m_gramStart[pair] < m_gramStart[best + 1] - m_gramStart[best])
                best = pair;
        }
        const std::string_view k(keyword);
        for (std::uint32_t i = m_gramStart[best]; i < m_gramStart[best + 1] && taken < kCandidateLimit;
             ++i) {
            const std::uint32_t row = m_gramRows[i];
            if (!m_rows[row].textNull && FoldedText(row).find(k) != std::string_view::npos) take(row);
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
        // The row holding the hit: the last one starting at or before it.
        row = static_cast<std::size_t>(
            std::upper_bound(m_starts.begin() + static_cast<std::ptrdiff_t>(row), m_starts.end(),
                             static_cast<std::uint32_t>(pos)) -
            m_starts.begin() - 1);
        const Row& r = m_rows[row];
        if (pos + keyword.size() > m_starts[row] + std::size_t{r.text.size}) {
            ++pos;
            continue;
        }
        if (!r.textNull) take(static_cast<std::uint32_t>(row));
        if (row + 1 >= m_rows.size()) break;
        pos = m_starts[row + 1];  // one hit per row
    }
}

const CNewStockDataPtr& SearchIndex::RecordAt(std::uint32_t row) {
    Stored& stored = m_stored[row];
    if (stored.present) {
        stored.present = false;  // parsed once, or never parses
        auto record = std::make_shared<CNewStockData>();
        if (record->ParseFromArray(stored.bytes.data(), static_cast<int>(stored.bytes.size())))
            stored.record = std::move(record);
        std::string().swap(stored.bytes);
    }
    return stored.record;
}

StockListPtr SearchIndex::Rank(const std::string& keyword, const std::function<bool()>& cancelled,
                               int mode) {
    if (m_taken.empty()) return nullptr;
    m_ranked.clear();
    m_ranked.reserve(m_taken.size());
    for (std::size_t i = 0; i < m_taken.size(); ++i) {
        const std::uint32_t row = m_taken[i];
        const Row& r = m_rows[row];
        const int score =
            ScoreTexts(View(r.code), View(r.pinyin), View(r.sc), View(r.tc), View(r.text), r.hot,
                       r.market, keyword);
        if (cancelled && cancelled()) return nullptr;
        const CNewStockDataPtr& record = RecordAt(row);
        if (!record) continue;
        m_ranked.push_back({score, mode != 2 && record->instrument_type() == 5,
                            static_cast<std::uint32_t>(i), row, r.codeOrder});
    }
    SortRanked(m_ranked);
    auto result = std::make_shared<StockList>();
    result->reserve(m_ranked.size());
    for (const Ranked& r : m_ranked) result->push_back(m_stored[r.row].record);
    return result;
}

}  // namespace stocklist
