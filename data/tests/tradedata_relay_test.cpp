#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_K7R_Ex.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/WarnProbe.h>

#include <string>
#include <vector>

#include "FakeGroupSync.h"
#include "LedgerbankTestSupport.h"

namespace {

using ledgerbank::GroupMessage;
using R = IData_K7R_Ex;
constexpr std::size_t kMiB = 1048576;

struct Applied {
    QV_IPCSetDataModule module;
    std::int64_t p[5];
    std::string data;
    bool secret;
};

std::uint32_t LE32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::string Header(std::uint32_t module, std::uint32_t cookie, std::uint32_t flags) {
    std::string out;
    for (std::uint32_t v : {module, cookie, flags})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

GroupMessage Fragment(std::uint32_t sender, std::uint32_t cookie, std::uint32_t flags,
                      std::string data, std::uint64_t p1 = 1) {
    GroupMessage m;
    m.id = 53;
    m.hasWParam = true;
    m.wParam = sender;
    m.p[0] = p1;
    m.hasExParam = true;
    m.exParam = Header(QV_IPCSetDataModule_TrdOrder, cookie, flags);
    m.hasExData = true;
    m.exData = std::move(data);
    return m;
}

std::string Pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return out;
}

class TradeDataRelayTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        R::SetApplyForTesting([this](QV_IPCSetDataModule module, const OMLParam& param) {
            int n = 0;
            const char* data = param.GetExData(&n);
            applied.push_back(
                {module,
                 {param.P1, param.P2, param.P3, param.P4, param.P5},
                 data ? std::string(data, static_cast<std::size_t>(n)) : std::string(),
                 param.IsSecret()});
            return true;
        });
        ILedgerbank::Init(false);
    }
    void TearDown() override {
        StoresTest::TearDown();
        R::SetApplyForTesting({});
    }
    // Forwards a change as the data center does and returns its fragments.
    std::vector<GroupMessage> Forward(QV_IPCSetDataModule module, const OMLParam& change,
                                      std::uint64_t target = 0) {
        group.sent.clear();
        EXPECT_TRUE(ITallyhouse::IPCSetData(module, change, target));
        std::vector<GroupMessage> out;
        for (const auto& s : group.sent) {
            EXPECT_EQ(s.message.id, 53u);
            EXPECT_FALSE(s.toTabs);
            EXPECT_EQ(s.target, static_cast<std::uint32_t>(target));
            out.push_back(s.message);
        }
        return out;
    }

    lbtest::FakeGroupSync group;
    std::vector<Applied> applied;
};

TEST_F(TradeDataRelayTest, ChangesAreCutIntoFragmentsOfAtMostOneMiB) {
    ASSERT_EQ(group.Bound(53), 1u);
    const struct {
        std::size_t size;
        std::vector<std::uint32_t> flags;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {5}, {0}},
        {1, {5}, {1}},
        {kMiB, {5}, {kMiB}},
        {kMiB + 1, {1, 6}, {kMiB, 1}},
        {3 * kMiB, {1, 2, 6}, {kMiB, kMiB, kMiB}},
    };
    R::SetLastCookieForTesting(1);
    std::uint32_t cookie = 2;  // the first change carries 2
    for (const auto& c : cases) {
        const std::string data = Pattern(c.size);
        OMLParam change(11, -2, 33, 44, 55);
        change.SetExData(data.data(), static_cast<int>(data.size()));
        change.SetExParam("not forwarded", 13);
        const auto fragments = Forward(QV_IPCSetDataModule_TrdDeal, change, 0x500000007ull);
        ASSERT_EQ(fragments.size(), c.flags.size()) << c.size;
        std::string joined;
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const GroupMessage& f = fragments[i];
            EXPECT_FALSE(f.hasWParam);  // the tab layer fills in the sender
            EXPECT_EQ(f.p[0], 11u);
            EXPECT_EQ(static_cast<std::int64_t>(f.p[1]), -2);
            EXPECT_EQ(f.p[4], 55u);
            ASSERT_EQ(f.exParam.size(), 12u);
            EXPECT_EQ(LE32(f.exParam, 0), static_cast<std::uint32_t>(QV_IPCSetDataModule_TrdDeal));
            EXPECT_EQ(LE32(f.exParam, 4), cookie) << c.size;
            EXPECT_EQ(LE32(f.exParam, 8), c.flags[i]) << c.size << " fragment " << i;
            EXPECT_EQ(f.hasExData, c.size > 0);
            EXPECT_EQ(f.exData.size(), c.sizes[i]);
            joined += f.exData;
        }
        EXPECT_EQ(joined, data);
        ++cookie;
    }
    // The serial after the largest signed 32-bit value is 1.
    R::SetLastCookieForTesting(0x7FFFFFFF);
    const auto wrapped = Forward(QV_IPCSetDataModule_TrdDeal, OMLParam());
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(LE32(wrapped[0].exParam, 4), 1u);
}

