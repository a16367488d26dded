// Quote entitlements: what the getters read, and the one re-subscription
// after a burst of setter calls that changed something.
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include "QuoteTestSupport.h"

namespace {

const std::uint64_t kPrice[] = {0};

class PermissionTest : public qtest::QuoteEnv {
protected:
    void SetUp() override {
        QuoteEnv::SetUp();
        // One confirmed HK subscription, so a re-subscription shows as a 6211.
        ASSERT_TRUE(IQVBiz_Qot_PushQot::Sub(1, qtest::kHK1, kPrice, 1, 0));
        IQVBiz_Qot_PushQot::SendSubReqForTesting();
        m_layer.Quote().ClearSent();
    }
    // The login sequence's burst: five setters, 100 ms apart.
    void Burst(int nUS, int nHKOption) {
        IQVBiz_Qot_Permission::SetHKQotStatus(static_cast<QV_QotStatus_HK>(1));
        Step(100);
        IQVBiz_Qot_Permission::SetUSQotStatus(static_cast<QV_QotStatus_US>(nUS));
        Step(100);
        IQVBiz_Qot_Permission::SetCNQotStatus(static_cast<QV_QotStatus_CN>(1));
        Step(100);
        IQVBiz_Qot_Permission::SetUSOptionsQotAuth(false);
        Step(100);
        IQVBiz_Qot_Permission::SetHKOptionQotStatus(static_cast<QV_QotStatus_HK>(nHKOption));
    }
    // Moves the clock in the timer thread's 15 ms passes, running this
    // thread's queue after each.
    void Step(int nMs) {
        for (int t = 0; t < nMs; t += 15) {
            m_clock.Advance(15);
            vltest::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        }
    }
    std::size_t Resubs() { return Subs().size(); }
    // Runs the clock until n re-subscriptions went out (bounded), so a slow
    // timer thread only makes the test take longer.
    std::size_t RunUntilResubs(std::size_t n) {
        for (int pass = 0; pass < 400 && Resubs() < n; ++pass) Step(15);
        return Resubs();
    }
};

}  // namespace

TEST_F(PermissionTest, OneResubscriptionAfterABurstThatChangedSomething) {
    Burst(1, 0);
    EXPECT_EQ(RunUntilResubs(1), 1u);  // one forced pass: the one HK market
    Step(2000);
    EXPECT_EQ(Resubs(), 1u);
    m_layer.Quote().ClearSent();

    Burst(1, 0);  // nothing changed
    Step(2000);
    EXPECT_EQ(Resubs(), 0u);
}

TEST_F(PermissionTest, HKOptionLevelIsItsOwn) {
    IQVData_Qot_Permission::SetHKQotStatus(static_cast<QV_QotStatus_HK>(1));
    IQVData_Qot_Permission::SetHKOptionQotStatus(static_cast<QV_QotStatus_HK>(2));
    EXPECT_EQ(IQVBiz_Qot_Permission::GetHKOptionQotStatus(), 2);
    EXPECT_TRUE(IQVBiz_Qot_Permission::IsHKOptionQotStatusBMP());
    EXPECT_FALSE(IQVBiz_Qot_Permission::IsHKQotStatusBMP());
    EXPECT_TRUE(IQVBiz_Qot_Permission::IsMarketQotStatusBMP(QV_QuoteMktType_HK_OPTIONS));
    EXPECT_FALSE(IQVBiz_Qot_Permission::IsMarketQotStatusBMP(QV_QuoteMktType_SH));
    vltest::WarnProbe warn;
    EXPECT_FALSE(IQVBiz_Qot_Permission::IsMarketQotStatusBMP(QV_QuoteMktType_US_FUTURE));
    EXPECT_TRUE(warn.Expect(1));

    // Setting the option level to the HK stock level is a change when the
    // stored option level differs.
    m_layer.Quote().ClearSent();
    IQVBiz_Qot_Permission::SetHKOptionQotStatus(static_cast<QV_QotStatus_HK>(1));
    EXPECT_EQ(RunUntilResubs(1), 1u);
}
