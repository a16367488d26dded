// The main process with its real quote connection logged in to the loopback
// broker, the real protocol center and subscription manager, and a real tab
// process (vl_station_tab): the tab's subscription reaches the server once
// and its pushes the main's observers; a dropped quote connection clears the
// control center's quote requests once and, logged in again, replays the
// subscription once.
#include <AppStation/CProcMsgTransferStation.h>

#include <Common/CommSettings.h>
#include <Common/CommUtil.h>
#include <Common/IMessageDispatch.h>
#include <Conductor/CC_ConductorTable.h>
#include <Conductor/IConductor.h>
#include <Conductor/QotSubMgr.h>
#include <Eventide/IEventide.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>
#include <Protoforge/IProtoforge.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tallyhouse/ITallyhouse.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>
#include <vltesting_broker/BrokerServer.h>
#include <vltesting_conductor/AdapterCenterStandIn.h>
#include <vltesting_conductor/ConductorStandIns.h>
#include <vltesting_switchboard/FakeStockHooks.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "VLCmdStockQuoteCoverageData.pb.h"
#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"

namespace {

using brokertest::Bytes;
using brokertest::Request;

// The tab subscribes these (see station_tab.cpp).
constexpr std::uint64_t kTabStocks[] = {11, 22};

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The subscribe requests that carried the stock, in order.
int SubscribesCarrying(const brokertest::BrokerServer& server, std::uint64_t stock) {
    int n = 0;
    for (const Request& r : server.Requests()) {
        if (r.command != 6211) continue;
        VLCmdStockQuoteSub::SubscribeSetReq req;
        if (!req.ParseFromArray(r.plain.data(), int(r.plain.size()))) continue;
        n += std::any_of(req.security_list().begin(), req.security_list().end(),
                         [&](const auto& s) { return s.stock_id() == stock; });
    }
    return n;
}

struct Seen : QotSub::IQotSubObserver {
    void OnQotSub(std::uint64_t stock, int type) override { events.emplace_back(stock, type); }
    std::vector<std::pair<std::uint64_t, int>> events;
};

void Settle(std::chrono::milliseconds ms) { (void)vltest::PumpUntil([] { return false; }, ms); }

TEST(StationBroker, ATabsSubscriptionReachesTheServerOnceAndSurvivesAQuoteDropOnce) {
    char tmpl[] = "/tmp/station_brokerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    CommSettings::UseFolder(folder);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(qv_common::IMessageDispatch::Init());
    IEventide::Init();
    ILedgerbank::Init(true);

    brokertest::BrokerServer server;
    CommSettings::SaveCommInt("Linkhouse", "ConnectPort", server.Port());
    server.On(6211, [](const Request&) -> std::optional<Bytes> {
        VLCmdStockQuoteSub::SubscribeSetRsp rsp;
        rsp.set_result(0);
        return Of(rsp.SerializePartialAsString());
    });
    IData_User::Login_SetUserID(server.Settings().userId);
    IData_User::Login_SetLoginClientKeyBase64("AAECAwQFBgcICQoLDA0ODw==");
    IData_User::Login_SetLoginClientSigBase64("U0lHMQ==");
    ICommConfig::SetCommBlob("App", "Version", "12 3 4567 1203 1203");

    // The main process: the tab group, the protocol center, the subscription
    // manager with its stock information, and the control center's table
    // with its stand-ins and the adapter center's close handling.
    ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
    ASSERT_EQ(S_OK, CIPCManageHelper::Init({3, GetCurrentProcessId(), 80}));
    ITabIPCMgr::SetTabProgram(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_station_tab").string());
    ITabIPCMgr::Init();
    ITallyhouse::InitAll();
    IProtoforge::SetMain(true);
    IProtoforge::InitAll();
    vltest::TableStockInfo stocks;
    stocks.Add(kTabStocks[0], u"00011", QV_QuoteMktType_HK).Add(kTabStocks[1], u"00022", QV_QuoteMktType_HK);
    QotSub::IQotSubMgr::Init();
    QotSub::QotSubStockInfoHelper::SetInstance(&stocks);
    Seen seen;
    QotSub::IQotSubMgr::AddObserver(&seen);
    vltest::ConductorStandIns standIns;
    vltest::AdapterCenterStandIn adapter;
    IConductor::Init();
    CProcMsgTransferStation station;
    station.Init();

    ILinkhouse::Init();
    ASSERT_NE(ICS_QuoteProtocolInterface::GetInstance(), nullptr);
    ICS_QuoteProtocolInterface::LoadConfig();
    ILinkhouse::SetFixedServerAddr("127.0.0.1", nullptr);
    ASSERT_TRUE(ICS_QuoteProtocolInterface::Connect());
    ASSERT_TRUE(vltest::PumpUntil([] { return ICS_QuoteProtocolInterface::IsLogin(); }));

    std::vector<unsigned> exits;
    qv_common::IMessageDispatch::Bind(
        ITabIPCMgr::kExitChannel, [&](unsigned, unsigned code, qv_common::MsgBodyPtr) { exits.push_back(code); },
        &exits);
    ASSERT_TRUE(ITabIPCMgr::CreateTabProcess(101));
    ASSERT_TRUE(vltest::PumpUntil([&] { return SubscribesCarrying(server, kTabStocks[1]) > 0; }));
    Settle(std::chrono::milliseconds(500));  // anything doubled would go out meanwhile
    for (const std::uint64_t stock : kTabStocks) EXPECT_EQ(SubscribesCarrying(server, stock), 1) << stock;

    // A push for the tab's stock reaches the main's observers.
    VLCmdStockQuoteCoverageData::Price price;
    price.set_price_nominal(1234);
    VLCmdStockQuoteSub::QuotePush push;
    auto* sec = push.add_quote_list();
    sec->set_stock_id(kTabStocks[0]);
    auto* bit = sec->add_bit_quote_list();
    bit->set_bit(0);
    bit->set_data(price.SerializePartialAsString());
    server.Push(6212, Of(push.SerializePartialAsString()));
    EXPECT_TRUE(vltest::PumpUntil([&] {
        return std::count(seen.events.begin(), seen.events.end(), std::make_pair(kTabStocks[0], 0)) > 0;
    }));

    // The server drops the quote connection: the control center clears its
    // quote requests once, in the table's order; logged in again, the
    // subscription goes out once more, once.
    standIns.ClearLog();
    server.DropAll();
    ASSERT_TRUE(vltest::PumpUntil([&] { return adapter.closes > 0; }));
    std::vector<std::string> cleared;
    for (const cc_table::StepPlace& place : cc_table::ClearOnClosePlacesForTesting())
        cleared.push_back(std::string("clear ") + place.place);
    EXPECT_EQ(standIns.Log(), cleared);
    ASSERT_TRUE(vltest::PumpUntil([] { return ICS_QuoteProtocolInterface::IsLogin(); },
                                  std::chrono::milliseconds(30000)));
    ASSERT_TRUE(vltest::PumpUntil([&] { return SubscribesCarrying(server, kTabStocks[0]) > 1; }));
    Settle(std::chrono::milliseconds(500));
    for (const std::uint64_t stock : kTabStocks) EXPECT_EQ(SubscribesCarrying(server, stock), 2) << stock;
    EXPECT_EQ(adapter.closes, 1);
    EXPECT_EQ(standIns.Log(), cleared);

    ITabIPCMgr::MainProcessExit();
    (void)vltest::PumpUntil([&] { return !exits.empty(); });
    qv_common::IMessageDispatch::UnBind(&exits);
    station.UnInit();
    ILinkhouse::ResetForTesting();
    IConductor::UnInit();
    QotSub::IQotSubMgr::UnInit();
    QotSub::QotSubStockInfoHelper::SetInstance(nullptr);
    IProtoforge::UnInitAll();
    ITallyhouse::UnInitAll();
    ITabIPCMgr::Uninit();
    CIPCManageHelper::Uninit();
    ILedgerbank::UnInit();
    IEventide::UnInit();
    ICommConfig::ResetForTesting();
    qv_common::IMessageDispatch::UnInit();
    CommSettings::UseFolder("");
    std::filesystem::remove_all(folder);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace
