// The per-account list semantics every list store shares, on positions
// (keyed by positionId) and deals (keyed by dealId or their text id).
#include "TradeTestSupport.h"
#include "Trade/Comm/TrdStoreSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trade_test;

namespace {

using Positions = QVData_Trd_AccListDataBase<Qdt_Trd_AccPosition>;

std::vector<std::uint64_t> Ids(Positions& store, std::uint64_t account) {
    Qdt_Trd_AccPosition* array = nullptr;
    const int n = store.GetItemList(account, &array);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(array[i].positionId);
    ITallyhouse::DeleteArr(array);
    return ids;
}

std::list<Qdt_Trd_AccPosition> Of(std::initializer_list<std::uint64_t> ids) {
    std::list<Qdt_Trd_AccPosition> list;
    for (std::uint64_t id : ids) list.push_back(MakePosition(id, u"00700", static_cast<std::int64_t>(id)));
    return list;
}

}  // namespace

TEST(TradeListTemplate, ReplacingListsKeepsExactlyTheGivenRecordsInOrder) {
    Positions store;
    EXPECT_TRUE(store.SetItemList(7, {}));  // the account is now known, with no records
    Qdt_Trd_AccPosition* array = nullptr;
    EXPECT_EQ(store.GetItemList(7, &array), 0);
    EXPECT_EQ(array, nullptr);

    EXPECT_FALSE(store.SetItemList(7, Of({1, 2, 3, 4})));
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(store.SetItemList(7, Of({9, 1})));
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{9, 1}));
    EXPECT_EQ(store.GetItemCount(7), 2);
    EXPECT_EQ(store.GetItemCount(8), 0);
}

TEST(TradeListTemplate, SetItemOverwritesTheFirstMatchInPlaceOrAppends) {
    Positions store;
    store.SetItemList(7, Of({1, 2, 2}));
    Qdt_Trd_AccPosition update = MakePosition(2, u"00700", 500);

    bool isNew = true;
    store.SetItem(7, update, &isNew);
    EXPECT_FALSE(isNew);
    Qdt_Trd_AccPosition* array = nullptr;
    ASSERT_EQ(store.GetItemList(7, &array), 3);
    EXPECT_EQ(array[1].quantity, 500);  // first of the two matches, same place
    EXPECT_EQ(array[2].quantity, 2);
    ITallyhouse::DeleteArr(array);

    Qdt_Trd_AccPosition found;
    ASSERT_TRUE(store.GetItem(7, 2, &found));
    EXPECT_EQ(found.quantity, 500);

    store.SetItem(7, MakePosition(5, u"00005", 1), &isNew);
    EXPECT_TRUE(isNew);
    store.SetItem(8, MakePosition(5, u"00005", 1), &isNew);  // unknown account
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{1, 2, 2, 5}));
    EXPECT_EQ(Ids(store, 8), (std::vector<std::uint64_t>{5}));
}

TEST(TradeListTemplate, BadOutputsAreRefusedWithAFailedCheck) {
    Positions store;
    store.SetItemList(7, Of({1}));
    vltest::FailedChecks warns;

    store.SetItem(7, MakePosition(3, u"3", 3), nullptr);
    EXPECT_EQ(store.GetItemCount(7), 1);

    Qdt_Trd_AccPosition existing[1];
    Qdt_Trd_AccPosition* array = existing;
    EXPECT_EQ(store.GetItemList(7, &array), 0);
    EXPECT_EQ(array, existing);
    EXPECT_EQ(store.GetItemList(7, nullptr), 0);
    EXPECT_FALSE(store.GetItem(7, 1, nullptr));
    EXPECT_EQ(warns.Count(), 4);
}

TEST(TradeListTemplate, AbsentRecordsGiveAnAllZeroOutput) {
    Positions store;
    store.SetItemList(7, Of({1}));
    Qdt_Trd_AccPosition out = MakePosition(4, u"x", 4);
    EXPECT_FALSE(store.GetItem(7, 2, &out));
    EXPECT_TRUE(SameBytes(out, Qdt_Trd_AccPosition{}));
    out = MakePosition(4, u"x", 4);
    EXPECT_FALSE(store.GetItem(9, 1, &out));
    EXPECT_TRUE(SameBytes(out, Qdt_Trd_AccPosition{}));
}

TEST(TradeListTemplate, ClearingAnAccountKeepsItsEntryEmpty) {
    Positions store;
    store.SetItemList(7, Of({1, 2}));
    store.SetItemList(8, Of({3}));
    vltest::FailedChecks warns;
    store.ClearAccData(99);  // never set: ignored silently
    EXPECT_EQ(warns.Count(), 0);

    store.ClearAccData(7);
    EXPECT_EQ(store.GetItemCount(7), 0);
    EXPECT_EQ(Ids(store, 8), (std::vector<std::uint64_t>{3}));
    bool isNew = false;
    store.SetItem(7, MakePosition(4, u"4", 4), &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{4}));

    store.Clear();
    EXPECT_EQ(store.GetItemCount(7) + store.GetItemCount(8), 0);
}

