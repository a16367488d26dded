// Capital flows, broker queues, community figures, exchange-rate lists, the
// wiki cache and the login report counters.
#include <Ledgerbank/CLogicReportHelper.h>
#include <Ledgerbank/IData_ForeignExchange.h>
#include <Ledgerbank/IData_QTBrokerOrder.h>
#include <Ledgerbank/IData_QTCapitalInfo.h>
#include <Ledgerbank/IData_QTStockSNSInfo.h>
#include <Ledgerbank/IData_WikiInfo.h>
#include <testing/FakeClock.h>

#include <cstring>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

// ---- capital flow -------------------------------------------------------

struct Point {
    std::uint32_t time;
    std::int64_t value;
    std::int64_t cumulative;
    std::int32_t valid;
};

std::vector<Point> Points(std::int64_t stock) {
    std::vector<Point> out;
    const tagStockCapitalInfoEx* info = IData_QTCapitalInfo::GetCapitalInfo(stock);
    if (!info) return out;
    for (const tagStockFlowItem* p : info->vtFlow)
        out.push_back({p->time, p->value, p->cumulative, p->valid});
    return out;
}

bool operator==(const Point& a, const Point& b) {
    return a.time == b.time && a.value == b.value && a.cumulative == b.cumulative &&
           a.valid == b.valid;
}

void PrintTo(const Point& p, std::ostream* os) {
    *os << "{" << p.time << "," << p.value << "," << p.cumulative << "," << p.valid << "}";
}

TEST_F(StoresTest, CapitalFlowFullThenIncrementalUpdate) {
    using C = IData_QTCapitalInfo;
    ILedgerbank::Init(true);
    EXPECT_EQ(C::GetCapitalFlowSeq(9), -1);
    EXPECT_EQ(C::GetCapitalInfo(9), nullptr);

    const tagStockFlowItem first[] = {{100, 5, 0, 0}, {101, 7, 0, 0}, {102, 11, 0, 0}};
    C::UpdateFlowTrendInfo(9, 4, first, 3, 101);
    EXPECT_EQ(C::GetCapitalFlowSeq(9), 4);
    EXPECT_EQ(Points(9), (std::vector<Point>{{100, 5, 5, 1}, {101, 7, 12, 1}, {102, 11, 0, 0}}));

    const tagStockFlowItem later[] = {{102, 11, 0, 0}};
    C::UpdateFlowTrendInfo(9, 5, later, 1, 102);
    EXPECT_EQ(Points(9), (std::vector<Point>{{100, 5, 5, 1}, {101, 7, 12, 1}, {102, 11, 23, 1}}));

    // An item whose time is no point's is skipped; the others still apply.
    const tagStockFlowItem stray[] = {{150, 1, 0, 0}, {101, 8, 0, 0}};
    C::UpdateFlowTrendInfo(9, 6, stray, 2, 102);
    EXPECT_EQ(Points(9), (std::vector<Point>{{100, 5, 5, 1}, {101, 8, 13, 1}, {102, 11, 23, 1}}));

    // An earlier clock marks the later slots not reached; their totals stay.
    const tagStockFlowItem early[] = {{100, 5, 0, 0}};
    C::UpdateFlowTrendInfo(9, 7, early, 1, 100);
    EXPECT_EQ(Points(9), (std::vector<Point>{{100, 5, 5, 1}, {101, 8, 13, 0}, {102, 11, 23, 0}}));
    C::UpdateFlowTrendInfo(9, 8, early, 0, 100);  // count 0: nothing at all
    EXPECT_EQ(C::GetCapitalFlowSeq(9), 7);
}

TEST_F(StoresTest, CapitalFlowShorterFullUpdateRetiresSurplusPoints) {
    using C = IData_QTCapitalInfo;
    ILedgerbank::Init(true);
    const tagStockFlowItem three[] = {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}};
    C::UpdateFlowTrendInfo(5, 1, three, 3, 10);
    const tagStockFlowItem* third = C::GetCapitalInfo(5)->vtFlow[2];
    const tagStockFlowItem two[] = {{1, 4, 0, 0}, {2, 6, 0, 0}};
    C::UpdateFlowTrendInfo(5, -1, two, 2, 10);  // sequence -1 forces a full update
    const tagStockCapitalInfoEx* info = C::GetCapitalInfo(5);
    EXPECT_EQ(Points(5), (std::vector<Point>{{1, 4, 4, 1}, {2, 6, 10, 1}}));
    ASSERT_EQ(info->vtRetired.size(), 1u);
    EXPECT_EQ(info->vtRetired[0], third);
}

