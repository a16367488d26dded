// The quote push module end to end on the connection layer's fakes and the
// real data center: owners and marks, the send pass, acknowledgements,
// reconnects, push intake and its events.
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include "QuoteTestSupport.h"
#include "VLCmdStockQuoteCoverageData.pb.h"

namespace cov = VLCmdStockQuoteCoverageData;
using qtest::kHK1;
using qtest::kHK2;
using qtest::kSH1;
using qtest::kUS1;

namespace {

const std::uint64_t kPrice[] = {0};
const std::uint64_t kBook[] = {3};
const std::uint64_t kPriceBook[] = {0, 3};

std::vector<std::uint64_t> Ids(const vltest::RecordedEvent& e) {
    std::vector<std::uint64_t> ids(e.exData.size() / 8);
    std::memcpy(ids.data(), e.exData.data(), ids.size() * 8);
    return ids;
}

std::string PriceBlock(std::int64_t v) {
    cov::Price p;
    p.set_price_nominal(v);
    return qtest::Bytes(p);
}

class PushQotTest : public qtest::QuoteEnv {
protected:
    // Moves the clock in the timer thread's 15 ms passes, running this
    // thread's queue after each.
    void Step(int nMs) {
        for (int t = 0; t < nMs; t += 15) {
            m_clock.Advance(15);
            vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        }
    }

    std::vector<vltest::SentPacket> Pass() {
        m_layer.Quote().ClearSent();
        IQVBiz_Qot_PushQot::SendSubReqForTesting();
        return Subs();
    }
};

}  // namespace

TEST_F(PushQotTest, OwnersShareKeysAndOnlyTheFirstAddAndLastReleaseMark) {
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(2, kHK1, kPrice, 1, 0));
    ASSERT_EQ(Pass().size(), 1u);
    EXPECT_TRUE(IQVBiz_Qot_PushQot::UnSub(1, kHK1, kPrice, 1, 0));
    EXPECT_TRUE(Pass().empty());  // owner 2 still holds it: no mark
    EXPECT_TRUE(IQVBiz_Qot_PushQot::UnSub(2, kHK1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK2, kPrice, 1, 0));
    // The market is marked, but its local set is only kHK2 now.
    const auto sent = Pass();
    ASSERT_EQ(sent.size(), 1u);
    const qtest::ParsedSub sub = qtest::ParseSub(sent[0]);
    EXPECT_EQ(sub.nMarket, 1);
    ASSERT_EQ(sub.stocks.size(), 1u);
    EXPECT_EQ(sub.stocks[0].first, kHK2);

    // A subscription and its release within one interval cancel out.
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kSH1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::UnSub(1, kSH1, kPrice, 1, 0));
    EXPECT_TRUE(Pass().empty());
}

TEST_F(PushQotTest, ArgumentsAndParameterFlags) {
    const std::uint64_t kDayHigh[] = {27, (std::uint64_t{1} << 32) | 3};
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub(1, 424242, kPrice, 1, 0));  // unknown security
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub(1, 0, kPrice, 1, 0));
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub_Lot(1, nullptr, 0, kPrice, 1, 0));
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kPrice,
                                         1, static_cast<const QV_USLV2OrderSubItem*>(nullptr), 0, 0));
    EXPECT_TRUE(warn.Expect(4));
    const std::uint64_t lot[] = {kHK1, 424242, kHK2};
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub_Lot(1, lot, 3, kDayHigh, 2, 7));
    (void)warn.Count();
    const auto sent = Pass();
    ASSERT_EQ(sent.size(), 1u);
    const qtest::ParsedSub sub = qtest::ParseSub(sent[0]);
    ASSERT_EQ(sub.stocks.size(), 2u);  // the unknown one left out
    // Prob 7 gives three keys, OR-ed back into one BitInfo; 2^32 + 3 is 3.
    EXPECT_EQ(sub.stocks[0].second,
              (std::vector<std::pair<std::uint32_t, std::int64_t>>{{3, -1}, {27, 7}}));
}

