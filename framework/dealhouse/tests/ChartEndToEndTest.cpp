// One chart's life on the connection layer's fakes with the real protocol
// center, data center and business center: the test plays the control
// center, handing every notice of the scheduler on to the user.
#include <Dealhouse/IDealhouse.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/IQVBusiness_Quote_Subscribe.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/ITallyhouse.h>
#include <Tallyhouse/QVData_Quote_KlineItem.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <vltesting_dealhouse/RecordingKlineCallback.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/FakeStockHooks.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VLBitQta.pb.h"
#include "VLCmdKline.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdSub.pb.h"

namespace {

constexpr std::uint64_t kStock = 3001;
constexpr QV_QuoteMktID kSHMarket = QV_QuoteMktID(30);
constexpr std::uint64_t kDay = 86400;
constexpr std::uint64_t kT0 = 1'700'006'400;
constexpr std::int64_t kPrice = 1'000'000'000;  // 1.0 in the server's price scale

std::uint64_t T(std::int64_t day) {
    return kT0 + static_cast<std::uint64_t>(day) * kDay;
}

Qdt_Quote_KlineDataIdentifier ChartId() {
    return Qdt_Quote_KlineDataIdentifier(kStock, QV_Quote_KlineType_Day, QV_Quote_KlineExRightType_None, false,
                                         kSHMarket, "600000", QV_QuoteSecurityType(3));
}

std::string N(const char* kind, std::uint64_t hash) {
    return std::string(kind) + ":" + std::to_string(hash);
}

class ChartEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        m_stocks.Add(kStock, u"600000", QV_QuoteMktType_SH);
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IDealhouse::InitAll();
        // What the control center does right after start-up.
        IQVBusiness_Quote_Kline::SetCallBack(&m_cb);
        IQVBusiness_Quote_Kline::ConfigCacheStrategy(2);
        IQVBusiness_Quote_Kline::UpdateLatestTradeTime({{kSHMarket, T(300)}});
        IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
    }
    void TearDown() override {
        if (m_pUser) {
            IQVBusiness_Quote_Kline::CancelCurrentRequest(m_pUser.get());
            IQVBusiness_Quote_Kline::RemoveKlineUser(m_pUser.get(), true);
        }
        m_cb.Reset();
        m_pUser.reset();
        IDealhouse::UnInitAll();
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    VLCmdKline::KlineReq LastKlineRequest() {
        VLCmdKline::KlineReq req;
        const auto sent = m_layer.Quote().SentWithCmd(6161);
        EXPECT_FALSE(sent.empty());
        if (!sent.empty()) {
            EXPECT_TRUE(req.ParseFromString(sent.back().body));
        }
        return req;
    }
    // Answers the last 6161 with days [first, first + count); with bNext the
    // server says more pages follow, anchored at the first day.
    void AnswerPage(std::int64_t first, std::int64_t count, bool bNext) {
        const VLCmdKline::KlineReq req = LastKlineRequest();
        VLCmdKline::KlineRsp rsp;
        rsp.set_result(0);
        rsp.set_stock_id(req.stock_id());
        rsp.set_kline_type(req.kline_type());
        rsp.set_ex_right_type(req.ex_right_type());
        rsp.set_is_snapshot(req.is_snapshot());
        rsp.set_range_type(req.range_type());
        for (std::int64_t d = first; d < first + count; ++d) {
            auto* item = rsp.add_items();
            item->set_time(T(d));
            item->set_time_zone(8);
            item->set_open_price(kPrice);
            item->set_high_price(2 * kPrice);
            item->set_low_price(kPrice);
            item->set_close_price(kPrice + d);
            item->set_last_close_price(kPrice);
        }
        rsp.set_has_next_page(bNext);
        rsp.set_next_time(T(first));
        rsp.set_has_more_data(true);
        std::string body;
        ASSERT_TRUE(rsp.SerializeToString(&body));
        ASSERT_TRUE(m_layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, body));
    }
    // The merged sets sent since the last call: security -> (bit, parameter).
    std::vector<std::map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::int64_t>>>> TakeSubscriptions() {
        std::vector<std::map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::int64_t>>>> out;
        for (const auto& p : m_layer.Quote().SentWithCmd(6211)) {
            VLCmdSub::SubscribeSetReq req;
            EXPECT_TRUE(req.ParseFromString(p.body));
            out.emplace_back();
            for (const auto& sec : req.security_list())
                for (const auto& b : sec.bit_info_list()) out.back()[sec.stock_id()].emplace_back(b.bit(), b.prob());
        }
        m_layer.Quote().ClearSent();
        return out;
    }
    // The control center's handling of a latest result notice.
    QV_Quote_KlineUserUpdateResultType ApplyLatest(bool& bPhase2) {
        const auto notices = m_cb.Notices();
        EXPECT_FALSE(notices.empty());
        if (notices.empty()) return QV_Quote_KlineUserUpdate_Failed;
        const auto& n = notices.back();
        EXPECT_EQ(n.strKind, "OnKlineLatestRequestResult");
        Qdt_Quote_KlineTimeRange changed;
        return m_pUser->OnResponseKlineLatest(n.enResult, dynamic_cast<const Qdt_Quote_KlineRspPacket*>(n.pRsp),
                                              bPhase2, changed);
    }

    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::TableStockInfo m_stocks;
    vltest::RecordingKlineCallback m_cb;
    std::unique_ptr<QVBusiness_Quote_Kline_User> m_pUser;
};