TEST_F(StoresTest, CapitalFlowRefusesBadTrendReplies) {
    using C = IData_QTCapitalInfo;
    ILedgerbank::Init(true);
    const tagStockFlowItem one[] = {{1, 1, 0, 0}};
    std::vector<tagStockFlowItem> many(1500, tagStockFlowItem{1, 1, 0, 0});
    C::UpdateFlowTrendInfo(1, 1, nullptr, 1, 10);
    C::UpdateFlowTrendInfo(1, 1, one, 1, 0);  // no current time
    C::UpdateFlowTrendInfo(1, 1, many.data(), 1500, 10);
    EXPECT_EQ(C::GetCapitalInfo(1), nullptr);
    C::UpdateFlowTrendInfo(1, 1, many.data(), 1499, 10);
    EXPECT_EQ(C::GetCapitalInfo(1)->vtFlow.size(), 1499u);
}

TEST_F(StoresTest, CapitalFlowResetKeepsFirstDistributionValueAndForcesFullUpdate) {
    using C = IData_QTCapitalInfo;
    ILedgerbank::Init(true);
    tagStockCapitalDistEx dist{};
    dist.value1 = 77;
    dist.value2 = 3;
    dist.group1[0] = 9;
    dist.group2[2] = 8;
    C::UpdateCapitalDistInfo(2, &dist);
    C::UpdateCapitalDistInfo(3, &dist);
    C::UpdateCapitalDistInfo(4, nullptr);
    EXPECT_EQ(C::GetCapitalInfo(4), nullptr);
    EXPECT_EQ(C::GetCapitalInfo(2)->dist.group2[2], 8);

    const tagStockFlowItem pts[] = {{10, 1, 0, 0}, {20, 2, 0, 0}};
    C::UpdateFlowTrendInfo(2, 3, pts, 2, 30);
    C::ResetData([](std::int64_t id, unsigned char arg) { return id == arg ? 1 : 0; }, 2);
    const tagStockCapitalInfoEx* reset = C::GetCapitalInfo(2);
    EXPECT_EQ(reset->dist.value1, 77);
    EXPECT_EQ(reset->dist.value2, 0);
    EXPECT_EQ(reset->dist.group1[0], 0);
    EXPECT_EQ(reset->nSeq, -1);
    EXPECT_EQ(reset->vtFlow.size(), 2u) << "points stay";
    EXPECT_EQ(C::GetCapitalInfo(3)->dist.group1[0], 9) << "not selected";

    const tagStockFlowItem one[] = {{10, 5, 0, 0}};
    C::UpdateFlowTrendInfo(2, 4, one, 1, 30);  // after a reset: full replacement
    EXPECT_EQ(Points(2), (std::vector<Point>{{10, 5, 5, 1}}));

    C::ClearStockData(2);
    EXPECT_EQ(C::GetCapitalInfo(2), nullptr);
    C::Clear();
    EXPECT_EQ(C::GetCapitalInfo(3), nullptr);
}

// ---- broker queue -------------------------------------------------------

tagSB_SVS_ORDER Order(std::int32_t key, std::int64_t v) {
    tagSB_SVS_ORDER o;
    o.nKey = key;
    o.vtValues64 = {v};
    o.vtValues32 = {static_cast<std::int32_t>(v)};
    return o;
}

