// The subscription manager over the real quote push module and the
// connection layer's fakes: a subscription reaches the quote connection, its
// pushes reach the observers, and a dropped and restored connection gets
// each market's set once, however many paths ask for the resubscription.
#include <Conductor/QotSubMgr.h>

#include <Eventide/IMgr_Event.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Tallyhouse/ITallyhouse.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/FakeStockHooks.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <gtest/gtest.h>

#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"

namespace {

using QotSub::IQotSubMgr;

constexpr std::uint64_t kHK = 1001, kUS = 2001;
const std::uint64_t kPrice[] = {0};

std::string PricePush(std::uint64_t stock, std::int64_t value) {
    VLCmdStockQuoteCoverageData::Price price;
    price.set_price_nominal(value);
    VLCmdStockQuoteSub::QuotePush push;
    auto* sec = push.add_quote_list();
    sec->set_stock_id(stock);
    auto* bit = sec->add_bit_quote_list();
    bit->set_bit(0);
    bit->set_data(price.SerializePartialAsString());
    return push.SerializePartialAsString();
}

std::string SubOk() {
    VLCmdStockQuoteSub::SubscribeSetRsp rsp;
    rsp.set_result(0);
    return rsp.SerializePartialAsString();
}

std::vector<std::uint64_t> Stocks(const vltest::SentPacket& p) {
    VLCmdStockQuoteSub::SubscribeSetReq req;
    EXPECT_TRUE(req.ParseFromString(p.body));
    std::vector<std::uint64_t> out;
    for (const auto& s : req.security_list()) out.push_back(s.stock_id());
    return out;
}

struct Seen : QotSub::IQotSubObserver {
    void OnQotSub(std::uint64_t stock, int type) override { events.emplace_back(stock, type); }
    std::vector<std::pair<std::uint64_t, int>> events;
};

class QotSubPush : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        m_stocks.Add(kHK, u"00700", QV_QuoteMktType_HK).Add(kUS, u"AAPL", QV_QuoteMktType_US);
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IMgr_Event::Init();
        IQotSubMgr::SetRelayForTesting([] { return true; }, {});
        IQotSubMgr::Init();
        // The manager takes the framework's stock-info slot and answers it
        // from the provider installed here.
        QotSub::QotSubStockInfoHelper::SetInstance(&m_stocks);
        IQotSubMgr::AddObserver(&m_seen);
    }
    void TearDown() override {
        IQotSubMgr::UnInit();
        QotSub::QotSubStockInfoHelper::SetInstance(nullptr);
        IQotSubMgr::SetRelayForTesting({}, {});
        IMgr_Event::UnInit();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    std::vector<vltest::SentPacket> Pass() {
        m_layer.Quote().ClearSent();
        IQVBiz_Qot_PushQot::SendSubReqForTesting();
        return m_layer.Quote().SentWithCmd(6211);
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::TableStockInfo m_stocks;
    Seen m_seen;
};

TEST_F(QotSubPush, ASubscriptionReachesTheConnectionAndItsPushesTheObservers) {
    ASSERT_TRUE(IQotSubMgr::Sub(7, kHK, kPrice, 1, 0));
    const auto sent = Pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Stocks(sent[0]), std::vector<std::uint64_t>{kHK});
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, SubOk()));
    ASSERT_TRUE(m_layer.Quote().Push(6212, PricePush(kHK, 55)));
    ASSERT_TRUE(vltest::PumpUntil([&] { return !m_seen.events.empty(); }));
    EXPECT_EQ(m_seen.events[0], std::make_pair(kHK, 0));
    // The framework's own subscriptions go through the manager as well.
    EXPECT_TRUE(IQVInter_StockInfo::Sub(8, kUS, kPrice, 1, 0));
    const auto more = Pass();
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(Stocks(more[0]), std::vector<std::uint64_t>{kUS});
}

TEST_F(QotSubPush, AReconnectReplaysEachMarketOnceWhateverPathAsks) {
    ASSERT_TRUE(IQotSubMgr::Sub(7, kHK, kPrice, 1, 0));
    ASSERT_TRUE(IQotSubMgr::Sub(7, kUS, kPrice, 1, 0));
    for (const auto& p : Pass()) ASSERT_TRUE(m_layer.Quote().Reply(p, QV_ProtoRet_SvrReply, SubOk()));
    EXPECT_TRUE(Pass().empty());

    m_layer.Quote().Close();
    m_layer.Quote().SetOnline(false);
    m_layer.Quote().SetOnline(true);
    // The manager, the push module and a second manager call all ask.
    ASSERT_TRUE(IQotSubMgr::ReSubAll());
    ASSERT_TRUE(IQVBiz_Qot_PushQot::ReSubAll());
    ASSERT_TRUE(IQotSubMgr::ReSubAll());
    const auto sent = Pass();
    ASSERT_EQ(sent.size(), 2u);  // one per market, none doubled
    std::vector<std::uint64_t> all;
    for (const auto& p : sent) {
        const auto ids = Stocks(p);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, std::vector<std::uint64_t>({kHK, kUS}));  // none lost
    EXPECT_TRUE(Pass().empty());
}

}  // namespace
