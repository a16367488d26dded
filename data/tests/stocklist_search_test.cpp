// Keyword search: the ranking rules, the candidate queries and the
// asynchronous request cycle.
#include <Ledgerbank/IData_NewStockList.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>

#include "StockStoreFixture.h"
#include "stocklist/StockSearchThread.h"
#include "stocklist/StockUpdateThread.h"

namespace {

using lbtest::Item;
using lbtest::StockStoreTest;
using stocklist::SearchStockData;

SearchStockData Candidate(const char* code, const char* pinyin, const char* sc, const char* tc,
                          const char* text, std::uint32_t market = 5, std::uint32_t hot = 0) {
    SearchStockData c;
    c.code = code;
    c.short_pinyin = pinyin;
    c.sc_name = sc;
    c.tc_name = tc;
    c.search_text = text;
    c.cs_market = market;
    c.hot_degree = hot;
    return c;
}

TEST(StockSearchRankingTest, EachRuleScoresItsOwnCandidate) {
    struct Case {
        const char* rule;
        SearchStockData candidate;
        int score;
    } cases[] = {
        {"code equals", Candidate("ab", "", "", "", "#ab#"), 200000},
        {"pinyin equals", Candidate("x1", "ab", "", "", ""), 190000},
        {"sc name equals", Candidate("x1", "", "ab", "", ""), 190000},
        {"tc name equals", Candidate("x1", "", "", "ab", ""), 190000},
        {"whole search word", Candidate("x1", "", "", "", "#x1#ab#"), 180000},
        {"sc name begins", Candidate("x1", "", "abc", "", ""), 20000},
        {"tc name begins", Candidate("x1", "", "", "abc", ""), 20000},
        {"pinyin begins", Candidate("x1", "abc", "", "", ""), 20000},
        {"code begins", Candidate("abc", "", "", "", ""), 19000},
        {"search word begins", Candidate("x1", "", "", "", "#x1#abc#"), 18000},
        {"sc name contains", Candidate("x1", "", "cabc", "", ""), 2000},
        {"tc name contains", Candidate("x1", "", "", "cabc", ""), 2000},
        {"pinyin contains", Candidate("x1", "cabc", "", "", ""), 2000},
        {"code contains", Candidate("cabc", "", "", "", ""), 1900},
        {"search text contains", Candidate("x1", "", "", "", "#x1#cabc#"), 1800},
        {"whole word after a partial one", Candidate("x1", "", "", "", "#x1#abc#ab#"), 180000},
        {"word start after an inner hit", Candidate("x1", "", "", "", "#xab#abc#"), 18000},
        {"no rule", Candidate("x1", "", "", "", "#x1#"), 0},
        {"popular", Candidate("ab", "", "", "", "", 5, 7), 400007},
        {"home market", Candidate("ab", "", "", "", "", 3), 200001},
        {"home market without a match", Candidate("x1", "", "", "", "", 10), 1},
        {"popular and home", Candidate("abc", "", "", "", "", 1, 3), 38004},
        {"popularity at the top of its range", Candidate("ab", "", "", "", "", 5, 0xFFFFFFFFu),
         INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(c.score, stocklist::ScoreCandidate(c.candidate, "ab")) << c.rule;
}

// The rules as written, one comparison each, against the scorer on random
// texts over a small alphabet (so that hits, word starts and whole words
// are frequent).
int ReferenceScore(const SearchStockData& c, const std::string& k) {
    auto has = [](const std::string& t, const std::string& x) { return t.find(x) != std::string::npos; };
    auto begins = [](const std::string& t, const std::string& x) { return t.rfind(x, 0) == 0; };
    int score = 0;
    if (c.code == k) score = 200000;
    else if (c.short_pinyin == k || c.sc_name == k || c.tc_name == k) score = 190000;
    else if (has(c.search_text, "#" + k + "#")) score = 180000;
    else if (begins(c.sc_name, k) || begins(c.tc_name, k) || begins(c.short_pinyin, k)) score = 20000;
    else if (begins(c.code, k)) score = 19000;
    else if (has(c.search_text, "#" + k)) score = 18000;
    else if (has(c.sc_name, k) || has(c.tc_name, k) || has(c.short_pinyin, k)) score = 2000;
    else if (has(c.code, k)) score = 1900;
    else if (has(c.search_text, k)) score = 1800;
    std::int64_t adjusted = score;
    if (score != 0 && c.hot_degree > 0) adjusted = 2 * adjusted + c.hot_degree;
    if (c.cs_market == 1 || c.cs_market == 2 || c.cs_market == 3 || c.cs_market == 4 || c.cs_market == 10)
        ++adjusted;
    return static_cast<int>(std::min<std::int64_t>(adjusted, INT32_MAX));
}

TEST(StockSearchRankingTest, ScoresFollowTheRulesAsWritten) {
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    auto text = [&](int most) {
        std::string t;
        const int n = static_cast<int>((next() >> 8) % static_cast<unsigned>(most + 1));
        for (int i = 0; i < n; ++i) t += "ab#"[(next() >> 8) % 3];
        return t;
    };
    for (int i = 0; i < 20000; ++i) {
        SearchStockData c = Candidate("", "", "", "", "", (next() >> 8) % 12, (next() >> 8) % 3);
        c.code = text(3);
        c.short_pinyin = text(3);
        c.sc_name = text(3);
        c.tc_name = text(3);
        c.search_text = text(10);
        const std::string k = text(3);
        ASSERT_EQ(ReferenceScore(c, k), stocklist::ScoreCandidate(c, k))
            << "k=" << k << " code=" << c.code << " text=" << c.search_text;
    }
}

TEST(StockSearchRankingTest, LikePatternsTakeWildcardsLiterally) {
    EXPECT_EQ("%ab%", stocklist::ContainsPattern("ab"));
    EXPECT_EQ("%a\\%b\\_c\\\\%", stocklist::ContainsPattern("a%b_c\\"));
}

std::vector<std::int64_t> Ids(const CNewStockDataListPtr& list) {
    std::vector<std::int64_t> ids;
    if (list)
        for (const auto& r : *list) ids.push_back(r->stock_id());
    return ids;
}

class StockSearchTest : public StockStoreTest {
protected:
    void SetUp() override {
        StockStoreTest::SetUp();
        Start();
        auto named = [](std::int64_t id, const char* code, std::uint32_t market, const char* sc) {
            auto item = Item(id, code, market);
            item.set_sc_name(sc);
            return item;
        };
        auto warrant = named(6, "10001", 1, "tencent call");
        warrant.set_instrument_type(5);
        warrant.set_warrnt_stock_owner(1);
        auto plate = named(8, "BK0001", 1, "tencent plate");
        plate.set_instrument_type(7);
        plate.set_plate_type(0);
        items = {named(1, "00700", 1, "tencent"),      named(2, "00701", 5, "tencent music"),
                 named(3, "TME", 10, "tencent music"), named(4, "00702", 1, "tencent music"),
                 named(5, "O'NEIL", 10, "o'neil"),     warrant,
                 named(7, "50%OFF", 10, "half_price"), plate,
                 named(9, "ABCDE", 10, "halfxprice")};
        ASSERT_EQ(0, CommitMatching(items));
    }
    std::vector<VLCMD6515::CSStockItem> items;
};

TEST_F(StockSearchTest, SyncSearchRanksTiesByCodeWithTheHomeMarketBonusAndWarrantsLast) {
    // "tencent": 1 equals its name; 2, 3, 4, 6 and 8 begin with it. 3 and 4
    // are in home markets (one more point than 2); the tie between 3 and 4
    // goes by code; the warrant, scored like the others, comes last.
    EXPECT_EQ((std::vector<std::int64_t>{1, 4, 8, 3, 2, 6}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"Tencent", 7, 0, 0)));
    // Warrants only keep their ranked order (mode 2); stocks with warrants (mode 3).
    EXPECT_EQ(std::vector<std::int64_t>{6},
              Ids(IData_NewStockList::SyncSearchWarrntByKeyword(u"tencent", 0, 0)));
    EXPECT_EQ(std::vector<std::int64_t>{1},
              Ids(IData_NewStockList::SyncSearchWarrntNormalStockByKeyword(u"tencent", 0, 0)));
}

TEST_F(StockSearchTest, PopularityCanOutrankAnExactMatch) {
    {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.Exec("update t_search set hot_degree=200000 where stock_id=2;");
    }
    // 1 equals the keyword (190001); 2 only begins with it, but 2 x 20000 +
    // 200000 is more.
    EXPECT_EQ((std::vector<std::int64_t>{2, 1, 4, 8, 3, 6}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"tencent", 7, 0, 0)));
    // Popularity counts on a code prefix as well: 2 x 19000 + 200000.
    EXPECT_EQ((std::vector<std::int64_t>{2, 1, 4}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"0070", 7, 0, 0)));
}

