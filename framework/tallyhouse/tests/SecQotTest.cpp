// Quote blocks, ticker lists and US level-2 lists of the security quote store.
#include "StoreTestSupport.h"

#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Items = std::vector<Qdt_Qot_SecQot_OrderBookItem>;

Qdt_Qot_SecQot_OrderBook Book(Items bids, Items asks, std::int32_t bidFlag = 1, std::int32_t askFlag = 1) {
    Qdt_Qot_SecQot_OrderBook book;
    book.nBidFlag = bidFlag;
    book.nAskFlag = askFlag;
    book.spBidList = std::make_shared<Items>(std::move(bids));
    book.spAskList = std::make_shared<Items>(std::move(asks));
    return book;
}

Qdt_Qot_SecQot_Ticker Tick(std::uint64_t seq, std::int64_t price = 0) {
    Qdt_Qot_SecQot_Ticker t;
    t.nSequence = seq;
    t.nTickValue4 = price;
    return t;
}

std::vector<std::uint64_t> StoredSequences(std::uint64_t sec) {
    Qdt_Qot_SecQot_Ticker* list = nullptr;
    const int n = IQVData_Qot_SecQot::GetTickerList(sec, &list);
    std::vector<std::uint64_t> seqs;
    for (int i = 0; i < n; ++i) seqs.push_back(list[i].nSequence);
    ITallyhouse::DeleteArr(list);
    return seqs;
}

void AddSequences(std::uint64_t sec, std::vector<std::uint64_t> seqs) {
    std::vector<Qdt_Qot_SecQot_Ticker> batch;
    for (auto s : seqs) batch.push_back(Tick(s));
    ASSERT_TRUE(IQVData_Qot_SecQot::AddTickerList(sec, nullptr, batch.data(), static_cast<unsigned>(batch.size())));
}

}  // namespace

TEST_F(StoresTest, ScalarBlockIsCopiedWholeAndANullSetRemovesIt) {
    Qdt_Qot_SecQot_Price fresh;
    EXPECT_EQ(fresh.nPriceNominal, QV_NoValue64);
    Qdt_Qot_SecQot_HKCASInfo cas;
    cas.nPriceUpper = 12;
    cas.szCloseTimeEnd[0] = u'9';
    IQVData_Qot_SecQot::SetHKCASInfo(5, &cas);
    cas.nPriceUpper = 99;  // the store holds its own copy
    Qdt_Qot_SecQot_HKCASInfo got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetHKCASInfo(5, &got));
    EXPECT_EQ(got.nPriceUpper, 12);
    EXPECT_EQ(got.szCloseTimeEnd[0], u'9');
    EXPECT_EQ(got.nPriceLower, QV_NoValue64);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetHKCASInfo(6, &got));

    IQVData_Qot_SecQot::SetHKCASInfo(5, nullptr);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetHKCASInfo(5, &got));
    EXPECT_EQ(checks.Count(), 0);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetHKCASInfo(5, nullptr));
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_Qot_SecQot.cpp"}));
}

TEST_F(StoresTest, OrderBookNeverSharesArraysWithTheCallerOrChangesOnesHandedOut) {
    auto book = Book({{100, 5, 1, 0}, {99, 6, 2, 0}}, {{101, 7, 1, 0}});
    IQVData_Qot_SecQot::SetOrderBook(1, &book);
    (*book.spBidList)[0].nPrice = -1;
    book.spAskList->clear();

    Qdt_Qot_SecQot_OrderBook first;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBook(1, &first));
    ASSERT_EQ(first.spBidList->size(), 2u);
    EXPECT_EQ((*first.spBidList)[0].nPrice, 100);
    EXPECT_EQ(first.spAskList->size(), 1u);

    auto next = Book({{98, 1, 1, 0}}, {{102, 1, 1, 0}});
    IQVData_Qot_SecQot::SetOrderBook(1, &next);
    EXPECT_EQ((*first.spBidList)[0].nPrice, 100);  // the snapshot stays as it was
    EXPECT_EQ(first.spBidList->size(), 2u);

    Qdt_Qot_SecQot_OrderBookItem item;
    EXPECT_TRUE(IQVData_Qot_SecQot::GetOrderBookItem(1, 0, true, &item));
    EXPECT_EQ(item.nPrice, 98);
    EXPECT_TRUE(IQVData_Qot_SecQot::GetOrderBookItem(1, 0, false, &item));
    EXPECT_EQ(item.nPrice, 102);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetOrderBookItem(1, 1, true, &item));  // index == length
    EXPECT_FALSE(IQVData_Qot_SecQot::GetOrderBookItem(2, 0, true, &item));
    EXPECT_EQ(checks.Count(), 0);
}

