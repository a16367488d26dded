#include <Conductor/CC_KL_K7RAdapter.h>

#include <Common/IMessageDispatch.h>
#include <Conductor/QotSubMgr.h>
#include <Dealhouse/IQVBusiness_Quote_Kline.h>
#include <Dealhouse/QVBusiness_Quote_Kline_User.h>
#include <Eventide/IEventide.h>
#include <Protoforge/IQVProto_Quote_Kline.h>
#include <Ledgerbank/ILedgerbank.h>
#include <platform/windows.h>
#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <vector>

#include "vlqv_msg.pb.h"

namespace {

using QotSub::IQotSubMgr;

struct ChartMsg {
    unsigned code;
    std::uint64_t p1, p2;
    bool operator==(const ChartMsg&) const = default;
};

Qdt_Quote_KlineDataIdentifier Series(std::uint64_t stock) {
    return Qdt_Quote_KlineDataIdentifier(stock, QV_Quote_KlineType(1), QV_Quote_KlineExRightType(0), false,
                                         QV_QuoteMktID(1), "00700", QV_QuoteSecurityType(3));
}

class KlineBridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        ILedgerbank::Init(true);
        IQotSubMgr::Init();
        IQotSubMgr::SetRelayForTesting([] { return false; }, [](std::shared_ptr<vlqv_msg::msg_body>) { return true; });
        IQVProto_Quote_Kline::Init();  // frees the packets handed back
        IQVBusiness_Quote_Kline::Init();
        qv_common::IMessageDispatch::Bind(
            CC_KL_K7RAdapter::kChannel,
            [this](unsigned, unsigned code, qv_common::MsgBodyPtr body) {
                chart.push_back({code, body ? body->p1() : 0, body ? body->p2() : 0});
            },
            this);
        adapter = GetKLK7RAdapterInstance();
    }
    void TearDown() override {
        CC_KL_K7RAdapter::DestroyForTesting();
        qv_common::IMessageDispatch::UnBind(this);
        IQVBusiness_Quote_Kline::UnInit();
        IQVProto_Quote_Kline::UnInit();
        IQotSubMgr::SetRelayForTesting({}, {});
        IQotSubMgr::UnInit();
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
    }
    void Step() {
        MSG m;
        for (int round = 0; round < 5; ++round)
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    IQVBusiness_Quote_Kline_Callback* Callback() { return IQVBusiness_Quote_Kline::GetCallBack(); }

    CC_KL_K7RAdapter* adapter = nullptr;
    std::vector<ChartMsg> chart;
};

TEST_F(KlineBridge, OneInstanceInstalledAsTheSchedulersCallback) {
    EXPECT_EQ(GetKLK7RAdapterInstance(), adapter);
    EXPECT_NE(Callback(), nullptr);
    CC_KL_K7RAdapter::DestroyForTesting();
    EXPECT_EQ(Callback(), nullptr);
    adapter = GetKLK7RAdapterInstance();
    EXPECT_NE(Callback(), nullptr);
}

TEST_F(KlineBridge, UsersAreRegisteredUnderTheirKeys) {
    EXPECT_EQ(adapter->GenerateKlineUser(Series(0), 0), 0u);
    EXPECT_EQ(adapter->GenerateKlineUser(Series(0), 77), 0u);
    EXPECT_EQ(adapter->GetKlineUser(77), nullptr);

    const std::uint64_t fresh = adapter->GenerateKlineUser(Series(700), 0);
    ASSERT_NE(fresh, 0u);
    EXPECT_NE(adapter->GenerateKlineUser(Series(700), 0), fresh);
    EXPECT_EQ(adapter->GenerateKlineUser(Series(5), 123456789), 123456789u);
    for (std::uint64_t key : {fresh, std::uint64_t{123456789}}) {
        ASSERT_NE(adapter->GetKlineUser(key), nullptr) << key;
        EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(key), adapter->GetKlineUser(key)) << key;
    }
    EXPECT_EQ(adapter->GetKlineUser(123456789)->DataIdentifier().nStockID, 5u);
    EXPECT_FALSE(adapter->IsRequesting(fresh));

    // The chart's own record: absent until set, gone with the user.
    EXPECT_EQ(adapter->GetKlineUserCookie(fresh), 0u);
    EXPECT_FALSE(adapter->HasKlineUserReqLatest(fresh));
    adapter->SetKlineUserCookie(fresh, 42);
    adapter->SetKlineUserReqLatest(fresh, true);
    EXPECT_EQ(adapter->GetKlineUserCookie(fresh), 42u);
    EXPECT_TRUE(adapter->HasKlineUserReqLatest(fresh));
    adapter->RemoveKlineUser(fresh, true);
    adapter->RemoveKlineUser(fresh, true);
    EXPECT_EQ(adapter->GetKlineUser(fresh), nullptr);
    EXPECT_EQ(IQVBusiness_Quote_Kline::GetKlineUser(fresh), nullptr);
    EXPECT_EQ(adapter->GetKlineUserCookie(fresh), 0u);
    EXPECT_FALSE(adapter->HasKlineUserReqLatest(fresh));
}

TEST_F(KlineBridge, RequestsForAnUnknownKeyFailWithAFailedCheck) {
    vltest::WarnProbe probe;
    EXPECT_FALSE(adapter->RequestKlineLatest(999, 100, 0, 0));
    EXPECT_FALSE(adapter->RequestKlineWithBeginTime(999, 1, 10));
    EXPECT_FALSE(adapter->RequestTimeShare(999, 1, ~0ull, QV_TS_Normal, 0, 0));
    EXPECT_EQ(probe.Count(), 3);
}

