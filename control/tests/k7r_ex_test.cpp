#include <Common/IMessageDispatch.h>
#include <Conductor/IConductor.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <testing/WarnProbe.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>

#include <gtest/gtest.h>

namespace {

TEST(FrameworkExtension, ForwardsProtocolCenterEventsAndTellsTheProcessKind) {
    ASSERT_TRUE(qv_common::IMessageDispatch::Init());
    IMgr_Event::Init();
    vltest::EventRecorder events{40001};
    IProtoforge::SetMain(!ITabIPCMgr::IsMain());
    vltest::WarnProbe probe;
    ICC_K7R_Ex::Init();
    EXPECT_EQ(IProtoforge::IsMain(), ITabIPCMgr::IsMain());
    OMLParam param(11, 22, 0, 0, 0);
    ASSERT_TRUE(IProtoforge::NotifyEventideent(40001, 5, param, true));
    ASSERT_TRUE(events.PumpUntilCount(1));
    EXPECT_EQ(events.Events()[0].nValue, 5u);
    EXPECT_EQ(events.Events()[0].p[0], 11);
    EXPECT_EQ(events.Events()[0].p[1], 22);
    // Down and up again: still one forwarding, no complaint.
    ICC_K7R_Ex::UnInit();
    ICC_K7R_Ex::Init();
    ICC_K7R_Ex::Init();
    EXPECT_TRUE(ICC_K7R_Ex::ExistsForTesting());
    EXPECT_EQ(probe.Count(), 0);
    ICC_K7R_Ex::UnInit();
    IMgr_Event::UnInit();
    qv_common::IMessageDispatch::UnInit();
}

}  // namespace