TEST_F(StoresTest, AnUnflaggedOrEmptySideIsStoredEmptyWithOneReportPerSide) {
    auto book = Book({{100, 5, 1, 0}}, {}, /*bidFlag=*/0, /*askFlag=*/1);
    IQVData_Qot_SecQot::SetOrderBook(1, &book);
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_Qot_SecQot.cpp", "IQVData_Qot_SecQot.cpp"}));
    Qdt_Qot_SecQot_OrderBook got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBook(1, &got));
    ASSERT_TRUE(got.spBidList && got.spAskList);
    EXPECT_TRUE(got.spBidList->empty());
    EXPECT_TRUE(got.spAskList->empty());
    EXPECT_EQ(got.nBidFlag, 0);
}

TEST_F(StoresTest, BrokerQueueKeepsAnAbsentSideAbsentAndCopiesBrokerIds) {
    Qdt_Qot_SecQot_HKBrokerQueue queue;
    queue.nBidFlag = 1;
    queue.nAskFlag = 1;
    auto ids = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{7, 8});
    queue.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_HKBrokerQueueItem>>(
        std::vector<Qdt_Qot_SecQot_HKBrokerQueueItem>{{1, ids}, {2, nullptr}});
    IQVData_Qot_SecQot::SetHKBrokerQueue(3, &queue);
    EXPECT_EQ(checks.Count(), 0);
    ids->push_back(9);

    Qdt_Qot_SecQot_HKBrokerQueueItem item;
    EXPECT_FALSE(IQVData_Qot_SecQot::GetHKBrokerQueueItem(3, 0, true, &item));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetHKBrokerQueueItem(3, 0, false, &item));
    EXPECT_NE(item.spBrokerIDs, ids);
    EXPECT_EQ(*item.spBrokerIDs, (std::vector<std::int32_t>{7, 8}));
    ASSERT_TRUE(IQVData_Qot_SecQot::GetHKBrokerQueueItem(3, 1, false, &item));
    EXPECT_FALSE(item.spBrokerIDs);
    Qdt_Qot_SecQot_HKBrokerQueue got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetHKBrokerQueue(3, &got));
    EXPECT_FALSE(got.spBidList);
}

TEST_F(StoresTest, CNOrderBookDetailCopiesItsVolumes) {
    Qdt_Qot_SecQot_CNOrderBookDetail detail;
    detail.nBidFlag = 1;
    detail.nAskFlag = 1;
    Qdt_Qot_SecQot_CNOrderBookDetailItem item;
    item.nOrderCount = 2;
    item.nOrderVolumes[0] = 300;
    item.nOrderVolumes[1] = 400;
    detail.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_CNOrderBookDetailItem>>(1, item);
    detail.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_CNOrderBookDetailItem>>(1, item);
    IQVData_Qot_SecQot::SetCNOrderBookDetail(4, &detail);
    Qdt_Qot_SecQot_CNOrderBookDetailItem got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetCNOrderBookDetailItem(4, 0, false, &got));
    EXPECT_EQ(got.nOrderVolumes[1], 400u);
    EXPECT_EQ(got.nOrderVolumes[2], 0u);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetCNOrderBookDetailItem(4, 1, false, &got));
}

// The merge keeps the list ascending with one ticker per sequence, whatever
// order and overlap the batches arrive in.
TEST_F(StoresTest, TickerBatchesMergeIntoOneAscendingListWithoutRepeats) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> stored;
        std::vector<std::uint64_t> batch;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"unordered batch with repeats", {}, {5, 3, 9, 3, 1, 9, 9}, {1, 3, 5, 9}},
        {"newer batch appends", {1, 2, 3}, {4, 6, 5}, {1, 2, 3, 4, 5, 6}},
        {"older page goes in front", {10, 11}, {3, 1, 2}, {1, 2, 3, 10, 11}},
        {"overlap merges in order", {2, 4, 6}, {1, 4, 5, 7}, {1, 2, 4, 5, 6, 7}},
        {"same sequences only", {2, 4}, {4, 2}, {2, 4}},
        {"sequences above 2^63 compare unsigned", {1}, {0x8000000000000000ull, 2}, {1, 2, 0x8000000000000000ull}},
    };
    std::uint64_t sec = 100;
    for (const auto& c : cases) {
        ++sec;
        if (!c.stored.empty()) AddSequences(sec, c.stored);
        AddSequences(sec, c.batch);
        EXPECT_EQ(StoredSequences(sec), c.expected) << c.what;
    }
}

