#include <Conductor/CC_KL_QuoteEventHandler.h>

#include <Common/IMessageDispatch.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_QTMarketENV.h>
#include <Ledgerbank/ILedgerbank.h>
#include <platform/windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include "vlqv_msg.pb.h"

namespace {

using QotSub::IQotSubMgr;

TEST(QuoteEventHandlerMarkets, MarketIdsMapToTypes) {
    const std::pair<unsigned, int> cases[] = {
        {0, -1}, {1, 1},  {4, 1},  {5, 5},   {6, 6},   {7, 9},   {8, 9},   {9, -1},  {10, 2}, {29, 2},
        {30, 3}, {31, 4}, {32, 10}, {33, -1}, {41, 7}, {60, 8}, {109, 8}, {110, 6}, {114, 6}, {115, -1},
    };
    for (const auto& [id, type] : cases) EXPECT_EQ(CC_KL_QuoteEventHandler::MarketTypeOfId(id), type) << id;
}

class QuoteEventHandler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ILedgerbank::Init(true);
        IQotSubMgr::Init();
        IQotSubMgr::SetRelayForTesting([] { return false; },
                                       [this](std::shared_ptr<vlqv_msg::msg_body> body) {
                                           Json::Value v;
                                           std::istringstream(body->exdata()) >> v;
                                           std::vector<std::uint64_t> ids;
                                           for (const auto& item : v["ArrSecID"]) ids.push_back(item["SecID"].asUInt64());
                                           relayed.push_back({body->p5() == 1, ids});
                                           return true;
                                       });
        qv_common::IMessageDispatch::Bind(
            CC_KL_QuoteEventHandler::kChartChannel,
            [this](unsigned, unsigned code, qv_common::MsgBodyPtr body) {
                chart.push_back({code, body ? body->p1() : 0});
            },
            this);
    }
    void TearDown() override {
        CC_KL_QuoteEventHandler::SetDarkTradeServices({});
        qv_common::IMessageDispatch::UnBind(this);
        IQotSubMgr::SetRelayForTesting({}, {});
        IQotSubMgr::UnInit();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
    }
    void Step() {
        MSG m;
        for (int round = 0; round < 3; ++round)
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }

    std::vector<std::pair<unsigned, std::uint64_t>> chart;
    struct Relay {
        bool sub;
        std::vector<std::uint64_t> ids;
    };
    std::vector<Relay> relayed;
};

TEST_F(QuoteEventHandler, TheDelayedPriceCheckRunsWhileAnyChartWantsIt) {
    // Whether timer 1001 runs shows in KillTimer's answer (which also stops it).
    {
        CC_KL_QuoteEventHandler handler;
        handler.StartAutoCheckBMP(1);
        handler.StartAutoCheckBMP(2);
        handler.StopAutoCheckBMP(9);
        handler.StopAutoCheckBMP(1);
        EXPECT_TRUE(qv_common::IMessageDispatch::KillTimer(CC_KL_QuoteEventHandler::kBmpTimerId, &handler));
    }
    {
        CC_KL_QuoteEventHandler handler;
        handler.StartAutoCheckBMP(1);
        handler.StartAutoCheckBMP(2);
        handler.StopAutoCheckBMP(2);
        handler.StopAutoCheckBMP(1);
        EXPECT_FALSE(qv_common::IMessageDispatch::KillTimer(CC_KL_QuoteEventHandler::kBmpTimerId, &handler));
    }
}

TEST_F(QuoteEventHandler, TheRefreshButtonIsRelayedWithTheWindow) {
    CC_KL_QuoteEventHandler handler;
    OMLParam window(0x1FFFFFFFEll, 0, 0, 0, 0);  // low 32 bits: -2
    handler.EventideProc(4175, 701, &window);
    OMLParam none(0x100000000ll, 0, 0, 0, 0);  // low 32 bits: 0
    handler.EventideProc(4175, 701, &none);
    handler.EventideProc(4175, 701, nullptr);
    Step();
    ASSERT_EQ(chart.size(), 1u);
    EXPECT_EQ(chart[0].first, CC_KL_QuoteEventHandler::kCodeRefreshBmp);
    EXPECT_EQ(chart[0].second, ~std::uint64_t(1));
}

TEST_F(QuoteEventHandler, TradeDatesReachTheScheduler) {
    const std::uint32_t markets[] = {1, 7};
    const std::uint32_t dates[] = {20260105, 20260106};
    std::uint32_t* changed = nullptr;
    std::uint64_t* changes = nullptr;
    std::int32_t changedCount = 0;
    IData_QTMarketENV::UpdateMktTradeTime(markets, dates, 2, &changed, &changes, &changedCount);
    IData_QTMarketENV::UpdateMktTradeTime_Delete(changed, changes);
    IQVBusiness_Quote_Kline::Init();
    CC_KL_QuoteEventHandler handler;
    handler.Init();
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(QV_QuoteMktID(7)), 20260106u);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(QV_QuoteMktID(1)), 20260105u);
    OMLParam param(0, 20260107, 0, 0, 0);
    handler.EventideProc(14052, 7, &param);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(QV_QuoteMktID(7)), 20260107u);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetLatestTradeTime(QV_QuoteMktID(1)), 20260105u);
    IQVBusiness_Quote_Kline::UnInit();
}

TEST_F(QuoteEventHandler, DarkTradingIsSubscribedUntilItEndsAndReloadsOncePerChange) {
    std::map<std::uint64_t, int> status;
    std::vector<std::uint64_t> reloads;
    CC_KL_QuoteEventHandler::SetDarkTradeServices({
        [](std::uint64_t stock) { return stock == 900 ? 1 : stock == 901 ? 0 : -1; },
        [&](std::uint64_t stock) { return status[stock]; },
        [&](std::uint64_t stock) { reloads.push_back(stock); },
    });
    CC_KL_QuoteEventHandler handler;
    handler.Init();
    handler.SubStockDarkTradeState(901);  // listed already
    handler.SubStockDarkTradeState(902);  // no record
    EXPECT_TRUE(relayed.empty());
    handler.SubStockDarkTradeState(900);
    ASSERT_EQ(relayed.size(), 2u);
    EXPECT_TRUE(relayed[0].sub);
    EXPECT_EQ(relayed[0].ids, std::vector<std::uint64_t>{900});
    EXPECT_FALSE(relayed[1].sub);

    // Status 0 for a stock never seen in dark trading: nothing.
    handler.OnStockDarkStatusChg(900);
    EXPECT_TRUE(reloads.empty());
    // Status 5 twice: one reload.
    status[900] = 5;
    handler.OnQotSubEvent(QotSub::QotSubEventType(1, 900));
    handler.OnStockDarkStatusChg(900);
    EXPECT_EQ(reloads, std::vector<std::uint64_t>{900});
    EXPECT_TRUE(CC_KL_QuoteEventHandler::IsInDarkTrading(900));
    // Ended: unsubscribed, reloaded, and never subscribed again in this run.
    relayed.clear();
    status[900] = 0;
    handler.OnStockDarkStatusChg(900);
    EXPECT_EQ(reloads, std::vector<std::uint64_t>({900, 900}));
    ASSERT_EQ(relayed.size(), 2u);
    EXPECT_TRUE(relayed[0].ids.empty());
    EXPECT_EQ(relayed[1].ids, std::vector<std::uint64_t>{900});
    EXPECT_FALSE(relayed[1].sub);
    EXPECT_TRUE(handler.DarkTradeSubscriptions().empty());
    relayed.clear();
    handler.SubStockDarkTradeState(900);
    EXPECT_TRUE(relayed.empty());
}

}  // namespace