// Which stored deal an incoming deal replaces: by id, or by a text id that
// is not empty. Two deals without a text id are not the same deal.
TEST(TradeListTemplate, DealsMatchByIdOrByNonEmptyTextId) {
    struct Case {
        const char* name;
        std::uint64_t id;
        const char* text;
        int replaced;  // index of the stored deal overwritten, -1: appended
    };
    const Case cases[] = {
        {"same id", 2, "other", 1},
        {"same text, new id", 99, "T-3", 2},
        {"empty text, new id", 99, "", -1},
        {"new id and text", 99, "T-9", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVData_Trd_AccListDataBase<Qdt_Trd_Deal> store;
        store.SetItemList(1, {MakeDeal(1, "", 10, 1), MakeDeal(2, "", 10, 1), MakeDeal(3, "T-3", 10, 1)});
        bool isNew = false;
        store.SetItem(1, MakeDeal(c.id, c.text, 77, 7), &isNew);
        EXPECT_EQ(isNew, c.replaced < 0);
        Qdt_Trd_Deal* deals = nullptr;
        const int n = store.GetItemList(1, &deals);
        ASSERT_EQ(n, c.replaced < 0 ? 4 : 3);
        const int changed = c.replaced < 0 ? 3 : c.replaced;
        EXPECT_EQ(deals[changed].price, 77);
        EXPECT_EQ(deals[changed].dealId, c.id);
        ITallyhouse::DeleteArr(deals);
    }
}

// Look-ups answer from a key index; it must follow every change of the list.
TEST(TradeListTemplate, LookUpsFollowReplacedClearedAndShrunkLists) {
    Positions store;
    store.SetItemList(7, Of({1, 2, 3}));
    store.SetItemList(7, Of({9, 1}));
    EXPECT_FALSE(store.HasItem(7, 2));
    EXPECT_TRUE(store.HasItem(7, 9));

    store.ClearAccData(7);
    EXPECT_FALSE(store.HasItem(7, 1));
    store.SetItemList(8, Of({4}));
    store.Clear();
    EXPECT_FALSE(store.HasItem(8, 4));
    bool isNew = false;
    store.SetItem(8, MakePosition(4, u"4", 40), &isNew);  // no stale record to overwrite
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Ids(store, 8), (std::vector<std::uint64_t>{4}));
}

TEST(TradeListTemplate, RemovingTheFirstOfTwinsLeavesTheNextOneFound) {
    Positions store;
    std::list<Qdt_Trd_AccPosition> list = Of({2, 5, 2, 6, 2});
    std::int64_t q = 100;
    for (Qdt_Trd_AccPosition& p : list) p.quantity = q++;  // 100 102 104 tell the twins apart
    store.SetItemList(7, list);

    Qdt_Trd_AccPosition found;
    for (std::int64_t expected : {100, 102, 104}) {
        ASSERT_TRUE(store.GetItem(7, 2, &found));
        EXPECT_EQ(found.quantity, expected);
        EXPECT_TRUE(store.DeleteItem(7, 2));
    }
    EXPECT_FALSE(store.HasItem(7, 2));
    EXPECT_FALSE(store.DeleteItem(7, 2));
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{5, 6}));

    // A set after the removals appends a fresh record instead of writing
    // through a stale position.
    bool isNew = false;
    store.SetItem(7, MakePosition(2, u"2", 7), &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Ids(store, 7), (std::vector<std::uint64_t>{5, 6, 2}));
}

// A deal replaced through its text id takes the incoming id: it is found by
// the new id, no longer by the old one, and a twin of the old id steps up.
TEST(TradeListTemplate, ADealReplacedByTextIdIsFoundByItsNewId) {
    QVData_Trd_AccListDataBase<Qdt_Trd_Deal> store;
    store.SetItemList(1, {MakeDeal(3, "T-3", 10, 1), MakeDeal(3, "", 20, 1)});
    bool isNew = true;
    store.SetItem(1, MakeDeal(99, "T-3", 77, 7), &isNew);
    ASSERT_FALSE(isNew);

    Qdt_Trd_Deal found;
    ASSERT_TRUE(store.GetItem(1, 99, &found));
    EXPECT_EQ(found.price, 77);
    ASSERT_TRUE(store.GetItem(1, 3, &found));
    EXPECT_EQ(found.price, 20);
    EXPECT_TRUE(store.DeleteItem(1, 3));
    EXPECT_FALSE(store.HasItem(1, 3));
    EXPECT_TRUE(store.HasItem(1, 99));
}
