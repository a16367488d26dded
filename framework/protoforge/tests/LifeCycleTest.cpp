// Start-up and shut-down of the protocol center: the module table's order,
// the receivers in the switchboard, the start and stop lists, the partner
// environment chosen at start-up, the main flag and the event callback.
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVBiz_Qot_Broker.h>
#include <Protoforge/IQVBiz_Qot_Bulletin.h>
#include <Protoforge/IQVBiz_Qot_CacheManager.h>
#include <Protoforge/IQVBiz_Qot_Capital.h>
#include <Protoforge/IQVBiz_Qot_EventNotice.h>
#include <Protoforge/IQVBiz_Qot_Forecast.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PullQot.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Protoforge/IQVBiz_Qot_StockConn.h>
#include <Protoforge/IQVBiz_Qot_TickerStatistics.h>
#include <Protoforge/IQVBiz_Qot_ViewFollow.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Protoforge/IQVProto_Quote_Subscribe.h>
#include <Protoforge/IQVProto_Trd_AccList.h>
#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>
#include <Protoforge/IQVProto_Trd_CN_Bind.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Protoforge/IQVProto_Trd_CN_Login.h>
#include <Protoforge/IQVProto_Trd_CN_MaxQty.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrderFill.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <Protoforge/IQVProto_Trd_HKCC_Order.h>
#include <Protoforge/IQVProto_Trd_HKCC_Push.h>
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Protoforge/IQVProto_UserProfile.h>
#include <platform/windows.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <string>
#include <utility>
#include <vector>

#include "ProtoforgeTestSupport.h"

namespace {

struct Row {
    const char* pszName;
    bool (*lpIsInited)();
};

#define ROW(F) \
    { #F, &F::IsInited }
// The module table as the protocol center promises it, in start order.
const Row kTable[] = {
    ROW(IQVProto_Trd_HKCC_DottingOrder),
    ROW(IQVProto_Trd_HKCC_DottingOrderFill),
    ROW(IQVProto_UserProfile),
    ROW(IQVProto_Trd_AccList),
    ROW(IQVProto_Trd_UnlockTrade),
    ROW(IQVProto_Trd_CN_Bind),
    ROW(IQVProto_Trd_CN_Login),
    ROW(IQVProto_Trd_CN_SecuAcc),
    ROW(IQVProto_Trd_CN_BankTrans),
    ROW(IQVProto_Trd_CN_Acc),
    ROW(IQVProto_Trd_CN_Order),
    ROW(IQVProto_Trd_CN_Deal),
    ROW(IQVProto_Trd_CN_MaxQty),
    ROW(IQVProto_Trd_HKCC_Acc),
    ROW(IQVProto_Trd_HKCC_Deal),
    ROW(IQVProto_Trd_HKCC_HeartBeat),
    ROW(IQVProto_Trd_HKCC_MaxQty),
    ROW(IQVProto_Trd_HKCC_Order),
    ROW(IQVProto_Trd_HKCC_Push),
    ROW(IQVProto_Trd_HKCC_Statistics),
    ROW(IQVProto_Quote_Kline),
    ROW(IQVProto_Quote_Subscribe),
    ROW(IQVBiz_Qot_Permission),
    ROW(IQVBiz_Qot_Broker),
    ROW(IQVBiz_Qot_Bulletin),
    ROW(IQVBiz_Qot_Capital),
    ROW(IQVBiz_Qot_EventNotice),
    ROW(IQVBiz_Qot_Forecast),
    ROW(IQVBiz_Qot_ViewFollow),
    ROW(IQVBiz_Qot_PullQot),
    ROW(IQVBiz_Qot_PushQot),
    ROW(IQVBiz_Qot_StockConn),
    ROW(IQVBiz_Qot_TickerStatistics),
    ROW(IQVBiz_Qot_CacheManager),
};
#undef ROW

std::vector<std::pair<std::string, bool>> g_calls;

void Observe(const char* pszModule, bool bInit) {
    g_calls.emplace_back(pszModule, bInit);
}

// The table's names `times` times over, as start (true) or stop (false) calls.
std::vector<std::pair<std::string, bool>> TableCalls(bool bInit, int times) {
    std::vector<std::pair<std::string, bool>> calls;
    for (int i = 0; i < times; ++i)
        for (const Row& row : kTable) calls.emplace_back(row.pszName, bInit);
    return calls;
}

std::size_t CountInited() {
    std::size_t n = 0;
    for (const Row& row : kTable) n += row.lpIsInited() ? 1 : 0;
    return n;
}

class LifeCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        IProtoforge::SetModuleObserverForTesting(&Observe);
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        IProtoforge::SetModuleObserverForTesting(nullptr);
    }
};

}  // namespace