TEST_F(StockSearchTest, CountryConditionKeepsToTheCountrysMarkets) {
    EXPECT_EQ((std::vector<std::int64_t>{3}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"music", 2, 0, 0)));
    EXPECT_EQ((std::vector<std::int64_t>{4, 2}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"music", 1, 0, 0)));
}

TEST_F(StockSearchTest, KeywordsWithQuotesAndWildcardsSearchLiterally) {
    struct Case {
        const char16_t* keyword;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {u"o'neil", {5}},
        {u"'", {5}},
        {u"50%", {7}},
        {u"%", {7}},
        {u"f_p", {7}},  // never "half" + any character + "p"
        {u"_", {7}},
        {u"zzz", {}},
    };
    for (const auto& c : cases) {
        const auto list = IData_NewStockList::SyncSearchStockByKeyword(c.keyword, 7, 0, 0);
        ASSERT_NE(nullptr, list);  // never null for a keyword
        EXPECT_EQ(c.ids, Ids(list)) << std::string(c.keyword, c.keyword + 3).c_str();
    }
    EXPECT_EQ(nullptr, IData_NewStockList::SyncSearchStockByKeyword(nullptr, 7, 0, 0));
    EXPECT_EQ(nullptr, IData_NewStockList::SyncSearchWarrntByKeyword(u"", 0, 0));
}