TEST_F(PushQotTest, PassOrderForceMarksAndFailedMarkets) {
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kUS1, kPrice, 1, 0));
    m_layer.Quote().SetOnline(false);
    vltest::WarnProbe warn;
    EXPECT_TRUE(Pass().empty());  // both sends refused: both markets failed
    m_layer.Quote().SetOnline(true);
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kSH1, kPrice, 1, 0));
    auto sent = Pass();  // marks first: only SH
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(qtest::ParseSub(sent[0]).nMarket, 3);
    sent = Pass();  // then the failed ones
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(qtest::ParseSub(sent[0]).nMarket, 1);
    EXPECT_EQ(qtest::ParseSub(sent[1]).nMarket, 2);
    (void)warn.Count();

    // US at level 2 builds no request even when forced.
    IQVData_Qot_Permission::SetUSQotStatus(static_cast<QV_QotStatus_US>(2));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::ReSubAll());
    sent = Pass();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(qtest::ParseSub(sent[0]).nMarket, 1);
    EXPECT_EQ(qtest::ParseSub(sent[1]).nMarket, 3);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(PushQotTest, AcknowledgementConfirmsAndClearsDroppedBlocks) {
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kPriceBook, 2, 0));
    auto sent = Pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(IQVBiz_Qot_PushQot::IsSvrSubExist(kHK1, QV_SubscribeBit_OrderBook, 0));
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    EXPECT_TRUE(IQVBiz_Qot_PushQot::IsSvrSubExist(kHK1, QV_SubscribeBit_OrderBook, 0));

    Qdt_Qot_SecQot_OrderBook book;
    book.nBidFlag = 1;
    IQVData_Qot_SecQot::SetOrderBook(kHK1, &book);
    ASSERT_TRUE(IQVBiz_Qot_PushQot::UnSub(1, kHK1, kBook, 1, 0));
    sent = Pass();
    ASSERT_EQ(sent.size(), 1u);
    // A refusal leaves the confirmed set alone.
    vltest::WarnProbe warn;
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(5)));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_TRUE(IQVBiz_Qot_PushQot::IsSvrSubExist(kHK1, QV_SubscribeBit_OrderBook, 0));
    sent = Pass();  // the failed market again
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    EXPECT_FALSE(IQVBiz_Qot_PushQot::IsSvrSubExist(kHK1, QV_SubscribeBit_OrderBook, 0));
    EXPECT_TRUE(IQVBiz_Qot_PushQot::IsSvrSubExist(kHK1, QV_SubscribeBit_Price, 0));
    EXPECT_FALSE(IQVData_Qot_SecQot::GetOrderBook(kHK1, &book));
}

