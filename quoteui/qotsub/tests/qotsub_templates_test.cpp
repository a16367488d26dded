#include <QotSub/EventManagerTemplate.h>
#include <QotSub/QotSubHelper.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QotSub::QotSubEventType;

TEST(QotSubEventType, HashEqualityAndOrder) {
    EXPECT_EQ(QotSubEventType().hash_value(), 0x21ed724du);  // FNV-1a of "00"
    EXPECT_EQ(QotSubEventType(0, 0).hash_value(), 0x21ed724du);
    EXPECT_EQ(QotSubEventType(3, 600000).hash_value(), 0x24ee47c4u);  // of "3600000"

    QotSubEventType changed(3, 1);
    EXPECT_EQ(changed.StockId(600000), 1u);
    EXPECT_EQ(changed.hash_value(), QotSubEventType(3, 600000).hash_value());
    EXPECT_EQ(changed, QotSubEventType(3, 600000));
    EXPECT_NE(changed, QotSubEventType(3, 600001));
    EXPECT_FALSE(QotSubEventType(0, 5).IsValid());
    EXPECT_TRUE(QotSubEventType(1, 5).IsValid());

    // Ordered by hash, not by stock id.
    const QotSubEventType a(1, 1), b(1, 2);
    EXPECT_EQ(a < b, a.hash_value() < b.hash_value());
    EXPECT_NE(a < b, b < a);
}

TEST(QotSubEventType, ContainsAndEnum) {
    EXPECT_TRUE(QotSubEventType(6, 1).Contains(QotSubEventType(3, 99)));
    EXPECT_FALSE(QotSubEventType(4, 1).Contains(QotSubEventType(3, 1)));

    std::vector<QotSubEventType> seen;
    const auto record = [&](const QotSubEventType& e) {
        seen.push_back(e);
        return 0;
    };
    EXPECT_EQ(QotSubEventType(10, 7).Enum(record), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QotSubEventType(2, 7));
    EXPECT_EQ(seen[1], QotSubEventType(8, 7));
    EXPECT_EQ(seen[1].hash_value(), QotSubEventType(8, 7).hash_value());
    EXPECT_EQ(QotSubEventType(10, 0).Enum(record), 0);
    EXPECT_EQ(QotSubEventType(10, 7).Enum({}), 0);
    EXPECT_EQ(QotSubEventType(1ull << 63, 7).Enum(record), 1);
}

struct Target {
    std::vector<std::string>* log;
    std::string name;
    EventManagerTemplate<std::uint64_t, 0>* table = nullptr;
    Target* victim = nullptr;
    void On(std::uint64_t a, std::uint64_t b) {
        log->push_back(name + ":" + std::to_string(a) + "," + std::to_string(b));
        if (victim) table->DettachDelegate(0, victim, &Target::On);
    }
    void Other(std::uint64_t, std::uint64_t) { log->push_back(name + ":other"); }
};

TEST(EventManagerTemplate, DelegatesInAttachOrderAndDetach) {
    EventManagerTemplate<std::uint64_t, 0> table;
    std::vector<std::string> log;
    Target x{&log, "x"}, y{&log, "y"};
    const std::int64_t hx = table.AttachDelegate(0, &x, &Target::On);
    const std::int64_t hy = table.AttachDelegate(0, &y, &Target::On);
    const std::int64_t hxOther = table.AttachDelegate(0, &x, &Target::Other);
    EXPECT_EQ(hy, hx + 1);
    EXPECT_EQ(hxOther, hx + 2);
    EXPECT_EQ(table.InvokeEvent(0, 5, 6), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"x:5,6", "y:5,6", "x:other"}));
    EXPECT_EQ(table.InvokeEvent(1, 5, 6), 0);

    EXPECT_EQ(table.DettachDelegate(0, &x, &Target::On), hx);
    EXPECT_EQ(table.DettachDelegate(0, &x, &Target::On), -1);
    EXPECT_EQ(table.DettachDelegate(9, &x, &Target::On), -1);
    EXPECT_EQ(table.DettachEvent(hxOther), hxOther);
    EXPECT_EQ(table.DettachEvent(hxOther), -1);
    log.clear();
    EXPECT_EQ(table.InvokeEvent(0, 1, 2), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"y:1,2"}));
}

TEST(EventManagerTemplate, HandlerDetachingALaterOneDuringTheCall) {
    EventManagerTemplate<std::uint64_t, 0> table;
    std::vector<std::string> log;
    Target first{&log, "first", &table}, second{&log, "second"};
    first.victim = &second;
    table.AttachDelegate(0, &first, &Target::On);
    table.AttachDelegate(0, &second, &Target::On);
    EXPECT_EQ(table.InvokeEvent(0, 1, 1), 1);  // second was detached inside first
    EXPECT_EQ(log, (std::vector<std::string>{"first:1,1"}));
    first.victim = &first;  // detaches itself while running
    EXPECT_EQ(table.InvokeEvent(0, 2, 2), 1);
    EXPECT_EQ(table.InvokeEvent(0, 3, 3), 0);
}