TEST_F(StoresTest, ATickerThatArrivesAgainReplacesTheStoredOneAndTheBatchComesBackSorted) {
    std::vector<Qdt_Qot_SecQot_Ticker> first{Tick(1, 10), Tick(2, 20), Tick(3, 30)};
    IQVData_Qot_SecQot::AddTickerList(7, nullptr, first.data(), 3);
    std::vector<Qdt_Qot_SecQot_Ticker> again{Tick(4, 40), Tick(2, 21), Tick(0, 0), Tick(2, 21)};
    IQVData_Qot_SecQot::AddTickerList(7, nullptr, again.data(), 4);
    EXPECT_EQ(again[0].nSequence, 0u);
    EXPECT_EQ(again[1].nSequence, 2u);
    EXPECT_EQ(again[2].nSequence, 4u);
    Qdt_Qot_SecQot_Ticker t;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetTickerByIndex(7, 2, &t));
    EXPECT_EQ(t.nSequence, 2u);
    EXPECT_EQ(t.nTickValue4, 21);
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerCount(7), 5);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetTickerByIndex(7, 5, &t));
}

TEST_F(StoresTest, TickerPullInformationAndOlderData) {
    Qdt_Qot_SecQot_PullTickerInfo info{0, 1, 2};
    // Nothing to add: false, and the pull information is not stored either.
    EXPECT_FALSE(IQVData_Qot_SecQot::AddTickerList(8, &info, nullptr, 0));
    EXPECT_FALSE(IQVData_Qot_SecQot::GetTickerPullInfo(8, nullptr, false));
    EXPECT_TRUE(IQVData_Qot_SecQot::HasOlderTickerData(8));

    Qdt_Qot_SecQot_PullTickerInfo got;
    EXPECT_TRUE(IQVData_Qot_SecQot::GetTickerPullInfo(8, &got, true));
    EXPECT_EQ(got.nOlderDataPos, ~0ull);
    EXPECT_EQ(got.nValue2, -1);
    EXPECT_TRUE(IQVData_Qot_SecQot::HasOlderTickerData(8));

    IQVData_Qot_SecQot::SetTickerPullInfo(8, &info);
    EXPECT_FALSE(IQVData_Qot_SecQot::HasOlderTickerData(8));
    auto tick = Tick(1);
    Qdt_Qot_SecQot_PullTickerInfo later{55, 3, 4};
    IQVData_Qot_SecQot::AddTickerList(8, &later, &tick, 1);
    ASSERT_TRUE(IQVData_Qot_SecQot::GetTickerPullInfo(8, &got, false));
    EXPECT_EQ(got.nOlderDataPos, 55u);
    EXPECT_EQ(checks.Count(), 0);
}

TEST_F(StoresTest, OlderAndLatestTickerRanges) {
    AddSequences(9, {10, 20, 30, 40});
    struct Case {
        bool older;
        std::uint64_t sequence;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {true, 100, {10, 20, 30, 40}}, {true, 30, {10, 20}}, {true, 25, {10, 20}}, {true, 10, {}},
        {false, 40, {}},                {false, 20, {30, 40}}, {false, 0, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        Qdt_Qot_SecQot_Ticker* list = nullptr;
        const int n = c.older ? IQVData_Qot_SecQot::GetTickerList_Old(9, &list, c.sequence)
                              : IQVData_Qot_SecQot::GetTickerList_Latest(9, &list, c.sequence);
        std::vector<std::uint64_t> seqs;
        for (int i = 0; i < n; ++i) seqs.push_back(list[i].nSequence);
        EXPECT_EQ(seqs, c.expected) << (c.older ? "older than " : "newer than ") << c.sequence;
        if (n == 0) {
            EXPECT_EQ(list, nullptr);
        }
        IQVData_Qot_SecQot::DeleteTickerList(list);
    }
    Qdt_Qot_SecQot_Ticker* list = nullptr;
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerList_Old(9, &list, 0), 0);
    // Out pointers are checked before anything is written.
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerList_Old(9, nullptr, 30), 0);
    EXPECT_EQ(IQVData_Qot_SecQot::GetAllTickerSecID(nullptr), 0);
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_Qot_SecQot.cpp", "IQVData_Qot_SecQot.cpp", "IQVData_Qot_SecQot.cpp"}));
}

