#include <Conductor/CC_KL_K7RAdapter.h>
#include <Conductor/CC_KL_QuoteEventHandler.h>

#include <Common/IMessageDispatch.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Eventide/IEventide.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_QTMarketENV.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <platform/windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>

#include "VLCmd6515.pb.h"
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

// The stock list knows 900 (listed tomorrow) and 901 (listed long ago); the
// quote store gives 900's status; the K-line bridge reloads.
TEST_F(QuoteEventHandler, DarkTradingIsSubscribedUntilItEndsAndReloadsOncePerChange) {
    char tmpl[] = "/tmp/qeh_stocksXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    const std::string oldRuntime = std::getenv("VL_RUNTIME_DIR") ? std::getenv("VL_RUNTIME_DIR") : "";
    setenv("VL_RUNTIME_DIR", folder.c_str(), 1);
    const std::u16string wide(folder.begin(), folder.end());
    IData_NewStockList::UnInit();
    IData_NewStockList::SetFoldersForTesting(wide + u"/common", wide + u"/seed");
    IQVData_Qot_SecQot::Init();
    IQVProto_Quote_Kline::Init();
    IQVBusiness_Quote_Kline::Init();
    CC_KL_K7RAdapter* adapter = GetKLK7RAdapterInstance();
    ASSERT_NE(adapter, nullptr);

    IData_ServerInfo::SetServerTime(1'700'000'000);
    VLCMD6515::StockList_Rsp page;
    page.set_result(0);
    for (const auto& [id, listing] : {std::pair<std::int64_t, std::uint32_t>{900, 1'700'086'400}, {901, 1'600'000'000}}) {
        auto* item = page.add_stock_list();
        item->set_stock_id(id);
        item->set_sequence(1);
        item->set_code(std::to_string(id));
        item->set_market_code(1);
        item->set_instrument_type(3);
        item->set_listing_date(listing);
    }
    const std::string bytes = page.SerializeAsString();
    IData_NewStockList::UpdateStocks(bytes.data(), int(bytes.size()), 1);
    ASSERT_NE(IData_NewStockList::GetStock(900), nullptr);
    const auto status = [](std::int32_t value) {
        Qdt_Qot_SecQot_StockStatus r;
        r.enStockStateType = value;
        IQVData_Qot_SecQot::SetStockStatus(900, &r);
    };
    // The bridge's reload of a stock announces the before and after of the
    // reload to the charts (codes 7 and 8).
    const auto reloads = [&] {
        Step();
        int n = 0;
        for (const auto& [code, key] : chart) n += code == 7;
        return n;
    };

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

    // No status yet, then 0, for a stock never seen in dark trading: nothing.
    handler.OnStockDarkStatusChg(900);
    status(0);
    handler.OnStockDarkStatusChg(900);
    EXPECT_EQ(reloads(), 0);
    // Status 5 twice: one reload.
    status(5);
    handler.OnQotSubEvent(QotSub::QotSubEventType(1, 900));
    handler.OnStockDarkStatusChg(900);
    EXPECT_EQ(reloads(), 1);
    EXPECT_TRUE(CC_KL_QuoteEventHandler::IsInDarkTrading(900));
    // Ended: unsubscribed, reloaded, and never subscribed again in this run.
    status(0);
    relayed.clear();
    handler.OnStockDarkStatusChg(900);
    EXPECT_EQ(reloads(), 2);
    EXPECT_TRUE(handler.DarkTradeSubscriptions().empty());
    bool unsubscribed = false;
    for (const auto& r : relayed) unsubscribed |= !r.sub && r.ids == std::vector<std::uint64_t>{900};
    EXPECT_TRUE(unsubscribed);
    relayed.clear();
    handler.SubStockDarkTradeState(900);
    EXPECT_TRUE(relayed.empty());

    CC_KL_K7RAdapter::DestroyForTesting();
    IQVBusiness_Quote_Kline::UnInit();
    IQVProto_Quote_Kline::UnInit();
    IQVData_Qot_SecQot::UnInit();
    IData_NewStockList::UnInit();
    IData_NewStockList::SetFoldersForTesting({}, {});
    if (oldRuntime.empty())
        unsetenv("VL_RUNTIME_DIR");
    else
        setenv("VL_RUNTIME_DIR", oldRuntime.c_str(), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