// Two owners, two markets; the connection drops with an acknowledgement in
// flight and comes back; three callers ask for a re-subscription.
TEST_F(PushQotTest, ReconnectSendsEachMarketsMergedSetOnce) {
    vltest::EventRecorder events({QV_Event_QotPushChanged});
    const std::uint64_t hk[] = {kHK1, kHK2};
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub_Lot(1, hk, 2, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kUS1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(2, kHK2, kBook, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(2, kUS1, kPriceBook, 2, 0));
    auto sent = Pass();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    const vltest::SentPacket inFlight = sent[1];  // US, never answered

    m_layer.Quote().Close();
    m_layer.Quote().SetOnline(false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Pass().empty());  // the failed market waits

    m_layer.Quote().SetOnline(true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(IQVBiz_Qot_PushQot::ReSubAll());
    sent = Pass();
    ASSERT_EQ(sent.size(), 2u);
    const qtest::ParsedSub hkSub = qtest::ParseSub(sent[0]);
    const qtest::ParsedSub usSub = qtest::ParseSub(sent[1]);
    EXPECT_EQ(hkSub.nMarket, 1);
    EXPECT_EQ(usSub.nMarket, 2);
    using Bits = std::vector<std::pair<std::uint32_t, std::int64_t>>;
    ASSERT_EQ(hkSub.stocks.size(), 2u);
    EXPECT_EQ(hkSub.stocks[0].second, (Bits{{0, -1}}));
    EXPECT_EQ(hkSub.stocks[1].second, (Bits{{0, -1}, {3, -1}}));
    ASSERT_EQ(usSub.stocks.size(), 1u);
    EXPECT_EQ(usSub.stocks[0].second, (Bits{{0, -1}, {3, -1}}));
    EXPECT_TRUE(Pass().empty());

    // The late answer of the lost request changes nothing.
    IQVBiz_Qot_PushQot::OnReply_SubOrUnSub(inFlight.nConnID, inFlight.nSerialNo, QV_ProtoRet_SvrReply,
                                           qtest::SubRsp(0).data(), 2);
    EXPECT_FALSE(IQVBiz_Qot_PushQot::IsSvrSubExist(kUS1, QV_SubscribeBit_Price, 0));
    for (const auto& p : sent) ASSERT_TRUE(m_layer.Quote().Reply(p, QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    EXPECT_TRUE(IQVBiz_Qot_PushQot::IsSvrSubExist(kUS1, QV_SubscribeBit_OrderBook, 0));

    // The next pushes reach the store and the event.
    ASSERT_TRUE(m_layer.Quote().Push(6212, qtest::Push({{kUS1, 0, PriceBlock(321)}})));
    Qdt_Qot_SecQot_Price price;
    ASSERT_TRUE(IQVData_Qot_SecQot::GetPrice(kUS1, &price));
    EXPECT_EQ(price.nPriceNominal, 321);
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(Ids(events.Events()[0]), std::vector<std::uint64_t>{kUS1});
    EXPECT_EQ(events.Events()[0].p[1], 0);
}

TEST_F(PushQotTest, PushEventsCoalesceOverTheInterval) {
    vltest::EventRecorder events({QV_Event_QotPushChanged});
    cov::OrderBook book;
    book.set_server_time_ms(1);
    const std::string push = qtest::Push(
        {{kHK1, 0, PriceBlock(1)}, {kHK2, 0, PriceBlock(2)}, {kHK2, 3, qtest::Bytes(book)}});

    // Interval 0: one event per (bit, security) at once.
    IQVBiz_Qot_PushQot::OnPush_PushQot(3, push.data(), static_cast<int>(push.size()));
    ASSERT_TRUE(events.PumpUntilCount(3));
    EXPECT_EQ(events.Events()[0].p[1], 0);
    EXPECT_EQ(Ids(events.Events()[1]), std::vector<std::uint64_t>{kHK2});
    EXPECT_EQ(events.Events()[2].p[1], 3);
    events.Clear();

    // Interval 500: the first pair at once, the rest on the tick.
    IQVBiz_Qot_PushQot::SetPushEventInterval(500);
    IQVBiz_Qot_PushQot::OnPush_PushQot(3, push.data(), static_cast<int>(push.size()));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(Ids(events.Events()[0]), std::vector<std::uint64_t>{kHK1});
    // Nothing more before the interval has passed on the clock ...
    Step(450);
    EXPECT_EQ(events.Events().size(), 1u);
    // ... then the tick raises one event per bit with everything queued.
    for (int pass = 0; pass < 400 && events.Events().size() < 3; ++pass) Step(15);
    ASSERT_EQ(events.Events().size(), 3u);
    EXPECT_EQ(Ids(events.Events()[1]), std::vector<std::uint64_t>{kHK2});
    EXPECT_EQ(events.Events()[1].p[1], 0);
    EXPECT_EQ(events.Events()[2].p[1], 3);

    vltest::WarnProbe warn;
    IQVBiz_Qot_PushQot::SetPushEventInterval(10001);
    EXPECT_TRUE(warn.Expect(1));
    IQVBiz_Qot_PushQot::SetPushEventInterval(10000);
    EXPECT_TRUE(warn.Expect(0));
}

TEST_F(PushQotTest, ResubscriptionDropsConfirmedTickers) {
    vltest::EventRecorder events({QV_Event_AfterReSubAllClearTicker, QV_Event_QotPushChanged});
    const std::uint64_t kTick[] = {35};
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kTick, 1, 0));
    auto sent = Pass();
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    Qdt_Qot_SecQot_Ticker t{};
    t.nSequence = 1;
    IQVData_Qot_SecQot::AddTickerList(kHK1, nullptr, &t, 1);
    IQVData_Qot_SecQot::AddTickerList(kHK2, nullptr, &t, 1);
    ASSERT_TRUE(IQVBiz_Qot_PushQot::ReSubAll());
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].nEventID, QV_Event_AfterReSubAllClearTicker);
    EXPECT_EQ(Ids(events.Events()[0]), std::vector<std::uint64_t>{kHK1});
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerCount(kHK1), 0);

    // Clearing the tickers of a security announces bit 35 only when it had some.
    IQVBiz_Qot_PushQot::ClearTickerData(kHK1);
    IQVBiz_Qot_PushQot::ClearTickerData(kHK2);
    ASSERT_TRUE(events.PumpUntilCount(2));
    EXPECT_EQ(Ids(events.Events()[1]), std::vector<std::uint64_t>{kHK2});
    EXPECT_EQ(events.Events()[1].p[1], 35);
}