TEST(KlineBridgeResult, MessageResultOfAnAppliedResponse) {
    using K = CC_KL_K7RCallback::RspKind;
    const Qdt_Quote_KlineDataIdentifier id = Series(700);
    const Qdt_Quote_KlineRspBasePacket timedOut(id, false, QV_Quote_KlineResponseResult_TimeOut, "");
    const Qdt_Quote_KlineRspBasePacket notSent(id, false, QV_Quote_KlineResponseResult_NotSent, "");
    const Qdt_Quote_KlineRspBasePacket failed(id, false, QV_Quote_KlineResponseResult_Failed, "");
    const struct {
        QV_Kline_RequestResult request;
        QV_Quote_KlineUserUpdateResultType update;
        const Qdt_Quote_KlineRspBasePacket* rsp;
        unsigned expected;
    } cases[] = {
        {QV_Kline_RequestResult_Sent, QV_Quote_KlineUserUpdate_NoChange, &failed, 0},
        {QV_Kline_RequestResult_Cached, QV_Quote_KlineUserUpdate_Changed, nullptr, 0},
        {QV_Kline_RequestResult_SendFailed, QV_Quote_KlineUserUpdate_Failed, nullptr, 1},
        {QV_Kline_RequestResult_Sent, QV_Quote_KlineUserUpdate_Failed, &timedOut, 1},
        {QV_Kline_RequestResult_Sent, QV_Quote_KlineUserUpdate_BlankBefore, &notSent, 1},
        {QV_Kline_RequestResult_Sent, QV_Quote_KlineUserUpdate_Failed, &failed, 2},
        {QV_Kline_RequestResult_Busy, QV_Quote_KlineUserUpdate_Failed, nullptr, 2},
        {QV_Kline_RequestResult_Invalid, QV_Quote_KlineUserUpdate_NoData, nullptr, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CC_KL_K7RCallback::CheckCallbackResult(K::Kline, 1, c.request, c.update, c.rsp), c.expected)
            << c.request << " " << c.update;
}

TEST_F(KlineBridge, ResponsesReachTheChartOnlyOnTheMessageBusThread) {
    const std::uint64_t key = adapter->GenerateKlineUser(Series(700), 0);
    // A request the scheduler could not send: the chart learns of it, code by kind.
    Callback()->OnTimeShareRequestResult(key, QV_Kline_RequestResult_SendFailed, nullptr);
    Callback()->OnKlineRequestResult(key, QV_Kline_RequestResult_SendFailed, nullptr);
    Callback()->OnKlineLatestRequestResult(key, QV_Kline_RequestResult_SendFailed, nullptr);
    Callback()->OnKlineCenterRequestResult(key, QV_Kline_RequestResult_SendFailed, nullptr);
    EXPECT_TRUE(chart.empty()) << "posted, not delivered in the scheduler's call";
    Step();
    EXPECT_EQ(chart, (std::vector<ChartMsg>{{1, key, 1}, {2, key, 1}, {3, key, 1}, {4, key, 1}}));
}

TEST_F(KlineBridge, AResponseThatNeedsAReloadIsRetriedThreeTimesInARow) {
    const std::uint64_t key = adapter->GenerateKlineUser(Series(700), 0);
    const auto respond = [&] {
        const Qdt_Quote_KlineReqPacket request(Series(700), Qdt_Quote_KlineReqRange{});
        Callback()->OnKlineRequestResult(key, QV_Kline_RequestResult_Sent, new Qdt_Quote_KlineRspPacket(request));
        Step();
    };
    for (int i = 0; i < 4; ++i) respond();
    const std::vector<ChartMsg> reloads{{7, key, 0}, {8, key, 0}, {7, key, 0}, {8, key, 0}, {7, key, 0}, {8, key, 0}};
    EXPECT_EQ(chart, reloads) << "three reloads, no response message";
}

TEST_F(KlineBridge, ReloadNoticesArePostedWithTheKey) {
    Callback()->OnBeforeReloadData(5);
    Callback()->OnAfterReloadData(5);
    Callback()->OnRequestLatestData(5);
    Step();
    EXPECT_EQ(chart, (std::vector<ChartMsg>{{7, 5, 0}, {8, 5, 0}}));
}

TEST_F(KlineBridge, AResponseForARemovedUserIsDroppedAndItsPacketFreed) {
    const std::uint64_t key = adapter->GenerateKlineUser(Series(700), 0);
    const Qdt_Quote_KlineReqPacket request(Series(700), Qdt_Quote_KlineReqRange{});
    auto* packet = new Qdt_Quote_KlineRspPacket(request);
    Callback()->OnKlineRequestResult(key, QV_Kline_RequestResult_Sent, packet);
    adapter->RemoveKlineUser(key, true);
    Step();
    EXPECT_TRUE(chart.empty());
    // The sanitizer build reports the packet if it was not given back.
}

TEST_F(KlineBridge, APushForARemovedUserSendsNothing) {
    const std::uint64_t key = adapter->GenerateKlineUser(Series(700), 0);
    Qdt_Quote_KlinePoint point;
    point.bBlank = false;
    point.fClose = 10;
    Callback()->OnKlinePushItem(key, point);
    adapter->RemoveKlineUser(key, true);
    Step();
    EXPECT_TRUE(chart.empty());
}

}  // namespace