// A stand-in subscription manager that records the calls it gets.
struct FakeMgr {
    struct Table {
        std::vector<QotSub::IQotSubObserver*> observers;
        void AddObserver(QotSub::IQotSubObserver* o) { observers.push_back(o); }
        void RemoveObserver(QotSub::IQotSubObserver* o) {
            std::erase(observers, o);
        }
        // Tells a copy of the list, so an observer may leave while told.
        void Notify(std::uint64_t stock, int type) {
            const auto copy = observers;
            for (auto* o : copy)
                if (std::find(observers.begin(), observers.end(), o) != observers.end())
                    o->OnQotSub(stock, type);
        }
    };
    static inline Table* impl = nullptr;
    static inline std::vector<std::string> calls;
    static auto* Impl() { return impl; }
    static std::string Join(const char* name, const std::uint64_t* s, int n,
                            const std::uint64_t* t, int tn, int prob) {
        std::string out = std::string(name) + "[";
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(s[i]);
        out += "] types=" + std::to_string(tn) + (t ? "" : "(null)") + " prob=" + std::to_string(prob);
        if (n && !s) out += " NULL-LIST";
        return out;
    }
    static bool SubLot(std::int64_t, const std::uint64_t* s, int n, const std::uint64_t* t, int tn,
                       int prob) {
        calls.push_back(Join("Sub", s, n, t, tn, prob));
        return true;
    }
    static bool UnSubLot(std::int64_t, const std::uint64_t* s, int n, const std::uint64_t* t,
                         int tn, int prob) {
        calls.push_back(Join("UnSub", s, n, t, tn, prob));
        if (n == 0 && s) calls.back() += " non-null-empty";
        return true;
    }
};

struct Owner {
    std::vector<QotSubEventType> events;
    void OnQotSubEvent(const QotSubEventType& e) { events.push_back(e); }
};

using Multi = QotSub::CQotSubMultiHelper<Owner, FakeMgr>;

class QotSubHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMgr::impl = &mgr;
        FakeMgr::calls.clear();
    }
    void TearDown() override { FakeMgr::impl = nullptr; }
    FakeMgr::Table mgr;
};

TEST_F(QotSubHelperTest, ListReplacementSequences) {
    Owner owner;
    Multi helper(&owner);
    const std::uint64_t types[] = {5, 2};
    helper.SetSubTypes(types, 2, 7);
    const std::uint64_t ab[] = {1, 2}, bc[] = {2, 3}, a[] = {1};
    const struct {
        const std::uint64_t* before;
        int beforeCount;
        const std::uint64_t* after;
        int afterCount;
        std::vector<std::string> calls;
    } cases[] = {
        {ab, 2, bc, 2, {"Sub[2,3] types=2 prob=7", "UnSub[1] types=2 prob=7"}},
        {a, 1, nullptr, 0, {"Sub[] types=2 prob=7", "UnSub[1] types=2 prob=7"}},
        {a, 1, a, 1, {"Sub[1] types=2 prob=7", "UnSub[] types=2 prob=7"}},
    };
    for (const auto& c : cases) {
        helper.SubLot(c.before, c.beforeCount);
        FakeMgr::calls.clear();
        EXPECT_TRUE(helper.SubLot(c.after, c.afterCount));
        EXPECT_EQ(FakeMgr::calls, c.calls);
    }
}

TEST_F(QotSubHelperTest, EventsOfItsStocksAndTypesReachTheOwner) {
    Owner owner;
    Multi helper(&owner);
    const std::uint64_t types[] = {4, static_cast<std::uint64_t>(-3)};
    helper.SetSubTypes(types, 2, 0);
    const std::uint64_t stocks[] = {11, 12};
    helper.SubLot(stocks, 2);
    EXPECT_TRUE(helper.IsMine(12, 4));
    EXPECT_FALSE(helper.IsMine(13, 4));
    EXPECT_FALSE(helper.IsMine(11, 5));
    mgr.Notify(11, 4);
    mgr.Notify(12, -3);
    mgr.Notify(13, 4);
    mgr.Notify(11, 9);
    ASSERT_EQ(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[0], QotSubEventType(4, 11));
    // The push type travels sign-extended, not as a bit mask.
    EXPECT_EQ(owner.events[1].SubBits(), 0xFFFFFFFFFFFFFFFDull);
}

TEST_F(QotSubHelperTest, ObserverLeavingWhileTold) {
    struct LeaverOwner {
        std::unique_ptr<QotSub::CQotSubMultiHelper<LeaverOwner, FakeMgr>> helper;
        int told = 0;
        void OnQotSubEvent(const QotSubEventType&) {
            ++told;
            helper.reset();
        }
    };
    LeaverOwner first, second;
    first.helper = std::make_unique<QotSub::CQotSubMultiHelper<LeaverOwner, FakeMgr>>(&first);
    second.helper = std::make_unique<QotSub::CQotSubMultiHelper<LeaverOwner, FakeMgr>>(&second);
    const std::uint64_t type = 1, stock = 5;
    first.helper->SetSubTypes(&type, 1, 0);
    second.helper->SetSubTypes(&type, 1, 0);
    first.helper->SubLot(&stock, 1);
    second.helper->SubLot(&stock, 1);
    mgr.Notify(5, 1);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 1);
    EXPECT_TRUE(mgr.observers.empty());
}

TEST(QotSubHelperNoManager, NeverRegisteredAndRefusesLists) {
    FakeMgr::impl = nullptr;
    FakeMgr::calls.clear();
    Owner owner;
    Multi helper(&owner);
    const std::uint64_t stock = 1;
    EXPECT_FALSE(helper.SubLot(&stock, 1));
    FakeMgr::Table mgr;
    FakeMgr::impl = &mgr;
    EXPECT_TRUE(mgr.observers.empty());
    EXPECT_TRUE(helper.SubLot(&stock, 1));
    EXPECT_TRUE(mgr.observers.empty());
    FakeMgr::impl = nullptr;
}

}  // namespace