TEST_F(StockSearchTest, AStockMissingFromTheStockTableIsLeftOut) {
    {
        ledgerbank::sqlite::Database db;
        db.Open(Primary());
        db.Exec("delete from t_stock where stock_id=1;");
    }
    EXPECT_EQ((std::vector<std::int64_t>{4, 8, 3, 2, 6}),
              Ids(IData_NewStockList::SyncSearchStockByKeyword(u"tencent", 7, 0, 0)));
}

struct Delivery {
    unsigned serial;
    std::u16string keyword;
    std::vector<std::int64_t> ids;
};

TEST_F(StockSearchTest, AsyncSearchDeliversOnlyTheNewestRequestWithoutHiddenEntries) {
    std::vector<Delivery> got;
    auto callback = [&](int, const std::u16string& k, unsigned serial, CNewStockDataListPtr list) {
        got.push_back({serial, k, Ids(list)});
    };
    EXPECT_EQ(0u, IData_NewStockList::AsynSearchStockByKeyword(u"tencent", 7, nullptr, 0, 0));
    EXPECT_EQ(0u, IData_NewStockList::AsynSearchStockByKeyword(u"", 7, callback, 0, 0));
    // Time stands still between the two requests, however slow the machine.
    vltest::FakeClock clock;
    const unsigned first = IData_NewStockList::AsynSearchStockByKeyword(u"music", 7, callback, 0, 0);
    const unsigned second = IData_NewStockList::AsynSearchStockByKeyword(u"tencent", 7, callback, 0, 0);
    EXPECT_EQ(first + 1, second);
    ASSERT_TRUE(vltest::PumpUntil([&] {
        clock.Advance(5);
        return !got.empty();
    }));
    vltest::PumpUntil([&] {
        clock.Advance(5);
        return false;
    }, std::chrono::milliseconds(100));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(second, got[0].serial);
    EXPECT_EQ(u"tencent", got[0].keyword);
    // The plate with plate type 0 stays out of asynchronous results.
    EXPECT_EQ((std::vector<std::int64_t>{1, 4, 3, 2, 6}), got[0].ids);
}