TEST_F(StoresTest, RemovingOldTickersKeepsTheNewestAndTheEntry) {
    AddSequences(11, {1, 2, 3, 4, 5});
    AddSequences(12, {1, 2});
    IQVData_Qot_SecQot::RemoveOldTickerData(11, 3);
    IQVData_Qot_SecQot::RemoveOldTickerData(12, 3);
    EXPECT_EQ(StoredSequences(11), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_EQ(StoredSequences(12), (std::vector<std::uint64_t>{1, 2}));
    IQVData_Qot_SecQot::RemoveOldTickerData(12, 0);
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerCount(12), 0);
    EXPECT_TRUE(IQVData_Qot_SecQot::GetTickerPullInfo(12, nullptr, false));
    IQVData_Qot_SecQot::RemoveOldTickerData(12, -1);
    EXPECT_TRUE(ReportedFrom(checks, {"IQVData_Qot_SecQot.cpp"}));

    std::uint64_t* ids = nullptr;
    ASSERT_EQ(IQVData_Qot_SecQot::GetAllTickerSecID(&ids), 2);
    EXPECT_EQ(ids[0], 11u);
    EXPECT_EQ(ids[1], 12u);
    ITallyhouse::DeleteArr(ids);
    IQVData_Qot_SecQot::ClearTickerList(11);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetTickerPullInfo(11, nullptr, false));
    IQVData_Qot_SecQot::ClearAllTickerList();
    ids = nullptr;
    EXPECT_EQ(IQVData_Qot_SecQot::GetAllTickerSecID(&ids), 0);
    EXPECT_EQ(ids, nullptr);
}

TEST_F(StoresTest, LevelTwoListsAreCopiedPerKindAndAnUnflaggedSideIsEmpty) {
    Qdt_Qot_SecQot_USLV2OrderList list;
    list.nLv2Type = 2;
    list.nAskFlag = 0;
    list.nBidFlag = 1;
    list.spAskList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(2);
    list.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>(1);
    (*list.spBidList)[0].nPrice = 1234;
    IQVData_Qot_SecQot::SetUSLV2OrderList(20, 2, &list);
    (*list.spBidList)[0].nPrice = 1;

    Qdt_Qot_SecQot_USLV2OrderList got;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(20, 2, &got));
    EXPECT_TRUE(got.spAskList && got.spAskList->empty());
    ASSERT_EQ(got.spBidList->size(), 1u);
    EXPECT_EQ((*got.spBidList)[0].nPrice, 1234);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(20, 3, &got));

    IQVData_Qot_SecQot::SetUSLV2OrderList(20, 3, &list);
    IQVData_Qot_SecQot::SetUSLV2OrderList(20, 2, nullptr);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(20, 2, &got));
    EXPECT_TRUE(IQVData_Qot_SecQot::GetUSLV2OrderList(20, 3, &got));
    IQVData_Qot_SecQot::SetUSLV2OrderList(20, -1, nullptr);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(20, 3, &got));
}

// Readers on other threads always see one whole book: every array handed out
// is a snapshot that later pushes never touch.
TEST_F(StoresTest, ReadersSeeWholeBooksWhilePushesLand) {
    constexpr std::int64_t kPushes = 3000;
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (std::int64_t tick = 1; tick <= kPushes; ++tick) {
            auto book = Book(Items(10, {tick, tick, 1, 0}), Items(10, {tick, tick, 1, 0}));
            IQVData_Qot_SecQot::SetOrderBook(42, &book);
        }
        done = true;
    });
    std::int64_t last = 0;
    int torn = 0;
    int backwards = 0;
    std::vector<Qdt_Qot_SecQot_OrderBook> held;
    while (!done.load()) {
        Qdt_Qot_SecQot_OrderBook got;
        if (!IQVData_Qot_SecQot::GetOrderBook(42, &got)) continue;
        const std::int64_t tick = (*got.spBidList)[0].nPrice;
        for (const auto& list : {got.spBidList, got.spAskList})
            for (const auto& item : *list) torn += item.nPrice != tick || item.nVolume != tick;
        backwards += tick < last;
        last = tick;
        if (held.size() < 50) held.push_back(got);
    }
    pusher.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    for (const auto& book : held) {
        const std::int64_t tick = (*book.spBidList)[0].nPrice;
        for (const auto& item : *book.spAskList) EXPECT_EQ(item.nPrice, tick);
    }
    Qdt_Qot_SecQot_OrderBook final;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetOrderBook(42, &final));
    EXPECT_EQ((*final.spAskList)[9].nPrice, kPushes);
}
