// The business center's start-up and its shared subscription set, sending
// through the real protocol center to the connection layer's fakes.
#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/IQVBusiness_Quote_Subscribe.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <testing/WarnProbe.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/FakeStockHooks.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <map>

#include "VLCmdSub.pb.h"

namespace {

constexpr std::uint64_t kSH1 = 3001, kSH2 = 3002;
constexpr std::int32_t kSHMarket = 4;

Qdt_SecuritySubscribe Item(std::uint64_t id, std::int32_t market,
                           std::initializer_list<std::pair<int, std::uint64_t>> items) {
    Qdt_SecuritySubscribe s;
    s.nSecID = id;
    s.nMktType = market;
    for (const auto& i : items) s.items.insert(i);
    return s;
}

// One 6211 as sent: empty-set flag, and security -> (bit, prob) list.
struct Sent {
    bool bClear = false;
    std::map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::int64_t>>> stocks;
};

class DealhouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        m_stocks.Add(kSH1, u"600000", QV_QuoteMktType_SH).Add(kSH2, u"600001", QV_QuoteMktType_SH);
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IDealhouse::InitAll();
    }
    void TearDown() override {
        IDealhouse::UnInitAll();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    std::vector<Sent> Take() {
        std::vector<Sent> out;
        for (const auto& p : m_layer.Quote().SentWithCmd(6211)) {
            VLCmdSub::SubscribeSetReq req;
            EXPECT_TRUE(req.ParseFromString(p.body));
            Sent s;
            s.bClear = req.empty_set() == 1;
            for (const auto& sec : req.security_list())
                for (const auto& b : sec.bit_info_list())
                    s.stocks[sec.stock_id()].emplace_back(b.bit(), b.has_prob() ? b.prob() : -1);
            out.push_back(s);
        }
        m_layer.Quote().ClearSent();
        return out;
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::TableStockInfo m_stocks;
};

TEST_F(DealhouseTest, OwnersOfOneSecurityShareOneRecordWithTheUnionOfTheirItems) {
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{27, 2}}), 7);
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, 99, {{27, 1}, {0, 0}}), 9);
    const auto merged = IQVBusiness_Quote_Subscribe::MergedForTesting();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].nMktType, kSHMarket);  // from the owner with the smaller key
    EXPECT_EQ(merged[0].items.size(), 3u);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 2u);
    // Bit 27's parameters are ored into one bit entry: 2 | 1.
    EXPECT_EQ(sent[1].stocks.at(kSH1),
              (std::vector<std::pair<std::uint32_t, std::int64_t>>{{0, 0}, {27, 3}}));

    // An item the owner already holds: a failed check, and the whole set again.
    vltest::WarnProbe warn;
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{27, 2}}), 7);
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_EQ(Take().size(), 1u);
}

TEST_F(DealhouseTest, RemovingSendsOnlyWhenSomethingWasRemoved) {
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{0, 0}}), 7);
    Take();
    {
        vltest::WarnProbe warn;
        IQVBusiness_Quote_Subscribe::Remove(Item(kSH2, kSHMarket, {{0, 0}}), 7);
        IQVBusiness_Quote_Subscribe::Remove(Item(kSH1, kSHMarket, {{0, 0}}), 8);
        EXPECT_EQ(warn.Count(), 0);
    }
    EXPECT_TRUE(Take().empty());
    // The only item of the only record: the owner goes and the set is cleared.
    IQVBusiness_Quote_Subscribe::Remove(Item(kSH1, kSHMarket, {{0, 0}}), 7);
    EXPECT_TRUE(IQVBusiness_Quote_Subscribe::MergedForTesting().empty());
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].bClear);
}

TEST_F(DealhouseTest, ReplaceAndRemoveAllReshapeTheOwners) {
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{0, 0}}), 7);
    IQVBusiness_Quote_Subscribe::Add(Item(kSH2, kSHMarket, {{1, 0}}), 8);
    const Qdt_SecuritySubscribe twice[] = {Item(kSH2, kSHMarket, {{2, 0}}), Item(kSH2, kSHMarket, {{4, 0}})};
    {
        vltest::WarnProbe warn;
        IQVBusiness_Quote_Subscribe::Replace(twice, 2, 8, false);
        EXPECT_EQ(warn.Count(), 1);  // the second record of one security
    }
    auto merged = IQVBusiness_Quote_Subscribe::MergedForTesting();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[1].items, (decltype(merged[1].items){{2, 0}}));

    IQVBusiness_Quote_Subscribe::Replace(Item(kSH2, kSHMarket, {{5, 0}}), 9, true);
    merged = IQVBusiness_Quote_Subscribe::MergedForTesting();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].nSecID, kSH2);

    Take();
    {
        vltest::WarnProbe warn;
        IQVBusiness_Quote_Subscribe::RemoveAll(7);  // gone already
        EXPECT_EQ(warn.Count(), 1);
    }
    EXPECT_TRUE(Take().empty());
    IQVBusiness_Quote_Subscribe::RemoveAll(0);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].bClear);
}

TEST_F(DealhouseTest, BadArgumentsChangeNothing) {
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{0, 0}}), 7);
    Take();
    const Qdt_SecuritySubscribe one = Item(kSH2, kSHMarket, {{0, 0}});
    vltest::WarnProbe warn;
    IQVBusiness_Quote_Subscribe::Add(one, 0);
    IQVBusiness_Quote_Subscribe::Add(&one, 0, 7);
    IQVBusiness_Quote_Subscribe::Add(nullptr, 1, 7);
    IQVBusiness_Quote_Subscribe::Replace(one, 0, true);
    EXPECT_EQ(warn.Count(), 4);
    EXPECT_EQ(IQVBusiness_Quote_Subscribe::MergedForTesting().size(), 1u);
    EXPECT_TRUE(Take().empty());
}

TEST_F(DealhouseTest, ClearForgetsOwnersWithoutSendingAndResubscribeSendsTheSet) {
    IQVBusiness_Quote_Subscribe::Add(Item(kSH1, kSHMarket, {{0, 0}}), 7);
    Take();
    IQVBusiness_Quote_Subscribe::ResubscribeAll();
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stocks.count(kSH1), 1u);
    IDealhouse::ClearAll();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(IQVBusiness_Quote_Subscribe::MergedForTesting().empty());
    EXPECT_TRUE(IQVBusiness_Quote_Subscribe::IsInited());
}

TEST(DealhouseLifeCycle, InitTwiceMakesOneObjectAndUnInitEndsEverything) {
    {
        vltest::WarnProbe warn;
        IDealhouse::ClearAll();
        IDealhouse::UnInitAll();
        EXPECT_EQ(warn.Count(), 0);
        IQVBusiness_Quote_Subscribe::ResubscribeAll();
        EXPECT_EQ(warn.Count(), 1);  // before InitAll: a failed check, nothing sent
    }
    IDealhouse::InitAll();
    IDealhouse::InitAll();
    EXPECT_EQ(IDealhouse::InitListSizeForTesting(), 4u);
    EXPECT_TRUE(IQVBusiness_Quote_Subscribe::IsInited());
    EXPECT_TRUE(IQVBusiness_Quote_Kline::IsInited());
    IDealhouse::UnInitAll();
    EXPECT_FALSE(IQVBusiness_Quote_Subscribe::IsInited());
    EXPECT_FALSE(IQVBusiness_Quote_Kline::IsInited());
    EXPECT_EQ(IDealhouse::InitListSizeForTesting(), 0u);
}

}  // namespace