TEST_F(LifeCycleTest, StartsAndStopsEveryModuleInTableOrderWithOneReceiverPair) {
    vltest::FakeConnectionLayer layer;
    IProtoforge::InitAll();
    EXPECT_EQ(g_calls, TableCalls(true, 1));
    EXPECT_EQ(CountInited(), std::size(kTable));
    EXPECT_EQ(vltest::SwitchboardProbe::TcpReceivers().size(), 1u);
    EXPECT_EQ(vltest::SwitchboardProbe::HttpReceivers().size(), 1u);

    // A second start registers no second pair, runs both copies of the list
    // and leaves 68 entries; the stop after it stops every module twice.
    g_calls.clear();
    IProtoforge::InitAll();
    EXPECT_EQ(g_calls, TableCalls(true, 2));
    EXPECT_EQ(IProtoforge::StartListSizeForTesting(), 68u);
    EXPECT_EQ(IProtoforge::StopListSizeForTesting(), 68u);
    EXPECT_EQ(vltest::SwitchboardProbe::TcpReceivers().size(), 1u);
    EXPECT_EQ(vltest::SwitchboardProbe::HttpReceivers().size(), 1u);

    g_calls.clear();
    IProtoforge::UnInitAll();
    EXPECT_EQ(g_calls, TableCalls(false, 2));
    EXPECT_EQ(CountInited(), 0u);
    EXPECT_TRUE(vltest::SwitchboardProbe::TcpReceivers().empty());
    EXPECT_TRUE(vltest::SwitchboardProbe::HttpReceivers().empty());
    EXPECT_EQ(IProtoforge::StartListSizeForTesting(), 0u);

    // Stopping again stops nothing: the lists are empty.
    g_calls.clear();
    IProtoforge::UnInitAll();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(LifeCycleTest, NoReplyReachesTheProtocolCenterOnceItStopped) {
    vltest::FakeConnectionLayer layer;
    IProtoforge::InitAll();
    const unsigned nCmd = pftest::FreshCmd();
    ASSERT_TRUE(IProtoforge::RegisterCallBack_OnReply(nCmd, &pftest::OnReply<1>));
    unsigned nConnID = 0, nSerialNo = 0;
    const char body[] = {1};
    ASSERT_TRUE(IQVInter_TCPProto::Send(QV_TCPProtoCategory_Quote, nCmd, &nConnID, &nSerialNo, body,
                                        1, nullptr, 0));
    IProtoforge::UnInitAll();
    EXPECT_FALSE(layer.Quote().ReplyToLast(QV_ProtoRet_SvrReply, "x"));
    EXPECT_TRUE(pftest::TakeReplies().empty());
}

// Start-up ends by selecting the partner broker's environment from its
// setting, production unless configured otherwise; a switch is logged.
TEST_F(LifeCycleTest, StartUpSelectsThePartnerEnvironmentOfTheSetting) {
    EXPECT_TRUE(IQVProto_Trd_CN::GetTrdEnvSetting_PingAn());
    IProtoforge::InitAll();
    EXPECT_TRUE(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn());
    IProtoforge::UnInitAll();

    pftest::TakeLogLines();
    IQVProto_Trd_CN::SetTrdEnvSetting_PingAn(false);
    IProtoforge::InitAll();
    IQVProto_Trd_CN::SetTrdEnvSetting_PingAn(true);
    EXPECT_FALSE(IQVProto_Trd_CN::IsTrdEnvProduction_PingAn());
    EXPECT_NE(pftest::WaitForLineWith(1,
                                      "SetTrdEnv_PingAn switched from the production to the "
                                      "test environment"),
              "");
    IQVProto_Trd_CN::SetTrdEnv_PingAn(true);
    EXPECT_NE(pftest::WaitForLineWith(1, "from the test to the production environment"), "");
}

TEST(ProtoforgeMain, RemembersWhetherThisIsTheMainProcess) {
    EXPECT_FALSE(IProtoforge::IsMain());
    IProtoforge::SetMain(true);
    EXPECT_TRUE(IProtoforge::IsMain());
    IProtoforge::SetMain(false);
    EXPECT_FALSE(IProtoforge::IsMain());
}

namespace {

std::vector<unsigned> g_notified;
void NotifyA(unsigned nEventID, unsigned, const OMLParam&, bool) {
    g_notified.push_back(nEventID);
}
void NotifyB(unsigned nEventID, unsigned, const OMLParam&, bool) {
    g_notified.push_back(nEventID + 1000000);
}

// Puts back whatever callback the test program had.
struct NotifySlot {
    NotifySlot() : previous(IProtoforge::SwapNotifyEventForTesting(nullptr)) {}
    ~NotifySlot() { IProtoforge::SwapNotifyEventForTesting(previous); }
    QVProto_NotifyEventFunc previous;
};

}  // namespace

TEST(ProtoforgeNotifyEvent, IsRefusedUntilInstalledAndTheLastInstalledCallbackWins) {
    NotifySlot slot;
    vltest::WarnProbe warn;
    g_notified.clear();
    const OMLParam param;
    EXPECT_FALSE(IProtoforge::NotifyEventideent(33325, 0, param, true));
    EXPECT_TRUE(warn.Expect(1));

    EXPECT_TRUE(IProtoforge::RegisterCallBack_NotifyEventideent(&NotifyA));
    EXPECT_TRUE(warn.Expect(0));
    EXPECT_TRUE(IProtoforge::NotifyEventideent(33325, 0, param, true));
    EXPECT_FALSE(IProtoforge::RegisterCallBack_NotifyEventideent(nullptr));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_TRUE(IProtoforge::NotifyEventideent(33326, 0, param, true));
    // A second callback replaces the first, with a report.
    EXPECT_TRUE(IProtoforge::RegisterCallBack_NotifyEventideent(&NotifyB));
    EXPECT_TRUE(warn.Expect(1));
    EXPECT_TRUE(IProtoforge::NotifyEventideent(33327, 0, param, true));
    EXPECT_EQ(g_notified, (std::vector<unsigned>{33325, 33326, 1033327}));
}

// The control center's callback raises the event in this process: a receiver
// gets it on its own thread with the value, P1 to P5 and the attached bytes.
TEST(ProtoforgeNotifyEvent, TheControlCenterCallbackRaisesTheEventWithEverything) {
    vltest::NotifyEventDouble notify;
    vltest::EventRecorder recorder({33337});
    OMLParam param(11, -22, 33, 44, 55);
    param.SetExData("\x01\x00\x02", 3);
    ASSERT_TRUE(IProtoforge::NotifyEventideent(33337, 7, param, true));
    ASSERT_TRUE(recorder.PumpUntilCount(1));
    const vltest::RecordedEvent event = recorder.Events().at(0);
    EXPECT_EQ(event.nValue, 7u);
    EXPECT_EQ(std::vector<std::int64_t>(event.p, event.p + 5),
              (std::vector<std::int64_t>{11, -22, 33, 44, 55}));
    EXPECT_EQ(event.exData, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(event.nThreadID, static_cast<unsigned>(GetCurrentThreadId()));
    ASSERT_EQ(notify.Calls().size(), 1u);
    EXPECT_TRUE(notify.Calls()[0].bAsync);
}