TEST_F(TradeDataRelayTest, AWholeChangeIsAppliedOnceAfterItsLastFragment) {
    const std::string data = Pattern(3 * kMiB);
    OMLParam change(7, 8, 9, 10, 11);
    change.SetExData(data.data(), static_cast<int>(data.size()));
    auto fragments = Forward(QV_IPCSetDataModule_TrdOrder, change);
    ASSERT_EQ(fragments.size(), 3u);
    vltest::WarnProbe probe;
    for (GroupMessage& f : fragments) {
        f.hasWParam = true;
        f.wParam = 4242;
        EXPECT_TRUE(group.Deliver(f));
        EXPECT_EQ(applied.size(), &f == &fragments.back() ? 1u : 0u);
    }
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].module, QV_IPCSetDataModule_TrdOrder);
    EXPECT_EQ(applied[0].p[0], 7);
    EXPECT_EQ(applied[0].p[4], 11);
    EXPECT_TRUE(applied[0].data == data);
    EXPECT_FALSE(applied[0].secret);
    EXPECT_TRUE(probe.Expect(0));

    // A change without data is applied with an empty block.
    auto empty = Forward(QV_IPCSetDataModule_TrdOrder, OMLParam(1, 2, 3, 4, 5));
    ASSERT_EQ(empty.size(), 1u);
    empty[0].hasWParam = true;
    empty[0].wParam = 4242;
    EXPECT_TRUE(group.Deliver(empty[0]));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_TRUE(applied[1].data.empty());
    EXPECT_TRUE(probe.Expect(0));
}

TEST_F(TradeDataRelayTest, IrregularFragmentsAreReportedAndTakenInWherePossible) {
    vltest::WarnProbe probe;
    // Transfers of two senders with the same serial interleave.
    EXPECT_TRUE(group.Deliver(Fragment(10, 5, 1, "a1")));
    EXPECT_TRUE(group.Deliver(Fragment(20, 5, 1, "b1")));
    EXPECT_TRUE(group.Deliver(Fragment(10, 5, 6, "a2")));
    EXPECT_TRUE(group.Deliver(Fragment(20, 5, 2, "b2")));
    EXPECT_TRUE(group.Deliver(Fragment(20, 5, 6, "b3")));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].data, "a1a2");
    EXPECT_EQ(applied[1].data, "b1b2b3");
    EXPECT_TRUE(probe.Expect(0));

    // A new start drops the unfinished transfer of the same key.
    EXPECT_TRUE(group.Deliver(Fragment(10, 6, 1, "old")));
    EXPECT_TRUE(group.Deliver(Fragment(10, 6, 1, "new")));
    EXPECT_TRUE(group.Deliver(Fragment(10, 6, 6, "!")));
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[2].data, "new!");
    EXPECT_TRUE(probe.Expect(1));

    // A last fragment without its start is applied alone.
    EXPECT_TRUE(group.Deliver(Fragment(10, 7, 6, "tail", 99)));
    ASSERT_EQ(applied.size(), 4u);
    EXPECT_EQ(applied[3].data, "tail");
    EXPECT_EQ(applied[3].p[0], 99);
    EXPECT_TRUE(probe.Expect(1));

    // Headers of another size, and flags naming no part, change nothing.
    for (std::size_t size : {0u, 11u, 13u}) {
        GroupMessage bad = Fragment(10, 8, 5, "x");
        bad.exParam.resize(size);
        EXPECT_FALSE(group.Deliver(bad)) << size;
    }
    GroupMessage noHeader = Fragment(10, 8, 5, "x");
    noHeader.hasExParam = false;
    EXPECT_FALSE(group.Deliver(noHeader));
    EXPECT_FALSE(group.Deliver(Fragment(10, 8, 4, "x")));
    EXPECT_EQ(applied.size(), 4u);
    EXPECT_TRUE(probe.Expect(5));
}

TEST_F(TradeDataRelayTest, AnUnfinishedTransferOfAnEndedSenderIsDropped) {
    EXPECT_TRUE(group.Deliver(Fragment(30, 9, 1, "stale")));
    group.ended.insert(30);
    EXPECT_TRUE(group.Deliver(Fragment(31, 1, 5, "other")));
    // A process that later gets the same id starts from nothing.
    group.ended.clear();
    EXPECT_TRUE(group.Deliver(Fragment(30, 9, 6, "late")));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1].data, "late");
}

TEST_F(TradeDataRelayTest, LoginTokensAreHeldAsSecrets) {
    OMLParam change(1, 0, 0, 0, 0);
    change.SetExData("token", 5);
    auto fragments = Forward(QV_IPCSetDataModule_TrdAccList, change);
    ASSERT_EQ(fragments.size(), 1u);
    fragments[0].hasWParam = true;
    fragments[0].wParam = 5;
    EXPECT_TRUE(group.Deliver(fragments[0]));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied[0].secret);
    EXPECT_EQ(applied[0].data, "token");
}

TEST(TradeDataRelayFacade, MarketsMapAndClearOnlyCreates) {
    const struct {
        int market;
        QV_AccMarket expected;
    } cases[] = {{0, QV_AccMarket_HK},   {1, QV_AccMarket_US},    {2, QV_AccMarket_CN},
                 {3, QV_AccMarket_HKCC}, {-1, QV_AccMarket_None}, {4, QV_AccMarket_None}};
    for (const auto& c : cases)
        EXPECT_EQ(R::TradeMarketType2QVAccMarket(static_cast<TradeMarketType>(c.market)),
                  c.expected)
            << c.market;

    ILedgerbank::UnInit();
    R::Clear();
    EXPECT_TRUE(lbtest::FindRow(LedgerbankRowsForTesting(), "IData_K7R_Ex")->present);
    ILedgerbank::UnInit();
}

}  // namespace