TEST_F(PushQotTest, WithoutTheModuleEveryCallIsReported) {
    IQVBiz_Qot_PushQot::UnInit();
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kPrice, 1, 0));
    EXPECT_FALSE(IQVBiz_Qot_PushQot::ReSubAll());
    IQVBiz_Qot_PushQot::StartPushMonitorReport(1);
    EXPECT_TRUE(warn.Expect(3));
}

TEST_F(PushQotTest, TradeDateSwitchClearsDayBoundBlocksAndResubscribes) {
    vltest::EventRecorder events({QV_Event_QotPushChanged});
    const std::uint64_t kBits[] = {3, 0};
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kHK1, kBits, 2, 0));
    auto sent = Pass();
    ASSERT_TRUE(m_layer.Quote().Reply(sent[0], QV_ProtoRet_SvrReply, qtest::SubRsp(0)));
    Qdt_Qot_SecQot_OrderBook book;
    book.nBidFlag = 1;
    IQVData_Qot_SecQot::SetOrderBook(kHK1, &book);
    Qdt_Qot_SecQot_Price price;
    price.nPriceNominal = 5;
    IQVData_Qot_SecQot::SetPrice(kHK1, &price);

    IQVBiz_Qot_PushQot::SwitchTradeDate(QV_QuoteMktType_UNKNOWN);
    EXPECT_TRUE(Pass().empty());

    IQVBiz_Qot_PushQot::SwitchTradeDate(QV_QuoteMktType_HK);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetOrderBook(kHK1, &book));
    EXPECT_TRUE(IQVData_Qot_SecQot::GetPrice(kHK1, &price));  // not day-bound
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].p[1], 3);
    EXPECT_EQ(Pass().size(), 1u);  // every market re-subscribed: HK has entries
}

TEST_F(PushQotTest, ReleasingAKeyNeverAddedStillMarksItsMarket) {
    EXPECT_TRUE(IQVBiz_Qot_PushQot::UnSub(1, kSH1, kPrice, 1, 0));
    // The market is marked, but an empty local set builds no request.
    EXPECT_TRUE(Pass().empty());
    ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, kSH1, kPrice, 1, 0));
    ASSERT_TRUE(IQVBiz_Qot_PushQot::UnSubAllType(1));
    EXPECT_TRUE(Pass().empty());
}