TEST_F(ChartEndToEnd, LatestPagesPushCloseAndReloginOfOneChart) {
    m_pUser = std::make_unique<QVBusiness_Quote_Kline_User>(ChartId(), QVBusiness_Quote_Kline_User::GenerateNewHash());
    const std::uint64_t h = m_pUser->Hash();
    ASSERT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(m_pUser.get(), true));
    const auto subs = m_stocks.CallsOf(vltest::StockInfoCall::Sub);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].nOwnerKey, h);
    EXPECT_EQ(subs[0].pushTypes, (std::vector<std::uint64_t>{27}));
    // The stock-info side keeps the chart's record in the shared set, beside
    // another owner of the same security.
    Qdt_SecuritySubscribe chart;
    chart.nSecID = kStock;
    chart.nMktType = ChartId().nMarketType;
    chart.items.emplace(27, 1);
    IQVBusiness_Quote_Subscribe::Add(chart, h);
    Qdt_SecuritySubscribe other = chart;
    other.items = {};
    other.items.emplace(21, 1);
    IQVBusiness_Quote_Subscribe::Add(other, h + 1000);
    TakeSubscriptions();

    // The latest 250 days arrive in two pages, newest first.
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(m_pUser.get(), 200, 0, 50), QV_Kline_RequestResult_Sent);
    EXPECT_EQ(LastKlineRequest().count(), 250u);
    AnswerPage(150, 100, true);
    EXPECT_TRUE(m_cb.Notices().empty());
    EXPECT_EQ(LastKlineRequest().end_time(), T(150));
    AnswerPage(0, 150, false);
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineLatestRequestResult", h)}));
    bool bPhase2 = true;
    EXPECT_EQ(ApplyLatest(bPhase2), QV_Quote_KlineUserUpdate_Changed);
    EXPECT_FALSE(bPhase2);
    EXPECT_FALSE(m_pUser->IsRequesting());
    int nBegin = 0, nEnd = 0;
    {
        const auto& points = m_pUser->GetCacheKlinePoints(nBegin, nEnd);
        ASSERT_EQ(points.size(), 250u);
        // 200 shown back from the newest point (the invisible 50 are not).
        EXPECT_EQ(nBegin, 49);
        EXPECT_EQ(nEnd, 249);
        EXPECT_EQ(points[static_cast<std::size_t>(nEnd)]->GetTime(), T(249));
        EXPECT_EQ(points[static_cast<std::size_t>(nBegin)]->GetTime(), T(49));
    }

    // A day-line push of the newest day, through the push module.
    m_cb.Reset();
    {
        VLBitQta::Kline kline;
        auto* p = kline.add_points();
        p->set_kline_type(2);  // the server's day type
        p->set_exright_type(0);
        auto* item = p->mutable_kline_item();
        item->set_time(T(249));
        item->set_open_price(kPrice);
        item->set_high_price(3 * kPrice);
        item->set_low_price(kPrice);
        item->set_close_price(3 * kPrice);
        VLCmdStockQuoteSub::QuotePush push;
        auto* sec = push.add_quote_list();
        sec->set_stock_id(kStock);
        auto* bit = sec->add_bit_quote_list();
        bit->set_bit(27);
        bit->set_data(kline.SerializeAsString());
        ASSERT_TRUE(m_layer.Quote().Push(6212, push.SerializeAsString()));
    }
    const auto pushes = m_cb.Notices();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].strKind, "OnKlinePushItem");
    EXPECT_EQ(pushes[0].nHash, h);
    ASSERT_NE(pushes[0].pKlinePoint, nullptr);
    Qdt_Quote_KlinePoint merged;
    EXPECT_EQ(m_pUser->OnPushKline(*pushes[0].pKlinePoint, merged), QV_Quote_KlineUserUpdate_Changed);
    EXPECT_DOUBLE_EQ(m_pUser->GetCacheKlinePoints(nBegin, nEnd).back()->fClose, 3.0);
    EXPECT_EQ(std::make_pair(nBegin, nEnd), std::make_pair(49, 249));

    // The quote connection closes with the next request in flight: the
    // failed answer releases the user, which may ask again at once.
    m_cb.Reset();
    ASSERT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(m_pUser.get(), 200, 0, 50), QV_Kline_RequestResult_Sent);
    EXPECT_TRUE(m_pUser->IsRequesting());
    m_layer.Quote().Close();
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(false);
    ASSERT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlineLatestRequestResult", h)}));
    ASSERT_NE(m_cb.Notices()[0].pRsp, nullptr);
    EXPECT_FALSE(m_cb.Notices()[0].pRsp->bIsSuccess);
    EXPECT_EQ(ApplyLatest(bPhase2), QV_Quote_KlineUserUpdate_Failed);
    EXPECT_FALSE(m_pUser->IsRequesting());
    EXPECT_EQ(IQVProto_Quote_Kline::PendingCountForTesting(), 0u);
    // The window still shows the copy.
    m_pUser->GetCacheKlinePoints(nBegin, nEnd);
    EXPECT_EQ(std::make_pair(nBegin, nEnd), std::make_pair(49, 249));

    // After the new login the merged set goes out once, and the users hear
    // their data was dropped.
    m_cb.Reset();
    TakeSubscriptions();
    IQVBusiness_Quote_Kline::UpdateIsQuoteLogined(true);
    const auto sets = TakeSubscriptions();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].at(kStock), (std::vector<std::pair<std::uint32_t, std::int64_t>>{{21, 1}, {27, 1}}));
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnBeforeReloadData", h), N("OnAfterReloadData", h)}));
    m_cb.Reset();
    EXPECT_EQ(IQVBusiness_Quote_Kline::RequestKlineLatest(m_pUser.get(), 200, 0, 50), QV_Kline_RequestResult_Sent);
}