TEST_F(StockSearchTest, RefusedAndCancelledRequestsDeliverNothing) {
    std::vector<Delivery> got;
    auto callback = [&](int, const std::u16string& k, unsigned serial, CNewStockDataListPtr list) {
        got.push_back({serial, k, Ids(list)});
    };
    const unsigned refused = IData_NewStockList::AsynSearchStockByKeyword(u"a#b", 7, callback, 0, 0);
    EXPECT_NE(0u, refused);  // numbered all the same
    const unsigned cancelled = IData_NewStockList::AsynSearchStockByKeyword(u"music", 7, callback, 0, 0);
    IData_NewStockList::CancelSearch(cancelled - 1);  // an older serial changes nothing
    IData_NewStockList::CancelSearch(cancelled);
    vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(got.empty());
    // A later request is served as usual.
    const unsigned later = IData_NewStockList::AsynSearchStockByKeyword(u"music", 7, callback, 0, 0);
    ASSERT_TRUE(vltest::PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(later, got[0].serial);
}

// A request's wake-up can land after the worker took the request (the serial
// is written first): the request is still served once.
TEST_F(StockSearchTest, AWakeUpLeftByATakenRequestServesItOnce) {
    unsigned notices311 = 0;
    std::vector<unsigned> codes;
    qv_common::IMessageDispatch::Bind(
        311, [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { codes.push_back(code); },
        &notices311);
    auto worker = std::make_shared<stocklist::CStockSearchThread>();
    worker->SetDBPath(Primary(), Backup());
    ASSERT_EQ(1, worker->StartSearch(u"tencent", 7, 41, 0, 0));
    ASSERT_TRUE(vltest::PumpUntil([&] { return !codes.empty(); }));
    worker->WakeForTesting();
    vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(std::vector<unsigned>{41}, codes);
    unsigned serial = 0;
    EXPECT_FALSE(worker->GetSearchResult(serial)->empty());
    EXPECT_EQ(41u, serial);
    worker->Stop();
    EXPECT_TRUE(worker->WaitForExit(10000));
    qv_common::IMessageDispatch::UnBind(&notices311);
}

TEST_F(StockSearchTest, TwoRequestsWithinTheDebounceCostOneSearch) {
    unsigned notices311 = 0;
    std::vector<unsigned> codes;
    qv_common::IMessageDispatch::Bind(
        311, [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { codes.push_back(code); },
        &notices311);
    std::vector<Delivery> got;
    auto callback = [&](int, const std::u16string& k, unsigned serial, CNewStockDataListPtr list) {
        got.push_back({serial, k, Ids(list)});
    };
    vltest::FakeClock clock;
    const unsigned first = IData_NewStockList::AsynSearchStockByKeyword(u"music", 7, callback, 0, 0);
    clock.Advance(10);
    const unsigned second = IData_NewStockList::AsynSearchStockByKeyword(u"tencent", 7, callback, 0, 0);
    ASSERT_TRUE(vltest::PumpUntil([&] {
        clock.Advance(5);
        return !got.empty();
    }));
    vltest::PumpUntil([&] {
        clock.Advance(5);
        return false;
    }, std::chrono::milliseconds(200));
    EXPECT_EQ(std::vector<unsigned>{second}, codes);  // no notice ever names the first
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(second, got[0].serial);
    EXPECT_NE(first, second);
    qv_common::IMessageDispatch::UnBind(&notices311);
}

}  // namespace

namespace {

// A generated file searched both ways: the in-memory index must give the
// queries' results, in their order, for every mode and country.
TEST(StockSearchIndexTest, TheIndexYieldsTheQueriesResultsAndFollowsCommits) {
    lbtest::TempFolder folder;
    lbtest::MarketTableScope markets;
    const std::string old = std::getenv("VL_RUNTIME_DIR") ? std::getenv("VL_RUNTIME_DIR") : "";
    setenv("VL_RUNTIME_DIR", folder.Path().c_str(), 1);
    const std::string path = folder.File("stock.db");
    ASSERT_TRUE(stocklist::CreateStockDbFileForTesting(path));
    auto commit = [&](int from, int to) {
        std::vector<CNewStockDataPtr> items;
        const std::uint32_t marketCodes[] = {1, 10, 21, 22, 5};
        for (int i = from; i < to; ++i) {
            auto item = Item(i, (i % 2 ? "00" : "A") + std::to_string(i % 700), marketCodes[i % 5]);
            item.set_sc_name(i % 3 ? "tencent" : "ten%cent_x");
            item.set_short_pinyin(i % 4 ? "txkg" : "tx");
            if (i % 11 == 0) {
                item.set_instrument_type(5);
                item.set_warrnt_stock_owner(i - 1);
            }
            items.push_back(std::make_shared<CNewStockData>(item));
        }
        auto writer = std::make_shared<stocklist::CStockUpdateThread>();
        ASSERT_EQ(1, writer->StartCommit(items, path, 1, 1, 1));
        ASSERT_TRUE(writer->WaitForExit(60000));
    };
    commit(1, 3000);
    {
        ledgerbank::sqlite::Database db;
        db.Open(path);
        db.Exec("update t_search set frequence=stock_id%7,hot_degree=stock_id%5;");
        // Rows the popularity writer adds with nothing but their figures, a
        // searchable row without a stored record, and NULL figures.
        db.Exec("insert into t_search(stock_id,frequence,hot_degree) values(900001,9,9),(900002,3,NULL);");
        db.Exec("insert into t_search(stock_id,code,search_text,cs_market,frequence) "
                "values(900003,'A12','#a12#tencent#',1,NULL);");
        db.Exec("update t_search set hot_degree=NULL where stock_id%13=0;");
    }
    stocklist::SyncSearcher queries(path, false);
    stocklist::SyncSearcher index(path, true);
    const std::u16string keywords[] = {u"0",   u"00",  u"007", u"a",       u"A1",  u"t",
                                       u"tx",  u"txkg", u"%",  u"_x",      u"ten%", u"zz",
                                       u"12",  u"699", u"ten", u"tencent", u"c",
                                       u"#te", u"g#t", u"nt_x", u"0#t",    u"kgx"};
    auto compare = [&] {
        for (const auto& k : keywords)
            for (int mode : {1, 2, 3})
                for (e_country_type country : {1u, 2u, 4u, 7u}) {
                    if (mode != 1 && country != 7) continue;
                    const auto a = queries.Search(k, country, mode);
                    const auto b = index.Search(k, country, mode);
                    ASSERT_TRUE(a && b);
                    ASSERT_EQ(Ids(a), Ids(b)) << std::string(k.begin(), k.end()) << " mode " << mode
                                              << " country " << country;
                }
    };
    compare();
    ASSERT_FALSE(Ids(index.Search(u"0", 7, 1)).empty());
    // Another connection commits: the index reloads on its next search.
    commit(3000, 3300);
    const auto fresh = Ids(index.Search(u"a", 7, 1));
    EXPECT_NE(fresh.end(), std::find(fresh.begin(), fresh.end(), 3002));
    compare();
    if (old.empty())
        unsetenv("VL_RUNTIME_DIR");
    else
        setenv("VL_RUNTIME_DIR", old.c_str(), 1);
}

}  // namespace
