// The trade heartbeat: which accounts it follows, what it sends, and the
// interval the server's answer sets on the timer task.
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <testing/WarnProbe.h>

#include "HKCCTestSupport.h"
#include "odr_sys_interface.pb.h"

namespace {

using hkcctest::kAccCN;
using hkcctest::kAccHK;
using hkcctest::kAccUS;
using HB = IQVProto_Trd_HKCC_HeartBeat;

constexpr unsigned kCmd = 4700;

class HKCCHeartBeatTest : public hkcctest::HKCCTest {
protected:
    order_sys_interface::HeartBeatRsp Interval(std::uint64_t nSeconds) {
        order_sys_interface::HeartBeatRsp rsp;
        rsp.mutable_header()->set_req_id("server");
        rsp.set_timer_elapse(nSeconds);
        return rsp;
    }
};

}  // namespace

TEST_F(HKCCHeartBeatTest, FollowsOnlyHKAndUSAccountsAndArmsTheFirstBeat) {
    vltest::WarnProbe warn;
    EXPECT_FALSE(HB::StartHeartBeat(kAccCN));
    EXPECT_EQ(warn.Count(), 1);
    EXPECT_FALSE(HB::CheckAccAlive(kAccCN));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 0u);

    EXPECT_TRUE(IQVProto_Trd_HKCC_Acc::SubscibeAccount(kAccUS, true));
    EXPECT_TRUE(HB::StartHeartBeat(kAccUS));
    EXPECT_TRUE(HB::CheckAccAlive(kAccUS));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 1000u);

    ASSERT_TRUE(HB::SendHeartBeat());
    order_sys_interface::HeartBeatReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmd, req));
    ASSERT_EQ(req.acc_id_list_size(), 1);
    EXPECT_EQ(req.acc_id_list(0), kAccUS);
    EXPECT_EQ(req.header().req_id().size(), 32u);
    EXPECT_FALSE(req.header().has_account_id());
    EXPECT_FALSE(req.header().has_cipher());
}

TEST_F(HKCCHeartBeatTest, AccountZeroFollowsEveryHKAndUSAccountOfTheUser) {
    EXPECT_TRUE(HB::StartHeartBeat(0));
    EXPECT_TRUE(HB::CheckAccAlive(kAccHK));
    EXPECT_TRUE(HB::CheckAccAlive(kAccUS));
    EXPECT_FALSE(HB::CheckAccAlive(kAccCN));
    ASSERT_TRUE(HB::SendHeartBeat());
    order_sys_interface::HeartBeatReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmd, req));
    EXPECT_EQ(req.acc_id_list_size(), 2);
}

// The server's interval, at least 10 s, re-arms the task; only intervals
// above a minute (or failures) are logged.
TEST_F(HKCCHeartBeatTest, ReplyIntervalRearmsTheTimer) {
    ASSERT_TRUE(HB::StartHeartBeat(kAccHK));
    const struct {
        std::uint64_t nSeconds;
        unsigned nArmed;
        bool bLogged;
    } cases[] = {{5, 10000, false}, {30, 30000, false}, {90, 90000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSeconds);
        ASSERT_TRUE(HB::SendHeartBeat());
        pftest::TakeLogLines();
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), Interval(c.nSeconds)));
        EXPECT_EQ(HB::ArmedIntervalForTesting(), c.nArmed);
        bool bLogged = false;
        for (const auto& line : pftest::TakeLogLines())
            if (line.text.find("OnHKCC_SendHeartBeat") != std::string::npos) {
                bLogged = true;
                EXPECT_NE(line.text.find(" nTimerElapse=90"), std::string::npos) << line.text;
            }
        EXPECT_EQ(bLogged, c.bLogged);
    }
}

TEST_F(HKCCHeartBeatTest, StaleOrFailedRepliesLeaveTheTimer) {
    ASSERT_TRUE(HB::StartHeartBeat(kAccHK));
    ASSERT_TRUE(HB::SendHeartBeat());
    const vltest::SentPacket old = m_server.Last(kCmd);
    ASSERT_TRUE(HB::SendHeartBeat());
    ASSERT_TRUE(m_server.Answer(old, Interval(30)));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 1000u);
    EXPECT_NE(pftest::WaitForLineWith(1, "OnHKCC_SendHeartBeat RKMatch=0"), "");

    ASSERT_TRUE(m_server.AnswerBytes(m_server.Last(kCmd), "\xff\xff"));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 1000u);
    EXPECT_NE(pftest::WaitForLineWith(1, "ProtoRet=-9999"), "");
    ASSERT_TRUE(HB::SendHeartBeat());
    order_sys_interface::HeartBeatRsp noInterval;
    noInterval.mutable_header()->set_req_id("server");
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), noInterval));
    EXPECT_NE(pftest::WaitForLineWith(1, "ProtoRet=-2000"), "");
    ASSERT_TRUE(HB::SendHeartBeat());
    ASSERT_TRUE(m_server.Fail(m_server.Last(kCmd), QV_ProtoRet_TimeOut));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 1000u);
}

TEST_F(HKCCHeartBeatTest, StoppingAndForgottenAccountsEndTheTimer) {
    ASSERT_TRUE(HB::StartHeartBeat(kAccHK));
    ASSERT_TRUE(HB::StartHeartBeat(kAccUS));
    EXPECT_FALSE(HB::StopHeartBeat(kAccCN));
    EXPECT_TRUE(HB::StopHeartBeat(kAccUS));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 1000u);

    // The data center forgets the account: the next beat drops it and stops.
    IQVData_Trd_AccList::SetAccList(hkcctest::kUser, {});
    EXPECT_FALSE(HB::SendHeartBeat());
    EXPECT_FALSE(HB::CheckAccAlive(kAccHK));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 0u);
    EXPECT_EQ(m_server.Count(kCmd), 0u);
}

TEST_F(HKCCHeartBeatTest, StopOfAnUnfollowedAccountStillCancelsAnEmptyList) {
    EXPECT_TRUE(HB::StartHeartBeat(kAccHK));
    EXPECT_TRUE(HB::StopHeartBeat(0));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 0u);
    EXPECT_FALSE(HB::StopHeartBeat(kAccHK));
}

TEST_F(HKCCHeartBeatTest, OutsideTheMainProcessNoTimerIsArmed) {
    IProtoforge::SetMain(false);
    EXPECT_TRUE(HB::StartHeartBeat(kAccHK));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 0u);
    ASSERT_TRUE(HB::SendHeartBeat());
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), Interval(30)));
    EXPECT_EQ(HB::ArmedIntervalForTesting(), 0u);
    IProtoforge::SetMain(true);
}