TEST_F(ChartEndToEnd, TurningTheSubscriptionStrategyOffKeepsTheQuotePushHandler) {
    m_pUser = std::make_unique<QVBusiness_Quote_Kline_User>(ChartId(), QVBusiness_Quote_Kline_User::GenerateNewHash());
    ASSERT_TRUE(IQVBusiness_Quote_Kline::AddKlineUser(m_pUser.get(), false));
    // The quote push module holds command 6212 from the protocol center's start.
    IQVBusiness_Quote_Kline::ConfigSubscribeStrategy(true);
    IQVBusiness_Quote_Kline::ConfigSubscribeStrategy(false);
    VLBitQta::Kline kline;
    auto* p = kline.add_points();
    p->set_kline_type(2);
    p->set_exright_type(0);
    auto* item = p->mutable_kline_item();
    item->set_time(T(10));
    item->set_open_price(kPrice);
    item->set_high_price(kPrice);
    item->set_low_price(kPrice);
    item->set_close_price(kPrice);
    VLCmdStockQuoteSub::QuotePush push;
    auto* sec = push.add_quote_list();
    sec->set_stock_id(kStock);
    auto* bit = sec->add_bit_quote_list();
    bit->set_bit(27);
    bit->set_data(kline.SerializeAsString());
    ASSERT_TRUE(m_layer.Quote().Push(6212, push.SerializeAsString()));
    EXPECT_EQ(m_cb.Summary(), (std::vector<std::string>{N("OnKlinePushItem", m_pUser->Hash())}));
}

}  // namespace