TEST_F(StoresTest, BrokerQueueListsFollowEachUpdate) {
    using B = IData_QTBrokerOrder;
    ILedgerbank::Init(true);
    tagSB_SVS_ORDER** list = nullptr;
    std::int32_t count = -1;
    EXPECT_FALSE(B::GetBrokerSVSBuy(1, list, count));
    EXPECT_EQ(count, -1) << "outs untouched";

    tagSB_SVS_ORDER a = Order(7, 1), b = Order(3, 2), c = Order(7, 3), s = Order(1, 9);
    tagSB_SVS_ORDER* buy[] = {&a, &b, &c};
    tagSB_SVS_ORDER* sell[] = {&s};
    B::UpdateBrokerSVSInfo(1, buy, 3, sell, 1);
    ASSERT_TRUE(B::GetBrokerSVSBuy(1, list, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], list[2]) << "one key twice: the same entry";
    EXPECT_EQ(list[0]->vtValues64, std::vector<std::int64_t>{3}) << "later element wins";
    EXPECT_EQ(list[1]->nKey, 3);
    EXPECT_NE(list[1], &b) << "the store keeps copies";
    ASSERT_TRUE(B::GetBrokerSVSSell(1, list, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0]->vtValues32, std::vector<std::int32_t>{9});

    // A null third element ends the buy side; the sell side still updates.
    tagSB_SVS_ORDER d = Order(4, 4);
    tagSB_SVS_ORDER* buy2[] = {&a, &b, nullptr, &d};
    B::UpdateBrokerSVSInfo(1, buy2, 4, nullptr, 0);
    ASSERT_TRUE(B::GetBrokerSVSBuy(1, list, count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(B::GetBrokerSVSSell(1, list, count));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);

    B::Clear();
    EXPECT_FALSE(B::GetBrokerSVSSell(1, list, count));
}

// ---- community figures --------------------------------------------------

tagStockWatchItemInfoCollection Items(std::initializer_list<std::uint64_t> ids) {
    tagStockWatchItemInfoCollection c;
    std::int32_t i = 0;
    for (std::uint64_t id : ids) c[i++] = {id, id * 10, u"n", u"m"};
    return c;
}

TEST_F(StoresTest, WatchItemsOnlyGrowByNewIds) {
    using S = IData_QTStockSNSInfo;
    ILedgerbank::Init(true);
    std::int32_t added = -1;
    const auto first = Items({5, 6}), second = Items({6, 7});
    EXPECT_EQ(S::UpdateWatchItemInfoCollection(1, &first, 1, &added), 1);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(S::UpdateWatchItemInfoCollection(1, &second, 1, &added), 1);
    EXPECT_EQ(added, 1);
    const auto* stored = S::GetWatchItemInfoCollection(1, 1);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_EQ(stored->at(0).nItemID, 5u);
    EXPECT_EQ(stored->at(1).nItemID, 6u);
    EXPECT_EQ(stored->at(2).nItemID, 7u);
    EXPECT_TRUE(S::GetWatchItemInfoCollection(1, 2)->empty()) << "kinds are separate";

    EXPECT_EQ(S::UpdateWatchItemInfoCollection(1, &first, 3, &added), 0);
    EXPECT_EQ(S::UpdateWatchItemInfoCollection(1, &first, 1, nullptr), 0);
    EXPECT_EQ(S::GetWatchItemInfoCollection(1, 3), nullptr);

    tagStockLookOverInfoEx look{4, 2};
    S::UpdateLookOverInfo(1, &look);
    S::Clear();
    EXPECT_EQ(S::GetLookOverInfo(1), nullptr);
    EXPECT_EQ(S::GetWatchItemInfoCollection(1, 1)->size(), 3u) << "Clear keeps watch items";
    S::ClearWatchItem(1, 1);
    EXPECT_TRUE(S::GetWatchItemInfoCollection(1, 1)->empty());
}

TEST_F(StoresTest, TimeStampKeepsTheFirst) {
    using S = IData_QTStockSNSInfo;
    ILedgerbank::Init(true);
    EXPECT_EQ(S::SetTimeStamp(1, 2, 100), 1);
    EXPECT_EQ(S::SetTimeStamp(1, 2, 200), 1);
    EXPECT_EQ(S::GetTimeStamp(1, 2), 100);
    EXPECT_EQ(S::GetTimeStamp(1, 1), 0);
    EXPECT_EQ(S::SetTimeStamp(1, 0, 5), 0);
}

// ---- exchange-rate lists ------------------------------------------------

tagPriceItem Row(std::uint64_t id, std::uint32_t n1, std::uint32_t n2, std::uint32_t n4,
                 std::uint32_t n5) {
    tagPriceItem r{};
    r.nRowID = id;
    r.N[0] = n1;
    r.N[1] = n2;
    r.N[3] = n4;
    r.N[4] = n5;
    return r;
}

TEST_F(StoresTest, ExchangeListBuildsThenReportsChangedRows) {
    using F = IData_ForeignExchange;
    ILedgerbank::Init(true);
    tagForeignExchangeItem** changed = nullptr;
    std::int32_t changedCount = -1;
    tagPriceItem r1 = Row(1, 10, 100000, 2000, 1000), r2 = Row(2, 20, 0, 5, 1),
                 r3 = Row(3, 30, 7, 1, 1);
    tagPriceItem* rows[] = {&r1, &r2, &r3};

    F::UpdateForeignExchangeList(10003002, rows, 3, changed, changedCount);
    EXPECT_EQ(changedCount, -1) << "other ids are ignored";

    F::UpdateForeignExchangeList(10003000, rows, 3, changed, changedCount);
    EXPECT_EQ(changed, nullptr);
    EXPECT_EQ(changedCount, 0);
    tagForeignExchangeItem** stored = nullptr;
    std::int32_t count = 0;
    ASSERT_TRUE(F::GetForeignExchangeListData(10003000, &stored, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(stored[0]->ratio.nValue, 1000);
    EXPECT_EQ(stored[1]->ratio.nValue, 0) << "N2 = 0";
    EXPECT_EQ(stored[0]->n1.nPrev, 10u);

    tagPriceItem m1 = Row(1, 11, 100000, 2000, 1000), m2 = Row(2, 20, 0, 5, 1),
                 stranger = Row(9, 1, 1, 1, 1);
    tagPriceItem* merge[] = {&m1, &m2, &stranger};
    F::UpdateForeignExchangeList(10003000, merge, 3, changed, changedCount);
    ASSERT_EQ(changedCount, 1);
    EXPECT_EQ(changed[0]->nRowID, 1u);
    EXPECT_EQ(changed[0]->n1.nValue, 11u);
    EXPECT_EQ(changed[0]->n1.nPrev, 10u);
    ASSERT_TRUE(F::GetForeignExchangeListData(10003000, &stored, &count));
    EXPECT_EQ(count, 3) << "a built list gets no new rows";

    // N4 moves on a row whose N2 is 0: a change, the ratio stays.
    tagPriceItem m2b = Row(2, 20, 0, 9, 1);
    tagPriceItem* merge2[] = {&m2b};
    F::UpdateForeignExchangeList(10003000, merge2, 1, changed, changedCount);
    ASSERT_EQ(changedCount, 1);
    EXPECT_EQ(changed[0]->ratio.nValue, 0);
    EXPECT_EQ(changed[0]->n4.nPrev, 5u);

    F::ClearForeignExchangeListData(10003000);
    ASSERT_TRUE(F::GetForeignExchangeListData(10003000, &stored, &count));
    EXPECT_EQ(count, 0);
    tagPriceItem* again[] = {&r1, nullptr, &r3};  // a null element ends a build
    F::UpdateForeignExchangeList(10003000, again, 3, changed, changedCount);
    ASSERT_TRUE(F::GetForeignExchangeListData(10003000, &stored, &count));
    EXPECT_EQ(count, 1);
}

TEST(ChangedValue, PreviousIsTheOldValueUnlessZero) {
    struct Case {
        std::uint32_t start, next, value, prev;
    } cases[] = {{10, 10, 10, 10}, {10, 12, 12, 10}, {0, 12, 12, 12}};
    for (const Case& c : cases) {
        ILedgerbank::UnInit();
        ILedgerbank::Init(true);
        tagForeignExchangeItem** changed = nullptr;
        std::int32_t n = 0;
        tagPriceItem a = Row(1, c.start, 0, 0, 0), b = Row(1, c.next, 0, 0, 0);
        tagPriceItem* first[] = {&a};
        tagPriceItem* second[] = {&b};
        IData_ForeignExchange::UpdateForeignExchangeList(10003001, first, 1, changed, n);
        IData_ForeignExchange::UpdateForeignExchangeList(10003001, second, 1, changed, n);
        tagForeignExchangeItem** rows = nullptr;
        ASSERT_TRUE(IData_ForeignExchange::GetForeignExchangeListData(10003001, &rows, &n));
        EXPECT_EQ(rows[0]->n1.nValue, c.value) << c.start << "->" << c.next;
        EXPECT_EQ(rows[0]->n1.nPrev, c.prev) << c.start << "->" << c.next;
    }
    ILedgerbank::UnInit();
}

// ---- wiki ---------------------------------------------------------------

TEST_F(StoresTest, WikiCopiesRecordsInAndOut) {
    StockWikiInfo info{};
    info.nValue = 0xBEEF;
    EXPECT_FALSE(IData_WikiInfo::GetStockWikiInfo(1, info)) << "made on use, empty";
    EXPECT_EQ(info.nValue, 0xBEEF) << "untouched";
    std::memcpy(info.szText3, u"third", sizeof(u"third"));
    IData_WikiInfo::UpdateStockWikiInfo(1, info);
    info.nValue = 2;
    IData_WikiInfo::UpdateStockWikiInfo(1, info);
    StockWikiInfo out{};
    ASSERT_TRUE(IData_WikiInfo::GetStockWikiInfo(1, out));
    EXPECT_EQ(out.nValue, 2);
    EXPECT_EQ(std::u16string(out.szText3), u"third");
}

// ---- login report counters ----------------------------------------------

TEST(LogicReportHelper, LoginCostAndAuthFailures) {
    using H = CLogicReportHelper;
    vltest::FakeClock clock;
    H::SetAuthSession(0);
    H::AddAuthFailCount();
    EXPECT_EQ(H::GetAuthFailCount(), 0) << "no session, no count";
    H::SetAuthSession(5);
    for (int i = 0; i < 3; ++i) H::AddAuthFailCount();
    EXPECT_EQ(H::GetAuthFailCount(), 3);
    H::SetAuthSession(6);
    EXPECT_EQ(H::GetAuthFailCount(), 0);
    EXPECT_EQ(H::GetAuthSession(), 6u);

    H::SetLoginSession(42);
    EXPECT_EQ(H::GetLoginSession(), 42u);
    clock.Advance(1500);
    EXPECT_EQ(H::GetLoginCost(), 1500u);
    clock.Advance(75000);
    EXPECT_EQ(H::GetLoginCost(), 60000u);

    H::m_dwStartLoginTickCount = 0xFFFFFF00u;  // started just before the wrap
    EXPECT_EQ(H::GetLoginCost(0x100), 0x200u);
}

}  // namespace
